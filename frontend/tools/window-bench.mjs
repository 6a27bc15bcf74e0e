// Runs a benchmark inside the real desktop window: bundles it into a window
// scenario, starts the window harness of a build folder on its own folders
// (Xvfb when there is no display) and writes the result JSON. The benchmark
// answers through globalThis.__kestoWindowBench() or window.benchResult.
//   node tools/window-bench.mjs <build folder> [out.json] [documents]
//   node tools/window-bench.mjs <build folder> <out.json> --bench bench/NAME.bench.ts
import { build } from 'esbuild';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { harnessOf, removeWork, runHarness } = require('../../bench/window-harness.js');
const { readArgs } = require('../../testing/cli.js');

const { args, options } = readArgs(`usage: node tools/window-bench.mjs <build folder> [out.json] [documents]
       node tools/window-bench.mjs <build folder> <out.json> --bench bench/NAME.bench.ts`, { max: 3, options: ['--bench'] });
const bench = options['--bench'];
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = resolve(args[0] ?? join(root, '..', 'build'));
const out = resolve(args[1] ?? join(root, '..', 'test-artifacts', 'bench', 'window_store.json'));
const entry = bench ? resolve(root, bench) : join(root, 'bench', 'window-store.bench.ts');
const documents = bench ? '0' : (args[2] ?? '50000');
const harness = harnessOf(buildDir);
const work = mkdtempSync(join(tmpdir(), 'kesto-window-bench-'));
try {
  const bundled = await build({ entryPoints: [entry], bundle: true, platform: 'browser',
    format: 'iife', write: false, logLevel: 'warning' });
  const scenario = join(work, 'window_store_bench.js');
  const answer = 'globalThis.__kestoWindowBench ? await globalThis.__kestoWindowBench() : window.benchResult';
  writeFileSync(scenario, `${bundled.outputFiles[0].text}\nreturn JSON.stringify(${answer});\n`);
  // The harness's whole process group is over when this answers, so its folders can go.
  const { result } = await runHarness(harness, work, scenario, { documents });
  const text = JSON.stringify(result, null, 2) + '\n';
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, text);
  process.stdout.write(text);
} finally {
  removeWork(work);
}
