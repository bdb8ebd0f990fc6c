// The package's TypeScript declarations as users meet them: installed from
// the packed tarball, offline, and resolved through its exports, with
// usage.ts compiled as an ES module and as CommonJS (`module: nodenext`,
// which takes index.d.ts and index.d.cts) and as a bundler resolves it.
// Usage: node types.mjs TARBALL TSC
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [tarball, tsc] = process.argv.slice(2).map((path) => resolve(path));
const usage = join(dirname(fileURLToPath(import.meta.url)), 'usage.ts');
const project = mkdtempSync(join(tmpdir(), 'phrasemeter-types-'));
let failures = 0;
try {
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'user', private: true }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', tarball],
    { cwd: project, stdio: 'inherit' });
  for (const copy of ['usage.mts', 'usage.cts', 'usage.ts']) copyFileSync(usage, join(project, copy));
  const configs = {
    'node.json': { module: 'nodenext', files: ['usage.mts', 'usage.cts'], declarations: ['index.d.ts', 'index.d.cts'] },
    'bundler.json': { module: 'esnext', moduleResolution: 'bundler', files: ['usage.ts'], declarations: ['index.d.ts'] },
  };
  for (const [name, { files, declarations, ...options }] of Object.entries(configs)) {
    writeFileSync(join(project, name), JSON.stringify({
      compilerOptions: { strict: true, noEmit: true, target: 'es2022', types: [], ...options },
      files,
    }));
    let listed;
    try {
      listed = execFileSync('node', [tsc, '-p', name, '--listFiles'], { cwd: project }).toString();
    } catch (failure) {
      failures += 1;
      console.error(`FAIL: ${name}:\n${failure.stdout}`);
      continue;
    }
    for (const declaration of declarations) {
      if (!listed.includes(`node_modules/phrasemeter/${declaration}`)) {
        failures += 1;
        console.error(`FAIL: ${name} did not read ${declaration}:\n${listed}`);
      }
    }
    console.log(`${name}: ${files.join(' and ')} compile against ${declarations.join(' and ')}`);
  }
} finally {
  rmSync(project, { recursive: true, force: true });
}
if (failures > 0) process.exit(1);
