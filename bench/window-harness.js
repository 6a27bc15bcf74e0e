'use strict';

// What the desktop window benchmarks share: runs of the window harness of a
// build folder (WebKitGTK; Xvfb when there is no display) on one set of
// folders, and a scenario set up to run after the window scenarios' prelude.

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { once } = require('node:events');
const { REPO } = require('./web-bench');

const SCENARIOS = path.join(REPO, 'app', 'tests', 'window', 'scenarios');

/** The harness of `build`, refused when the build has none. */
function harnessOf(build) {
  const exe = path.join(build, 'app', 'kesto-window-harness');
  if (!fs.existsSync(exe)) throw new Error(`no window harness at ${exe}`);
  return exe;
}

/** One run of the harness on the folders of `work`; answers the scenario's result and its last picture. */
async function runHarness(exe, work, scenario, args, timeoutMs = 280_000) {
  const out = path.join(work, 'out');
  fs.rmSync(out, { recursive: true, force: true });
  const env = { ...process.env, HOME: path.join(work, 'home'), XDG_CONFIG_HOME: path.join(work, 'config'), XDG_DATA_HOME: path.join(work, 'data'),
    XDG_CACHE_HOME: path.join(work, 'cache'), DBUS_SESSION_BUS_ADDRESS: 'disabled:', WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  const argv = [exe, scenario, out, ...Object.entries(args).map(([k, v]) => `${k}=${v}`)];
  const [cmd, ...rest] = process.env.DISPLAY ? argv : ['xvfb-run', '-a', '-s', '-screen 0 1600x1000x24', ...argv];
  // A process group of its own, so that the web view's helper processes can be stopped with it.
  const child = spawn(cmd, rest, { env, stdio: ['ignore', 'inherit', 'inherit'], detached: true });
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    process.kill(-child.pid, 'SIGTERM');
  }, timeoutMs);
  const [code, signal] = await once(child, 'exit');
  clearTimeout(timer);
  await stopGroup(child.pid);
  if (timedOut) throw new Error(`${path.basename(scenario)}: the harness did not finish within ${timeoutMs / 1000} s and was stopped`);
  if (code !== 0) throw new Error(`${path.basename(scenario)}: the harness exited with ${code ?? `signal ${signal}`}`);
  const result = JSON.parse(fs.readFileSync(path.join(out, 'result.json'), 'utf8'));
  if (result.failed || result.harness_error) throw new Error(`${path.basename(scenario)}: ${JSON.stringify(result).slice(0, 800)}`);
  return { result, picture: path.join(out, 'after.png') };
}

const groupAlive = (pgid) => {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
};

/**
 * Ends what is left of a harness's process group (the web view's helper
 * processes may outlive the window, still writing their caches) and waits
 * until none is left: SIGTERM, then SIGKILL after `graceMs`.
 */
async function stopGroup(pgid, graceMs = 5000) {
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    if (!groupAlive(pgid)) return;
    try {
      process.kill(-pgid, signal);
    } catch {
      return;
    }
    const until = Date.now() + graceMs;
    while (groupAlive(pgid) && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Removes a benchmark's temporary folders once its harness runs are over. The
 * figures are taken by then, so a folder that cannot be removed is a warning
 * with its path, not a failed benchmark.
 */
function removeWork(work) {
  try {
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (err) {
    process.stderr.write(`warning: could not remove ${work} after the measurement: ${err.message}\n`);
  }
}

/** The sign-in road of the window tests, at the shop `shop` serves. */
function signIn(exe, work, shop) {
  return runHarness(exe, work, path.join(SCENARIOS, 'shop_road.js'), { shop: shop.host, shopName: 'متجر كستو التجريبي' });
}

/** `file` copied beside the window scenarios' prelude (which the harness takes from beside a scenario) as `name`; answers its path. */
function withPrelude(work, file, name) {
  const dir = path.join(work, 'scenarios');
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(path.join(SCENARIOS, 'prelude.js'), path.join(dir, 'prelude.js'));
  fs.copyFileSync(file, path.join(dir, name));
  return path.join(dir, name);
}

/** Writes the figures to `out` with the window's last picture beside them, and prints them. */
function writeWindowFigures(out, result, picture) {
  const text = JSON.stringify(result, null, 2) + '\n';
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, text);
  if (fs.existsSync(picture)) fs.copyFileSync(picture, out.replace(/\.json$/, '') + '.png');
  process.stdout.write(text);
}

module.exports = { harnessOf, runHarness, removeWork, signIn, withPrelude, writeWindowFigures };
