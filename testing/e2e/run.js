#!/usr/bin/env node
'use strict';

// Runs the browser scenarios in web mode against the fake shop server serving
// the real build of the web application.
//   node testing/e2e/run.js [text]   runs the scenarios whose name contains text
// Screenshots go to test-artifacts/e2e/ at the top of the tree. The last line
// reads "N passed, N failed".
//
// A scenario that fails while the workers run side by side runs once more on
// its own at the end, on a fresh server: passing then, it counts as passed and
// is listed as flaky (printed, and in test-artifacts/e2e/flaky.txt with its
// first failure beside its screenshots), so a timing fault is seen without
// failing the run. A scenario that fails both times fails the run.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ShopProcess } = require('./harness/shop-process');
const { launchBrowser, newContext } = require('./harness/browser');
const { Scenario, recordNotices } = require('./harness/scenario');
const { readArgs } = require('../cli');

const REPO = path.resolve(__dirname, '..', '..');
const WEB_ROOT = process.env.KESTO_WEB_ROOT ?? path.join(REPO, 'frontend', 'dist', 'kesto', 'browser');
const ARTIFACTS = path.join(REPO, 'test-artifacts', 'e2e');
const DEFAULT_TIMEOUT_MS = 60_000;

// Several workers run at once, each with its own shop server and browser; a
// worker takes a whole file at a time, so the scenarios of one file share a
// server. Each scenario's lines are printed together once it ends.
const WORKERS = Math.max(1, Number(process.env.KESTO_E2E_WORKERS) || Math.min(4, Math.floor(os.availableParallelism() / 2)));

const { args: [filter] } = readArgs('usage: node testing/e2e/run.js [text]   (npm run e2e -- [text]): the scenarios whose name contains text', { max: 1 });

function loadFiles(filter) {
  const dir = path.join(__dirname, 'scenarios');
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.e2e.js'))
    .sort()
    .map((f) => ({ file: f, scenarios: require(path.join(dir, f)).filter((s) => !filter || s.name.includes(filter)) }))
    .filter((f) => f.scenarios.length > 0);
}

// A rejection no scenario awaited (a route handler's, say) fails the run
// but does not end it: the other scenarios still run and report.
const stray = [];
process.on('unhandledRejection', (err) => {
  stray.push(err);
  console.log(`not ok - a rejection no scenario awaited\n${indent(err?.stack ?? String(err))}`);
});

async function main() {
  if (!fs.existsSync(path.join(WEB_ROOT, 'index.html'))) {
    console.error(`e2e: no build of the web application at ${WEB_ROOT} (run \`npm run build\` in frontend/)`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
  // The files with most scenarios first, so that no long file is left for the end.
  const queue = loadFiles(filter).sort((a, b) => b.scenarios.length - a.scenarios.length);
  fs.rmSync(ARTIFACTS, { recursive: true, force: true });
  const tally = { passed: 0, failed: 0, failures: [] };
  const workers = Array.from({ length: Math.min(WORKERS, queue.length) }, () => worker(queue, tally));
  const ends = await Promise.allSettled(workers);
  for (const end of ends) {
    if (end.status === 'rejected') {
      tally.failed += 1;
      console.log(`not ok - a worker stopped\n${indent(end.reason?.stack ?? String(end.reason))}`);
    }
  }
  const flaky = await runAgain(tally);
  tally.failed += stray.length;
  const again = flaky.length ? ` (${flaky.length} on a second run: ${flaky.map((f) => f.name).join('; ')})` : '';
  console.log(`${tally.passed} passed${again}, ${tally.failed} failed`);
  process.exit(tally.failed === 0 && tally.passed > 0 ? 0 : 1);
}

/** Runs each failed scenario once more, one at a time; answers those that passed then. */
async function runAgain(tally) {
  const failures = tally.failures.splice(0);
  if (!failures.length) return [];
  console.log(`# ${failures.length} failed; each runs once more on its own`);
  const retry = { passed: 0, failed: 0, failures: [] };
  await worker(failures.map((f) => ({ file: f.scenario.file, scenarios: [f.scenario] })), retry, path.join(ARTIFACTS, 'second-run'));
  const flaky = failures.filter((f) => !retry.failures.some((r) => r.scenario === f.scenario));
  tally.failed -= flaky.length;
  tally.passed += flaky.length;
  if (flaky.length) {
    const lines = flaky.map((f) => `flaky - ${f.scenario.name} (${f.scenario.file})\n${f.report}`);
    console.log(lines.join('\n'));
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    fs.writeFileSync(path.join(ARTIFACTS, 'flaky.txt'), `${lines.join('\n')}\n`);
  }
  return flaky.map((f) => f.scenario);
}

async function worker(queue, tally, artifacts = ARTIFACTS) {
  // A page on one loopback origin may call the shops on the others (the
  // desktop's page is not served by its shop).
  const shop = await ShopProcess.start({
    webRoot: WEB_ROOT,
    allowOrigins: ['kesto://app', 'http://127.0.0.1:*', 'http://localhost:*', 'http://*.localhost:*'],
  });
  let browser = null;
  try {
    browser = await launchBrowser();
    for (let next = queue.shift(); next; next = queue.shift()) {
      for (const s of next.scenarios) await runOne(s.file ? s : { ...s, file: next.file }, shop, browser, tally, artifacts);
    }
  } finally {
    await browser?.close().catch(() => {});
    await shop.stop();
  }
}

async function runOne(s, shop, browser, tally, artifacts) {
  const lines = [];
  const log = (text) => lines.push(text);
  await shop.reset();
  const context = await newContext(browser, shop);
  await context.addInitScript(recordNotices);
  const scenario = new Scenario({ name: s.name, shop, browser, context, artifacts, log });
  const started = Date.now();
  try {
    await withTimeout(s.run(scenario), s.timeoutMs ?? DEFAULT_TIMEOUT_MS, s.name);
    tally.passed += 1;
    log(`ok - ${s.name} (${Date.now() - started} ms)`);
  } catch (err) {
    tally.failed += 1;
    log(`not ok - ${s.name} (${s.file})`);
    log(indent(err.stack ?? String(err)));
    await scenario.onFailure();
    tally.failures.push({ scenario: s, report: lines.slice(1).join('\n') });
  } finally {
    await context.close().catch(() => {});
    console.log(lines.join('\n'));
  }
}

function withTimeout(promise, ms, name) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`scenario "${name}" took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function indent(text) {
  return text.split('\n').map((l) => `    ${l}`).join('\n');
}

main().catch((err) => {
  console.error(err);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
