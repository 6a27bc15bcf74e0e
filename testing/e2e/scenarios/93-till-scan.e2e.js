'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { scan } = require('../harness/scanner');
const { isOnTop } = require('../harness/layers');
const { hasValue } = require('../harness/fields');

// The till's scanning road in web mode: the unit picker, the variant picker,
// the unknown-barcode dialog, and the below-cost block on FIFO costs.

async function openTill(s, user = 'cashier') {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, user);
  await page.goto(s.url('/'));
  await page.locator('[data-testid="till"]').waitFor();
  await page.locator('[data-testid="product-card"]').first().waitFor();
  return page;
}

const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).last();
const totalIs = (page, value) => page.locator('[data-testid="till-total"]', { hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();
/** The cart as [name cell, quantity] rows. */
async function cart(page) {
  const rows = page.locator('[data-testid="cart-lines"] [role="row"][data-row]');
  const out = [];
  for (let i = 0; i < (await rows.count()); i++) {
    out.push([(await page.locator(`[data-testid="cart-lines"] [data-row="${i}"] .till__name`).textContent()).trim(),
      await page.locator(`[data-testid="posCartQty-${i}"]`).inputValue()]);
  }
  return out;
}
const cartIs = (page, expected) => waitUntil(`the cart holds ${JSON.stringify(expected)}`, async () => JSON.stringify(await cart(page)) === JSON.stringify(expected));
/** A key pressed by a person: well apart from the previous one. */
async function press(page, key) {
  await page.waitForTimeout(120);
  await page.keyboard.press(key);
}

module.exports = [
  {
    name: 'till scan: a scanned line and its subtotal are in the page once its Enter is handled, before the next frame',
    async run(s) {
      const page = await openTill(s, 'cashier');
      // A scanner's keys as one burst of the page's own events; what the page holds is read as soon as the Enter's dispatch returns.
      const seen = await page.evaluate((code) => {
        const key = (k) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
        for (const k of code) key(k);
        key('Enter');
        return {
          line: document.querySelector('[data-testid="cart-lines"] [data-row="0"] .till__name')?.textContent?.trim() ?? null,
          subtotal: document.querySelector('[data-testid="till-subtotal"]')?.textContent?.trim() ?? null,
        };
      }, '6251001');
      assert.match(seen.line ?? '', /^شاي أخضر/);
      assert.equal(seen.subtotal, '12.50');
      await notice(page, 'تم مسح').waitFor();
      await s.screenshot(page, 'a line scanned');
    },
  },
  {
    name: 'till scan: three fast scans leave one scan notice, and the cash dialog\'s title and amount due stay in sight',
    async run(s) {
      const page = await openTill(s, 'cashier');
      for (const code of ['6251001', '6251002', '6251003']) await scan(page, code);
      await page.locator('[data-testid="posCartQty-2"]').waitFor();
      const scans = page.locator('[data-testid="notice"]', { hasText: 'تم مسح' });
      assert.equal(await scans.count(), 1, 'each scan\'s notice replaces the one before');
      assert.match(await scans.textContent(), /أرز بسمتي/);
      await page.locator('[data-testid="pay-cash"]').click();
      const dialog = page.locator('[data-testid="cash-dialog"]');
      await dialog.waitFor();
      assert.ok(await isOnTop(dialog.locator('.k-dialog__title')), 'the title is not under a notice');
      assert.ok(await isOnTop(page.locator('[data-testid="cash-total"]')), 'the amount due is not under a notice');
      await s.screenshot(page, 'cash dialog after three scans');
    },
  },
  {
    name: 'till scan: the scan notice stays in the top layer from one scan to the next, and comes back above what opened over it',
    async run(s) {
      const page = await openTill(s, 'cashier');
      await scan(page, '6251001');
      await notice(page, 'شاي أخضر').waitFor();
      // Every time the notices leave the top layer (taking them out and back lays the whole page out again).
      await page.evaluate(() => {
        window.noticesLeft = 0;
        document.addEventListener('beforetoggle', (e) => {
          if (e.newState === 'closed' && e.target.classList?.contains('notices')) window.noticesLeft++;
        }, true);
      });
      await scan(page, '6251002');
      await page.locator('[data-testid="posCartQty-1"]').waitFor();
      await page.locator('[data-testid="notice"]', { hasText: 'تم مسح' }).filter({ hasNotText: 'شاي أخضر' }).waitFor();
      assert.equal(await page.evaluate(() => window.noticesLeft), 0, 'the second scan\'s notice is shown where the first was');
      // Something else enters the top layer over the notice, as an overlay's popover does.
      await page.evaluate(() => {
        const cover = document.createElement('div');
        cover.popover = 'manual';
        cover.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;margin:0;border:0;background:#fff';
        document.body.append(cover);
        cover.showPopover();
      });
      const close = page.locator('[data-testid="notice"] .notice__close');
      assert.equal(await isOnTop(close), false, 'the cover is drawn over the notice');
      await scan(page, '6251003');
      await notice(page, 'أرز بسمتي').waitFor();
      await waitUntil('the new notice above the cover', () => isOnTop(close));
      await s.screenshot(page, 'a scan notice over a later popover');
    },
  },
  {
    name: 'till scanning: a unit barcode opens the unit picker; a digit adds a base unit; a scan while it is open adds its choice first',
    async run(s) {
      const page = await openTill(s);
      // The coffee carton's own barcode: the picker opens at one carton.
      await scan(page, '7004567');
      const picker = page.locator('[data-testid="unit-picker"]');
      await picker.waitFor();
      await hasValue(page.locator('[data-testid="unit-qty-1"]'), '1');
      await hasValue(page.locator('[data-testid="unit-qty-0"]'), '0');
      // "1" adds a base unit a moment later.
      await press(page, '1');
      await waitUntil('the base unit counted', async () => (await page.locator('[data-testid="unit-qty-0"]').inputValue()) === '1');
      await page.locator('[data-testid="unit-total"]', { hasText: '272.00' }).waitFor();
      await s.screenshot(page, 'unit picker');
      // A scanner's digits, 30 ms apart, change nothing in the picker; its code goes in after the picker's choice.
      await scan(page, '00123', { gapMs: 30 });
      await picker.waitFor({ state: 'detached' });
      await cartIs(page, [['قهوة (قطعة)', '1'], ['قهوة (كرتونة)', '1'], ['حليب طازج (قطعة)', '1']]);
      await totalIs(page, '276.50');

      // The water's own barcode opens the picker on the bottle (it has a pack); Enter takes one bottle.
      await scan(page, '6290000009001');
      await picker.waitFor();
      await hasValue(page.locator('[data-testid="unit-qty-0"]'), '1');
      await press(page, 'Enter');
      await picker.waitFor({ state: 'detached' });
      await cartIs(page, [['قهوة (قطعة)', '1'], ['قهوة (كرتونة)', '1'], ['حليب طازج (قطعة)', '1'], ['ماء معدني ٥٠٠ مل (قطعة)', '1']]);
      // Escape adds nothing.
      await scan(page, '6290000009018');
      await picker.waitFor();
      await press(page, 'Escape');
      await picker.waitFor({ state: 'detached' });
      assert.equal((await cart(page)).length, 4);
      await s.screenshot(page, 'cart after the unit picker');
    },
  },
  {
    name: 'till scanning: a variant group asks for its children: a scan in the picker, a digit, a foreign code, a filter',
    async run(s) {
      const page = await openTill(s);
      await page.locator('#mainProductSearchInput').fill('قميص');
      await page.locator('[data-testid="product-card"]').filter({ has: page.locator('[data-testid="product-name"]', { hasText: /^قميص قطني$/ }) }).click();
      const picker = page.locator('[data-testid="variant-picker"]');
      await picker.waitFor();
      await page.locator('[data-testid="variant-row-2"]').waitFor();
      // The M shirt's barcode, typed as a scanner types it, then "1" for the first shirt shown (S).
      await scan(page, '6290000009311');
      await page.locator('[data-testid="variant-qty-1"]', { hasText: '1' }).waitFor();
      await press(page, '1');
      await page.locator('[data-testid="variant-qty-0"]', { hasText: '1' }).waitFor();
      await scan(page, '6251001');
      await page.locator('[data-testid="variant-message"]', { hasText: 'الباركود 6251001 ليس من متغيّرات «قميص قطني»' }).waitFor();
      await page.locator('[data-testid="variant-count"]', { hasText: '2' }).waitFor();
      await page.locator('[data-testid="variant-total"]', { hasText: '90.00' }).waitFor();
      // Filtering by size L leaves one shirt and says how many each value would leave.
      await page.locator('[data-testid="variant-filter-L"]').click();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid^="variant-row-"]').length === 1);
      assert.match(await page.locator('[data-testid="variant-filter-S"]').textContent(), /S \(2\)/);
      await s.screenshot(page, 'variant picker');
      await press(page, 'Enter');
      await picker.waitFor({ state: 'detached' });
      await cartIs(page, [['قميص قطني S (حبة)', '1'], ['قميص قطني M (حبة)', '1']]);
      await totalIs(page, '90.00');
    },
  },
  {
    name: 'till scanning: an unknown code becomes a new product in the cart, another is linked to a product that exists',
    async run(s) {
      await s.shop.patchUser('cashier', { permissions_list: ['sales.create', 'sales.view', 'products.view', 'products.create'] });
      const page = await openTill(s);
      await page.locator('[data-testid="till-total"]').click();
      await scan(page, '7290000000999');
      const dialog = page.locator('[data-testid="unknown-barcode"]');
      await dialog.waitFor();
      assert.equal(await page.locator('[data-testid="unknown-code"]').textContent(), '7290000000999');
      await page.locator('[data-testid="unknown-name"]').fill('بسكويت جديد');
      await page.locator('[data-testid="unknown-purchase"]').fill('2');
      await page.locator('[data-testid="unknown-sale"]').fill('٣٫٥');
      await s.screenshot(page, 'unknown barcode dialog');
      await page.locator('[data-testid="unknown-create"]').click();
      await notice(page, 'تم إنشاء وإضافة "بسكويت جديد" بنجاح').waitFor();
      await cartIs(page, [['بسكويت جديد (حبة)', '1']]);
      await totalIs(page, '3.50');
      const [created] = await s.shop.requests('/api/products/', 'POST');
      assert.deepEqual(
        (({ product_name, barcode, purchase_price, sale_price, unit, is_active }) => ({ product_name, barcode, purchase_price, sale_price, unit, is_active }))(created.body),
        { product_name: 'بسكويت جديد', barcode: '7290000000999', purchase_price: '2.00', sale_price: '3.50', unit: 'حبة', is_active: true });

      // Linked to the rice: the code then finds it at once.
      await scan(page, '7290000000888');
      await dialog.waitFor();
      await page.locator('[data-testid="unknown-link-mode"]').click();
      await page.locator('[data-testid="unknown-search"]').fill('أرز بسمتي');
      await page.locator('[data-testid="unknown-result"]', { hasText: 'أرز بسمتي' }).first().click();
      await page.locator('[data-testid="unknown-link"]').click();
      await notice(page, 'تم ربط الباركود بالصنف بنجاح').waitFor();
      await page.locator('[data-testid="till-total"]').click();
      await scan(page, '7290000000888');
      await cartIs(page, [['بسكويت جديد (حبة)', '1'], ['أرز بسمتي (حبة)', '2']]);
      const [link] = await s.shop.requests('/api/products/3/link_barcode/', 'POST');
      assert.deepEqual(link.body, { barcode: '7290000000888' });
      assert.equal(await dialog.count(), 0);
    },
  },
  {
    name: 'till scanning: under "block" a pack costed after a single bottle stops the sale; in the other order it is sold',
    async run(s) {
      await s.shop.patchSettings({ below_cost_policy: 'block' });
      const page = await openTill(s);
      const picker = page.locator('[data-testid="unit-picker"]');
      const add = async (code) => {
        await scan(page, code);
        await picker.waitFor();
        await press(page, 'Enter');
        await picker.waitFor({ state: 'detached' });
      };
      // One bottle takes the only bottle at 1.00, so the pack of six costs 6 × 1.40 = 8.40, over its 8.00.
      await add('6290000009001');
      await add('6290000009018');
      await page.locator('[data-testid="below-cost-1"]', { hasText: 'البيع ممنوع حتى يُرفع السعر' }).waitFor();
      assert.equal(await page.locator('[data-testid="below-cost-0"]').count(), 0);
      await page.locator('[data-testid="pay-cash"]').click();
      const alert = page.locator('[data-testid="confirm-dialog"]');
      await alert.waitFor();
      assert.match(await alert.textContent(), /البيع تحت التكلفة ممنوع/);
      assert.match(await alert.textContent(), /سعر البيع أقل من سعر التكلفة: «ماء معدني ٥٠٠ مل»\. إعداد المحل يمنع ذلك — ارفع السعر \(الأسطر الحمراء\) ثم ادفع\./);
      await s.screenshot(page, 'below cost blocked');
      await page.locator('[data-testid="confirm-accept"]').click();
      assert.equal(await page.locator('[data-testid="cash-dialog"]').count(), 0);

      // The pack first: 1.00 + 5 × 1.40 = 8.00 is not under 8.00, and the bottle after it costs 1.40.
      await page.locator('[data-testid="remove-line-0"]').click();
      await add('6290000009001');
      await cartIs(page, [['ماء معدني ٥٠٠ مل (شدّة)', '1'], ['ماء معدني ٥٠٠ مل (قطعة)', '1']]);
      assert.equal(await page.locator('[data-testid^="below-cost-"]').count(), 0);
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await page.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      const [post] = await s.shop.requests('/api/sales/', 'POST');
      assert.equal(post.body.amount, '9.50');
    },
  },
  {
    name: 'till scanning: a discount above the invoice profit asks once per value; editing it opens the discount',
    async run(s) {
      await s.shop.patchUser('cashier', { permissions_list: ['sales.create', 'sales.view', 'sales.view_profit'] });
      const page = await openTill(s);
      // Tea at 12.50 on its oldest lot of 7.50: a profit of 5.00.
      await scan(page, '6251001');
      await page.locator('[data-testid="till-discount-button"]').click();
      await page.locator('[data-testid="discount-value"]').fill('6');
      await page.locator('[data-testid="discount-apply"]').click();
      await totalIs(page, '6.50');
      await page.locator('[data-testid="pay-cash"]').click();
      const question = page.locator('[data-testid="confirm-dialog"]');
      await question.waitFor();
      assert.match(await question.textContent(), /الخصم يسبّب خسارة/);
      assert.match(await question.textContent(), /الخصم 6\.00 أكبر من ربح الفاتورة \(-1\.00\)، فستبيع بخسارة 1\.00 تقريباً\./);
      await s.screenshot(page, 'loss discount question');
      await page.locator('[data-testid="confirm-cancel"]', { hasText: 'تعديل الخصم' }).click();
      await page.locator('[data-testid="discount-dialog"]').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('[data-testid="discount-dialog"]').waitFor({ state: 'detached' });
      // Kept at a loss: asked again, then not once more for the same value.
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="confirm-accept"]', { hasText: 'متابعة رغم الخسارة' }).click();
      await page.locator('[data-testid="cash-dialog"]').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('[data-testid="cash-dialog"]').waitFor({ state: 'detached' });
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-dialog"]').waitFor();
      assert.equal(await question.count(), 0);
    },
  },
];
