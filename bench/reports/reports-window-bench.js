#!/usr/bin/env node
'use strict';

// The operations log and the sales report in the real desktop window
// (WebKitGTK; Xvfb when there is no display) over a shop of 100,000
// operations: the fake shop server on loopback with its generated trade, the
// window harness of a build folder signing in and loading the device's
// mirror, then, with the shop's API offline, the log built by
// `local_operations` and a 366-day sales report against a plain SQLite page
// query through `db_query` in the same window (reports-window-scenario.js).
// p50 and p95 in milliseconds.
//   node bench/reports/reports-window-bench.js <build folder> [out.json]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { REPO } = require('../web-bench');
const { harnessOf, removeWork, runHarness, signIn, withPrelude, writeWindowFigures } = require('../window-harness');
const { readArgs } = require('../../testing/cli');

const { args } = readArgs('usage: node bench/reports/reports-window-bench.js [build folder] [out.json]', { max: 2 });
const BUILD = path.resolve(args[0] ?? path.join(REPO, 'build'));
const OUT = path.resolve(args[1] ?? path.join(REPO, 'test-artifacts', 'bench', 'window_reports.json'));
const N = 100_000;
const SAMPLES = 5;
const DAY = 86_400_000;

async function main() {
  const exe = harnessOf(BUILD);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-reports-window-'));
  const shop = await ShopProcess.start();
  try {
    await shop.control('POST', 'operations/generated', { count: N });
    const zone = (await shop.control('GET', 'state')).settings?.timezone ?? 'Asia/Hebron';
    const day = (ms) => new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(ms);
    const today = day(Date.now());
    const noon = Date.parse(`${today}T12:00:00Z`);
    await signIn(exe, work, shop);
    const scenario = withPrelude(work, path.join(__dirname, 'reports-window-scenario.js'), 'reports.js');
    const { result, picture } = await runHarness(exe, work, scenario,
      { control: shop.host, samples: SAMPLES, today, weekFrom: day(noon - 7 * DAY), yearFrom: day(noon - 365 * DAY) }, 600_000);
    writeWindowFigures(OUT, { operations: N, ...result }, picture);
  } finally {
    await shop.stop();
    removeWork(work);
  }
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
