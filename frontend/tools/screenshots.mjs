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

const user = { id: 2, username: 'cashier', full_name: 'ليلى الكاشير', role: 'cashier', role_display: 'كاشير',
  permissions_list: ['sales.create', 'sales.edit'], perm_version: 1, has_quick_pin: true };
const settings = { name: 'متجر كستو التجريبي', logo: null, enable_pos: true, confirm_sensitive_with_pin: true };

// Canned answers of a shop server, enough for each screen to show itself.
async function fakeApi(route) {
  const url = new URL(route.request().url());
  const path = url.pathname.replace(/^\/api\//, '');
  const json = (status, body) => route.fulfill({ status, contentType: 'application/json', headers: { Date: new Date().toUTCString() }, body: JSON.stringify(body) });
  if (path === 'health/') return json(200, { status: 'ok' });
  if (path === 'store-settings/') return json(200, settings);
  if (path === 'auth/me/') return json(200, user);
  if (path === 'auth/login/') return json(401, { detail: 'اسم المستخدم أو كلمة المرور غير صحيحة' });
  if (path === 'auth/password-reset/') return json(200, { username: 'cashier', full_name: 'ليلى الكاشير', store_name: settings.name });
  if (path === 'auth/password-reset/request/') return json(200, { enabled: true });
  return json(404, { detail: 'غير موجود' });
}

const signedIn = { access_token: 'screens-access', refresh_token: 'screens-refresh', current_user: JSON.stringify(user) };

const shots = [
  { name: 'select-shop', path: '/select-shop', desktop: true },
  { name: 'select-shop-error', path: '/select-shop', desktop: true, act: async (p) => {
    await p.getByTestId('shop-slug').fill('Bad_Name');
    await p.getByTestId('shop-search').click();
  } },
  { name: 'select-shop-address', path: '/select-shop', desktop: true, act: (p) => p.getByTestId('mode-address').click() },
  { name: 'login', path: '/login' },
  { name: 'login-error', path: '/login?reason=inactive', act: async (p) => {
    await p.getByTestId('login-username').fill('cashier');
    await p.getByTestId('login-password').fill('wrong');
    await p.getByTestId('login-submit').click();
    await p.getByTestId('forgot-password').click();
  } },
  { name: 'login-desktop', path: '/login', desktop: true, storage: { kesto_desktop_tenant_host: 'demo.kesto.app' } },
  { name: 'reset-password', path: '/reset-password#reset-token-123' },
  { name: 'hub', path: '/hub', storage: signedIn },
  { name: 'sensitive-dialog', path: '/sales/5/edit', storage: signedIn, act: async (p) => {
    await p.getByTestId('sensitive-secret').waitFor();
  } },
  { name: 'boot', path: '/', bootOnly: true },
];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  for (const shot of shots) {
    const page = await browser.newPage({ viewport: { width: 1366, height: 820 }, locale: 'ar' });
    await page.addInitScript(({ desktop, storage }) => {
      if (desktop) {
        window.__KESTO_DESKTOP__ = true;
        window.__KESTO_IPC__ = {
          invoke: (cmd) => Promise.reject(`Command ${cmd} is answered by the screenshot stand-in`),
          listen: () => Promise.resolve(() => {}),
        };
      }
      if (!sessionStorage.getItem('seeded')) {
        for (const [k, v] of Object.entries(storage ?? {})) localStorage.setItem(k, v);
        sessionStorage.setItem('seeded', '1');
      }
    }, { desktop: !!shot.desktop, storage: shot.storage });
    await page.route(/\/api\//, fakeApi);
    if (shot.bootOnly) await page.route('**/main-*.js', (route) => route.abort());
    await page.goto(origin + shot.path);
    await page.waitForTimeout(shot.bootOnly ? 300 : 900);
    if (shot.act) {
      await shot.act(page);
      await page.waitForTimeout(500);
    }
    await page.screenshot({ path: `${outDir}/${shot.name}.png` });
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
