// The demo page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core, loads the page from a local static server, types
// passphrases and checks the meter against the native program, checks that
// no request goes anywhere but the local server, and saves a screenshot at
// the size of a phone.
// Usage: node browser.mjs SITE_DIR PHRASEMETER_PROGRAM SCREENSHOT_PNG
// The browser is `chromium` on PATH, or the one named by $CHROMIUM.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const [site, program, screenshot] = process.argv.slice(2);
let failures = 0;
function fail(what) {
  failures += 1;
  console.error(`FAIL: ${what}`);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    try {
      execFileSync(candidate, ['--version'], { stdio: 'ignore' });
      return candidate;
    } catch {
      // not here
    }
  }
  throw new Error('no chromium on PATH (Debian: chromium), and $CHROMIUM is not set');
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
  const asked = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
  const path = asked === '/' ? '/index.html' : asked;
  try {
    const body = readFileSync(join(site, path));
    response.writeHead(200, { 'content-type': types[extname(path)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
const origin = `http://127.0.0.1:${server.address().port}`;

// What the native program says of each passphrase under a minimum.
function expected(passphrase, minimum) {
  let output;
  try {
    output = execFileSync(program, ['--whole', '--min', String(minimum)], { input: passphrase });
  } catch (failure) {
    output = failure.stdout;
  }
  const [, entropy, verdict] = output.toString().trim().split('\t');
  return `${entropy} bits per byte: ${verdict === 'ok' ? 'strong enough' : 'too weak'}, more than ${minimum} is needed.`;
}

const profile = mkdtempSync(join(tmpdir(), 'phrasemeter-chromium-'));
const browser = await puppeteer.launch({
  executablePath: findChromium(),
  headless: true,
  userDataDir: profile,
  args: [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    // Chromium's sandbox refuses to start as root; users are not root.
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
  ],
});
const requests = [];
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 375, height: 667, deviceScaleFactor: 2 });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    requests.push(request.url());
    if (request.url().startsWith(`${origin}/`)) request.continue();
    else request.abort();
  });
  await page.goto(`${origin}/`, { waitUntil: 'networkidle0' });
  const loaded = requests.length;

  const verdict = () => page.$eval('#verdict', (element) => element.textContent);
  if (await verdict() !== 'Type a passphrase to measure it.') fail(`the page did not start: '${await verdict()}'`);
  if (await page.$eval('#verdict', (element) => element.getAttribute('aria-live')) !== 'polite') {
    fail('the verdict is not announced through aria-live');
  }
  for (const id of ['passphrase', 'minimum']) {
    if (await page.$(`label[for="${id}"]`) === null) fail(`the field ${id} has no label`);
  }

  // Typed key by key, as a visitor does; the focus reaches the field by Tab.
  const passphrases = ['password', 'Correct-Horse-42', 'Xq7#Vw9!Lm2$Tz4&', 'ünïcødé ключ'];
  await page.keyboard.press('Tab');
  if (await page.evaluate(() => document.activeElement.id) !== 'passphrase') fail('Tab does not reach the passphrase field');
  for (const passphrase of passphrases) {
    await page.click('#passphrase', { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.keyboard.type(passphrase);
    const shown = await verdict();
    if (shown !== expected(passphrase, 3)) fail(`for a passphrase of ${passphrase.length} characters the page says '${shown}'`);
  }
  // A minimum the visitor sets.
  await page.click('#minimum', { clickCount: 3 });
  await page.keyboard.type('2');
  const shown = await verdict();
  if (shown !== expected(passphrases.at(-1), 2)) fail(`under the minimum 2 the page says '${shown}'`);
  if (requests.length !== loaded) fail(`typing made ${requests.length - loaded} request(s)`);

  // The package in a module worker, from the same server.
  const inWorker = await page.evaluate((packageUrl) => new Promise((resolve) => {
    const source = `import { checkEntropy } from '${packageUrl}'; postMessage(checkEntropy('abcdefgh'));`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), { type: 'module' });
    worker.onmessage = (message) => resolve(message.data);
    worker.onerror = (error) => resolve(`error: ${error.message}`);
  }), `${origin}/phrasemeter/index.js`);
  if (inWorker !== 3) fail(`in a worker the package measured '${inWorker}'`);

  if (await page.evaluate(() => document.documentElement.scrollWidth) > 375) fail('the page is wider than a phone');
  await page.screenshot({ path: screenshot, fullPage: true });
  console.log(`screenshot: ${screenshot}`);

  const elsewhere = requests.filter((url) => !url.startsWith(`${origin}/`));
  if (elsewhere.length > 0) fail(`requests beyond the local server: ${elsewhere.join(' ')}`);
  console.log(`requests: ${requests.map((url) => url.slice(origin.length)).join(' ')}`);
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}

if (failures > 0) process.exit(1);
console.log('the demo page measures as the program does, and stays on its own server');
