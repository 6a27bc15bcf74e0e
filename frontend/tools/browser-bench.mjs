// Bundles a benchmark for the browser and runs it in Debian's chromium
// (headless, through playwright-core); prints and writes its JSON.
//   node tools/browser-bench.mjs [out.json] [bench/NAME.bench.ts]
import { build } from 'esbuild';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(process.argv[2] ?? join(root, '..', 'test-artifacts', 'bench', 'web_receipt_raster.json'));
const entry = resolve(root, process.argv[3] ?? join('bench', 'receipt-raster.bench.ts'));
const bundle = await build({ entryPoints: [entry], bundle: true, platform: 'browser', format: 'iife', write: false, logLevel: 'warning' });
const browser = await chromium.launch({ executablePath: process.env.KESTO_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-dev-shm-usage'] });
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><html lang="ar" dir="rtl"><body></body></html>');
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const result = await page.waitForFunction(() => window.benchResult, null, { timeout: 120_000 });
  const text = JSON.stringify(await result.jsonValue(), null, 2) + '\n';
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, text);
  process.stdout.write(text);
} finally {
  await browser.close();
}
