// The demo page in a real browser, from the site folder the build
// assembles: types passphrases and minimums key by key and checks the
// verdict against the native program, checks that a minimum the meter
// cannot use gives a message and never a stale verdict, that the passphrase
// can be shown and hidden again, that submitting the form goes nowhere,
// that the page writes nothing to the console, that a page served
// without the package (or without its module) says it measures nothing,
// and that no request goes anywhere but the local server; saves a
// screenshot, at the size of a phone, with an out-of-range minimum typed.
// Usage: node browser.mjs SITE_DIR DEMO_SOURCE_DIR PHRASEMETER_PROGRAM SCREENSHOT_PNG
import { execFileSync } from 'node:child_process';
import { pageFor, serve, withChromium } from './chromium.mjs';

const [site, demoSource, program, screenshot] = process.argv.slice(2);
let failures = 0;
function fail(what) {
  failures += 1;
  console.error(`FAIL: ${what}`);
}

// The native program's measure and verdict under a minimum above 0.
function judged(passphrase, minimum) {
  let output;
  try {
    output = execFileSync(program, ['--whole', '--min', String(minimum)], { input: passphrase });
  } catch (failure) {
    output = failure.stdout;
  }
  const [, entropy, verdict] = output.toString().trim().split('\t');
  return { entropy: Number(entropy), ok: verdict === 'ok' };
}

// What the page must say of a passphrase under a minimum (null when the
// field holds none the meter can use).
function expected(passphrase, minimum) {
  if (passphrase === '') return 'Type a passphrase to measure it.';
  const { entropy, ok } = judged(passphrase, minimum || 1);
  const bits = `${entropy} ${entropy === 1 ? 'bit' : 'bits'} per byte`;
  if (minimum === null) return `${bits}, not judged until the minimum is a whole number from 0 to 8.`;
  if (minimum === 0) return `${bits}. With a minimum of 0 the check is off.`;
  return ok ? `Strong enough: ${bits}, more than the minimum of ${minimum}.` : `Too weak: ${bits}, and it needs more than ${minimum}.`;
}

const ready = (page) => page.waitForFunction(() => !document.getElementById('passphrase').disabled
  || document.getElementById('verdict').textContent.startsWith('The meter could not be loaded'));

await withChromium(async (browser) => {
  const { origin, close } = await serve(site);
  try {
    const { page, requests } = await pageFor(browser, origin);
    // The page itself logs nothing, so every message is Chromium's about
    // it: a warning, an error or a recommendation such as its note on a
    // password field outside a form.
    const consoleMessages = [];
    page.on('console', (message) => consoleMessages.push(`${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => consoleMessages.push(`uncaught: ${error.message}`));
    // And the issues that DevTools lists beside the console.
    const devtools = await page.createCDPSession();
    devtools.on('Audits.issueAdded', ({ issue }) => consoleMessages.push(`issue: ${JSON.stringify(issue)}`));
    await devtools.send('Audits.enable');
    const documents = [];
    page.on('framenavigated', (frame) => documents.push(frame.url()));
    await page.setViewport({ width: 375, height: 667, deviceScaleFactor: 2 });
    await page.goto(`${origin}/`, { waitUntil: 'networkidle0' });
    await ready(page);
    const loaded = requests.length;
    const text = (selector) => page.$eval(selector, (element) => element.textContent);
    const verdict = () => text('#verdict');

    if (await verdict() !== 'Type a passphrase to measure it.') fail(`the page did not start: '${await verdict()}'`);
    for (const id of ['verdict', 'minimum-message']) {
      if (await page.$eval(`#${id}`, (element) => element.getAttribute('aria-live')) !== 'polite') {
        fail(`#${id} is not announced through aria-live`);
      }
    }
    for (const id of ['passphrase', 'show', 'minimum']) {
      if (await page.$(`label[for="${id}"]`) === null) fail(`the field ${id} has no label`);
    }

    // Typed key by key, as a visitor does; the focus reaches the field by Tab.
    const type = async (id, value) => {
      await page.focus(`#${id}`);
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyA');
      await page.keyboard.up('Control');
      await page.keyboard.press('Backspace');
      await page.keyboard.type(value);
    };
    const shows = async (passphrase, minimum, what) => {
      const shown = await verdict();
      if (shown !== expected(passphrase, minimum)) fail(`${what}: the page says '${shown}'`);
    };
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement.id) !== 'passphrase') fail('Tab does not reach the passphrase field');
    const passphrases = ['password', 'Correct-Horse-42', 'Xq7#Vw9!Lm2$Tz4&', 'ünïcødé ключ', 'a'];
    for (const passphrase of passphrases) {
      await type('passphrase', passphrase);
      await shows(passphrase, 3, `a passphrase of ${passphrase.length} characters under the minimum 3`);
    }
    const passphrase = 'Correct-Horse-42';
    await type('passphrase', passphrase);
    for (const minimum of [0, 1, 2, 3, 4, 8]) {
      await type('minimum', String(minimum));
      await shows(passphrase, minimum, `under the minimum ${minimum}`);
      const marked = await page.$eval('#mark', (element) => (element.hidden ? null : element.style.left));
      if (marked !== (minimum === 0 ? null : `${(minimum / 8) * 100}%`)) fail(`under the minimum ${minimum} the mark is at ${marked}`);
    }

    // Minimums the meter cannot use: a message beside the field, the
    // measure without a verdict, and a verdict again once the field is mended.
    const unusable = [
      ['99999999999999999999', 'No passphrase measures more than 8: type a minimum from 0 to 8.'],
      ['9', 'No passphrase measures more than 8: type a minimum from 0 to 8.'],
      ['-1', 'The lowest minimum is 0, which lets every passphrase through.'],
      ['2.5', 'Measures are whole numbers: type one from 0 to 8.'],
      ['', 'Type a minimum from 0 to 8.'],
      ['e', 'Type a whole number from 0 to 8.'],
    ];
    for (const [minimum, message] of unusable) {
      await type('passphrase', 'aaaa');
      await type('minimum', '1');
      await type('minimum', minimum);
      const shownMessage = await text('#minimum-message');
      if (shownMessage !== message) fail(`the minimum '${minimum}' gives the message '${shownMessage}'`);
      if (await page.$eval('#minimum', (element) => element.getAttribute('aria-invalid')) !== 'true') {
        fail(`the minimum '${minimum}' is not marked invalid`);
      }
      await shows('aaaa', null, `with the minimum '${minimum}'`);
      // Edits of the passphrase still show their measure.
      await type('passphrase', passphrase);
      await shows(passphrase, null, `with the minimum '${minimum}', another passphrase`);
      if (await page.$eval('#fill', (element) => element.className) !== 'fill') fail(`with the minimum '${minimum}' the bar shows a verdict`);
    }
    // Shown and hidden by the checkbox after the field, from the keyboard,
    // with what was typed and its verdict kept.
    await type('minimum', '3');
    const fieldType = () => page.$eval('#passphrase', (element) => element.type);
    await page.focus('#passphrase');
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement.id) !== 'show') fail('Tab from the passphrase does not reach the show control');
    const toggles = await page.$('#show') === null ? [] : [[true, 'text'], [false, 'password']];
    if (toggles.length === 0) fail('there is no control to show the passphrase');
    for (const [shown, typeAfter] of toggles) {
      await page.keyboard.press('Space');
      if (await page.$eval('#show', (element) => element.checked) !== shown || await fieldType() !== typeAfter) {
        fail(`the show control, ${shown ? 'checked' : 'unchecked'}, leaves the field of type '${await fieldType()}'`);
      }
      if (await page.$eval('#passphrase', (element) => element.value) !== passphrase) fail(`showing (${shown}) changed the passphrase`);
      await shows(passphrase, 3, `with the passphrase ${shown ? 'shown' : 'hidden'}`);
    }

    // The fields are in a form, and submitting it, by the script or by
    // Enter in either field, neither loads a page nor sends a request.
    const inForm = await page.$$eval('input', (fields) => fields.map((field) => [field.id, field.form?.id ?? null, field.name]));
    for (const [id, form, name] of inForm) {
      if (form === null) fail(`the field ${id} is not in a form`);
      if (name !== '') fail(`the field ${id} has the name '${name}', under which a form sends it`);
    }
    await page.evaluate(() => { window.stillHere = true; });
    const before = [documents.length, requests.length];
    let stillHere;
    try {
      await page.$eval('#passphrase', (field) => field.form?.requestSubmit());
      for (const id of ['passphrase', 'minimum']) {
        await page.focus(`#${id}`);
        await page.keyboard.press('Enter');
      }
      await new Promise((settle) => setTimeout(settle, 300));
      stillHere = await page.evaluate(() => window.stillHere);
    } catch (error) {
      stillHere = error.message;
    }
    if (documents.length !== before[0] || requests.length !== before[1] || stillHere !== true || page.url() !== `${origin}/`) {
      fail(`submitting the form went to ${documents.slice(before[0]).join(' ') || page.url()}, with ${requests.length - before[1]} request(s)`);
    }
    await shows(passphrase, 3, 'after submitting the form');

    await type('minimum', '99999999999999999999');
    await page.screenshot({ path: screenshot, fullPage: true });
    console.log(`screenshot, with an out-of-range minimum: ${screenshot}`);
    await type('minimum', '3');
    await shows(passphrase, 3, 'with the minimum mended');
    if (await text('#minimum-message') !== '') fail('the message stays once the minimum is mended');
    if (requests.length !== loaded) fail(`typing made ${requests.length - loaded} request(s)`);

    // The package in a module worker, from the same server, on a page of
    // its own without request interception, which does not always reach a
    // worker's own requests: a request it held would leave the worker
    // waiting for its module for good.
    const plain = await browser.newPage();
    await plain.goto(`${origin}/`, { waitUntil: 'networkidle0' });
    const inWorker = await plain.evaluate((packageUrl) => new Promise((resolve) => {
      const source = `import { checkEntropy, ready } from '${packageUrl}'; await ready(); postMessage(checkEntropy('abcdefgh'));`;
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), { type: 'module' });
      worker.onmessage = (message) => resolve(message.data);
      worker.onerror = (error) => resolve(`error: ${error.message}`);
      setTimeout(() => resolve('no answer within 30 s'), 30000);
    }), `${origin}/phrasemeter/index.js`);
    await plain.close();
    if (inWorker !== 3) fail(`in a worker the package measured '${inWorker}'`);

    if (await page.evaluate(() => document.documentElement.scrollWidth) > 375) fail('the page is wider than a phone');
    if (consoleMessages.length > 0) fail(`the console says:\n  ${consoleMessages.join('\n  ')}`);
    const elsewhere = requests.filter((url) => !url.startsWith(`${origin}/`));
    if (elsewhere.length > 0) fail(`requests beyond the local server: ${elsewhere.join(' ')}`);
    console.log(`requests: ${requests.map((url) => url.slice(origin.length)).join(' ')}`);
  } finally {
    close();
  }

  // The page where the package is missing: the demo's own folder, as a
  // static server serves it, and the site without the module.
  for (const [what, folder, hidden, cause] of [
    ['the demo folder as it is in the source tree', demoSource, [], '/phrasemeter/index.js'],
    ['the site without phrasemeter.wasm', site, ['/phrasemeter/phrasemeter.wasm'], 'HTTP 404'],
  ]) {
    const server = await serve(folder, hidden);
    try {
      const { page } = await pageFor(browser, server.origin);
      await page.goto(`${server.origin}/`, { waitUntil: 'networkidle0' });
      await ready(page);
      const shown = await page.$eval('#verdict', (element) => element.textContent);
      if (!shown.startsWith('The meter could not be loaded, so nothing typed here is measured') || !shown.includes(cause)) {
        fail(`${what}: the page says '${shown}'`);
      }
      const disabled = await page.$$eval('input', (fields) => fields.every((field) => field.disabled));
      if (!disabled) fail(`${what}: the fields take input that nothing measures`);
    } finally {
      server.close();
    }
  }
});

if (failures > 0) process.exit(1);
console.log('the demo page measures as the program does, shows and hides the passphrase, submits nowhere, says when it cannot measure, keeps the console quiet, and stays on its own server');
