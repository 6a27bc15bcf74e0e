'use strict';

const assert = require('node:assert/strict');
const { signIn, storage } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

const cards = (page) => page.locator('[data-testid="product-card"]');
const names = (page) => page.locator('[data-testid="product-name"]').allTextContents();

/** Types into the search box and waits for the grid to follow it. */
async function search(page, text, firstName) {
  const box = page.locator('#mainProductSearchInput');
  await box.fill(text);
  const grid = page.locator('[data-testid="catalog-grid"]');
  await waitUntil(`the search for ${text}`, async () => (await grid.getAttribute('data-query')) === text);
  await waitUntil(`"${firstName}" first for ${text}`, async () => (await names(page))[0] === firstName);
}

async function scan(page, code) {
  const box = page.locator('#mainProductSearchInput');
  await box.fill(code);
  await box.press('Enter');
  return (await page.locator('[data-testid="last-code"]').textContent()).trim();
}

module.exports = [
  {
    name: 'the catalogue grid: pages of 60, Arabic spellings, leading zeros, scans, favourites and a feed change',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.clock.install({ time: new Date('2026-03-01T22:30:00Z') });
      await page.clock.resume();
      // The cashier has an open shift: the till asks nobody to open one first.
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/'));
      await waitUntil('the first 60 cards', async () => (await cards(page).count()) === 60);
      const more = page.locator('[data-testid="catalog-more"]');
      assert.match(await more.textContent(), /^\d+ صنفاً آخر — تابع النزول$/);
      await s.screenshot(page, 'catalogue grid');
      await page.locator('[data-testid="catalog-grid"]').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
      await waitUntil('the next 60 cards', async () => (await cards(page).count()) >= 120);

      await search(page, 'الحليب', 'حليب طازج');
      await search(page, 'قهوه', 'قهوة');
      await search(page, '123', 'حليب طازج');
      await search(page, 'حلييب', 'حليب طازج');
      await s.screenshot(page, 'search for a misspelt word');

      assert.equal(await scan(page, '000123'), 'تم مسح: حليب طازج');
      assert.equal(await scan(page, '7004567'), 'تم مسح: قهوة');
      assert.equal(await scan(page, '2000042001508'), 'تم مسح ميزان: جبنة نابلسية');
      // 22:30 UTC on 1 March is already 2 March in the demo shop's zone (Asia/Hebron).
      assert.equal(await scan(page, '(01)06291234567890(17)260302(10)L7'),
        'لا يمكن بيع عبوة منتهية الصلاحية: دواء مسكن للألم (انتهت 2026-03-02)');
      assert.equal(await scan(page, '(01)06291234567890(17)270101(10)L7'), 'تم مسح باركود دوائي GS1: دواء مسكن للألم (تشغيلة L7)');
      assert.equal(await scan(page, '5555555'), 'الباركود غير معروف: 5555555');
      await page.locator('#mainProductSearchInput').press('Escape');
      await waitUntil('the whole grid back', async () => (await cards(page).count()) >= 60 && (await page.locator('#mainProductSearchInput').inputValue()) === '');

      // Favourites: the star adds, the tab counts and orders them.
      await cards(page).filter({ hasText: 'قهوة' }).first().locator('[data-testid="favorite-toggle"]').click();
      await page.getByText('تمت إضافة "قهوة" إلى المفضلة').waitFor();
      await page.locator('[data-testid="tab-favorites"]').click();
      await waitUntil('one favourite', async () => (await cards(page).count()) === 1);
      assert.match(await page.locator('[data-testid="tab-favorites"]').textContent(), /1/);
      await page.locator('[data-testid="favorites-order"]').waitFor();
      await page.locator('[data-testid="tab-all"]').click();

      // A server edit reaches the grid through the change feed, patched into the index.
      const token = await storage(page, 'access_token');
      const reply = await fetch(s.url('/api/products/1/'), {
        method: 'PATCH', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ product_name: 'شاي أخضر بالنعناع', barcode: '8880001' }),
      });
      assert.equal(reply.status, 200);
      await waitUntil('the feed connected', async () => (await s.shop.feedSockets()) > 0, { timeoutMs: 15_000 });
      await s.shop.feedPush({ model: 'Product', action: 'updated', id: 1 });
      await waitUntil('the renamed product found by its new code', async () => (await scan(page, '8880001')) === 'تم مسح: شاي أخضر بالنعناع');
      await search(page, 'بالنعناع', 'شاي أخضر بالنعناع');
      await s.screenshot(page, 'patched product');
      assert.deepEqual(s.pageErrors, []);
    },
  },
  {
    name: 'the palette finds clients, suppliers and products live, with their figures, and opens a client statement',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'admin');
      await page.goto(s.url('/hub'));
      await page.locator('[data-testid="logout"]').waitFor();
      await page.keyboard.press('Control+k');
      await page.locator('[data-testid="command-palette"]').waitFor();
      const input = page.locator('[data-testid="palette-input"]');
      await input.fill('احمد');
      const row = (section) => page.locator(`[data-testid="palette-row"][data-section="${section}"]`);
      await row('clients').first().waitFor();
      assert.match(await row('clients').first().textContent(), /أحمد الخليلي/);
      await input.fill('قهوه');
      await row('products').first().waitFor();
      assert.match(await row('products').first().textContent(), /قهوة.*22\.00/);
      await input.fill('الامل');
      await row('suppliers').first().waitFor();
      assert.match(await row('suppliers').first().textContent(), /شركة الأمل للتوريد/);
      await input.fill('الخليلي');
      await row('clients').first().waitFor();
      await s.screenshot(page, 'palette live results');
      await row('clients').first().click();
      await page.waitForURL((u) => /^\/clients-page\/\d+\/statement$/.test(u.pathname));
    },
  },
];
