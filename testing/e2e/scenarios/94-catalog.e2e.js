'use strict';

const assert = require('node:assert/strict');
const { signIn, storage } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

const cards = (page) => page.locator('[data-testid="product-card"]');
const names = (page) => page.locator('[data-testid="product-name"]').allTextContents();
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).last();

/** Types into the till's search box and waits for the catalogue to follow it. */
async function type(page, text) {
  await page.locator('#mainProductSearchInput').fill(text);
  const grid = page.locator('[data-testid="catalog-grid"]');
  await waitUntil(`the search for ${text}`, async () => (await grid.getAttribute('data-query')) === text);
}

async function search(page, text, firstName) {
  await type(page, text);
  await waitUntil(`"${firstName}" first for ${text}`, async () => (await names(page))[0] === firstName);
}

/**
 * A code typed into the search box, then Enter. The page's clock is installed
 * here, and it stamps each key with the time the page handles it: on a busy
 * machine a scanner's keys would then look like a person's and split the code.
 */
async function enterCode(page, code) {
  await type(page, code);
  await page.locator('#mainProductSearchInput').press('Enter');
}

module.exports = [
  {
    name: 'the till\'s catalogue: pages of 60, Arabic spellings, leading zeros, favourites, the shop\'s day for expiry and a feed change',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      // 22:30 UTC on 1 March is already 2 March in the demo shop's zone (Asia/Hebron).
      await page.clock.install({ time: new Date('2026-03-01T22:30:00Z') });
      await page.clock.resume();
      // The cashier has an open shift: the till asks nobody to open one first.
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/'));
      await page.locator('[data-testid="till"]').waitFor();
      await waitUntil('the first 60 cards', async () => (await cards(page).count()) === 60);
      assert.match(await page.locator('[data-testid="catalog-more"]').textContent(), /^\d+ صنفاً آخر — تابع النزول$/);
      await s.screenshot(page, 'till catalogue');
      await page.locator('[data-testid="catalog-grid"]').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
      await waitUntil('the next 60 cards', async () => (await cards(page).count()) >= 120);
      // A new search starts again at the top of the grid (a low window, so that 60 cards overflow it
      // and an offset left over would show).
      await page.setViewportSize({ width: 1366, height: 480 });
      const grid = page.locator('[data-testid="catalog-grid"]');
      await grid.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
      await waitUntil('the grid scrolled', async () => (await grid.evaluate((el) => el.scrollTop)) > 400);
      await type(page, 'ا');
      await waitUntil('the found cards, the grid at its top', async () => (await cards(page).count()) >= 60
        && (await grid.evaluate((el) => el.scrollTop)) === 0);
      await page.locator('#mainProductSearchInput').fill('');
      await page.setViewportSize({ width: 1366, height: 900 });

      await search(page, 'الحليب', 'حليب طازج');
      await search(page, 'قهوه', 'قهوة');
      await search(page, '123', 'حليب طازج');
      await search(page, 'حلييب', 'حليب طازج');
      await s.screenshot(page, 'search for a misspelt word');
      await page.locator('#mainProductSearchInput').fill('');

      // A card adds its product and is marked as in the cart.
      await search(page, 'حليب طازج', 'حليب طازج');
      await cards(page).first().click();
      await page.locator('[data-testid="posCartQty-0"]').waitFor();
      await waitUntil('the card marked', async () => /is-in-cart/.test(await cards(page).first().getAttribute('class')));
      await page.locator('#mainProductSearchInput').fill('');

      await enterCode(page, '(01)06291234567890(17)260302(10)L7');
      await notice(page, 'لا يمكن بيع عبوة منتهية الصلاحية: دواء مسكن للألم (انتهت 2026-03-02)').waitFor();

      // Favourites: the star adds, the tab counts them.
      await cards(page).filter({ hasText: 'قهوة' }).first().locator('[data-testid="favorite-toggle"]').click();
      await page.getByText('تمت إضافة "قهوة" إلى المفضلة').waitFor();
      await page.locator('[data-testid="tab-favorites"]').click();
      await waitUntil('one favourite', async () => (await cards(page).count()) === 1);
      assert.match(await page.locator('[data-testid="tab-favorites"]').textContent(), /1/);
      await page.locator('[data-testid="favorites-order"]').waitFor();
      await page.locator('[data-testid="tab-all"]').click();

      // A server edit reaches the till through the change feed, patched into the index.
      const token = await storage(page, 'access_token');
      const reply = await fetch(s.url('/api/products/1/'), {
        method: 'PATCH', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ product_name: 'شاي أخضر بالنعناع', barcode: '8880001' }),
      });
      assert.equal(reply.status, 200);
      await waitUntil('the feed connected', async () => (await s.shop.feedSockets()) > 0, { timeoutMs: 15_000 });
      await s.shop.feedPush({ model: 'Product', action: 'updated', id: 1 });
      await search(page, 'بالنعناع', 'شاي أخضر بالنعناع');
      await page.locator('#mainProductSearchInput').fill('');
      await enterCode(page, '8880001');
      await notice(page, 'تم مسح: شاي أخضر بالنعناع').waitFor();
      await s.screenshot(page, 'patched product in the cart');
      assert.deepEqual(s.pageErrors, []);
    },
  },
  {
    name: 'the till\'s catalogue under the shop\'s sort "best_selling" opens with the product sold most',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'cashier');
      const token = await storage(page, 'access_token');
      const api = async (method, path, body) => {
        const reply = await fetch(s.url(`/api/${path}`), {
          method, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: body && JSON.stringify(body),
        });
        assert.ok(reply.ok, `${path}: ${reply.status}`);
        return reply.json();
      };
      const [coffee] = await api('GET', 'products/?q=7004567');
      const sale = (items) => api('POST', 'sales/', {
        amount: '1.00', payment_type: 'cash', fund: 1, payments: [{ method: 'cash', amount: '1.00', fund: 1 }],
        items: items.map(([product, quantity]) => ({ product, quantity: String(quantity), price: '1.00', total_price: '1.00' })),
      });
      await sale([[2, 3], [coffee.id, 2]]);
      await sale([[coffee.id, 4]]);
      await s.shop.patchSettings({ pos_catalog_sort: 'best_selling' });

      await page.goto(s.url('/'));
      await page.locator('[data-testid="till"]').waitFor();
      await waitUntil('the most sold first', async () => {
        const shown = await names(page);
        return shown[0] === 'قهوة' && shown[1] === 'سكر أبيض ١ كغ';
      });
      await s.screenshot(page, 'catalogue by best selling');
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
