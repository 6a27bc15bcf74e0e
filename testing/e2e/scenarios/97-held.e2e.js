'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { scan } = require('../harness/scanner');

// Held invoices, the cart kept across a reload, and the customer display.

async function openTill(s, page) {
  page = page ?? (await s.newPage());
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, 'cashier');
  await page.goto(s.url('/'));
  await page.locator('[data-testid="till"]').waitFor();
  await page.locator('[data-testid="product-card"]').first().waitFor();
  return page;
}

const totalIs = (page, value) => page.locator('[data-testid="till-total"]', { hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();
const notice = (page, text) => page.locator('[data-testid="notice-title"]', { hasText: text }).first().waitFor();
const panel = async (page) => {
  if (!(await page.locator('[data-testid="held-panel"]').isVisible())) await page.locator('[data-testid="held-toggle"]').click();
  return page.locator('[data-testid="held-panel"]');
};

module.exports = [
  {
    name: 'held: a reload mid-sale restores the cart; holding empties it and the row opens it again',
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251001');
      await scan(page, '6251002');
      await totalIs(page, '18.50');
      await page.reload();
      await page.locator('[data-testid="posCartQty-1"]').waitFor();
      await totalIs(page, '18.50');
      await notice(page, 'تمت استعادة السلة السابقة تلقائياً');

      await page.locator('[data-testid="hold-invoice"]').click();
      await totalIs(page, '0.00');
      const held = await panel(page);
      const row = held.locator('[data-testid="held-row"]').first();
      await row.waitFor();
      assert.match(await row.locator('[data-testid="held-summary"]').textContent(), /^2 صنف · 2 قطعة — شاي أخضر، سكر أبيض ١ كغ$/);
      assert.equal((await row.locator('[data-testid="held-when"]').textContent()).trim(), 'الآن');
      await s.screenshot(page, 'held panel');
      await row.locator('[data-testid="held-open"]').click();
      await totalIs(page, '18.50');
      await held.locator('[data-testid="held-on-screen"]').waitFor();
      // A reload keeps the cart with the held invoice it belongs to.
      await page.reload();
      await totalIs(page, '18.50');
      await page.locator('[data-testid="draft-number"]').waitFor();
    },
  },
  {
    name: 'held: a deletion reason of nine letters plus diacritics is refused, ten letters delete the row',
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251001');
      await page.locator('[data-testid="hold-invoice"]').click();
      const held = await panel(page);
      await held.locator('[data-testid="held-row"]').first().waitFor();
      await held.locator('[data-testid="held-delete"]').first().click();
      const dialog = page.locator('[data-testid="confirm-dialog"]');
      await dialog.waitFor();
      const input = dialog.locator('[data-testid="confirm-input"]');
      await input.fill('خَطَأٌ فِي سِعْرِهِ');
      const accept = dialog.locator('[data-testid="confirm-accept"]');
      await page.waitForTimeout(5_200);
      assert.equal(await accept.isDisabled(), true, 'nine letters do not delete');
      await s.screenshot(page, 'reason too short');
      await input.fill('خَطَأٌ فِي السِّعْرِ');
      await waitUntil('the delete button wakes', async () => !(await accept.isDisabled()));
      await accept.click();
      await notice(page, 'حُذفت الفاتورة');
      await held.locator('[data-testid="held-empty"]').waitFor();
    },
  },
  {
    name: 'customer display: a second page follows the cart and returns to the welcome 6 s after the sale',
    timeoutMs: 90_000,
    async run(s) {
      const page = await openTill(s);
      const display = await s.newPage();
      await display.setViewportSize({ width: 1024, height: 768 });
      await display.goto(s.url('/customer-display'));
      await display.locator('[data-testid="customer-display"][data-mode="idle"]').waitFor();
      await s.screenshot(display, 'display welcome');
      await page.locator('[data-testid="open-customer-display"][title="شاشة الزبون متصلة"]').waitFor();
      await scan(page, '6251001');
      await scan(page, '6251001');
      await display.locator('[data-testid="customer-display"][data-mode="cart"]').waitFor();
      await display.locator('[data-testid="cd-grand"]', { hasText: '25.00' }).waitFor();
      await s.screenshot(display, 'display cart');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-received"]').fill('30');
      await page.locator('[data-testid="cash-confirm"]').click();
      await display.locator('[data-testid="customer-display"][data-mode="completed"]').waitFor();
      const paidAt = Date.now();
      assert.equal((await display.locator('[data-testid="cd-done-change"]').textContent()).trim(), '5.00');
      await s.screenshot(display, 'display paid');
      await display.locator('[data-testid="customer-display"][data-mode="idle"]').waitFor({ timeout: 15_000 });
      const shown = Date.now() - paidAt;
      assert.ok(shown >= 5_000, `the thank-you stayed ${shown} ms`);
      // A display opened now starts on the welcome.
      const late = await s.newPage();
      await late.goto(s.url('/customer-display'));
      await late.locator('[data-testid="customer-display"][data-mode="idle"]').waitFor();
    },
  },
];
