// Bundles and runs the web application's benchmarks in Node; prints and
// writes their JSON (test-artifacts/bench/web_formats.json by default).
//   node tools/bench.mjs [out.json] [bench/NAME.bench.ts]
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const { readArgs } = createRequire(import.meta.url)('../../testing/cli.js');
const { args } = readArgs('usage: node tools/bench.mjs [out.json] [bench/NAME.bench.ts]', { max: 2 });
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(args[0] ?? join(root, '..', 'test-artifacts', 'bench', 'web_formats.json'));
// Inside the project, so that the bundle finds the project's packages.
const work = join(root, 'node_modules', '.cache', `kesto-bench-${process.pid}`);
mkdirSync(work, { recursive: true });
try {
  const entry = resolve(root, args[1] ?? join('bench', 'formats.bench.ts'));
  const bundle = join(work, 'bench.mjs');
  await build({ entryPoints: [entry], bundle: true, platform: 'node', format: 'esm', outfile: bundle,
    external: ['jsdom', '@angular/*', 'sql.js', 'pdfmake'], logLevel: 'warning', banner: { js: "import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);" } });
  const text = execFileSync(process.execPath, [bundle], { cwd: root, encoding: 'utf8' });
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, text);
  process.stdout.write(text);
} finally {
  rmSync(work, { recursive: true, force: true });
}
