// The package's functions, around `wasm`, the exports of the module that
// the entry point holding this text (index.js or index.cjs) has loaded.
wasm._initialize();
const utf8 = new TextEncoder();
// A meter's bytes are copied into the module's one meter for each call.
const slot = wasm.pm_meter();
const slotSize = wasm.pm_meter_size();
const inSlot = () => new Uint8Array(wasm.memory.buffer, slot, slotSize);
const empty = inSlot().slice();
// A meter copies a piece into the module this many bytes at a time, and a
// larger passphrase is measured the same way, so that no input makes the
// module's memory grow.
const part = 65536;

// Whether `piece` is a string; throws unless it is one or a Uint8Array.
function isText(piece) {
  if (typeof piece === 'string') return true;
  if (piece instanceof Uint8Array) return false;
  throw new TypeError('phrasemeter: a passphrase or a piece is a string or a Uint8Array');
}

// Copies at most `room` bytes of `piece` (a string's as UTF-8, whole
// characters only), from its element `from` on, into the module. Returns
// where they are, how many they are, and how many elements they took.
function place(piece, from, room) {
  const at = wasm.pm_scratch(room);
  if (at === 0) throw new RangeError('phrasemeter: out of memory');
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
  const room = isText(passphrase) ? passphrase.length * 3 : passphrase.length;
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
    const textPiece = isText(piece);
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
  if (passphrase instanceof Meter) return passphrase[judge](wasm.pm_meter_check_entropy);
  return measured(passphrase, wasm.pm_check_entropy, wasm.pm_meter_check_entropy);
}

function validate(passphrase, options) {
  let minimum = 0n;
  if (options !== undefined) {
    const { entropy } = options;
    if (typeof entropy !== 'bigint' && !Number.isInteger(entropy)) {
      throw new TypeError('phrasemeter: options.entropy is a whole number');
    }
    minimum = BigInt(entropy);
    if (BigInt.asIntN(64, minimum) !== minimum) {
      throw new RangeError('phrasemeter: options.entropy is beyond 64 bits');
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
  const meter = new Meter();
  const stream = typeof source?.stream === 'function' ? source.stream() : source;
  if (typeof stream?.getReader !== 'function') {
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
