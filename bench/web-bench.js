'use strict';

// What the browser benchmarks share: where the web build and the figures are,
// the percentiles they report, and writing the figures out.

const fs = require('node:fs');
const path = require('node:path');
const { fillLogin } = require('../testing/e2e/harness/screens');
const { readArgs } = require('../testing/cli');

const REPO = path.resolve(__dirname, '..');
const WEB_ROOT = process.env.KESTO_WEB_ROOT ?? path.join(REPO, 'frontend', 'dist', 'kesto', 'browser');

/** The file a benchmark writes: its one argument, else test-artifacts/bench/<name>.json. */
function outPath(name) {
  const script = path.relative(REPO, process.argv[1] ?? '');
  const { args } = readArgs(`usage: node ${script} [out.json]   (test-artifacts/bench/${name}.json by default)`, { max: 1 });
  return path.resolve(args[0] ?? path.join(REPO, 'test-artifacts', 'bench', `${name}.json`));
}

/** Refuses to measure without a build of the web application. */
function requireWebBuild() {
  if (!fs.existsSync(path.join(WEB_ROOT, 'index.html'))) throw new Error(`no build of the web application at ${WEB_ROOT}`);
}

/** The p-th percentile of the times (nearest rank), in hundredths of a millisecond. */
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return Math.round(sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] * 100) / 100;
}

const summary = (label, times) => ({ label, samples: times.length, p50_ms: percentile(times, 50), p95_ms: percentile(times, 95) });
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** Writes the figures as JSON to `out` and prints them. */
function writeFigures(out, figures) {
  const text = JSON.stringify(figures, null, 2) + '\n';
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, text);
  process.stdout.write(text);
}

/** Signs the shop's manager in on a page of 1366 by 900, from the sign-in screen to the first screen after it. */
async function signInAdmin(page, origin) {
  await page.setViewportSize({ width: 1366, height: 900 });
  await page.goto(`${origin}/login`);
  await page.locator('[data-testid="login-username"]').waitFor();
  await fillLogin(page, 'admin', 'admin1234');
  await page.waitForURL((url) => url.pathname !== '/login');
}

module.exports = { REPO, WEB_ROOT, outPath, requireWebBuild, percentile, summary, pause, writeFigures, signInAdmin };
