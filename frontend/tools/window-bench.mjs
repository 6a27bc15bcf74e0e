// Runs a benchmark inside the real desktop window: bundles it into a window
// scenario, starts the window harness of a build folder on its own folders
// (Xvfb when there is no display) and writes the result JSON. The benchmark
// answers through globalThis.__kestoWindowBench() or window.benchResult.
//   node tools/window-bench.mjs <build folder> [out.json] [documents]
//   node tools/window-bench.mjs <build folder> <out.json> --bench bench/NAME.bench.ts
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = resolve(process.argv[2] ?? join(root, '..', 'build'));
const out = resolve(process.argv[3] ?? join(root, '..', 'test-artifacts', 'bench', 'window_store.json'));
const benchAt = process.argv.indexOf('--bench');
const entry = benchAt > 0 ? resolve(root, process.argv[benchAt + 1]) : join(root, 'bench', 'window-store.bench.ts');
const documents = benchAt > 0 ? '0' : (process.argv[4] ?? '50000');
const work = mkdtempSync(join(tmpdir(), 'kesto-window-bench-'));
try {
  const bundled = await build({ entryPoints: [entry], bundle: true, platform: 'browser',
    format: 'iife', write: false, logLevel: 'warning' });
  const scenario = join(work, 'window_store_bench.js');
  const answer = 'globalThis.__kestoWindowBench ? await globalThis.__kestoWindowBench() : window.benchResult';
  writeFileSync(scenario, `${bundled.outputFiles[0].text}\nreturn JSON.stringify(${answer});\n`);
  const env = { ...process.env, HOME: join(work, 'home'), XDG_CONFIG_HOME: join(work, 'config'), XDG_DATA_HOME: join(work, 'data'),
    XDG_CACHE_HOME: join(work, 'cache') };
  const harness = join(buildDir, 'app', 'kesto-window-harness');
  const argv = [harness, scenario, join(work, 'out'), `documents=${documents}`];
  const [cmd, ...args] = process.env.DISPLAY ? argv : ['xvfb-run', '-a', '-s', '-screen 0 1600x1000x24', ...argv];
  execFileSync(cmd, args, { env, stdio: ['ignore', 'inherit', 'inherit'], timeout: 280_000 });
  const text = readFileSync(join(work, 'out', 'result.json'), 'utf8');
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, JSON.stringify(JSON.parse(text), null, 2) + '\n');
  process.stdout.write(text + '\n');
} finally {
  // The web view's helper processes may still be writing their caches as the harness ends.
  rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
