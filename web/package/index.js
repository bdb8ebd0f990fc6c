// phrasemeter: passphrase strength by the Shannon entropy of its bytes, the
// C++ library compiled to WebAssembly. Ready to call once imported.
const url = new URL('./phrasemeter.wasm', import.meta.url);
const bytes = url.protocol === 'file:'
  ? await (await import('node:fs/promises')).readFile(url)
  : await (await fetch(url)).arrayBuffer();
const wasm = (await WebAssembly.instantiate(bytes)).instance.exports;
wasm._initialize();
const utf8 = new TextEncoder();

// Copies the passphrase's bytes (a string's as UTF-8) into the module and
// returns where they are and how many.
function place(passphrase) {
  const isText = typeof passphrase === 'string';
  if (!isText && !(passphrase instanceof Uint8Array)) {
    throw new TypeError('phrasemeter: a passphrase is a string or a Uint8Array');
  }
  const room = isText ? passphrase.length * 3 : passphrase.length;
  const at = wasm.pm_scratch(room);
  if (at === 0) throw new RangeError('phrasemeter: out of memory');
  const into = new Uint8Array(wasm.memory.buffer, at, room);
  if (!isText) {
    into.set(passphrase);
    return [at, room];
  }
  return [at, utf8.encodeInto(passphrase, into).written];
}

export function checkEntropy(passphrase) {
  return wasm.pm_check_entropy(...place(passphrase));
}

export function validate(passphrase, options) {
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
  const verdict = wasm.pm_validate(...place(passphrase), options === undefined ? 0 : 1, minimum);
  return { ok: verdict > 0xff, entropy: verdict & 0xff };
}
