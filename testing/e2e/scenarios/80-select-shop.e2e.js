'use strict';

const assert = require('node:assert/strict');
const { booted, fillLogin, landedOn, loginForm, shopChooser, storage } = require('../harness/screens');
const { hasValue } = require('../harness/fields');

// The desktop's road in a browser: the page is forced into desktop mode and
// served from an origin of its own (app.localhost), as the desktop window's
// page is; the shops answer at 127.0.0.1 (demo) and localhost (branch).

async function desktopPage(s) {
  await s.context.addInitScript(() => {
    window.__KESTO_FORCE_DESKTOP__ = true;
  });
  const page = await s.newPage();
  await page.goto(`http://app.localhost:${s.shop.port}/`);
  await booted(page);
  await landedOn(page, '/select-shop');
  return page;
}

const SLUG_REFUSALS = [
  { typed: '', shows: 'أدخل معرّف المحل أولاً.' },
  { typed: 'my_shop', shows: 'المعرّف يقبل الأحرف الإنجليزية الصغيرة والأرقام والشرطة فقط.' },
  { typed: '-demo', shows: 'المعرّف يقبل الأحرف الإنجليزية الصغيرة والأرقام والشرطة فقط.' },
  { typed: 'nope', shows: 'لم يُعثر على محل بهذا المعرّف.' },
  { typed: 'closed', shows: 'هذا المحل موقوف حالياً. تواصل مع إدارة المنصّة.' },
  { typed: 'demo', rule: { status: 429, body: {} }, shows: 'محاولات كثيرة متتالية. انتظر قليلاً ثم أعد المحاولة.' },
  { typed: 'demo', rule: { action: 'drop' }, shows: 'تعذّر الاتصال بخادم المنصّة. تحقّق من الإنترنت ثم أعد المحاولة.' },
  { typed: 'demo', rule: { status: 404, body: { detail: 'المعرّف محجوز.' } }, shows: 'المعرّف محجوز.' },
  { typed: 'demo', rule: { status: 500, body: {} }, shows: 'حدث خطأ غير متوقّع أثناء البحث عن المحل.' },
  { typed: 'demo', rule: { status: 200, body: { name: 'بلا عنوان' } }, shows: 'تعذّر البحث عن المحل. أعد المحاولة.' },
];

const NOT_A_SHOP = 'لم يُعثر على محل بهذا العنوان. تحقّق منه ثم أعد المحاولة.';
const ADDRESS_REFUSALS = [
  { typed: '', shows: 'أدخل عنوان المحل أو عنوان الخادم المحلي.' },
  { typed: '127.0.0.1:1', shows: NOT_A_SHOP },
  { typed: 'https://shop.invalid/api/', shows: NOT_A_SHOP },
  { typed: '127.0.0.1:PORT', rule: { status: 500, body: {} }, shows: NOT_A_SHOP },
  { typed: 'unknown.localhost:PORT', shows: NOT_A_SHOP },
];

module.exports = [
  {
    name: 'desktop road: find the shop by its short name, sign in, land by role',
    async run(s) {
      const page = await desktopPage(s);
      const chooser = shopChooser(page);
      // Typed as fast as the browser takes keys: the field is cleaned as each
      // key goes in, never by a later rewrite the next key could race.
      await chooser.slug.pressSequentially('DE MO');
      await hasValue(chooser.slug, 'demo', 'lower-cased, spaces removed while typing');
      await chooser.search.click();
      await chooser.foundName.waitFor();
      assert.equal(await chooser.foundName.innerText(), 'متجر كستو التجريبي');
      assert.equal(await chooser.foundHost.innerText(), s.shop.host);
      await s.screenshot(page, 'shop found');
      await chooser.confirm.click();
      await landedOn(page, '/login');
      assert.equal(await storage(page, 'kesto_desktop_tenant_host'), s.shop.host);
      await page.locator('[data-testid="login-shop-name"]').getByText('متجر كستو التجريبي').waitFor();
      await s.screenshot(page, 'login at the chosen shop');
      await fillLogin(page, 'kitchen', 'kitchen1234');
      await landedOn(page, '/restaurant/kitchen');
      // The desktop keeps the refresh token itself and sends no cookie marker.
      const [login] = await s.shop.requests('/api/auth/login/', 'POST');
      assert.deepEqual([login.host, login.origin, login.refresh_cookie_header], [s.shop.host, `http://app.localhost:${s.shop.port}`, null]);
      assert.ok(await storage(page, 'refresh_token'));
    },
  },
  {
    name: 'desktop road: a full address with scheme, capitals, path and port connects to its host',
    async run(s) {
      const page = await desktopPage(s);
      const chooser = shopChooser(page);
      await chooser.addressMode.click();
      await chooser.address.fill(` HTTP://127.0.0.1:${s.shop.port}/Some/Path. `);
      await chooser.connect.click();
      await landedOn(page, '/login');
      assert.equal(await storage(page, 'kesto_desktop_tenant_host'), s.shop.host);
      const [check] = await s.shop.requests('/api/store-settings/', 'GET');
      assert.equal(check.host, s.shop.host);
    },
  },
  ...SLUG_REFUSALS.map((c) => ({
    name: `desktop road: bad short name "${c.typed}"${c.rule ? ` (directory answers ${c.rule.action ?? c.rule.status})` : ''}`,
    async run(s) {
      if (c.rule) await s.shop.rule({ path: '/api/leads/shop/', count: 1, ...c.rule });
      const page = await desktopPage(s);
      const chooser = shopChooser(page);
      await chooser.slug.fill(c.typed);
      await chooser.search.click();
      await chooser.error.waitFor();
      assert.equal((await chooser.error.innerText()).trim(), c.shows);
      assert.equal(await storage(page, 'kesto_desktop_tenant_host'), null);
      assert.equal(new URL(page.url()).pathname, '/select-shop');
    },
  })),
  ...ADDRESS_REFUSALS.map((c) => ({
    name: `desktop road: bad address "${c.typed}"${c.rule ? ` (shop answers ${c.rule.status})` : ''}`,
    async run(s) {
      if (c.rule) await s.shop.rule({ path: '/api/store-settings/', count: 1, ...c.rule });
      const page = await desktopPage(s);
      const chooser = shopChooser(page);
      await chooser.addressMode.click();
      await chooser.address.fill(c.typed.replace('PORT', String(s.shop.port)));
      await chooser.connect.click();
      await chooser.error.waitFor();
      assert.equal((await chooser.error.innerText()).trim(), c.shows);
      assert.equal(await storage(page, 'kesto_desktop_tenant_host'), null);
    },
  })),
  {
    name: 'desktop road: switching shops revokes the old session at the old shop only',
    async run(s) {
      const page = await desktopPage(s);
      const chooser = shopChooser(page);
      await chooser.slug.fill('demo');
      await chooser.search.click();
      await chooser.confirm.click();
      await landedOn(page, '/login');
      await fillLogin(page, 'admin', 'admin1234');
      await landedOn(page, '/dashboard');
      const refresh = await storage(page, 'refresh_token');

      await page.goto(`http://app.localhost:${s.shop.port}/select-shop`);
      await booted(page);
      await chooser.slug.fill('branch');
      await chooser.search.click();
      await chooser.confirm.click();
      await landedOn(page, '/login');
      await page.locator('[data-testid="login-shop-name"]').getByText('فرع الخليل').waitFor();
      assert.equal(await storage(page, 'access_token'), null);
      const logouts = await s.shop.requests('/api/auth/logout/', 'POST');
      assert.deepEqual(logouts.map((e) => [e.shop, e.body?.refresh]), [['demo', refresh]]);
      await loginForm(page).username.waitFor();
    },
  },
];
