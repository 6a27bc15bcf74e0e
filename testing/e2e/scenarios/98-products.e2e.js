'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

/** Waits until an input shows a value: the page fills it after the event that changed it. */
const valueIs = (input, value) => waitUntil(`the value ${value}`, async () => (await input.inputValue()) === value);
const { outbox } = require('../harness/outbox');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const row = (page, name) => t(page, 'products-table').locator('[role="row"]', { has: page.locator('[data-testid="product-name"]', { hasText: name }) });
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const serverProduct = async (s, name) => (await s.shop.requests('/api/products/', 'POST')).map((r) => r.body).find((b) => b?.product_name === name);

async function open(s, page, route, user = 'admin') {
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, user);
  await page.goto(s.url(route));
}

async function accept(page) {
  const button = t(page, 'confirm-accept');
  await button.waitFor();
  await page.waitForFunction(() => !document.querySelector('[data-testid="confirm-accept"]')?.disabled);
  await button.click();
}

module.exports = [
  {
    name: 'products: a new product with a carton unit and a generated barcode, a stale edit, search, filter, sort, delete and restore',
    timeoutMs: 150_000,
    async run(s) {
      const page = await s.newPage();
      await open(s, page, '/products');
      await t(page, 'product-name').first().waitFor();
      await s.screenshot(page, 'catalogue');

      await t(page, 'products-search').fill('قهوه');
      await row(page, 'قهوة تركية').first().waitFor();
      await page.waitForURL(/q=/);
      await t(page, 'products-search').fill('');
      await t(page, 'products-stock').selectOption('out');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="product-stock"]')].every((e) => e.className.includes('st-out')));
      await t(page, 'products-stock').selectOption('all');
      await t(page, 'products-sort').selectOption('price_asc');
      await page.waitForURL(/sort=price_asc/);
      const firstPrice = await t(page, 'products-table').locator('[role="row"]').nth(1).innerText();
      assert.match(firstPrice, /0\.10/, 'the cheapest product first');
      assert.equal(await page.evaluate(() => localStorage.getItem('products.sort.v1')), 'price_asc', 'the sort is remembered');

      // A new product: carton of 12 at 12 × the price, a factor of 2.5 refused first.
      await t(page, 'product-add').click();
      await t(page, 'product-form').waitFor();
      await t(page, 'product-name-input').fill('قهوه تركيه صغير');
      await t(page, 'product-similar-exact').filter({ hasText: 'قهوة تركية صغير' }).first().waitFor();
      await t(page, 'product-name-input').fill('عسل جبلي');
      await t(page, 'barcode-generate').click();
      // The code is checked against the shop's before it is put in.
      await waitUntil('a generated code', async () => /^29[0-9]{11}$/.test(await t(page, 'product-barcode').inputValue()));
      const code = await t(page, 'product-barcode').inputValue();
      await t(page, 'product-barcode').fill('6251001');
      await page.locator('.kit-field__error').filter({ hasText: 'الباركود مستخدم بالفعل لصنف آخر «شاي أخضر» (12.50)' }).waitFor();
      await t(page, 'product-barcode').fill(code);
      await t(page, 'product-purchase').fill('30');
      await t(page, 'product-sale').fill('40');
      await t(page, 'unit-preset-12').click();
      await valueIs(t(page, 'unit-sale'), '480.00');
      await t(page, 'unit-sale').fill('450');
      await t(page, 'product-sale').fill('41');
      await valueIs(t(page, 'unit-purchase'), '360.00');
      await hasValue(t(page, 'unit-sale'), '450', 'a typed unit price stays');
      await t(page, 'unit-factor').fill('2.5');
      await t(page, 'product-save').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'معامل التحويل يجب أن يكون عدداً صحيحاً (عدد الحبّات في الوحدة)' }).waitFor();
      await t(page, 'confirm-accept').click();
      // The form is out of reach under the dialog until it has gone.
      await t(page, 'confirm-dialog').waitFor({ state: 'detached' });
      await t(page, 'unit-factor').fill('12');
      await hasValue(t(page, 'unit-factor'), '12', 'the factor typed after the refusal');
      await t(page, 'product-opening').fill('10');
      await s.screenshot(page, 'product form with a carton');
      await t(page, 'product-save').dblclick();
      await notice(page, /تم إضافة الصنف الجديد "عسل جبلي" بنجاح/);
      const created = await serverProduct(s, 'عسل جبلي');
      assert.deepEqual([created.barcode, created.units_data[0].unit_name, created.units_data[0].conversion_factor, created.units_data[0].sale_price], [code, 'كرتونة', 12, '450.00']);
      assert.equal((await s.shop.requests('/api/products/', 'POST')).length, 1, 'one create however often clicked');
      await waitUntil('the opening stock', async () => (await s.shop.requests('/api/inventory/opening-stock/', 'POST')).length === 1);

      // Two tabs edit it: the later save meets a conflict and keeps its form.
      await t(page, 'products-search').fill('عسل جبلي');
      await row(page, 'عسل جبلي').waitFor();
      await s.screenshot(page, 'new product in the list');
      await row(page, 'عسل جبلي').locator('[data-testid="product-edit"]').click();
      await t(page, 'product-name-input').waitFor();
      await page.waitForFunction(() => document.querySelector('[data-testid="product-name-input"]')?.value === 'عسل جبلي');
      const other = await s.newPage();
      await other.goto(page.url());
      await other.waitForFunction(() => document.querySelector('[data-testid="product-name-input"]')?.value === 'عسل جبلي');
      await other.locator('[data-testid="product-sale"]').fill('44');
      await other.locator('[data-testid="product-save"]').click();
      await other.waitForURL(/\/products$/);
      await t(page, 'product-name-input').fill('عسل جبلي أصلي');
      await t(page, 'product-save').click();
      await t(page, 'product-conflict').filter({ hasText: 'عدّل جهازٌ آخر هذا الصنف' }).waitFor();
      await hasValue(t(page, 'product-name-input'), 'عسل جبلي أصلي', 'the form keeps what was typed');
      await s.screenshot(page, 'stale edit');
      await t(page, 'product-save').click();
      await notice(page, /تم حفظ تعديلات الصنف "عسل جبلي أصلي" بنجاح/);
      await other.close();

      // Delete, then restore from the deleted products.
      await t(page, 'products-search').fill('عسل جبلي');
      await row(page, 'عسل جبلي أصلي').locator('[data-testid="product-delete"]').click();
      await accept(page);
      await notice(page, /تم حذف الصنف "عسل جبلي أصلي"/);
      await t(page, 'products-deleted').check();
      await row(page, 'عسل جبلي أصلي').locator('[data-testid="product-restore"]').click();
      await notice(page, /عاد «عسل جبلي أصلي» إلى الأصناف/);
      await t(page, 'products-deleted').uncheck();
      await row(page, 'عسل جبلي أصلي').waitFor();
    },
  },
  {
    name: 'products: merging a duplicate, labels with bad copy counts, a CSV in another encoding or short of columns, the clerk sees no writes',
    timeoutMs: 120_000,
    async run(s) {
      const page = await s.newPage();
      await open(s, page, '/products?q=' + encodeURIComponent('قهوة عربية'));
      await row(page, 'قهوة عربية صغير').waitFor();
      await row(page, 'قهوة عربية صغير').locator('[data-testid="product-merge"]').click();
      await t(page, 'merge-search').fill('قهوة عربية وسط');
      await page.locator('[data-testid^="merge-source-"]').first().check();
      await t(page, 'merge-preview').click();
      await t(page, 'merge-plan').waitFor();
      await t(page, 'merge-confirm').check();
      await t(page, 'merge-word').fill('دمج');
      await s.screenshot(page, 'merge');
      await t(page, 'merge-submit').click();
      await notice(page, /دُمجت 1 من الأصناف/);
      await page.waitForFunction(() => ![...document.querySelectorAll('[data-testid="product-name"]')].some((e) => e.textContent.includes('قهوة عربية وسط')));

      await page.goto(s.url('/products?tab=labels'));
      await t(page, 'labels-search').fill('شاي أخضر');
      await t(page, 'labels-hit').first().click();
      await t(page, 'label').first().waitFor();
      for (const [copies, shown] of [['0', '1'], ['501', '500']]) {
        await t(page, 'label-copies').fill(copies);
        await t(page, 'label-copies').press('Enter');
        await t(page, 'label-copies-error').filter({ hasText: 'عدد النسخ من 1 إلى 500.' }).waitFor();
        await hasValue(t(page, 'label-copies'), shown);
      }
      await t(page, 'label-copies').fill('3');
      await t(page, 'label-copies').press('Enter');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="label"]').length === 3);
      await s.screenshot(page, 'labels');

      await page.goto(s.url('/products/import'));
      const header = 'اسم الصنف,الباركود,كود الميزان,القسم,نوع الصنف,الوحدة,سعر الشراء,سعر البيع,تتبع المخزون,حد التنبيه,ملاحظات';
      const cp1256 = Buffer.from([0xc7, 0xd3, 0xe3, 0x2c, 0xc8, 0xc7, 0xd1, 0xdf, 0xe6, 0xcf, 0x0a]);
      const cases = [
        ['windows.csv', cp1256, 'الملف ليس بترميز UTF-8'],
        ['short.csv', Buffer.from('اسم الصنف,الباركود\nشاي,1\n'), 'الأعمدة الناقصة أو في غير مكانها'],
      ];
      for (const [name, buffer, text] of cases) {
        await t(page, 'import-file').setInputFiles({ name, mimeType: 'text/csv', buffer });
        await t(page, 'import-submit').click();
        await t(page, 'import-error').filter({ hasText: text }).waitFor();
      }
      assert.equal((await s.shop.requests('/api/products/import_csv/', 'POST')).length, 0, 'nothing sent');
      await t(page, 'import-file').setInputFiles({ name: 'good.csv', mimeType: 'text/csv', buffer: Buffer.from(`${header}\nعسل سدر,6299990000011,,حلويات وسناك,standard,حبة,50,65,1,2,\nسطر ناقص,1\n`) });
      await t(page, 'import-submit').click();
      await t(page, 'import-result').filter({ hasText: 'أُضيف 1' }).waitFor();
      await t(page, 'import-errors').filter({ hasText: 'السطر 3' }).waitFor();
      await s.screenshot(page, 'import');

      const clerk = await s.browser.newContext();
      const view = await clerk.newPage();
      await open(s, view, '/products', 'clerk');
      await view.locator('[data-testid="product-name"]').first().waitFor();
      for (const id of ['product-edit', 'product-delete', 'product-merge', 'product-add']) assert.equal(await view.locator(`[data-testid="${id}"]`).count(), 0, id);
      await clerk.close();
    },
  },
  {
    name: 'products offline: a new product waits with its image, an edit folds into it, its opening stock is not sent with a device id; back online one create',
    timeoutMs: 120_000,
    async run(s) {
      const page = await s.newPage();
      await open(s, page, '/products/new');
      await t(page, 'product-form').waitFor();
      await s.shop.setOffline('api');
      await t(page, 'product-name-input').fill('زعتر بلدي');
      await t(page, 'product-purchase').fill('10');
      await t(page, 'product-sale').fill('15');
      await t(page, 'product-opening').fill('5');
      const png = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360f8cf00000301010018dd8db00000000049454e44ae426082', 'hex');
      await t(page, 'product-image').setInputFiles({ name: 'zaatar.png', mimeType: 'image/png', buffer: png });
      await t(page, 'product-save').click();
      await notice(page, /تم إضافة الصنف الجديد "زعتر بلدي" بنجاح/);
      await notice(page, /لم يُسجَّل الرصيد الافتتاحي \(5\): الصنف بانتظار المزامنة/);
      await waitUntil('the create queued', async () => (await outbox(page)).filter((j) => j.type === 'product').length === 1);

      await t(page, 'products-search').fill('زعتر');
      await page.waitForURL(/q=/);
      const waiting = row(page, 'زعتر بلدي');
      await waiting.locator('[data-testid="product-pending"]').waitFor();
      await s.screenshot(page, 'a product waiting on the device');
      await waiting.locator('[data-testid="product-edit"]').click();
      await page.waitForFunction(() => document.querySelector('[data-testid="product-name-input"]')?.value === 'زعتر بلدي');
      await t(page, 'product-sale').fill('17');
      await t(page, 'product-save').click();
      await notice(page, /تم حفظ تعديلات الصنف "زعتر بلدي" بنجاح/);
      const jobs = (await outbox(page)).filter((j) => j.type.startsWith('product'));
      assert.deepEqual(jobs.map((j) => [j.type, j.payload.sale_price]), [['product', '17.00']], 'the edit folded into the waiting create');

      await s.shop.setOffline(false);
      await waitUntil('the product at the server', async () => (await s.shop.control('GET', 'documents?collection=products')).some((p) => p.product_name === 'زعتر بلدي'), { timeoutMs: 40_000 });
      const made = (await s.shop.control('GET', 'documents?collection=products')).filter((p) => p.product_name === 'زعتر بلدي');
      assert.equal(made.length, 1);
      assert.equal(made[0].sale_price, '17.00');
      assert.ok(made[0].image, 'the image went with the create');
      const picture = await fetch(`${s.shop.origin}${made[0].image}`);
      assert.equal(picture.status, 200, made[0].image);
      assert.deepEqual(Buffer.from(await picture.arrayBuffer()), png, 'the server serves the picture the device kept');
      assert.equal((await s.shop.requests('/api/inventory/opening-stock/', 'POST')).length, 0, 'no opening stock for a device id');
    },
  },
];
