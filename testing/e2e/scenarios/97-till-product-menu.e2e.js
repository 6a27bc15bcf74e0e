'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');

// The product actions menu of the till's catalogue: placed inside the
// window at the pointer, keys to move and choose, a quantity with a comma,
// a new sale price offered to the cart, hiding from the till.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const card = (page, name) => t(page, 'product-card').filter({ hasText: name }).first();
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).first().waitFor();
const tea = async (s) => (await s.shop.control('GET', 'documents?collection=products')).find((p) => p.barcode === '6251001');

async function openMenu(page, name, position) {
  await card(page, name).click({ button: 'right', position });
  await t(page, 'product-menu').waitFor();
}

module.exports = [
  {
    name: 'product menu: inside the window at the pointer; Enter adds 2,5; a new price re-prices the cart when asked; the line ticked, in full and deleted; hiding from the till',
    async run(s) {
      const page = await managerTill(s);
      // Right-clicked near the window's bottom-left card corner: the menu stays 8 px inside and above the pointer.
      const box = await card(page, 'شاي أخضر').boundingBox();
      await openMenu(page, 'شاي أخضر', { x: 10, y: box.height - 10 });
      const menu = await t(page, 'product-menu').boundingBox();
      const view = page.viewportSize();
      assert.ok(menu.x >= 8 && menu.x + menu.width <= view.width - 8 && menu.y >= 8 && menu.y + menu.height <= view.height - 8, JSON.stringify(menu));
      assert.equal(Math.round(menu.width), 256);
      assert.deepEqual(await t(page, 'product-menu').locator('[role="menuitem"]').allTextContents(),
        ['إضافة بكمية…', 'جرد الصنف (عدّ ما على الرفّ)', 'تغيير سعر البيع', 'تعديل الصنف (في صفحة جديدة)', 'إخفاء من نقطة البيع', 'إضافة للمفضّلة', 'نسخ الباركود']);
      await s.screenshot(page, 'product menu');
      // Up from the first wraps to the last; down again comes back to the first.
      await page.keyboard.press('ArrowUp');
      await t(page, 'product-menu-copy-barcode').and(page.locator('.is-active')).waitFor();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await t(page, 'confirm-input').fill('2,5');
      await t(page, 'confirm-accept').click();
      await t(page, 'till-total').filter({ hasText: /^31\.25$/ }).waitFor();

      await openMenu(page, 'شاي أخضر');
      await t(page, 'product-menu-change-price').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'السعر الحالي 12.50 لكل' }).waitFor();
      await t(page, 'confirm-input').fill('13');
      await t(page, 'confirm-accept').click();
      await notice(page, 'سعر «شاي أخضر» صار 13.00');
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'في السلّة «شاي أخضر» بالسعر القديم 12.50. تحديثه إلى 13.00؟' }).waitFor();
      await t(page, 'confirm-accept').click();
      await t(page, 'till-total').filter({ hasText: /^32\.50$/ }).waitFor();
      assert.equal((await tea(s)).sale_price, '13.00');
      await card(page, 'شاي أخضر').locator('[data-testid="product-price"]').filter({ hasText: '13.00' }).waitFor();

      // The line's review tick, and the line in full: its cost with the right to see it, then deleted after the question.
      await t(page, 'line-check-0').click();
      await page.locator('[data-testid="line-check-0"][aria-pressed="true"]').waitFor();
      await t(page, 'line-name-0').click();
      await t(page, 'line-details-total').filter({ hasText: '32.50' }).waitFor();
      await t(page, 'line-details-cost').filter({ hasText: 'بكم علينا (تكلفة الوحدة)' }).filter({ hasText: 'ربح السطر' }).waitFor();
      await s.screenshot(page, 'line details');
      await t(page, 'line-details-delete').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'شاي أخضر — 2.5 حبة (32.50)' }).waitFor();
      await t(page, 'confirm-accept').click();
      await t(page, 'till-total').filter({ hasText: /^0\.00$/ }).waitFor();

      await openMenu(page, 'شاي أخضر');
      await t(page, 'product-menu-visibility').click();
      await notice(page, 'أُخفي «شاي أخضر» — يبقى في البحث والباركود');
      await waitUntil('hidden on the server', async () => (await tea(s)).is_pos_visible === false);
    },
  },
  {
    name: 'product menu: a line asking for more than the stock is marked; the quick count from the menu records a shortage',
    async run(s) {
      const page = await managerTill(s);
      const stock = Number(await card(page, 'شاي أخضر').locator('[data-testid="stock-badge"]').textContent());
      await card(page, 'شاي أخضر').click();
      await page.locator('#posCartQty-0').fill(String(stock + 5));
      await page.locator('#posCartQty-0').press('Tab');
      await page.locator(`[data-testid="line-stock-0"][title="الكمية أكثر من المتوفّر في المخزن (${stock})"]`).filter({ hasText: `يتجاوز المتوفّر (${stock})` }).waitFor();
      await page.locator('#posCartQty-0').fill(String(stock));
      await page.locator('#posCartQty-0').press('Tab');
      await t(page, 'line-stock-0').waitFor({ state: 'detached' });

      await openMenu(page, 'شاي أخضر');
      await t(page, 'product-menu-count').click();
      await t(page, 'till-quick-count').waitFor();
      await t(page, 'qc-unit-1').fill(String(stock - 2));
      await t(page, 'qc-figures').filter({ hasText: 'الفرق -2' }).waitFor();
      await s.screenshot(page, 'till quick count');
      await t(page, 'qc-submit').click();
      await t(page, 'till-quick-count').waitFor({ state: 'detached' });
      await notice(page, `جُرد «شاي أخضر»`);
      const posted = await s.shop.requests('/api/inventory/quick-count/', 'POST');
      assert.equal(posted.length, 1);
      assert.equal(Number(posted[0].body.quantity), stock - 2);
      assert.equal(String(posted[0].body.product), String((await tea(s)).id));
    },
  },
];

