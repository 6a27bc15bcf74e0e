'use strict';

const assert = require('node:assert/strict');
const { booted, loginForm, fillLogin, signIn, landedOn, storage } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

const LANDINGS = [
  ['admin', '/dashboard'],
  ['kitchen', '/restaurant/kitchen'],
  ['waiter', '/restaurant/my-tables'],
  ['cashier', '/'],
  ['clerk', '/hub'],
];

/** Sign-in attempts that must leave the user signed out, with the text shown. */
const REFUSED = [
  {
    name: 'a wrong password shows the server\'s reason',
    username: 'cashier',
    password: 'wrong-password',
    shows: 'لا يوجد حساب نشط بهذه البيانات.',
  },
  {
    name: 'an inactive user is refused',
    username: 'former',
    password: 'former1234',
    shows: 'لا يوجد حساب نشط بهذه البيانات.',
  },
  {
    name: 'a refusal without a reason shows the screen\'s own text',
    username: 'cashier',
    password: 'cashier1234',
    rule: { status: 401, body: {} },
    shows: 'اسم المستخدم أو كلمة المرور غير صحيحة',
  },
  {
    name: '429 on sign-in shows the server\'s reason',
    username: 'cashier',
    password: 'cashier1234',
    rule: { status: 429, body: { detail: 'محاولات كثيرة، انتظر دقيقة.' } },
    shows: 'محاولات كثيرة، انتظر دقيقة.',
  },
  {
    name: 'a malformed sign-in reply signs nobody in',
    username: 'cashier',
    password: 'cashier1234',
    rule: { action: 'malformed' },
  },
  {
    name: 'a sign-in reply without a token signs nobody in',
    username: 'cashier',
    password: 'cashier1234',
    rule: { status: 200, body: { user: { id: 2, username: 'cashier', role: 'cashier' } } },
  },
];

module.exports = [
  {
    name: 'each role lands on its own screen after signing in',
    timeoutMs: 90_000,
    async run(s) {
      for (const [username, landing] of LANDINGS) {
        const page = await s.newPage();
        await signIn(s, page, username);
        assert.equal(await landedOn(page, landing), landing, username);
        if (username === 'admin') await s.screenshot(page, `landed ${username}`);
        await page.close();
        await s.context.clearCookies();
      }
    },
  },
  {
    name: 'web mode keeps the refresh token in a cookie the page cannot read',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'cashier');
      const [login] = await s.shop.requests('/api/auth/login/', 'POST');
      assert.equal(login.refresh_cookie_header, '1');
      assert.equal(await storage(page, 'refresh_token'), null);
      assert.equal(await storage(page, 'refresh_cookie'), '1');
      assert.ok(await storage(page, 'access_token'));
      assert.equal(JSON.parse(await storage(page, 'current_user')).username, 'cashier');
      assert.equal(await page.evaluate(() => document.cookie.includes('kesto_refresh')), false);
    },
  },
  {
    name: 'the sign-in screen speaks Arabic, right to left',
    async run(s) {
      const page = await s.newPage();
      await page.goto(s.url('/login'));
      await booted(page);
      // The router names the page once its first navigation has ended, which can come after the boot screen goes.
      await waitUntil('the sign-in title', async () => (await page.title()) === 'تسجيل الدخول — كستو', { timeoutMs: 10_000 });
      await page.getByText('تسجيل الدخول إلى النظام').first().waitFor();
      await s.screenshot(page, 'login');
      // Empty fields are refused on the page, before anything is sent.
      await loginForm(page).submit.click();
      await page.getByText('الرجاء إدخال اسم المستخدم وكلمة المرور').waitFor();
      assert.deepEqual(await s.shop.requests('/api/auth/login/'), []);
    },
  },
  ...REFUSED.map((c) => ({
    name: `bad sign-in: ${c.name}`,
    async run(s) {
      if (c.rule) await s.shop.rule({ path: '/api/auth/login/', count: 1, ...c.rule });
      const page = await s.newPage();
      await page.goto(s.url('/login'));
      await booted(page);
      await fillLogin(page, c.username, c.password);
      const error = loginForm(page).error;
      await error.waitFor();
      if (c.shows) assert.equal((await error.innerText()).trim(), c.shows);
      assert.equal(new URL(page.url()).pathname, '/login');
      assert.equal(await storage(page, 'access_token'), null);
      assert.equal(await storage(page, 'current_user'), null);
      if (c.name.startsWith('429')) await s.screenshot(page, '429');
    },
  })),
];
