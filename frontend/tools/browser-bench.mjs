// Bundles a benchmark for the browser and runs it in Debian's chromium
// (headless, through playwright-core); prints and writes its JSON.
//   node tools/browser-bench.mjs [out.json] [bench/NAME.bench.ts]
// (KESTO_BENCH_PRODUCTS sets the catalogue size of the benchmarks that read it.)
import { build } from 'esbuild';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const { readArgs } = createRequire(import.meta.url)('../../testing/cli.js');
const { args } = readArgs('usage: node tools/browser-bench.mjs [out.json] [bench/NAME.bench.ts]', { max: 2 });
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(args[0] ?? join(root, '..', 'test-artifacts', 'bench', 'web_receipt_raster.json'));
const entry = resolve(root, args[1] ?? join('bench', 'receipt-raster.bench.ts'));
const products = Number(process.env.KESTO_BENCH_PRODUCTS ?? 50_000);
const bundle = await build({
  entryPoints: [entry], bundle: true, platform: 'browser', format: 'iife', write: false, logLevel: 'warning',
  define: { KESTO_BENCH_PRODUCTS: String(products) },
});
const browser = await chromium.launch({ executablePath: process.env.KESTO_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-dev-shm-usage'] });
try {
  const page = await browser.newPage();
  // An origin of its own (never fetched: the page is answered here), so that the page has IndexedDB.
  await page.route('http://bench.invalid/', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><html lang="ar" dir="rtl"><body></body></html>' }));
  await page.goto('http://bench.invalid/');
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const result = await page.waitForFunction(() => window.benchResult, null, { timeout: 280_000 });
  const value = await result.jsonValue();
  if (value && value.error) throw new Error(value.error);
  const text = JSON.stringify(value, null, 2) + '\n';
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, text);
  process.stdout.write(text);
} finally {
  await browser.close();
}
