'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

module.exports = [
  {
    name: 'partners: a share of 100 passes and 100.5 is refused, a double click makes one movement, no fund is a book entry, a cancel, an edit sends no balance, a failed read keeps the list',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('POST', 'seed-funds');
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 860 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/partners/new'));
      await t(page, 'partner-name').fill('سامي الخطيب');
      await t(page, 'partner-share').fill('100.5');
      await t(page, 'partner-save').click();
      await t(page, 'partner-error').filter({ hasText: 'الرجاء إدخال نسبة أرباح صحيحة بين 0 و 100%' }).waitFor();
      await t(page, 'partner-share').fill('100');
      await t(page, 'partner-opening').fill('750');
      await t(page, 'partner-save').click();
      await notice(page, 'تم إضافة الشريك "سامي الخطيب" بنجاح');
      await t(page, 'partner-row').filter({ hasText: 'سامي الخطيب' }).filter({ hasText: '750.00' }).waitFor();

      // A withdrawal out of the safe, clicked twice: one request, one movement.
      await page.goto(s.url('/partners/1/transactions/new'));
      await t(page, 'move-fund').locator('option', { hasText: 'الخزنة الرئيسية' }).waitFor({ state: 'attached' });
      await t(page, 'move-amount').fill('0');
      await t(page, 'move-save').click();
      await t(page, 'move-error').filter({ hasText: 'الرجاء إدخال مبلغ صحيح أكبر من الصفر' }).waitFor();
      await t(page, 'move-fund').selectOption('4');
      await t(page, 'move-amount').fill('200');
      await s.screenshot(page, 'partner movement');
      await t(page, 'move-save').dblclick();
      await notice(page, /تم تسجيل حركة الشريك بقيمة .*200\.00.* بنجاح/);
      await page.waitForURL((u) => u.pathname === '/partners');
      // A profit share as a book entry: no fund field in the body.
      await page.goto(s.url('/partners/transactions/new?partnerId=2'));
      await t(page, 'move-fund').locator('option', { hasText: 'الخزنة الرئيسية' }).waitFor({ state: 'attached' });
      await t(page, 'move-type').selectOption('profit_distribution');
      await t(page, 'move-fund').selectOption('');
      await t(page, 'move-amount').fill('300');
      await t(page, 'move-save').click();
      await page.waitForURL((u) => u.pathname === '/partners');
      const posts = await s.shop.requests('/api/partners/transactions/', 'POST');
      assert.equal(posts.length, 2);
      assert.deepEqual([posts[0].body.partner, posts[0].body.amount, posts[0].body.fund], ['1', '200.00', '4']);
      assert.deepEqual([posts[1].body.partner, 'fund' in posts[1].body], ['2', false]);

      const khaled = t(page, 'partner-row').filter({ hasText: 'خالد التميمي' });
      await khaled.filter({ hasText: '15,500.00' }).waitFor();
      await khaled.click();
      await t(page, 'partner-move').first().waitFor();
      await s.screenshot(page, 'partner movements');
      // The cancel's reload of the list fails: the error and its retry show, the rows stay.
      await s.shop.control('POST', 'rules', { path: '/api/partners/', method: 'GET', count: 1, action: 'status', status: 500 });
      await t(page, 'partner-move').first().locator('[data-testid="partner-move-cancel"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إلغاء الحركة بنجاح');
      await t(page, 'partners-error').waitFor();
      await khaled.filter({ hasText: '15,500.00' }).waitFor();
      await t(page, 'partners-retry').click();
      await khaled.filter({ hasText: '15,700.00' }).waitFor();
      await t(page, 'partners-error').waitFor({ state: 'detached' });

      // An edit sends no balance (a movement recorded meanwhile stays).
      await page.goto(s.url('/partners/1/edit'));
      await t(page, 'partner-name').filter({ hasText: '' }).waitFor();
      await page.waitForFunction(() => document.querySelector('[data-testid="partner-name"]')?.value === 'خالد التميمي');
      assert.equal(await t(page, 'partner-opening').count(), 0);
      await t(page, 'partner-share').fill('55');
      await t(page, 'partner-save').click();
      await notice(page, 'تم حفظ تعديلات الشريك "خالد التميمي" بنجاح');
      const [edit] = await s.shop.requests('/api/partners/1/', 'PUT');
      assert.equal('current_balance' in edit.body, false);
      assert.equal(edit.body.profit_percentage, '55.00');

    },
  },
];
