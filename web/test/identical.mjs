// The package against the native phrasemeter program, with no difference
// allowed: a seeded sweep of inputs (bytes and strings, multibyte UTF-8,
// many shapes and lengths, the near-whole-number cases), each also fed to
// meters in random pieces and read from Blobs and streams, and every line
// of a real word list.
// Usage: node identical.mjs PACKAGE_DIR PHRASEMETER_PROGRAM
import { execFileSync } from 'node:child_process';
import { mkdtempSync, openAsBlob, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Readable } from 'node:stream';
import { pathToFileURL } from 'node:url';

const [packageDir, program] = process.argv.slice(2);
const { Meter, checkEntropy, measure, validate } = await import(pathToFileURL(join(packageDir, 'node.mjs')));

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
const printable = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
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
// A text longer than the pieces in which a meter copies text into the
// module.
{
  let text = '';
  while (text.length < 200000) text += characters[below(characters.length)];
  inputs.push({ label: `a text of ${text.length} characters`, bytes: utf8.encode(text), text });
  // Where the first piece's 64 KiB hold half as many characters: any
  // character after them that a meter skipped or counted twice would show.
  const shifted = 'é'.repeat(32768) + Array.from({ length: 32768 }, (_, k) => printable[k % printable.length]).join('');
  inputs.push({ label: '32768 two-byte characters, then 32768 printable ones', bytes: utf8.encode(shifted), text: shifted });
}
// Two values, one more of the second: the literal sum's last rounding
// decides, as in the library's own near-whole-number tests.
for (const first of [30472317, 28498596]) {
  const bytes = new Uint8Array(2 * first + 1).fill(0x61);
  bytes.fill(0x62, first);
  inputs.push({ label: `${first} times 'a', then one more 'b'`, bytes });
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
  // One verdict line per file: "RECORD<TAB>ENTROPY<TAB>ok|weak", without
  // the names; the notice on the default minimum is kept off the log.
  const judge = (files, ...options) => {
    let output;
    try {
      output = execFileSync(program, ['--whole', '--no-filename', ...options, ...files],
        { maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (failure) {
      output = failure.stdout;  // status 1: some were weak
    }
    return output.toString().trimEnd().split('\n').map((line) => line.split('\t'));
  };
  const underThree = judge(files, '--min', '3');
  const underDefault = judge(files);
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

  // Each input again, fed to meters in pieces cut anywhere (across UTF-8
  // sequences and surrogate pairs, some empty; a text's pieces sometimes
  // given as their own bytes), and read by `measure` from Blobs, streams and
  // files. What they must match is the program's verdict on the bytes of
  // the concatenation, in which a run of text pieces is one text.
  const bytesOf = (pieces, textsJoined) => {
    const parts = [];
    let text = '';
    for (const piece of pieces) {
      if (typeof piece === 'string' && textsJoined) {
        text += piece;
        continue;
      }
      parts.push(utf8.encode(text), typeof piece === 'string' ? utf8.encode(piece) : piece);
      text = '';
    }
    parts.push(utf8.encode(text));
    return Buffer.concat(parts);
  };
  // Half the cuts of a text fall inside a surrogate pair, where it has one.
  const cut = (whole) => {
    const inPairs = typeof whole !== 'string' ? []
      : [...whole.matchAll(/[\ud800-\udbff](?=[\udc00-\udfff])/g)].map((match) => match.index + 1);
    const end = () => (inPairs.length > 0 && below(2) === 0 ? inPairs[below(inPairs.length)] : below(whole.length + 1));
    const ends = Array.from({ length: below(6) }, end).sort((a, b) => a - b);
    return [...ends, whole.length].map((end, k) => whole.slice(k === 0 ? 0 : ends[k - 1], end));
  };
  const judged = (meter) => ({
    entropy: checkEntropy(meter), underThree: validate(meter, { entropy: 3 }), underDefault: validate(meter),
  });
  const cases = [];  // { label, bytes, got }
  for (const [i, input] of inputs.entries()) {
    const pieces = input.text === undefined ? cut(input.bytes)
      : cut(input.text).map((piece) => (below(4) === 0 ? utf8.encode(piece) : piece));
    // Measured after every piece, which must leave the meter as it was.
    const meter = new Meter();
    let first;
    for (const piece of pieces) {
      meter.add(piece);
      first ??= judged(meter);
    }
    const whole = new Meter();
    whole.add(input.text ?? input.bytes);
    cases.push({ label: `${input.label} in one piece`, bytes: input.bytes, got: judged(whole) });
    const joined = bytesOf(pieces, true);
    cases.push({ label: `${input.label} in ${pieces.length} pieces`, bytes: joined, got: judged(meter) });
    cases.push({ label: `${input.label}, its first piece`, bytes: bytesOf(pieces.slice(0, 1), true), got: first });
    cases.push({ label: `${input.label} from its file`, bytes: input.bytes, got: judged(await measure(await openAsBlob(files[i]))) });
    if (i % 7 === 0) {
      // A Blob encodes each text piece by itself.
      cases.push({ label: `${input.label} from a Blob of its pieces`, bytes: bytesOf(pieces, false), got: judged(await measure(new Blob(pieces))) });
      const stream = new ReadableStream({
        start(controller) {
          for (const piece of pieces) controller.enqueue(piece);
          controller.close();
        },
      });
      cases.push({ label: `${input.label} from a ReadableStream of its pieces`, bytes: joined, got: judged(await measure(stream)) });
      cases.push({ label: `${input.label} from a Node stream of its pieces`, bytes: joined, got: judged(await measure(Readable.from(pieces))) });
    }
  }
  // The program judges each case's bytes; those of an input's own bytes it
  // has judged already.
  const fresh = cases.filter((fed) => !inputs.some((input) => input.bytes.length === fed.bytes.length && Buffer.from(input.bytes).equals(fed.bytes)));
  const freshFiles = fresh.map((fed, k) => {
    const file = join(work, `fed-${k}`);
    writeFileSync(file, fed.bytes);
    return file;
  });
  const freshThree = judge(freshFiles, '--min', '3');
  const freshDefault = judge(freshFiles);
  const verdictsOf = new Map(fresh.map((fed, k) => [fed, [freshThree[k], freshDefault[k]]]));
  for (const fed of cases) {
    const i = inputs.findIndex((input) => input.bytes.length === fed.bytes.length && Buffer.from(input.bytes).equals(fed.bytes));
    const [[, entropy, verdict], [, entropyByDefault, verdictByDefault]] = verdictsOf.get(fed) ?? [underThree[i], underDefault[i]];
    const { got } = fed;
    if (got.entropy !== Number(entropy) || got.underThree.entropy !== Number(entropy) || got.underThree.ok !== (verdict === 'ok')
        || got.underDefault.entropy !== Number(entropyByDefault) || got.underDefault.ok !== (verdictByDefault === 'ok')) {
      differ(`${fed.label}: ${JSON.stringify(got)}`);
    }
  }
  console.log(`${cases.length} meters compared (${fresh.length} on bytes of their own)`);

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
