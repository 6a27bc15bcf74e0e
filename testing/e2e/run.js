#!/usr/bin/env node
'use strict';

// Runs the browser scenarios in web mode against the fake shop server serving
// the real build of the web application.
//   node testing/e2e/run.js [text]   runs the scenarios whose name contains text
// Screenshots go to test-artifacts/e2e/ at the top of the tree. The last line
// reads "N passed, N failed".

const fs = require('node:fs');
const path = require('node:path');
const { ShopProcess } = require('./harness/shop-process');
const { launchBrowser, newContext } = require('./harness/browser');
const { Scenario } = require('./harness/scenario');

const REPO = path.resolve(__dirname, '..', '..');
const WEB_ROOT = process.env.KESTO_WEB_ROOT ?? path.join(REPO, 'frontend', 'dist', 'kesto', 'browser');
const ARTIFACTS = path.join(REPO, 'test-artifacts', 'e2e');
const DEFAULT_TIMEOUT_MS = 60_000;

function loadScenarios(filter) {
  const dir = path.join(__dirname, 'scenarios');
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.e2e.js'))
    .sort()
    .flatMap((f) => require(path.join(dir, f)).map((s) => ({ ...s, file: f })))
    .filter((s) => !filter || s.name.includes(filter));
}

async function main() {
  if (!fs.existsSync(path.join(WEB_ROOT, 'index.html'))) {
    console.error(`e2e: no build of the web application at ${WEB_ROOT} (run \`npm run build\` in frontend/)`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
  const scenarios = loadScenarios(process.argv[2]);
  fs.rmSync(ARTIFACTS, { recursive: true, force: true });
  // A page on one loopback origin may call the shops on the others (the
  // desktop's page is not served by its shop).
  const shop = await ShopProcess.start({
    webRoot: WEB_ROOT,
    allowOrigins: ['kesto://app', 'http://127.0.0.1:*', 'http://localhost:*', 'http://*.localhost:*'],
  });
  const browser = await launchBrowser();
  let passed = 0;
  let failed = 0;
  try {
    for (const s of scenarios) {
      await shop.reset();
      const context = await newContext(browser, shop);
      const scenario = new Scenario({ name: s.name, shop, browser, context, artifacts: ARTIFACTS });
      const started = Date.now();
      try {
        await withTimeout(s.run(scenario), s.timeoutMs ?? DEFAULT_TIMEOUT_MS, s.name);
        passed += 1;
        console.log(`ok - ${s.name} (${Date.now() - started} ms)`);
      } catch (err) {
        failed += 1;
        console.log(`not ok - ${s.name} (${s.file})`);
        console.log(indent(err.stack ?? String(err)));
        await scenario.onFailure();
      } finally {
        await context.close().catch(() => {});
      }
    }
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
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
