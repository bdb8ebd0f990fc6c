// Installs the packed tarball, offline, into a new CommonJS project (as
// `npm init -y` makes one) and a new ES module project, and uses it as
// their users would, `require('phrasemeter')` and `import ... from
// 'phrasemeter'`, on the main thread and in a worker thread; and finds its
// module, phrasemeter.wasm, through the package's exports.
// Usage: node installed.mjs TARBALL
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const tarball = resolve(process.argv[2]);
let failures = 0;

// Every use of the package, printed on one line.
const uses = `
const meter = new Meter();
meter.add('abcd');
meter.add(new Uint8Array([0xc3, 0xa9]));
ready().then(() => measure(new Blob(['abcd', 'efgh']))).then((fromBlob) => console.log([
  checkEntropy('abcd'),
  checkEntropy(new Uint8Array([0xc3, 0xa9])),
  JSON.stringify(validate('abcdefgh', { entropy: 2 })),
  JSON.stringify(validate('abcdefgh')),
  JSON.stringify(validate('', { entropy: 0 })),
  checkEntropy(meter),
  JSON.stringify(validate(meter, { entropy: 1 })),
  checkEntropy(fromBlob),
].join(' ')));
`;
const expected = '2 1 {"ok":true,"entropy":3} {"ok":false,"entropy":3} {"ok":true,"entropy":0} 2 {"ok":true,"entropy":2} 3';

const projects = [
  {
    kind: 'CommonJS',
    packageJson: { name: 'user', version: '1.0.0', main: 'index.js', license: 'ISC' },
    main: `const { Meter, checkEntropy, measure, ready, validate } = require('phrasemeter');\n${uses}`,
    wasm: "const path = require.resolve('phrasemeter/phrasemeter.wasm');\n"
      + "console.log(WebAssembly.validate(require('node:fs').readFileSync(path)));\n",
    worker: "const { Worker } = require('node:worker_threads');\nnew Worker(require('node:path').join(__dirname, 'main.js'));\n",
  },
  {
    kind: 'ES module',
    packageJson: { name: 'user', version: '1.0.0', type: 'module', license: 'ISC' },
    main: `import { Meter, checkEntropy, measure, ready, validate } from 'phrasemeter';\n${uses}`,
    wasm: "import { readFileSync } from 'node:fs';\nconst url = new URL(import.meta.resolve('phrasemeter/phrasemeter.wasm'));\n"
      + 'console.log(WebAssembly.validate(readFileSync(url)));\n',
    worker: "import { Worker } from 'node:worker_threads';\nnew Worker(new URL('./main.js', import.meta.url));\n",
    // A program that both imports and requires the package gets one module.
    shared: `
import { createRequire } from 'node:module';
import { Meter, checkEntropy } from 'phrasemeter';
const required = createRequire(import.meta.url)('phrasemeter');
const meter = new required.Meter();
meter.add('abcdefgh');
console.log(required.Meter === Meter, checkEntropy(meter), required.checkEntropy === checkEntropy);
`,
  },
];

for (const project of projects) {
  const folder = mkdtempSync(join(tmpdir(), 'phrasemeter-user-'));
  try {
    writeFileSync(join(folder, 'package.json'), JSON.stringify(project.packageJson, null, 2));
    execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', tarball],
      { cwd: folder, stdio: 'inherit' });
    writeFileSync(join(folder, 'main.js'), project.main);
    writeFileSync(join(folder, 'worker.js'), project.worker);
    for (const script of ['main.js', 'worker.js']) {
      const output = execFileSync('node', [script], { cwd: folder }).toString().trim();
      if (output !== expected) {
        failures += 1;
        console.error(`FAIL: ${project.kind} ${script} said '${output}', expected '${expected}'`);
      }
    }
    writeFileSync(join(folder, 'wasm.js'), project.wasm);
    let found;
    try {
      found = execFileSync('node', ['wasm.js'], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] }).toString().trim();
    } catch (failure) {
      found = failure.stderr.toString().split('\n').find((line) => line.includes('Error')) ?? failure.message;
    }
    if (found !== 'true') {
      failures += 1;
      console.error(`FAIL: ${project.kind}: phrasemeter/phrasemeter.wasm: ${found}`);
    }
    if (project.shared) {
      writeFileSync(join(folder, 'shared.js'), project.shared);
      const output = execFileSync('node', ['shared.js'], { cwd: folder }).toString().trim();
      if (output !== 'true 3 true') {
        failures += 1;
        console.error(`FAIL: import and require gave different modules: '${output}'`);
      }
    }
    console.log(`${project.kind} project: installed ${tarball} and used it, also in a worker thread`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

if (failures > 0) process.exit(1);
