'use strict';

const assert = require('node:assert/strict');
const { booted, fillLogin, landedOn } = require('../harness/screens');

const ids = (page, id) => page.locator(`[data-testid="${id}"]`);

async function openLink(s, page, token) {
  await page.goto(s.url(`/reset-password#${encodeURIComponent(token)}`));
  await booted(page);
}

module.exports = [
  {
    name: 'a reset link sets a new password, which then signs in',
    async run(s) {
      const { token } = await s.shop.control('POST', 'reset-links', { username: 'cashier' });
      const page = await s.newPage();
      await openLink(s, page, ` ${token} `);
      await ids(page, 'reset-account').getByText('ليلى الكاشير').waitFor();
      assert.equal(new URL(page.url()).hash, '', 'the token leaves the address at once');
      const [check] = await s.shop.requests('/api/auth/password-reset/', 'GET');
      assert.equal(check.status, 200);

      const attempts = [
        ['short', 'short', 'كلمة المرور يجب أن تكون ٨ محارف على الأقل.'],
        ['long enough 1', 'long enough 2', 'الكلمتان غير متطابقتين.'],
      ];
      for (const [password, confirm, shows] of attempts) {
        await ids(page, 'reset-password').fill(password);
        await ids(page, 'reset-confirm').fill(confirm);
        await ids(page, 'reset-save').click();
        await ids(page, 'reset-error').getByText(shows).waitFor();
      }
      assert.deepEqual(await s.shop.requests('/api/auth/password-reset/', 'POST'), [], 'refused on the page');

      await ids(page, 'reset-password').fill('new-secret-9');
      await ids(page, 'reset-confirm').fill('new-secret-9');
      await ids(page, 'reset-save').click();
      await ids(page, 'reset-done').waitFor();
      await s.screenshot(page, 'password set');
      await landedOn(page, '/login');
      await fillLogin(page, 'cashier', 'new-secret-9');
      await landedOn(page, '/');
    },
  },
  {
    name: 'a reset link that is missing or not valid says so',
    async run(s) {
      const page = await s.newPage();
      await page.goto(s.url('/reset-password'));
      await booted(page);
      await ids(page, 'reset-error').getByText('رابط غير صالح. اطلب رابطاً جديداً عبر البريد الإلكتروني أو من الدعم.').waitFor();
      const other = await s.newPage();
      await openLink(s, other, 'not-a-token');
      await ids(other, 'reset-error').getByText('الرابط غير صالح أو انتهت صلاحيته.').waitFor();
    },
  },
];
