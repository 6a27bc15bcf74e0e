'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// The till's small dialogs: the cashier's fund order (kept on the server, the
// bank dialog's keys following it), the favourites' order, and the floating
// keypad writing into the focused field.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const card = (page, name) => t(page, 'product-card').filter({ hasText: name }).first();

async function tool(page, id) {
  await t(page, 'till-tools').click();
  await t(page, `tool-${id}`).click();
}

module.exports = [
  {
    name: 'till small dialogs: a fund hidden and the bank funds reordered are saved and followed by the bank dialog\'s keys; the default stays',
    async run(s) {
      await s.shop.control('POST', 'seed-funds');
      const page = await managerTill(s);
      await tool(page, 'fund-order');
      const bank = t(page, 'fund-order-bank').locator('[data-testid="fund-order-row"]');
      await bank.first().waitFor();
      const names = async () => (await bank.locator('.fo__name').allTextContents()).map((x) => x.trim());
      const before = await names();
      assert.ok(before.length >= 2, JSON.stringify(before));
      // The second bank fund forward; the first (now second) hidden.
      await bank.nth(1).getByRole('button', { name: 'تقديم' }).click();
      await waitUntil('the swap', async () => (await names())[0] === before[1]);
      await bank.nth(1).getByRole('button', { name: 'إخفاء' }).click();
      // A hidden fund has no key: the next visible one takes the second.
      const keys = await bank.locator('.fo__key').allTextContents();
      assert.deepEqual(keys, ['/', '', '*', '-', '+'].slice(0, keys.length));
      // The default cash fund cannot be hidden.
      const cashRows = t(page, 'fund-order-cash').locator('[data-testid="fund-order-row"]');
      await cashRows.first().waitFor();
      assert.ok(await cashRows.filter({ hasNot: page.getByRole('button', { name: 'إخفاء' }) }).count() >= 1);
      await s.screenshot(page, 'fund order');
      await t(page, 'fund-order-save').click();
      await page.getByText('حُفظ ترتيب الحسابات').waitFor();
      const put = (await s.shop.requests('/api/funds/pos-preferences/', 'PUT')).at(-1).body;
      assert.equal(put.hidden_fund_ids.length, 1);

      // The bank dialog lists only the visible bank funds, keyed in the saved order.
      await card(page, 'شاي أخضر').click();
      await t(page, 'pay-transfer').click();
      const options = t(page, 'bank-fund').locator('option');
      await options.first().waitFor({ state: 'attached' });
      assert.equal(await options.first().textContent(), `/ · ${before[1]}`);
      assert.equal(await options.filter({ hasText: before[0] }).count(), 0);
      await page.keyboard.press('Escape');

      // After a reload the order and the hidden fund come back from the server.
      await page.reload();
      await t(page, 'till-header').waitFor();
      await tool(page, 'fund-order');
      await bank.first().waitFor();
      assert.deepEqual((await names()).slice(0, 2), [before[1], before[0]]);
      await bank.nth(1).getByRole('button', { name: 'إظهار' }).waitFor();
    },
  },
  {
    name: 'till small dialogs: the favourites reordered and one taken off after the question; the keypad writes into the quantity field',
    async run(s) {
      const page = await managerTill(s);
      for (const name of ['قهوة', 'شاي أخضر']) {
        await card(page, name).locator('[data-testid="favorite-toggle"]').click();
        await page.getByText(`تمت إضافة "${name}" إلى المفضلة`).waitFor();
      }
      await t(page, 'tab-favorites').click();
      await t(page, 'favorites-order').click();
      const rows = t(page, 'favorites-order-dialog').locator('[data-testid="favorite-row"]');
      await rows.nth(1).waitFor();
      assert.deepEqual((await rows.locator('.fav__name').allTextContents()).map((x) => x.trim()), ['قهوة', 'شاي أخضر']);
      await rows.nth(1).getByTitle('إلى الأعلى').click();
      await waitUntil('the tea on top', async () => (await rows.first().textContent()).includes('شاي أخضر'));
      await rows.nth(1).getByTitle('حذف من المفضّلة').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: '«قهوة» من أصناف المفضّلة — الصنف نفسه يبقى في الكتالوج.' }).waitFor();
      await t(page, 'confirm-accept').click();
      await waitUntil('one favourite left', async () => (await rows.count()) === 1);
      await page.keyboard.press('Escape');
      await t(page, 'favorites-order-dialog').waitFor({ state: 'detached' });
      await waitUntil('one favourite card', async () => (await t(page, 'product-card').count()) === 1);

      // The keypad: its keys never take the focus from the field they write into.
      await card(page, 'شاي أخضر').click();
      await tool(page, 'touch-keypad');
      await t(page, 'touch-keypad').waitFor();
      await page.locator('#posCartQty-0').click();
      await page.locator('#posCartQty-0').selectText();
      await t(page, 'keypad-3').click();
      await t(page, 'keypad-5').click();
      await t(page, 'keypad-backspace').click();
      await hasValue(page.locator('#posCartQty-0'), '3');
      await s.screenshot(page, 'touch keypad');
      await t(page, 'keypad-enter').click();
      await t(page, 'till-total').filter({ hasText: /^37\.50$/ }).waitFor();
      await t(page, 'keypad-close').click();
      await t(page, 'touch-keypad').waitFor({ state: 'detached' });
    },
  },
];
