'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { scan } = require('../harness/scanner');

// A cashier's day at the demo shop, each area with its own steps: the shift
// that opens and closes it (with the count of the drawer against the expected
// cash), the selling (barcode, search, mixed payment, online and with the
// server out of reach) and the till's tools (last sales; a damage and the
// drawer, neither of them the cashier's).

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

async function notices(page) {
  await t(page, 'notice').last().waitFor();
  return (await t(page, 'notice').allTextContents()).join(' | ');
}

async function day(s, { offline }) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, 'admin');
  await page.goto(s.url('/shifts'));
  await t(page, 'shift-open').waitFor();
  if (offline) await s.shop.setOffline('api');
  await t(page, 'shift-open').click();
  await t(page, 'open-float').fill('200');
  await t(page, 'open-submit').click();
  await t(page, 'shift-movement').waitFor();
  await t(page, 'shift-movement').click();
  await t(page, 'movement-add').click();
  await t(page, 'movement-amount').fill('50');
  await t(page, 'movement-submit').click();
  await t(page, 'cash-movement-dialog').waitFor({ state: 'detached' });
  await waitUntil('the expected cash', async () => /250\.00/.test(await t(page, 'current-expected').textContent()));
  await t(page, 'shift-close-mine').click();
  await t(page, 'count-ILS').fill('240');
  await t(page, 'close-submit').click();
  await t(page, 'close-shift-dialog').waitFor({ state: 'detached' });
  return page;
}

const total = (page) => page.locator('[data-testid="till-total"]').textContent();
const pill = (page) => page.locator('[data-testid="last-sale-number"]');

module.exports = [
  {
    name: 'cashier day online: a shift opened, cash added, closed on a count 10 short of the expected',
    async run(s) {
      const page = await day(s, { offline: false });
      assert.match(await notices(page), /تم إغلاق الوردية رقم \d+ بنجاح: عجز \(.*10\.00/);
      const [closed] = (await s.shop.control('GET', 'documents?collection=shifts')).filter((x) => x.shift_number > 200);
      assert.deepEqual([closed.expected_cash, closed.counted_cash, closed.variance], ['250.00', '240.00', '-10.00']);
    },
  },
  {
    name: 'cashier day offline: the same day on the device, and the server\'s figures agree once it is back',
    timeoutMs: 90_000,
    async run(s) {
      const page = await day(s, { offline: true });
      assert.match(await notices(page), /تم إغلاق الوردية رقم 0 بنجاح: عجز \(.*10\.00/);
      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the close sent', async () => (await s.shop.control('GET', 'documents?collection=shifts')).some((x) => x.shift_number > 200 && x.status === 'closed'),
        { timeoutMs: 40_000, intervalMs: 250 });
      const [closed] = (await s.shop.control('GET', 'documents?collection=shifts')).filter((x) => x.shift_number > 200);
      assert.deepEqual([closed.expected_cash, closed.counted_cash, closed.variance], ['250.00', '240.00', '-10.00']);
    },
  },
  {
    name: 'cashier day: selling by barcode and by search, a mixed payment, a held cart recalled, then a sale while the server is away',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/'));
      await page.locator('[data-testid="product-card"]').first().waitFor();

      // Morning: a barcode, and a name typed into the search box with Enter.
      await scan(page, '6251001');
      const box = page.locator('#mainProductSearchInput');
      await box.fill('أرز بسمتي');
      await page.locator('[data-testid="catalog-grid"][data-query="أرز بسمتي"]').waitFor();
      await box.press('Enter');
      await waitUntil('two lines', async () => (await total(page)) === '30.50');
      await page.locator('[data-testid="pay-mixed"]').click();
      await page.locator('[data-testid="mixed-cash"]').fill('20');
      await page.locator('[data-testid="mixed-transfer"]').fill('');
      await page.locator('[data-testid="mixed-card"]').fill('10.50');
      await page.locator('[data-testid="mixed-confirm"]').click();
      await pill(page).filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      await s.screenshot(page, 'first sale of the day');

      // The tools: the sale heads the last sales; a broken pack in the back store is not the cashier's to write off, nor is the drawer.
      await t(page, 'till-tools').click();
      await t(page, 'tool-last-sales').click();
      await t(page, 'last-sale-row').first().filter({ hasText: /INV-\d{4}-\d{5}/ }).waitFor();
      await page.keyboard.press('Escape');
      await t(page, 'last-sales-dialog').waitFor({ state: 'detached' });
      await t(page, 'till-tools').click();
      await t(page, 'tool-damage').click();
      await t(page, 'damage-product').filter({ hasText: 'شاي أخضر' }).first().click();
      await t(page, 'damage-warehouse').locator('option', { hasText: 'المستودع الخلفي' }).waitFor({ state: 'attached' });
      await t(page, 'damage-warehouse').selectOption({ label: 'المستودع الخلفي' });
      await t(page, 'damage-submit').click();
      // Write-offs belong to those who adjust stock: refused on the device, nothing sent, the dialog kept.
      await t(page, 'damage-error').filter({ hasText: 'ليست لديك صلاحية لتنفيذ هذه العملية.' }).waitFor();
      assert.deepEqual(await s.shop.requests('/api/inventory/movements/', 'POST'), []);
      await page.keyboard.press('Escape');
      await t(page, 'damage-dialog').waitFor({ state: 'detached' });
      await t(page, 'till-tools').click();
      await t(page, 'tool-drawer-movement').click();
      await t(page, 'notice').filter({ hasText: 'ليس لديك صلاحية تسجيل حركة نقدية بالدرج' }).waitFor();
      await page.keyboard.press('Escape');

      // A customer brings the rice back: a return against that sale, confirmed with the quick code.
      await t(page, 'till-tools').click();
      await t(page, 'tool-return').click();
      await t(page, 'return-pick-0').click();
      await t(page, 'line-qty-0').fill('0');
      await t(page, 'line-qty-0').press('Tab');
      await t(page, 'return-total').filter({ hasText: /^18\.00$/ }).waitFor();
      await t(page, 'return-confirm').click();
      await t(page, 'sensitive-secret').fill('2222');
      await t(page, 'sensitive-confirm').click();
      await t(page, 'notice').filter({ hasText: /تم تسجيل المرتجع RET-\d{4}-\d{5} بقيمة 18\.00/ }).waitFor();
      const [ret] = (await s.shop.control('GET', 'documents?collection=sale_returns')).filter((r) => !r.seeded_preview);
      assert.deepEqual(ret.items.map((i) => [i.product_name, i.quantity]), [['أرز بسمتي', '1']]);

      // A customer steps away: the cart is held, the next customer served, then the held cart recalled and paid.
      await scan(page, '6251003');
      await waitUntil('the cart to hold', async () => (await total(page)) === '18.00');
      await page.locator('[data-testid="hold-invoice"]').click();
      await waitUntil('the cart is parked', async () => (await total(page)) === '0.00');
      await scan(page, '6251001');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      // The server's own sales (reading one sale seeds the document previews' samples too).
      const ownSales = async () => (await s.shop.control('GET', 'documents?collection=sales')).filter((x) => !x.seeded_preview);
      const booked = async (n) => waitUntil(`${n} sales at the server`, async () => (await ownSales()).length === n);
      await booked(2);
      if (!(await page.locator('[data-testid="held-panel"]').isVisible())) await page.locator('[data-testid="held-toggle"]').click();
      const parked = page.locator('[data-testid="held-row"][data-source="server"]', { has: page.locator('[data-testid="held-total"]', { hasText: /^18\.00$/ }) });
      await parked.locator('[data-testid="held-open"]').click();
      await waitUntil('the held cart is back', async () => (await total(page)) === '18.00');
      await s.screenshot(page, 'held cart recalled');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await booked(3);
      await parked.waitFor({ state: 'detached' });

      // Noon: the connection drops; the sale stays on the device and goes up once it is back.
      await s.shop.setOffline('api');
      await scan(page, '6251002');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await page.locator('[data-testid="last-sale-offline"]').waitFor();
      await s.shop.setOffline(false);
      await pill(page).filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor({ timeout: 45_000 });

      const sales = await ownSales();
      assert.deepEqual(sales.map((x) => [x.amount, x.payment_type]), [['30.50', 'mixed'], ['12.50', 'cash'], ['18.00', 'cash'], ['6.00', 'cash']]);
      assert.ok(sales[2].draft, 'the recalled sale closes its held invoice');
      assert.deepEqual(sales[0].payments.map((p) => [p.method, p.amount]), [['cash', '20.00'], ['card', '10.50']]);
    },
  },
];
