// The package as bundlers see it: installed from the packed tarball, offline,
// into a new ES module project and into a CommonJS one made by `npm init -y`,
// and bundled with a small page that uses all of it by esbuild (its esm,
// iife and cjs formats, and esm in the CommonJS project), Vite and webpack.
// Each bundle must build without a warning and hold no `node:` import (the
// package's exports give browsers an entry without one). Then one chromium
// opens every page: before ready() the package must refuse to measure, and
// after it, its answers must be the native program's. esbuild leaves
// phrasemeter.wasm to its users, who copy it beside the bundle, as done
// here, in a folder below the page's; Vite and webpack emit it themselves.
// The iife bundle also runs in a classic worker.
// Usage: node bundled.mjs TARBALL PHRASEMETER_PROGRAM
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as esbuild from 'esbuild';
import { build as viteBuild, createLogger } from 'vite';
import webpack from 'webpack';
import { pageFor, serve, withChromium } from './chromium.mjs';

const [tarball, program] = process.argv.slice(2).map((path) => resolve(path));
let failures = 0;
function fail(what) {
  failures += 1;
  console.error(`FAIL: ${what}`);
}

// The long passphrase is made by the page too, so that no bundle holds it.
const makeLong = "Array.from({ length: 100000 }, (_, k) => 'aé€😀b'[(k * k + 3 * k) % 5]).join('')";
const short = ['password', 'Correct-Horse-42', 'Xq7#Vw9!Lm2$Tz4&', 'ünïcødé ключ', '😀🔑😀🔑', ''];
const passphrases = [...short, new Function(`return ${makeLong};`)()];
const early = 'phrasemeter: checkEntropy was called before the module was loaded: await ready() first';

// Each passphrase measured whole, judged, fed to a meter three UTF-16 units
// at a time (which splits surrogate pairs), and read from a Blob and from a
// stream, once ready() has loaded the module; what checkEntropy said
// before that; and a meter from measure(), which loads the module itself.
const page = `
import { Meter, checkEntropy, measure, ready, validate } from 'phrasemeter';

let early;
try {
  checkEntropy('abcd');
} catch (error) {
  early = error.message;
}
const measuredFirst = measure(new Blob(['abcdefgh'])).then(checkEntropy);
const passphrases = [...${JSON.stringify(short)}, ${makeLong}];
window.answers = ready().then(() => Promise.all(passphrases.map(async (passphrase) => {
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
}))).then(async (answers) => ({ early, first: await measuredFirst, answers })).catch((error) => ({ error: error.message }));
`;

// The native program's answers, as the page gives them.
const expected = passphrases.map((passphrase) => {
  let output;
  try {
    output = execFileSync(program, ['--whole', '--min', '3'], { input: passphrase });
  } catch (failure) {
    output = failure.stdout;
  }
  const [, entropy, verdict] = output.toString().trim().split('\t');
  return [Number(entropy), verdict === 'ok', Number(entropy), verdict === 'ok', Number(entropy), Number(entropy)];
});

const html = (script) => `<!doctype html><html lang="en"><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>bundled</title></head>`
  + `<body>${script}</body></html>`;
const moduleScript = (folder) => `<script type="module" src="${folder}bundle.js"></script>`;
const classicScript = (folder) => `<script src="${folder}bundle.js"></script>`;
// What a worker posts back: the measure of 'abcdefgh' (3), or why not.
const worker = `
import { checkEntropy, ready } from 'phrasemeter';

ready().then(() => postMessage(checkEntropy('abcdefgh')), (error) => postMessage(error.message));
`;

// A new project with the tarball installed; `init` writes its package.json.
function project(init) {
  const folder = mkdtempSync(join(tmpdir(), 'phrasemeter-bundle-'));
  init(folder);
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', tarball], { cwd: folder, stdio: 'inherit' });
  return folder;
}

// esbuild's bundles of `entries` (the page's first) in `folder` into js/
// in `site`, with phrasemeter.wasm copied beside them; returns their
// warnings.
async function withEsbuild(folder, entries, format, site) {
  const built = await esbuild.build({
    absWorkingDir: folder,
    entryPoints: entries.map((entry, i) => ({ in: entry, out: i === 0 ? 'bundle' : 'worker' })),
    bundle: true,
    platform: 'browser',
    format,
    outdir: join(site, 'js'),
    metafile: true,
    logLevel: 'silent',
  });
  const bundled = Object.keys(built.metafile.inputs);
  if (!bundled.includes('node_modules/phrasemeter/index.js')) fail(`esbuild ${format} bundled ${bundled.join(' ')}`);
  copyFileSync(join(folder, 'node_modules/phrasemeter/phrasemeter.wasm'), join(site, 'js/phrasemeter.wasm'));
  writeFileSync(join(site, 'index.html'), html(format === 'esm' ? moduleScript('js/') : classicScript('js/')));
  return built.warnings.map((warning) => warning.text);
}

async function withVite(folder, site) {
  const warnings = [];
  const logger = createLogger('warn');
  logger.warn = (message) => warnings.push(message);
  logger.warnOnce = logger.warn;
  writeFileSync(join(folder, 'index.html'), html('<script type="module" src="/page.js"></script>'));
  await viteBuild({
    root: folder,
    configFile: false,
    customLogger: logger,
    logLevel: 'warn',
    build: { outDir: site, emptyOutDir: true },
  });
  return warnings;
}

async function withWebpack(folder, site) {
  const stats = await new Promise((done, failed) => {
    webpack({
      mode: 'production',
      context: folder,
      entry: './page.js',
      output: { path: site, filename: 'bundle.js' },
      target: 'web',
    }, (error, result) => (error ? failed(error) : done(result)));
  });
  const { errors, warnings } = stats.toJson({ all: false, errors: true, warnings: true });
  if (errors.length > 0) throw new Error(errors.map((error) => error.message).join('\n'));
  writeFileSync(join(site, 'index.html'), html(classicScript('')));
  return warnings.map((warning) => warning.message);
}

const projects = [];
try {
  const esm = project((folder) => {
    writeFileSync(join(folder, 'package.json'), JSON.stringify({ name: 'user', private: true, type: 'module' }));
    writeFileSync(join(folder, 'page.js'), page);
    writeFileSync(join(folder, 'worker.js'), worker);
  });
  projects.push(esm);
  const commonjs = project((folder) => {
    execFileSync('npm', ['init', '-y'], { cwd: folder, stdio: 'ignore' });
    mkdirSync(join(folder, 'src'));
    writeFileSync(join(folder, 'src/main.js'), page);
  });
  projects.push(commonjs);
  const type = JSON.parse(readFileSync(join(commonjs, 'package.json'), 'utf8')).type ?? 'commonjs';

  const bundlers = [
    ['esbuild, esm', (site) => withEsbuild(esm, ['page.js'], 'esm', site)],
    ['esbuild, iife', (site) => withEsbuild(esm, ['page.js', 'worker.js'], 'iife', site)],
    ['esbuild, cjs', (site) => withEsbuild(esm, ['page.js'], 'cjs', site)],
    [`esbuild, esm, in a "type": "${type}" project`, (site) => withEsbuild(commonjs, ['src/main.js'], 'esm', site)],
    ['Vite', (site) => withVite(esm, site)],
    ['webpack', (site) => withWebpack(esm, site)],
  ];
  const sites = [];
  for (const [what, bundle] of bundlers) {
    const site = mkdtempSync(join(tmpdir(), 'phrasemeter-site-'));
    projects.push(site);
    try {
      const warnings = await bundle(site);
      if (warnings.length > 0) fail(`${what} warned:\n  ${warnings.join('\n  ')}`);
    } catch (error) {
      fail(`${what} did not bundle: ${error.message}`);
      continue;
    }
    const scripts = readdirSync(site, { recursive: true }).filter((file) => file.endsWith('.js'));
    for (const script of scripts) {
      const fromNode = readFileSync(join(site, script), 'utf8').match(/["']node:[a-z/_]+["']/g);
      if (fromNode !== null) fail(`${what}: ${script} imports ${fromNode.join(' ')}`);
    }
    sites.push([what, site]);
  }

  await withChromium(async (browser) => {
    for (const [what, site] of sites) {
      const { origin, close } = await serve(site);
      try {
        const { page: tab } = await pageFor(browser, origin);
        const errors = [];
        tab.on('pageerror', (error) => errors.push(error.message));
        await tab.goto(`${origin}/`, { waitUntil: 'networkidle0' });
        const result = await tab.evaluate(() => window.answers);
        await tab.close();
        if (existsSync(join(site, 'js/worker.js'))) {
          // On a page of its own without request interception, which does
          // not always reach a worker's own requests: a request it held
          // would leave the worker waiting for its module for good.
          const plain = await browser.newPage();
          await plain.goto(`${origin}/`, { waitUntil: 'networkidle0' });
          const inWorker = await plain.evaluate(() => new Promise((posted) => {
            const classic = new Worker('js/worker.js');
            classic.onmessage = (message) => posted(message.data);
            classic.onerror = (error) => posted(`error: ${error.message}`);
            setTimeout(() => posted('no answer within 30 s'), 30000);
          }));
          await plain.close();
          if (inWorker !== 3) fail(`${what}: in a classic worker the bundle measured '${inWorker}'`);
        }
        if (result === undefined) {
          fail(`${what}: the page did not run: ${errors.join('; ') || 'no error shown'}`);
          continue;
        }
        if (result.error !== undefined) {
          fail(`${what}: the page failed: ${result.error}`);
          continue;
        }
        if (result.early !== early) fail(`${what}: before ready() checkEntropy said '${result.early}'`);
        if (result.first !== 3) fail(`${what}: measure() before ready() gave a meter that measures ${result.first}`);
        passphrases.forEach((passphrase, i) => {
          if (JSON.stringify(result.answers[i]) !== JSON.stringify(expected[i])) {
            fail(`${what}: passphrase ${i} (${passphrase.length} characters): the bundle answered ${JSON.stringify(result.answers[i])}, the program ${JSON.stringify(expected[i])}`);
          }
        });
        console.log(`${what}: in chromium the bundle measured ${passphrases.length} passphrases as the program does`);
      } finally {
        close();
      }
    }
  });
} finally {
  for (const folder of projects) rmSync(folder, { recursive: true, force: true });
}
if (failures > 0) process.exit(1);
