// The package's functions, around `wasm`, the exports of the module, which
// the entry holding this text (index.js or index.cjs) hands to `start`
// once it has instantiated the module; until then `wasm` is undefined.
let wasm;
let slot;
let slotSize;
let empty;
const utf8 = new TextEncoder();
const inSlot = () => new Uint8Array(wasm.memory.buffer, slot, slotSize);
// A meter copies a piece into the module this many bytes at a time, and a
// larger passphrase is measured the same way, so that no input makes the
// module's memory grow.
const part = 65536;

// Takes the instantiated module's exports; a meter's bytes are copied into
// the module's one meter for each call.
function start(exports) {
  exports._initialize();
  slot = exports.pm_meter();
  slotSize = exports.pm_meter_size();
  wasm = exports;
  empty = inSlot().slice();
}

function notLoaded(what) {
  throw new Error(`phrasemeter: ${what} was called before the module was loaded: await ready() first`);
}

// What `value` is, for a message: its type only, never its content, which
// may be a passphrase.
function kind(value) {
  if (value === null || value === undefined) return String(value);
  if (typeof value !== 'object') return `a ${typeof value}`;
  const name = Object.getPrototypeOf(value)?.constructor?.name;
  if (!name || name === 'Object') return 'an object';
  return `${/^[AEIOU]/.test(name) ? 'an' : 'a'} ${name}`;
}

// Whether `piece` is a string; throws unless it is one or a Uint8Array,
// saying that `what` must be one.
function isText(piece, what) {
  if (typeof piece === 'string') return true;
  if (piece instanceof Uint8Array) return false;
  throw new TypeError(`phrasemeter: ${what}, got ${kind(piece)}`);
}

// Copies at most `room` bytes of `piece` (a string's as UTF-8, whole
// characters only), from its element `from` on, into the module. Returns
// where they are, how many they are, and how many elements they took.
function place(piece, from, room) {
  const at = wasm.pm_scratch(room);
  if (at === 0) throw new RangeError(`phrasemeter: the module has no room for ${room} bytes`);
  const into = new Uint8Array(wasm.memory.buffer, at, room);
  if (typeof piece === 'string') {
    const { read, written } = utf8.encodeInto(piece.slice(from), into);
    return [at, written, read];
  }
  const bytes = piece.subarray(from, from + room);
  into.set(bytes);
  return [at, bytes.length, bytes.length];
}

// `small(at, size)` for a passphrase that fits a part, copied whole into
// the module; for a larger one, `inMeter()` once it has been fed to the
// module's meter part by part, as a Meter is fed: memory that the module
// grew it keeps for good, so no passphrase makes it grow beyond a part.
function measured(passphrase, small, inMeter) {
  const text = isText(passphrase, 'the passphrase must be a string, a Uint8Array or a Meter');
  const room = text ? passphrase.length * 3 : passphrase.length;
  if (room <= part) {
    const [at, size] = place(passphrase, 0, room);
    return small(at, size);
  }
  inSlot().set(empty);
  feed(passphrase);
  return inMeter();
}

// Adds `piece` to the meter in the module's slot.
function feed(piece) {
  for (let from = 0; from < piece.length;) {
    const [at, size, taken] = place(piece, from, part);
    wasm.pm_meter_add(at, size);
    from += taken;
  }
}

const judge = Symbol('judge');

class Meter {
  // The C++ meter's bytes; null until something is added.
  #bytes = null;
  // A high surrogate that ended the text added last: with the next text's
  // first unit it may spell one character, as in TextEncoderStream.
  #pending = '';

  add(piece) {
    if (wasm === undefined) notLoaded('Meter.add');
    const textPiece = isText(piece, 'a piece must be a string or a Uint8Array');
    const text = textPiece ? this.#pending + piece : this.#pending;
    const last = textPiece ? text.charCodeAt(text.length - 1) : 0;
    const pending = last >= 0xd800 && last < 0xdc00 ? text.slice(-1) : '';
    inSlot().set(this.#bytes ?? empty);
    feed(pending === '' ? text : text.slice(0, -1));
    if (!textPiece) feed(piece);
    (this.#bytes ??= new Uint8Array(slotSize)).set(inSlot());
    this.#pending = pending;
  }

  // `measure()` of this meter in the slot, with a pending high surrogate
  // counted as the U+FFFD it is if nothing follows; the meter stays as it was.
  [judge](measure) {
    inSlot().set(this.#bytes ?? empty);
    feed(this.#pending);
    return measure();
  }
}

function checkEntropy(passphrase) {
  if (wasm === undefined) notLoaded('checkEntropy');
  if (passphrase instanceof Meter) return passphrase[judge](wasm.pm_meter_check_entropy);
  return measured(passphrase, wasm.pm_check_entropy, wasm.pm_meter_check_entropy);
}

function validate(passphrase, options) {
  if (wasm === undefined) notLoaded('validate');
  let minimum = 0n;
  if (options !== undefined) {
    if (typeof options !== 'object' || options === null) {
      throw new TypeError(`phrasemeter: options must be an object such as { entropy: 3 }, got ${kind(options)}`);
    }
    const { entropy } = options;
    if (typeof entropy !== 'bigint' && !Number.isInteger(entropy)) {
      const given = typeof entropy === 'number' ? String(entropy) : kind(entropy);
      throw new TypeError(`phrasemeter: options.entropy must be a whole number, got ${given}`);
    }
    minimum = BigInt(entropy);
    if (BigInt.asIntN(64, minimum) !== minimum) {
      throw new RangeError(`phrasemeter: options.entropy must fit in 64 bits, from -(2 ** 63) to 2 ** 63 - 1, got ${minimum}n`);
    }
  }
  const records = options === undefined ? 0 : 1;
  let verdict;
  if (passphrase instanceof Meter) {
    verdict = passphrase[judge](() => wasm.pm_meter_validate(records, minimum));
  } else {
    verdict = measured(passphrase, (at, size) => wasm.pm_validate(at, size, records, minimum),
      () => wasm.pm_meter_validate(records, minimum));
  }
  return { ok: verdict > 0xff, entropy: verdict & 0xff };
}

// A new meter fed with everything `source` holds: a Blob or File, a
// ReadableStream, or an async iterable (a Node stream) of pieces, read one
// chunk at a time.
async function measure(source) {
  await ready();
  const meter = new Meter();
  const stream = typeof source?.stream === 'function' ? source.stream() : source;
  if (typeof stream?.getReader !== 'function') {
    if (typeof stream?.[Symbol.asyncIterator] !== 'function' && typeof stream?.[Symbol.iterator] !== 'function') {
      throw new TypeError(`phrasemeter: measure() reads a Blob, a ReadableStream or an iterable of pieces, got ${kind(source)}`);
    }
    for await (const piece of stream) meter.add(piece);
    return meter;
  }
  const reader = stream.getReader();
  try {
    for (let chunk; !(chunk = await reader.read()).done;) meter.add(chunk.value);
  } catch (error) {
    reader.cancel(error).catch(() => {});
    throw error;
  }
  return meter;
}
