// What the package refuses, through both entries (Node's, and the one for
// browsers and bundlers, loaded here by ready() from the module's bytes):
// each refusal is an error of the right class whose message says what is
// wrong and what was given, and never shows a passphrase. The browser
// entry also refuses calls made before ready(), and says why a module it
// was sent to could not be loaded.
// Usage: node refusals.mjs PACKAGE_DIR
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { serve } from './chromium.mjs';

const packageDir = process.argv[2];
let failures = 0;
function fail(what) {
  failures += 1;
  console.error(`FAIL: ${what}`);
}

// Runs `call` (sync or async) and checks what it threw.
async function refused(what, call, kind, message) {
  try {
    await call();
    fail(`${what} was accepted`);
    return undefined;
  } catch (error) {
    if (!(error instanceof kind) || error.message !== message) {
      fail(`${what} threw ${error.constructor.name} '${error.message}', expected ${kind.name} '${message}'`);
    }
    return error;
  }
}

const browser = await import(pathToFileURL(join(packageDir, 'index.js')));
const node = await import(pathToFileURL(join(packageDir, 'node.mjs')));

// Before ready(), the browser entry measures nothing; a meter can be made.
const early = new browser.Meter();
for (const [what, call] of [
  ['checkEntropy', () => browser.checkEntropy('abcd')],
  ['validate', () => browser.validate('abcd', { entropy: 1 })],
  ['Meter.add', () => early.add('abcd')],
]) {
  await refused(`${what} before ready()`, call, Error, `phrasemeter: ${what} was called before the module was loaded: await ready() first`);
}
await refused('ready() of a number', () => browser.ready(5), TypeError,
  "phrasemeter: ready() takes the module's URL or its bytes, got a number");
const server = await serve(packageDir, ['/phrasemeter.wasm']);
try {
  const url = `${server.origin}/phrasemeter.wasm`;
  await refused('ready() of a URL that answers 404', () => browser.ready(new URL(url)), Error,
    `phrasemeter: ${url} could not be loaded, got HTTP 404`);
} finally {
  server.close();
}
// After a failure the next call loads; the calls after it share its promise.
const loading = browser.ready(readFileSync(join(packageDir, 'phrasemeter.wasm')));
await loading;
if (browser.ready() !== loading || browser.ready(5) !== loading) fail('a later ready() loads again');
if (browser.checkEntropy('abcd') !== 2) fail(`after ready() the browser entry measured 'abcd' as ${browser.checkEntropy('abcd')}`);

const secret = 'hunter2-secret';
for (const [name, { Meter, checkEntropy, measure, validate }] of [['Node', node], ['browser', browser]]) {
  const passphrase = 'phrasemeter: the passphrase must be a string, a Uint8Array or a Meter, got';
  const piece = 'phrasemeter: a piece must be a string or a Uint8Array, got';
  const entropy = 'phrasemeter: options.entropy must be a whole number, got';
  const options = 'phrasemeter: options must be an object such as { entropy: 3 }, got';
  const width = 'phrasemeter: options.entropy must fit in 64 bits, from -(2 ** 63) to 2 ** 63 - 1, got';
  const source = 'phrasemeter: measure() reads a Blob, a ReadableStream or an iterable of pieces, got';
  const refusals = [
    ['a number as the passphrase', () => checkEntropy(5), TypeError, `${passphrase} a number`],
    ['no passphrase', () => checkEntropy(), TypeError, `${passphrase} undefined`],
    ['an array as the passphrase', () => validate([1, 2], { entropy: 1 }), TypeError, `${passphrase} an Array`],
    ['a meter not yet measured', () => checkEntropy(measure(['abcd'])), TypeError, `${passphrase} a Promise`],
    ['a passphrase as a String object', () => checkEntropy(new String(secret)), TypeError, `${passphrase} a String`],
    ['options without a minimum', () => validate('abcd', {}), TypeError, `${entropy} undefined`],
    ['a fractional minimum', () => validate('abcd', { entropy: 1.5 }), TypeError, `${entropy} 1.5`],
    ['a minimum of NaN', () => validate('abcd', { entropy: NaN }), TypeError, `${entropy} NaN`],
    ['a minimum as text', () => validate('abcd', { entropy: '3' }), TypeError, `${entropy} a string`],
    ['the passphrase as the minimum', () => validate(secret, { entropy: secret }), TypeError, `${entropy} a string`],
    ['null as options', () => validate('abcd', null), TypeError, `${options} null`],
    ['a number as options', () => validate('abcd', 3), TypeError, `${options} a number`],
    ['the passphrase as options', () => validate(secret, secret), TypeError, `${options} a string`],
    ['a minimum beyond 64 bits', () => validate('abcd', { entropy: 2n ** 63n }), RangeError, `${width} 9223372036854775808n`],
    ['a minimum below 64 bits', () => validate('abcd', { entropy: -(2n ** 63n) - 1n }), RangeError, `${width} -9223372036854775809n`],
    ['a minimum beyond 64 bits as a number', () => validate('abcd', { entropy: 2 ** 64 }), RangeError, `${width} 18446744073709551616n`],
    ['a number as a piece', () => new Meter().add(5), TypeError, `${piece} a number`],
    ['an ArrayBuffer as a piece', () => new Meter().add(new ArrayBuffer(4)), TypeError, `${piece} an ArrayBuffer`],
    ['a fractional minimum for a meter', () => validate(new Meter(), { entropy: 1.5 }), TypeError, `${entropy} 1.5`],
    ['a number to measure', () => measure(42), TypeError, `${source} a number`],
    ['null to measure', () => measure(null), TypeError, `${source} null`],
  ];
  for (const [what, call, kind, message] of refusals) {
    const error = await refused(`${name} entry: ${what}`, call, kind, message);
    if (error?.message.includes(secret)) fail(`${name} entry: ${what}: the message shows the passphrase`);
  }

  // A refused piece leaves the meter as it was.
  const meter = new Meter();
  meter.add('abc\ud83d');
  await refused(`${name} entry: an array as a piece`, () => meter.add([1, 2, 3, 4]), TypeError, `${piece} an Array`);
  meter.add('\ude00');
  if (checkEntropy(meter) !== checkEntropy('abc\u{1f600}')) fail(`${name} entry: a refused piece changed the meter`);

  // A stream of something else is refused, and cancelled with that error.
  let cancelled;
  let sent = 0;
  const stream = new ReadableStream({
    pull(controller) {
      if (sent++ < 3) controller.enqueue(new ArrayBuffer(8));
      else controller.close();
    },
    cancel(reason) {
      cancelled = reason;
    },
  });
  const error = await refused(`${name} entry: a stream of ArrayBuffers`, () => measure(stream), TypeError, `${piece} an ArrayBuffer`);
  if (error !== undefined && cancelled !== error) fail(`${name} entry: the stream was cancelled with ${cancelled}`);
}

if (failures > 0) process.exit(1);
console.log('every refusal says what is wrong and what was given, in both entries');
