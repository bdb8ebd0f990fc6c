// The package against the native phrasemeter program, with no difference
// allowed: a seeded sweep of inputs (bytes and strings, multibyte UTF-8,
// many shapes and lengths, the near-whole-number cases) and every line of a
// real word list.
// Usage: node identical.mjs PACKAGE_INDEX_JS PHRASEMETER_PROGRAM
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageIndex, program] = process.argv.slice(2);
const { checkEntropy, validate } = await import(pathToFileURL(packageIndex));

let differences = 0;
function differ(what) {
  differences += 1;
  if (differences <= 20) console.error(`DIFFERENT: ${what}`);
}

// A small seeded generator (mulberry32), so that a seed names the same inputs
// on every run.
function seeded(seed) {
  let state = seed >>> 0;
  return (bound) => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (((t ^ (t >>> 14)) >>> 0) % bound);
  };
}

const below = seeded(0x5eed0013);
const characters = ['a', 'b', 'Z', '7', ' ', '-', 'é', 'ß', 'ñ', 'Ω', 'ж', '日', '本', '語', '€', '😀', '🔑', 'e\u0301'];
const inputs = [];  // { label, bytes, text? }
const utf8 = new TextEncoder();
for (let i = 0; i < 600; i += 1) {
  const length = below(i % 10 === 0 ? 5000 : 300);
  const alphabet = 1 + below(256);
  const bytes = new Uint8Array(length);
  for (let j = 0; j < length; j += 1) bytes[j] = below(alphabet);
  inputs.push({ label: `uniform bytes ${i} (${length} bytes, ${alphabet} values)`, bytes });
}
for (let i = 0; i < 600; i += 1) {
  const length = below(80);
  let text = '';
  for (let j = 0; j < length; j += 1) text += characters[below(characters.length)];
  inputs.push({ label: `text ${i} (${length} characters)`, bytes: utf8.encode(text), text });
}
for (let i = 0; i < 200; i += 1) {
  // Shares that are all powers of two, or all equal: whole-numbered measures.
  const values = 2 ** below(9);
  const each = 1 + below(64);
  const bytes = new Uint8Array(values * each);
  for (let j = 0; j < bytes.length; j += 1) bytes[j] = (j * 7 + i) % values;
  inputs.push({ label: `equal counts ${i} (${values} values x ${each})`, bytes });
}
// Two values, one more of the second: the literal sum's last rounding
// decides, as in the library's own near-whole-number tests.
for (const first of [30472317, 28498596]) {
  const bytes = new Uint8Array(2 * first + 1).fill(0x61);
  bytes.fill(0x62, first);
  inputs.push({ label: `${first} times 'a', then one more 'b'`, bytes });
}

// What is not a passphrase, or not a minimum, is refused rather than guessed.
const refusals = [
  ['a number as the passphrase', () => checkEntropy(5), TypeError],
  ['an array as the passphrase', () => validate([1, 2], { entropy: 1 }), TypeError],
  ['options without a minimum', () => validate('abcd', {}), TypeError],
  ['a fractional minimum', () => validate('abcd', { entropy: 1.5 }), TypeError],
  ['a minimum as text', () => validate('abcd', { entropy: '3' }), TypeError],
  ['a minimum beyond 64 bits', () => validate('abcd', { entropy: 2n ** 63n }), RangeError],
  ['a minimum below 64 bits', () => validate('abcd', { entropy: -(2n ** 63n) - 1n }), RangeError],
];
for (const [what, call, kind] of refusals) {
  try {
    call();
    differ(`${what} was accepted`);
  } catch (error) {
    if (!(error instanceof kind)) differ(`${what} threw ${error}`);
  }
}
const extremes = [validate('abcd', { entropy: -(2n ** 63n) }), validate('abcd', { entropy: 2n ** 63n - 1n })];
if (JSON.stringify(extremes) !== '[{"ok":true,"entropy":0},{"ok":false,"entropy":2}]') {
  differ(`the extreme minimums gave ${JSON.stringify(extremes)}`);
}

const work = mkdtempSync(join(tmpdir(), 'phrasemeter-web-'));
try {
  const files = inputs.map((input, i) => {
    const file = join(work, `input-${i}`);
    writeFileSync(file, input.bytes);
    return file;
  });
  // One verdict line per file: "RECORD<TAB>ENTROPY<TAB>ok|weak".
  const judge = (...options) => {
    let output;
    try {
      output = execFileSync(program, ['--whole', ...options, ...files], { maxBuffer: 1 << 26 });
    } catch (failure) {
      output = failure.stdout;  // status 1: some were weak
    }
    return output.toString().trimEnd().split('\n').map((line) => line.split('\t'));
  };
  const underThree = judge('--min', '3');
  const underDefault = judge();
  inputs.forEach((input, i) => {
    const [, entropy, verdict] = underThree[i];
    const expected = Number(entropy);
    if (checkEntropy(input.bytes) !== expected) differ(`${input.label}: checkEntropy of the bytes`);
    if (input.text !== undefined && checkEntropy(input.text) !== expected) differ(`${input.label}: checkEntropy of the string`);
    const passed = validate(input.text ?? input.bytes, { entropy: 3 });
    if (passed.entropy !== expected || passed.ok !== (verdict === 'ok')) differ(`${input.label}: validate, minimum 3`);
    const byDefault = validate(input.bytes);
    if (byDefault.entropy !== Number(underDefault[i][1]) || byDefault.ok !== (underDefault[i][2] === 'ok')) {
      differ(`${input.label}: validate under the default minimum`);
    }
  });
  console.log(`${inputs.length} seeded inputs compared`);

  const words = '/usr/share/dict/words';
  if (!existsSync(words)) throw new Error(`${words} is missing (Debian: wamerican)`);
  let listed;
  try {
    listed = execFileSync(program, ['--min', '2', words], { maxBuffer: 1 << 26 });
  } catch (failure) {
    listed = failure.stdout;
  }
  const verdicts = listed.toString().trimEnd().split('\n');
  const content = readFileSync(words);
  const decoder = new TextDecoder('utf-8', { fatal: true });
  let start = 0;
  let line = 0;
  while (start < content.length) {
    let end = content.indexOf(0x0a, start);
    if (end < 0) end = content.length;
    const bytes = content.subarray(start, end);
    const [, entropy, verdict] = verdicts[line].split('\t');
    const asText = decoder.decode(bytes);
    const { ok, entropy: measured } = validate(asText, { entropy: 2 });
    if (checkEntropy(bytes) !== Number(entropy) || measured !== Number(entropy) || ok !== (verdict === 'ok')) {
      differ(`word list line ${line + 1}`);
    }
    line += 1;
    start = end + 1;
  }
  if (line !== verdicts.length) differ(`the word list has ${line} lines, the program judged ${verdicts.length}`);
  console.log(`${line} lines of ${words} compared`);
} finally {
  rmSync(work, { recursive: true, force: true });
}

if (differences > 0) {
  console.error(`${differences} difference(s)`);
  process.exit(1);
}
console.log('no difference');
