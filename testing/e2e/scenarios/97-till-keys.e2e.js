'use strict';

const assert = require('node:assert/strict');
const { scan } = require('../harness/scanner');
const { managerTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');

// Every key the guide lists does what it says on the standard till: each
// key of the table pressed with a line in the cart and the focus in the
// search box, its effect seen, then the till put back.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const shown = (id) => async (page) => t(page, id).waitFor();

/** [key, what the guide calls it, the effect on screen] */
const KEYS = [
  ['F2', 'الآلة الحاسبة', shown('calculator-dialog')],
  ['Shift+F12', 'سجل آخر المبيعات', shown('last-sales-dialog')],
  ['Control+KeyQ', 'مصروف سريع من الدرج', shown('quick-expense')],
  ['Shift+F6', 'تقرير الوردية', shown('shift-report-dialog')],
  ['Shift+F4', 'حركة نقدية بالدرج', shown('cash-movement-dialog')],
  ['Control+Shift+KeyD', 'تقريب للأسفل', async (page) => {
    await page.locator('[data-testid="till-round-down"][aria-pressed="true"]').waitFor();
    await waitUntil('the total rounded down', async () => (await t(page, 'till-total').textContent()) === '10.00');
  }],
  ['Alt+KeyP', 'تعديل السعر', async (page) => {
    await waitUntil('the price field focused', () => page.evaluate(() => !!document.activeElement?.closest('[data-testid="posCartPrice-0"]') || document.activeElement?.id === 'posCartPrice-0'));
  }],
  ['Alt+KeyN', 'زبون جديد', shown('client-dialog')],
  ['Alt+PageDown', 'الفئة التالية', async (page) => t(page, 'tab-category').first().and(page.locator('.is-on')).waitFor()],
  ['Control+Shift+KeyO', 'فتح وردية', async (page) => t(page, 'open-shift-dialog').filter({ hasText: 'فتح وردية كاشير جديدة' }).waitFor()],
];

module.exports = [
  {
    name: 'till keys: each key of the guide runs its action on the standard till',
    timeoutMs: 120_000,
    async run(s) {
      const page = await managerTill(s);
      // Olive oil at 10.125: a total the shop's step of 0.50 rounds down to 10.00.
      await scan(page, '6251004');
      await t(page, 'posCartQty-0').waitFor();
      // The guide lists each of these keys with its label.
      await page.keyboard.press('F1');
      const guide = t(page, 'shortcuts-guide');
      await guide.waitFor();
      const text = await guide.textContent();
      for (const [, label] of KEYS) assert.ok(text.includes(label), `the guide lists ${label}`);
      await page.keyboard.press('Escape');
      await guide.waitFor({ state: 'detached' });

      for (const [key, label, effect] of KEYS) {
        await page.locator('#mainProductSearchInput').focus();
        await page.keyboard.press(key);
        try {
          await effect(page);
        } catch (error) {
          throw new Error(`${key} (${label}) did nothing: ${error.message}`);
        }
        await s.screenshot(page, `key ${key}`);
        // Back to the till as it was: dialogs closed, the rounding and the tab undone.
        if (await page.locator('.cdk-dialog-container').count()) {
          await page.keyboard.press('Escape');
          await page.locator('.cdk-dialog-container').waitFor({ state: 'detached' });
        }
        if (key === 'Control+Shift+KeyD') await t(page, 'till-round-down').click();
        if (key === 'Alt+PageDown') await t(page, 'tab-all').click();
      }
      assert.equal(await t(page, 'till-total').textContent(), '10.13');
    },
  },
];
