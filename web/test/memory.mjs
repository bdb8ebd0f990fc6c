// What meters cost in memory. 300000 meters made, fed and dropped, twice:
// the first round may leave the allocator and the collector with some room
// to keep (V8 collects dead buffers in batches of tens of MiB), and the
// second must add next to nothing to it. A stream of 512 MiB measured chunk
// by chunk, pieces of 128 and 256 MiB added at once, and a string of 50 MiB
// and bytes of 256 MiB measured whole must leave the resident set where it
// was: a meter, and the measure of anything larger than 64 KiB, copies it
// into the module 64 KiB at a time (the strings first: after the bytes,
// memory that the module once grew would be resident already).
// Run with --expose-gc.
// Usage: node --expose-gc memory.mjs PACKAGE_DIR
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir] = process.argv.slice(2);
const { Meter, checkEntropy, measure, validate } = await import(pathToFileURL(join(packageDir, 'node.mjs')));
const mib = 1 << 20;
let failures = 0;

function makeAndDrop(count) {
  let sum = 0;
  for (let i = 0; i < count; i += 1) {
    const meter = new Meter();
    meter.add(`piece ${i}`);
    meter.add(new Uint8Array([i & 0xff, 0xc3, 0xa9]));
    sum += checkEntropy(meter) + validate(meter, { entropy: 2 }).entropy;
  }
  return sum;
}

// The resident set after a full collection, once the collector's threads
// have had time to free the buffers it found dead.
async function settled() {
  globalThis.gc();
  await new Promise((later) => setTimeout(later, 200));
  globalThis.gc();
  return process.memoryUsage.rss();
}

async function growth(run) {
  const before = await settled();
  await run();
  return (await settled()) - before;
}

// A stream of `chunks` chunks of 64 KiB of 64 byte values, each a new copy
// made when asked for.
const pattern = Uint8Array.from({ length: 65536 }, (_, i) => i & 0x3f);
function streamOf(chunks) {
  let made = 0;
  return new ReadableStream({
    pull(controller) {
      if (made === chunks) {
        controller.close();
        return;
      }
      controller.enqueue(pattern.slice());
      made += 1;
    },
  });
}

await measure(streamOf(64));
const bytes = new Uint8Array(256 * mib).fill(0x61);
bytes.fill(0x62, 128 * mib);
// Decoded, so that the string is flat from the start (a repeated one is a
// rope, which its first reader would flatten into a copy).
const text = new TextDecoder().decode(new Uint16Array(64 * mib).fill(0xa9c3));
new Meter().add('warm');

// Each case with the growth it is allowed, far below what it would take if
// it kept what it measured: 2 GB for 300000 meters, 256 MiB or more for the
// others.
const cases = [
  ['300000 meters made, fed and dropped', 128, () => makeAndDrop(300000)],
  ['300000 more meters made, fed and dropped', 16, () => makeAndDrop(300000)],
  ['a stream of 512 MiB', 16, async () => {
    if (checkEntropy(await measure(streamOf(8192))) !== 6) throw new Error('the stream measured wrong');
  }],
  ['a string of 128 MiB in UTF-8 added at once', 16, () => {
    const meter = new Meter();
    meter.add(text);
    if (checkEntropy(meter) !== 1) throw new Error('the string measured wrong');
  }],
  // Measured whole, a passphrase larger than a part goes through the
  // module's meter in parts too.
  ['checkEntropy and validate of strings of 50 and 128 MiB', 16, () => {
    const large = `${'x'.repeat(50 * mib)}y`;
    const verdict = validate(large, { entropy: 1 });
    if (checkEntropy(large) !== 0 || verdict.ok || verdict.entropy !== 0 || checkEntropy(text) !== 1) {
      throw new Error('the large string measured wrong');
    }
  }],
  ['checkEntropy and validate of 256 MiB of bytes', 16, () => {
    if (checkEntropy(bytes) !== 1 || validate(bytes, { entropy: 1 }).entropy !== 1) {
      throw new Error('the large bytes measured wrong');
    }
  }],
  ['256 MiB of bytes added at once', 16, () => {
    const meter = new Meter();
    meter.add(bytes);
    if (checkEntropy(meter) !== 1) throw new Error('the bytes measured wrong');
  }],
];
for (const [what, allowed, run] of cases) {
  const grown = await growth(run);
  console.log(`${what}: the resident set grew by ${(grown / mib).toFixed(1)} MiB`);
  if (grown > allowed * mib) {
    failures += 1;
    console.error(`FAIL: ${what} took ${(grown / mib).toFixed(1)} MiB, more than ${allowed}`);
  }
}
if (failures > 0) process.exit(1);
