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
const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { REPO } = require('../web-bench');
const { harnessOf, removeWork, runHarness, signIn, withPrelude, writeWindowFigures } = require('../window-harness');
const { readArgs } = require('../../testing/cli');

const { args } = readArgs('usage: node bench/till/till-window-bench.js [build folder] [out.json]', { max: 2 });
const BUILD = path.resolve(args[0] ?? path.join(REPO, 'build'));
const OUT = path.resolve(args[1] ?? path.join(REPO, 'test-artifacts', 'bench', 'window_till.json'));
const N = 50_000;
const SAMPLES = 25;

async function main() {
  const exe = harnessOf(BUILD);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-till-window-'));
  const shop = await ShopProcess.start();
  try {
    await shop.control('POST', 'products/generated', { count: N });
    await signIn(exe, work, shop);
    const scenario = withPrelude(work, path.join(__dirname, 'till-window-scenario.js'), 'till.js');
    // The till as the last case left it is kept beside the figures, to look at.
    const { result, picture } = await runHarness(exe, work, scenario, { products: N, samples: SAMPLES });
    writeWindowFigures(OUT, result, picture);
  } finally {
    await shop.stop();
    removeWork(work);
  }
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
