// The package as a bundler sees it: installed from the packed tarball into
// a new project, offline, and bundled for the browser by esbuild with a
// small page that uses all of it. The bundle must hold no `node:` import
// (the package's exports give browsers an entry without one); then
// chromium runs it, with phrasemeter.wasm copied beside the bundle as
// esbuild users do, and its answers must be the native program's.
// Usage: node bundled.mjs TARBALL PHRASEMETER_PROGRAM
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as esbuild from 'esbuild';
import { pageFor, serve, withChromium } from './chromium.mjs';

const [tarball, program] = process.argv.slice(2).map((path) => resolve(path));
let failures = 0;
function fail(what) {
  failures += 1;
  console.error(`FAIL: ${what}`);
}

const long = Array.from({ length: 100000 }, (_, k) => 'aé€😀b'[(k * k + 3 * k) % 5]).join('');
const passphrases = ['password', 'Correct-Horse-42', 'Xq7#Vw9!Lm2$Tz4&', 'ünïcødé ключ', '😀🔑😀🔑', '', long];

const project = mkdtempSync(join(tmpdir(), 'phrasemeter-bundle-'));
try {
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'user', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', tarball],
    { cwd: project, stdio: 'inherit' });
  // Each passphrase measured whole, judged, fed to a meter three UTF-16
  // units at a time (which splits surrogate pairs), and read from a Blob and
  // from a stream.
  writeFileSync(join(project, 'page.js'), `
import { Meter, checkEntropy, measure, validate } from 'phrasemeter';

const passphrases = ${JSON.stringify(passphrases)};
window.answers = Promise.all(passphrases.map(async (passphrase) => {
  const meter = new Meter();
  for (let at = 0; at < passphrase.length; at += 3) meter.add(passphrase.slice(at, at + 3));
  const stream = new ReadableStream({
    start(controller) {
      controller.enqueue(new TextEncoder().encode(passphrase));
      controller.close();
    },
  });
  return [
    checkEntropy(passphrase), validate(passphrase, { entropy: 3 }).ok, checkEntropy(meter), validate(meter, { entropy: 3 }).ok,
    checkEntropy(await measure(new Blob([passphrase]))), checkEntropy(await measure(stream)),
  ];
}));
`);
  const site = join(project, 'site');
  mkdirSync(site);
  const built = await esbuild.build({
    absWorkingDir: project,
    entryPoints: ['page.js'],
    bundle: true,
    platform: 'browser',
    format: 'esm',
    outfile: join(site, 'bundle.js'),
    metafile: true,
    logLevel: 'warning',
  });
  const bundle = readFileSync(join(site, 'bundle.js'), 'utf8');
  const fromNode = bundle.match(/["']node:[a-z/_]+["']/g);
  if (fromNode !== null) fail(`the bundle imports ${fromNode.join(' ')}`);
  const bundled = Object.keys(built.metafile.inputs);
  if (!bundled.includes('node_modules/phrasemeter/index.js')) fail(`the bundle holds ${bundled.join(' ')}`);
  copyFileSync(join(project, 'node_modules/phrasemeter/phrasemeter.wasm'), join(site, 'phrasemeter.wasm'));
  writeFileSync(join(site, 'index.html'), '<!doctype html><meta charset="utf-8"><title>bundled</title><script type="module" src="bundle.js"></script>');

  const { origin, close } = await serve(site);
  try {
    const answers = await withChromium(async (browser) => {
      const { page } = await pageFor(browser, origin);
      await page.goto(`${origin}/`, { waitUntil: 'networkidle0' });
      return page.evaluate(() => window.answers);
    });
    passphrases.forEach((passphrase, i) => {
      let output;
      try {
        output = execFileSync(program, ['--whole', '--min', '3'], { input: passphrase });
      } catch (failure) {
        output = failure.stdout;
      }
      const [, entropy, verdict] = output.toString().trim().split('\t');
      const expected = [Number(entropy), verdict === 'ok', Number(entropy), verdict === 'ok', Number(entropy), Number(entropy)];
      if (JSON.stringify(answers[i]) !== JSON.stringify(expected)) {
        fail(`passphrase ${i} (${passphrase.length} characters): the bundle answered ${JSON.stringify(answers[i])}, the program ${JSON.stringify(expected)}`);
      }
    });
    console.log(`esbuild bundled ${bundled.length} files into ${bundle.length} bytes without node: imports, and in chromium they measured ${passphrases.length} passphrases as the program does`);
  } finally {
    close();
  }
} finally {
  rmSync(project, { recursive: true, force: true });
}
if (failures > 0) process.exit(1);
