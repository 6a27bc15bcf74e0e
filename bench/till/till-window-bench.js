#!/usr/bin/env node
'use strict';

// The till in the real desktop window (WebKitGTK; Xvfb when there is no
// display) at 50,000 products, against a bare keystroke echo in the same
// window: the fake shop server on loopback with the generated catalogue,
// the window harness of a build folder signing in, then the till's cases
// (till-window-scenario.js). p50 and p95 in milliseconds.
//   node bench/till/till-window-bench.js <build folder> [out.json]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { once } = require('node:events');
const { ShopProcess } = require('../../testing/e2e/harness/shop-process');

const REPO = path.resolve(__dirname, '..', '..');
const BUILD = path.resolve(process.argv[2] ?? path.join(REPO, 'build'));
const OUT = path.resolve(process.argv[3] ?? path.join(REPO, 'test-artifacts', 'bench', 'window_till.json'));
const N = 50_000;
const SAMPLES = 25;
const HARNESS = path.join(BUILD, 'app', 'kesto-window-harness');

/** One run of the harness on the folders of `work`; answers the scenario's result. */
async function harness(work, scenario, args) {
  const out = path.join(work, 'out');
  fs.rmSync(out, { recursive: true, force: true });
  const env = { ...process.env, HOME: path.join(work, 'home'), XDG_CONFIG_HOME: path.join(work, 'config'), XDG_DATA_HOME: path.join(work, 'data'),
    XDG_CACHE_HOME: path.join(work, 'cache'), DBUS_SESSION_BUS_ADDRESS: 'disabled:', WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  const argv = [HARNESS, scenario, out, ...Object.entries(args).map(([k, v]) => `${k}=${v}`)];
  const [cmd, ...rest] = process.env.DISPLAY ? argv : ['xvfb-run', '-a', '-s', '-screen 0 1600x1000x24', ...argv];
  const child = spawn(cmd, rest, { env, stdio: ['ignore', 'inherit', 'inherit'] });
  const timer = setTimeout(() => process.kill(child.pid, 'SIGTERM'), 280_000);
  const [code] = await once(child, 'exit');
  clearTimeout(timer);
  if (code !== 0) throw new Error(`${path.basename(scenario)}: the harness exited with ${code}`);
  const result = JSON.parse(fs.readFileSync(path.join(out, 'result.json'), 'utf8'));
  if (result.failed || result.harness_error) throw new Error(`${path.basename(scenario)}: ${JSON.stringify(result).slice(0, 800)}`);
  return { result, picture: path.join(out, 'after.png') };
}

async function main() {
  if (!fs.existsSync(HARNESS)) throw new Error(`no window harness at ${HARNESS}`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-till-window-'));
  const shop = await ShopProcess.start();
  try {
    await shop.control('POST', 'products/generated', { count: N });
    await harness(work, path.join(REPO, 'app', 'tests', 'window', 'scenarios', 'shop_road.js'),
      { shop: shop.host, shopName: 'متجر كستو التجريبي' });
    // The scenario runs after the window scenarios' prelude, which the harness takes from beside it.
    const scenarios = path.join(work, 'scenarios');
    fs.mkdirSync(scenarios);
    fs.copyFileSync(path.join(REPO, 'app', 'tests', 'window', 'scenarios', 'prelude.js'), path.join(scenarios, 'prelude.js'));
    fs.copyFileSync(path.join(__dirname, 'till-window-scenario.js'), path.join(scenarios, 'till.js'));
    const { result, picture } = await harness(work, path.join(scenarios, 'till.js'), { products: N, samples: SAMPLES });
    const text = JSON.stringify(result, null, 2) + '\n';
    fs.mkdirSync(path.dirname(OUT), { recursive: true });
    fs.writeFileSync(OUT, text);
    // The till as the last case left it, to look at.
    if (fs.existsSync(picture)) fs.copyFileSync(picture, OUT.replace(/\.json$/, '') + '.png');
    process.stdout.write(text);
  } finally {
    await shop.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
