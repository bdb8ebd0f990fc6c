// The package's size and speed, beside a pure-JavaScript transcription of
// the literal algorithm measured in the same run, printed as a table with
// the targets: under 10 KB gzipped (wasm and JavaScript together, for the
// browsers' entry and for Node's), and at least 3 times the transcription's
// checks per second on 8-64-byte passphrases; and how fast a meter takes a
// file's pieces.
// Usage: node bench.mjs PACKAGE_DIR
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const [packageDir] = process.argv.slice(2);
const { Meter, checkEntropy } = await import(pathToFileURL(join(packageDir, 'node.mjs')));

// The literal algorithm, step by step: a slot table, one counter per byte,
// the shares summed in order of first occurrence, truncated.
const utf8 = new TextEncoder();
function literalCheckEntropy(passphrase) {
  const bytes = utf8.encode(passphrase);
  const n = bytes.length;
  const slot = new Array(256).fill(-1);
  const hist = new Array(n).fill(0);
  let histlen = 0;
  for (const b of bytes) {
    if (slot[b] === -1) slot[b] = histlen++;
    hist[slot[b]] += 1;
  }
  let H = 0;
  for (let i = 0; i < histlen; i += 1) {
    const diff = hist[i] / n;
    H -= diff * Math.log2(diff);
  }
  return Math.trunc(H);
}

// 1000 seeded passphrases of 8 to 64 characters from 73 printable ones.
const printable = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*-_ ';
let state = 0x5eed0005;
const below = (bound) => {
  state = (Math.imul(state, 1103515245) + 12345) >>> 0;
  return (state >>> 8) % bound;
};
const corpus = Array.from({ length: 1000 }, () => {
  let text = '';
  for (let length = 8 + below(57); length > 0; length -= 1) text += printable[below(printable.length)];
  return text;
});
for (const passphrase of corpus) {
  if (checkEntropy(passphrase) !== literalCheckEntropy(passphrase)) throw new Error('the two disagree');
}

// Checks per second: the median of 7 rounds of at least 200 ms each.
function rate(check) {
  const rounds = [];
  for (let round = 0; round < 7; round += 1) {
    let checks = 0;
    let sink = 0;
    const start = performance.now();
    while (performance.now() - start < 200) {
      for (const passphrase of corpus) sink += check(passphrase);
      checks += corpus.length;
    }
    rounds.push((checks / (performance.now() - start)) * 1000 + sink * 0);
  }
  return rounds.sort((a, b) => a - b)[3];
}

// Bytes per second that a meter takes in pieces of 64 KiB, as `measure`
// gets them from a Blob: the median of 7 rounds of 64 MiB.
function meterRate() {
  const piece = Uint8Array.from({ length: 65536 }, (_, i) => (i * 7) & 0xff);
  const rounds = [];
  for (let round = 0; round < 7; round += 1) {
    const meter = new Meter();
    const start = performance.now();
    for (let added = 0; added < 1024; added += 1) meter.add(piece);
    checkEntropy(meter);
    rounds.push((1024 * piece.length) / (performance.now() - start) * 1000);
  }
  return rounds.sort((a, b) => a - b)[3];
}

const gzipped = (file) => gzipSync(readFileSync(join(packageDir, file)), { level: 9 }).length;
const wasmSize = gzipped('phrasemeter.wasm');
const browserSize = gzipped('index.js');
const nodeSize = gzipped('index.cjs') + gzipped('node.mjs');
const packageRate = rate(checkEntropy);
const literalRate = rate(literalCheckEntropy);
const meterBytes = meterRate();
const ratio = packageRate / literalRate;
const row = (cells) => `| ${cells.join(' | ')} |`;
const size = (what, js) => {
  const total = wasmSize + js;
  return row([`gzipped size, wasm + JavaScript, ${what}`, `${total} B (${wasmSize} + ${js})`, 'under 10000 B', total < 10000 ? 'met' : 'SHORT']);
};
console.log(row(['measure', 'value', 'target', '']));
console.log(row(['---', '---', '---', '---']));
console.log(size('browsers (index.js)', browserSize));
console.log(size('Node (index.cjs, node.mjs)', nodeSize));
console.log(row(['checkEntropy, 8-64-byte passphrases', `${(packageRate / 1e6).toFixed(2)} M/s`, '', '']));
console.log(row(['literal transcription in JavaScript', `${(literalRate / 1e6).toFixed(2)} M/s`, '', '']));
console.log(row(['package / transcription', ratio.toFixed(2), 'at least 3', ratio >= 3 ? 'met' : 'SHORT']));
console.log(row(['meter.add, pieces of 64 KiB', `${(meterBytes / 1e6).toFixed(0)} MB/s`, '', '']));
