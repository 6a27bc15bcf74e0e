// Serves the production build on loopback and photographs screens with the
// system's Chromium, for looking at them (not a test): node tools/screenshots.mjs [out-dir]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const root = 'dist/kesto/browser';
const outDir = process.argv[2] ?? '../test-artifacts/screens';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.woff2': 'font/woff2' };

const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
  for (const candidate of [path === '/' ? '/index.html' : path, '/index.html']) {
    try {
      const body = await readFile(join(root, candidate));
      res.writeHead(200, { 'content-type': types[extname(candidate)] ?? 'application/octet-stream' });
      res.end(body);
      return;
    } catch { /* try the entry page */ }
  }
  res.writeHead(404).end();
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const shots = [
  { name: 'start-web', path: '/' },
  { name: 'start-desktop', path: '/', desktop: true },
  { name: 'boot', path: '/', bootOnly: true },
];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  for (const shot of shots) {
    const page = await browser.newPage({ viewport: { width: 1366, height: 820 }, locale: 'ar' });
    if (shot.desktop) {
      await page.addInitScript(() => {
        window.__KESTO_DESKTOP__ = true;
        window.__KESTO_IPC__ = {
          invoke: (cmd) => Promise.reject(`Command ${cmd} is answered by the screenshot stand-in`),
          listen: () => Promise.resolve(() => {}),
        };
      });
    }
    if (shot.bootOnly) await page.route('**/main-*.js', (route) => route.abort());
    await page.goto(origin + shot.path);
    await page.waitForTimeout(shot.bootOnly ? 300 : 800);
    if (shot.desktop) {
      await page.getByTestId('start-native-call').click();
      await page.waitForTimeout(200);
    }
    await page.screenshot({ path: `${outDir}/${shot.name}.png` });
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
