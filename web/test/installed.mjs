// Installs the packed tarball into a new project, offline, and uses it as a
// user would: `import { checkEntropy, validate } from 'phrasemeter'`.
// Usage: node installed.mjs TARBALL
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const tarball = resolve(process.argv[2]);
const project = mkdtempSync(join(tmpdir(), 'phrasemeter-user-'));
try {
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'user', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', tarball],
    { cwd: project, stdio: 'inherit' });
  writeFileSync(join(project, 'main.js'), `
import { checkEntropy, validate } from 'phrasemeter';
const seen = [
  checkEntropy('abcd'),
  checkEntropy(new Uint8Array([0xc3, 0xa9])),
  JSON.stringify(validate('abcdefgh', { entropy: 2 })),
  JSON.stringify(validate('abcdefgh')),
  JSON.stringify(validate('', { entropy: 0 })),
];
console.log(seen.join(' '));
`);
  // The same from a worker thread.
  writeFileSync(join(project, 'worker.js'), `
import { Worker } from 'node:worker_threads';
new Worker(new URL('./main.js', import.meta.url));
`);
  const output = execFileSync('node', ['main.js'], { cwd: project }).toString().trim();
  const fromWorker = execFileSync('node', ['worker.js'], { cwd: project }).toString().trim();
  const expected = '2 1 {"ok":true,"entropy":3} {"ok":false,"entropy":3} {"ok":true,"entropy":0}';
  if (output !== expected || fromWorker !== expected) {
    console.error(`the installed package said '${output}' (in a worker '${fromWorker}'), expected '${expected}'`);
    process.exit(1);
  }
  console.log(`installed ${tarball} and used it: ${output}`);
} finally {
  rmSync(project, { recursive: true, force: true });
}
