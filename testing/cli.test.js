'use strict';

// The arguments of our tools (benchmarks, the demo's steps, the scenario runner): --help and -h print the usage with exit 0,
// a wrong option or one argument too many is refused with exit 2; either way
// before anything is measured or written.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const REPO = path.resolve(__dirname, '..');

const CASES = [
  // [tool, arguments, exit status, stream, text]
  ['bench/chat/chat-bench.js', ['--help'], 0, 'stdout', 'usage: node bench/chat/chat-bench.js [out.json]'],
  ['bench/chat/chat-bench.js', ['-h'], 0, 'stdout', 'usage: node bench/chat/chat-bench.js [out.json]'],
  ['bench/chat/chat-bench.js', ['--fast'], 2, 'stderr', 'unknown option --fast'],
  ['bench/chat/chat-bench.js', ['a.json', 'b.json'], 2, 'stderr', 'at most 1 argument, not 2'],
  ['bench/till/till-window-bench.js', ['build', '-x'], 2, 'stderr', 'unknown option -x'],
  ['bench/reports/reports-window-bench.js', ['-h'], 0, 'stdout', 'usage: node bench/reports/reports-window-bench.js [build folder] [out.json]'],
  ['bench/push-kill-soak/main.js', ['--kill', '3'], 2, 'stderr', 'unknown option --kill'],
  ['bench/push-kill-soak/main.js', ['--seed'], 2, 'stderr', '--seed takes a value'],
  ['bench/push-kill-soak/main.js', ['--kills=3', 'extra'], 2, 'stderr', 'no plain argument is taken, not extra'],
  ['frontend/tools/bench.mjs', ['--help'], 0, 'stdout', 'usage: node tools/bench.mjs [out.json] [bench/NAME.bench.ts]'],
  ['frontend/tools/bench.mjs', ['--out', 'x.json'], 2, 'stderr', 'unknown option --out'],
  ['frontend/tools/browser-bench.mjs', ['x.json', 'y.ts', 'z'], 2, 'stderr', 'at most 2 arguments, not 3'],
  ['frontend/tools/window-bench.mjs', ['build', 'out.json', '--bench'], 2, 'stderr', '--bench takes a value'],
  ['frontend/tools/window-bench.mjs', ['--verbose', '--help'], 0, 'stdout', 'usage: node tools/window-bench.mjs <build folder>'],
  ['testing/e2e/run.js', ['--help'], 0, 'stdout', 'usage: node testing/e2e/run.js [text]'],
  ['testing/e2e/run.js', ['-x'], 2, 'stderr', 'unknown option -x'],
  ['testing/demo-sync.js', ['8765'], 2, 'stderr', 'the port and kesto-invoke are both needed'],
  ['testing/demo-sync.js', ['-h'], 0, 'stdout', 'usage: node testing/demo-sync.js PORT path/to/kesto-invoke'],
  ['testing/shop-server/main.js', ['--help'], 0, 'stdout', 'usage: node testing/shop-server/main.js [--port N]'],
  ['testing/shop-server/main.js', ['--prot', '0'], 2, 'stderr', "shop-server: Unknown option '--prot'"],
  ['testing/demo', ['--help'], 0, 'stdout', 'usage: testing/demo [path/to/kesto]'],
  ['testing/demo', ['--no-sync'], 2, 'stderr', 'demo: unknown option --no-sync'],
];

test('our tools answer --help and refuse wrong arguments before writing anything', () => {
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-bench-cli-'));
  try {
    for (const [tool, args, status, stream, text] of CASES) {
      const program = tool.endsWith('demo') ? ['bash', [path.join(REPO, tool), ...args]] : [process.execPath, [path.join(REPO, tool), ...args]];
      const run = spawnSync(...program, { cwd, encoding: 'utf8', timeout: 60_000 });
      const label = `${tool} ${args.join(' ')}`;
      assert.equal(run.status, status, `${label}: ${run.stderr}`);
      assert.ok(run[stream].includes(text), `${label}: ${stream} was ${JSON.stringify(run[stream])}`);
      if (status === 2) assert.ok(run.stderr.includes('usage: '), `${label}: the refusal shows the usage`);
      assert.deepEqual(fs.readdirSync(cwd), [], `${label} wrote into its folder`);
    }
  } finally {
    fs.rmSync(cwd, { recursive: true, force: true });
  }
});
