'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { scan } = require('../harness/scanner');
const { newContext } = require('../harness/browser');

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

/** Leaves for the shifts screen by the side navigation. */
async function toShifts(page) {
  const nav = page.locator('[data-testid="side-nav"]');
  if ((await nav.getAttribute('data-mode')) === 'rail') await page.locator('[data-testid="rail-toggle"]').click();
  await page.locator('[data-testid="nav-item"]', { hasText: 'الورديات' }).first().click();
  await page.waitForURL((url) => url.pathname === '/shifts');
}

module.exports = [
  {
    name: 'held: held offline it stays on this device; back online the server row replaces it and another device resumes it',
    timeoutMs: 90_000,
    async run(s) {
      const page = await openTill(s);
      await s.shop.setOffline('api');
      await scan(page, '6251001');
      await scan(page, '6251002');
      await totalIs(page, '18.50');
      await page.locator('[data-testid="hold-invoice"]').click();
      await notice(page, 'عُلّقت الفاتورة على هذا الجهاز — تُشارَك حين يعود الاتصال');
      await totalIs(page, '0.00');
      const held = await panel(page);
      const local = held.locator('[data-testid="held-row"][data-source="local"]');
      await local.locator('[data-testid="held-device-only"]').waitFor();
      await s.screenshot(page, 'held offline');

      await s.shop.setOffline(false);
      const mine = held.locator('[data-testid="held-row"][data-source="server"]', { has: page.locator('[data-testid="held-total"]', { hasText: /^18\.50$/ }) });
      await mine.waitFor({ timeout: 45_000 });
      await local.waitFor({ state: 'detached' });
      const number = (await mine.locator('[data-testid="held-number"]').textContent()).trim();
      const creates = (await s.shop.requests('/api/sales/drafts/', 'POST')).filter((r) => r.status === 201);
      assert.equal(creates.length, 1, 'one upload reached the server');
      assert.equal(creates[0].body.kind, 'held');
      assert.deepEqual(creates[0].body.payload.lines.map((l) => [l.product_name, l.price, l.total]), [['شاي أخضر', '12.50', '12.50'], ['سكر أبيض ١ كغ', '6.00', '6.00']]);

      // Another device (its own browser profile) opens it.
      const other = await newContext(s.browser, s.shop);
      try {
        const second = await openTill(s, await other.newPage());
        const there = await panel(second);
        const row = there.locator('[data-testid="held-row"]', { has: second.locator('[data-testid="held-number"]', { hasText: new RegExp(`^${number}$`) }) });
        await row.locator('[data-testid="held-open"]').click();
        await totalIs(second, '18.50');
        await notice(second, `فُتحت الفاتورة المعلّقة ${number}`);
        await second.locator('[data-testid="draft-bar-ref"]', { hasText: number }).waitFor();
        await s.screenshot(second, 'resumed on the other device');
      } finally {
        await other.close();
      }
    },
  },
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
      await page.locator('[data-testid="draft-bar-ref"]').waitFor();
    },
  },
  {
    name: 'held: leaving the till with a cart holds it on its own; a cart of the supermarket till is not restored here',
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251002');
      await totalIs(page, '6.00');
      // Leaving by the side navigation (a page load would only keep the cart).
      await toShifts(page);
      await notice(page, 'عُلّقت الفاتورة السابقة تلقائياً — تظهر على كل الأجهزة');
      const creates = (await s.shop.requests('/api/sales/drafts/', 'POST')).filter((r) => r.status === 201);
      assert.equal(creates.length, 1);
      assert.equal(creates[0].body.auto, true);

      const key = await page.evaluate(() => Object.keys(localStorage).find((k) => k.startsWith('kesto_pos_active_cart::')) ?? 'kesto_pos_active_cart::web::2');
      await page.evaluate((k) => localStorage.setItem(k, JSON.stringify({
        mode: 'supermarket', savedAt: 1, items: [{ product: 1, product_name: 'شاي أخضر', unit_name: 'حبة', conversion_factor: 1, quantity: 3, price: 12.5, total_price: 37.5, is_checked: false }],
      })), key);
      await page.goto(s.url('/'));
      await page.locator('[data-testid="product-card"]').first().waitFor();
      await totalIs(page, '0.00');
      assert.ok(await page.evaluate((k) => localStorage.getItem(k) !== null, key), 'the supermarket\'s cart stays for its own till');
    },
  },
  {
    name: 'held: a hidden page holds the cart and keeps it on screen as its draft; an archived row comes back from the archive',
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251001');
      await totalIs(page, '12.50');
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      const number = page.locator('[data-testid="draft-bar-ref"]', { hasText: /\d+/ });
      await number.waitFor();
      await totalIs(page, '12.50');
      const creates = (await s.shop.requests('/api/sales/drafts/', 'POST')).filter((r) => r.status === 201);
      assert.deepEqual(creates.map((r) => r.body.auto), [true]);
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      // Held by hand now: saved over the same draft, not a second one.
      await scan(page, '6251001');
      await totalIs(page, '25.00');
      await page.locator('[data-testid="hold-invoice"]').click();
      await notice(page, 'عُلّقت الفاتورة — تظهر على كل الأجهزة');
      assert.equal((await s.shop.requests('/api/sales/drafts/', 'POST')).filter((r) => r.status === 201).length, 1);
      assert.equal((await s.shop.requests('/api/sales/drafts/*', 'PUT')).filter((r) => r.status === 200).length, 1);

      const held = await panel(page);
      const row = held.locator('[data-testid="held-row"]', { has: page.locator('[data-testid="held-total"]', { hasText: /^25\.00$/ }) });
      await row.locator('[data-testid="held-archive"]').click();
      await notice(page, 'أُرشفت — تجدها في الأرشيف');
      await row.waitFor({ state: 'detached' });
      await held.locator('[data-filter="archived"]').click();
      await row.locator('[data-testid="held-unarchive"]').click();
      await notice(page, 'أُعيدت إلى المفتوحة');
      await held.locator('[data-filter="all"]').click();
      await row.locator('[data-testid="held-open"]').waitFor();
    },
  },
  {
    name: 'held: a deletion reason of nine letters plus diacritics is refused, ten letters delete the row',
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251001');
      await page.locator('[data-testid="hold-invoice"]').click();
      const held = await panel(page);
      const mine = held.locator('[data-testid="held-row"]', { has: page.locator('[data-testid="held-total"]', { hasText: /^12\.50$/ }) });
      await mine.waitFor();
      await mine.locator('[data-testid="held-delete"]').click();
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
      await mine.waitFor({ state: 'detached' });
      const deletes = await s.shop.requests('/api/sales/drafts/*', 'DELETE');
      assert.deepEqual(deletes.map((r) => r.body.reason), ['خَطَأٌ فِي السِّعْرِ'], 'one delete, with its reason');
    },
  },
  {
    name: 'held: the frame header\'s button counts every device\'s held invoices and opens the till\'s held panel; F3 does too; not for a user without the till',
    timeoutMs: 90_000,
    async run(s) {
      const page = await openTill(s);
      await scan(page, '6251001');
      await totalIs(page, '12.50');
      await page.locator('[data-testid="hold-invoice"]').click();
      await notice(page, 'عُلّقت الفاتورة — تظهر على كل الأجهزة');
      // The two the shop had and this one.
      await page.locator('[data-testid="held-toggle-count"]', { hasText: /^3$/ }).waitFor();

      await toShifts(page);
      const button = page.locator('[data-testid="header-held"][title="الفواتير المعلّقة والمؤقتة — من كل الأجهزة (F3)"]');
      await button.locator('[data-testid="header-held-count"]', { hasText: /^3$/ }).waitFor();
      // The notices sit over the header's middle: closed for the picture.
      for (const n = page.locator('[data-testid="notice"]'); await n.count();) await n.first().locator('.notice__close').click({ timeout: 2_000 }).catch(() => {});
      await s.screenshot(page, 'frame header held invoices');
      await button.click();
      const held = page.locator('[data-testid="held-panel"]');
      await held.locator('[data-testid="held-row"]', { has: page.locator('[data-testid="held-total"]', { hasText: /^12\.50$/ }) }).waitFor();
      // The address is the till's again, so the next click opens the panel too.
      await page.waitForURL((url) => url.pathname === '/' && !url.searchParams.has('held'));
      await s.screenshot(page, 'held panel from the frame header');
      await page.locator('[data-testid="held-close"]').click();
      await held.waitFor({ state: 'detached' });
      await page.locator('[data-testid="header-held"]').click();
      await held.waitFor();
      await page.locator('[data-testid="held-close"]').click();
      await held.waitFor({ state: 'detached' });

      await toShifts(page);
      await page.keyboard.press('F3');
      await held.waitFor();

      const other = await newContext(s.browser, s.shop);
      try {
        const clerk = await other.newPage();
        await clerk.setViewportSize({ width: 1366, height: 900 });
        await signIn(s, clerk, 'clerk');
        await clerk.locator('[data-testid="frame-header"]').waitFor();
        const token = await clerk.evaluate(() => localStorage.getItem('access_token'));
        // The header has read its notes: by then a held count would have been asked.
        await waitUntil('the clerk\'s header loaded', async () => (await s.shop.requests('/api/notes/', 'GET')).some((r) => r.authorization?.endsWith(token)));
        assert.equal(await clerk.locator('[data-testid="header-held"]').count(), 0);
        assert.ok(!(await s.shop.requests('/api/sales/drafts/', 'GET')).some((r) => r.authorization?.endsWith(token)), 'no held invoices read for the storekeeper');
      } finally {
        await other.close();
      }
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
      await page.locator('[data-testid="open-customer-display"][title="شاشة الزبون متصلة — انقر للفتح أو التركيز"]').waitFor();
      await scan(page, '6251001');
      await scan(page, '6251001');
      await display.locator('[data-testid="customer-display"][data-mode="cart"]').waitFor();
      await display.locator('[data-testid="cd-grand"]', { hasText: '25.00' }).waitFor();
      await s.screenshot(display, 'display cart');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-received"]').fill('30');
      await page.locator('[data-testid="cash-confirm"]').click();
      await display.locator('[data-testid="customer-display"][data-mode="completed"]').waitFor();
      // The real time the thank-you stays on the display, not a date.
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
