'use strict';

const assert = require('node:assert/strict');
const { waitUntil } = require('../harness/wait');
const { signIn } = require('../harness/screens');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

module.exports = [
  {
    name: 'assets: a new asset whose book value follows its price, the profile with its QR text, transfer, maintenance, an audit by scanning (a repeated Enter sent once) and its close',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('POST', 'clock', { now: '2026-03-10T22:30:00Z' });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 860 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/assets/new'));
      await t(page, 'asset-price').waitFor();
      await waitUntil('the purchase on the shop day', async () => (await t(page, 'asset-date').inputValue()) === '11/03/2026');
      await t(page, 'asset-save').click();
      await t(page, 'asset-error').filter({ hasText: 'الرجاء إدخال اسم الأصل' }).waitFor();
      await t(page, 'asset-name').fill('ميزان إلكتروني');
      await t(page, 'asset-price').fill('-5');
      await t(page, 'asset-save').click();
      await t(page, 'asset-error').filter({ hasText: 'الرجاء إدخال تكلفة شراء صحيحة' }).waitFor();
      await t(page, 'asset-price').fill('450');
      await hasValue(t(page, 'asset-book-value'), '450');
      await s.screenshot(page, 'asset form');
      await t(page, 'asset-save').click();
      await notice(page, 'تم إضافة الأصل "ميزان إلكتروني" بنجاح');
      const [made] = await s.shop.requests('/api/assets/items/', 'POST');
      assert.deepEqual([made.body.purchase_price, made.body.current_value, 'asset_code' in made.body], ['450.00', '450.00', false]);

      const row = t(page, 'asset-row').filter({ hasText: 'ميزان إلكتروني' });
      await row.waitFor();
      await t(page, 'assets-total').filter({ hasText: '5' }).waitFor();
      await s.screenshot(page, 'assets register');
      await row.locator('[data-testid="asset-profile-open"]').click();
      await t(page, 'asset-qr').waitFor();
      const code = await row.getAttribute('data-code');
      assert.equal(await t(page, 'asset-qr-text').textContent(), `ASSET:${code.replace('AST-', '')}|SN:|NAME:ميزان إلكتروني`);
      await s.screenshot(page, 'asset profile label');
      await page.keyboard.press('Escape');
      await t(page, 'asset-profile').waitFor({ state: 'detached' });

      await row.locator('[data-testid="asset-transfer-open"]').click();
      await t(page, 'transfer-location').fill('المخزن الخلفي');
      await t(page, 'transfer-reason').fill('نقل للجرد');
      await t(page, 'transfer-save').click();
      await notice(page, 'تم نقل الأصل وتحديث العهدة بنجاح');
      await row.filter({ hasText: 'المخزن الخلفي' }).waitFor();

      await row.locator('[data-testid="asset-maintain"]').click();
      await t(page, 'maintenance-form').waitFor();
      await t(page, 'maintenance-save').click();
      await t(page, 'maintenance-error').filter({ hasText: 'يجب إدخال وصف الصيانة' }).waitFor();
      await t(page, 'maintenance-description').fill('معايرة الميزان');
      await t(page, 'maintenance-status').selectOption('in_progress');
      await t(page, 'maintenance-save').click();
      await notice(page, 'تم تسجيل عملية الصيانة وتحديث الأصل بنجاح');
      const record = t(page, 'maintenance-row').filter({ hasText: 'معايرة الميزان' });
      await record.locator('[data-testid="maintenance-done"]').click();
      await notice(page, 'سُجّلت الصيانة منتهية');

      await t(page, 'assets-tab-audits').click();
      await t(page, 'audit-title').filter({ hasText: '' }).waitFor();
      await hasValue(t(page, 'audit-title'), 'جرد الأصول - 2026-03-11');
      await t(page, 'audit-create').click();
      await notice(page, 'تم إنشاء جلسة الجرد وتحميل الأصول المتوقعة بنجاح');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'audit-code');
      // A scanner that repeats its Enter: the code goes out once while its answer is on its way.
      await s.shop.control('POST', 'rules', { path: '/api/assets/audits/*/scan/', method: 'POST', count: 1, action: 'pass', delay_ms: 600 });
      await t(page, 'audit-code').fill('AST-IT-01');
      await page.evaluate(() => {
        const input = document.querySelector('[data-testid="audit-code"]');
        for (let i = 0; i < 2; i++) input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      });
      await t(page, 'audit-matched').filter({ hasText: '1' }).waitFor();
      assert.equal((await s.shop.requests('/api/assets/audits/*/scan/', 'POST')).length, 1);
      await t(page, 'audit-code').fill('X-404');
      await t(page, 'audit-code').press('Enter');
      await t(page, 'audit-message').filter({ hasText: 'رمز الأصل غير معروف أو غير مطابق' }).waitFor();
      await t(page, 'audit-location').fill('الصالة');
      await t(page, 'audit-code').fill(`ASSET:${code}|SN:|NAME:ميزان إلكتروني`);
      await t(page, 'audit-code').press('Enter');
      await t(page, 'audit-relocated').filter({ hasText: '1' }).waitFor();
      await s.screenshot(page, 'asset audit scanner');
      await t(page, 'audit-complete').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إقفال واعتماد جلسة الجرد وتحديث التقارير بنجاح');
      await t(page, 'audit-missing').filter({ hasText: '3' }).waitFor();
    },
  },
];
