'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => t(page, 'notice').filter({ hasText: text }).first().waitFor();

// A 1×1 PNG, as many times as asked, for the gallery.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGPY8uMHAAScAjhL2lhTAAAAAElFTkSuQmCC', 'base64');
const pictures = (n, from = 0) => Array.from({ length: n }, (_, i) => ({ name: `p${from + i}.png`, mimeType: 'image/png', buffer: PNG }));

module.exports = [
  {
    name: 'storefront: a pasted pair places the shop, a listing gets its handle and quality, and the gallery stops at 10',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/online-orders/storefront'));
      await t(page, 'location-link').waitFor();
      await t(page, 'location-link').fill('95, 10');
      await t(page, 'location-coords').filter({ hasText: '31.532600, 35.099800' }).waitFor();
      await t(page, 'location-link').fill('31.5, 34.46');
      await notice(page, 'تم استخراج الموقع تلقائياً (31.500000, 34.460000)');
      await t(page, 'store-save').click();
      await notice(page, 'تم الحفظ — متجرك ظاهر في مول كستو');
      await s.screenshot(page, 'store tab');

      await t(page, 'tab-products').click();
      await t(page, 'listing-row').first().waitFor();
      await t(page, 'listing-row').first().locator('a').click();
      await t(page, 'listing-title').waitFor();
      await t(page, 'listing-title').fill('Café Latte!');
      await t(page, 'listing-link').filter({ hasText: '/p/caf%C3%A9-latte' }).waitFor();
      await t(page, 'spec-add').click();
      await t(page, 'spec-label').fill('الوزن');
      await t(page, 'listing-save').click();
      await notice(page, 'كل خاصيةٍ تحتاج اسماً وقيمة');
      await t(page, 'spec-value').fill('250 غ');

      await t(page, 'gallery-input').setInputFiles(pictures(8));
      await t(page, 'gallery').filter({ hasText: '(8/10)' }).waitFor();
      await t(page, 'gallery-input').setInputFiles(pictures(4, 8));
      await notice(page, 'رُفعت أول 2 صور فقط — المعرض يتّسع لـ10');
      await t(page, 'gallery').filter({ hasText: '(10/10)' }).waitFor();
      const uploads = (await s.shop.requests()).filter((r) => r.method === 'POST' && r.path === '/api/storefront/listing-images/');
      assert.equal(uploads.length, 10);
      await t(page, 'listing-save').click();
      await notice(page, 'تم الحفظ');
      await t(page, 'listing-quality').filter({ hasText: '40٪' }).waitFor();
      await s.screenshot(page, 'listing editor');
    },
  },
  {
    name: 'storefront: the map draws its tiles from the test\'s own tile server and places the pin on a click, the logo goes up on choice, a listing\'s search preview, alt texts, order and leave question',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await page.addInitScript((url) => localStorage.setItem('kesto_map_tiles', url), `${s.shop.origin}/api/storefront/map-tiles/{z}/{x}/{y}.png`);
      await signIn(s, page, 'admin');
      await s.shop.control('PATCH', 'store-settings', { media_permissions: { allow_product_images: false, allow_invoice_images: false, allow_receipt_images: false } });
      await page.goto(s.url('/online-orders/storefront'));
      await t(page, 'location-map').waitFor();
      await page.waitForFunction(() => {
        const tiles = [...document.querySelectorAll('[data-testid="map-tile"]')];
        return tiles.length > 0 && tiles.every((img) => img.complete && img.naturalWidth === 256);
      });
      const tileHosts = new Set((await s.shop.requests()).filter((r) => r.path.startsWith('/api/storefront/map-tiles/')).map((r) => r.path.split('/')[4]));
      assert.deepEqual([...tileHosts], ['15'], 'the saved place opens at zoom 15');

      // A drag pans without moving the pin; a click places it and the search link follows.
      const before = await t(page, 'location-coords').innerText();
      await t(page, 'location-map').scrollIntoViewIfNeeded();
      const box = await t(page, 'location-map').boundingBox();
      await page.mouse.move(box.x + 200, box.y + 150);
      await page.mouse.down();
      await page.mouse.move(box.x + 260, box.y + 190, { steps: 5 });
      await page.mouse.up();
      assert.equal(await t(page, 'location-coords').innerText(), before);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await waitUntil('the pin moved', async () => (await t(page, 'location-coords').innerText()) !== before);
      assert.match(await t(page, 'location-link').inputValue(), /^https:\/\/www\.google\.com\/maps\/search\/\?api=1&query=31\.\d{6},35\.\d{6}$/);
      await t(page, 'map-pin').waitFor();
      await page.getByRole('button', { name: 'نابلس' }).click();
      await waitUntil('the jump reads zoom 14 tiles', async () => (await s.shop.requests()).some((r) => r.path.startsWith('/api/storefront/map-tiles/14/')));
      await s.screenshot(page, 'map of tiles');

      const logo = { name: 'logo.png', mimeType: 'image/png', buffer: PNG };
      await t(page, 'store-logo-input').setInputFiles(logo);
      await notice(page, 'رفع صور المتجر غير مفعّل');
      await s.shop.control('PATCH', 'store-settings', { media_permissions: { allow_product_images: true, allow_invoice_images: false, allow_receipt_images: false } });
      await page.reload();
      await t(page, 'store-logo-input').setInputFiles(logo);
      await notice(page, 'تم رفع الشعار');
      await t(page, 'store-logo-image').waitFor();
      const uploads = (await s.shop.requests()).filter((r) => r.method === 'PATCH' && r.path === '/api/storefront/settings/');
      assert.equal(uploads.length, 1, 'the refused choice sent nothing');

      // The listing editor.
      await t(page, 'tab-products').click();
      await t(page, 'listing-row').first().locator('a').click();
      await t(page, 'listing-title').waitFor();
      await t(page, 'gallery-input').setInputFiles(pictures(3));
      await t(page, 'gallery').filter({ hasText: '(3/10)' }).waitFor();
      await t(page, 'listing-title').fill('قهوة الصباح');
      await t(page, 'search-preview-title').filter({ hasText: /^قهوة الصباح — / }).waitFor();
      await t(page, 'listing-seo-description').fill('بن عربي محمّص طازجاً كل صباح');
      await t(page, 'search-preview-description').filter({ hasText: 'بن عربي محمّص طازجاً كل صباح' }).waitFor();
      await t(page, 'gallery-alt').nth(1).fill('الكيس من الأمام');
      await t(page, 'gallery-alt').nth(1).blur();
      await notice(page, 'حُفظ وصف الصورة');
      const ids = await t(page, 'gallery-item').evaluateAll((items) => items.map((i) => i.getAttribute('data-id')));
      await t(page, 'gallery-down').first().click();
      await waitUntil('the order is shown at once', async () => (await t(page, 'gallery-item').first().getAttribute('data-id')) === ids[1]);
      const [order] = (await s.shop.requests()).filter((r) => r.path === '/api/storefront/listing-images/reorder/');
      const sent = typeof order.body === 'string' ? JSON.parse(order.body) : order.body;
      assert.deepEqual(sent.images.map(String), [ids[1], ids[0], ids[2]]);
      await s.screenshot(page, 'listing preview and gallery');

      // Leaving with the unsaved title asks; staying keeps it, "تراجع" puts the saved one back.
      await t(page, 'listing-dirty').waitFor();
      await page.getByRole('link', { name: '← أصناف المتجر' }).click();
      await t(page, 'confirm-dialog').filter({ hasText: 'في الصفحة تعديلات لم تُحفظ. المغادرة بلا حفظ؟' }).waitFor();
      await t(page, 'confirm-cancel').click();
      await hasValue(t(page, 'listing-title'), 'قهوة الصباح');
      await t(page, 'listing-undo').click();
      await t(page, 'listing-dirty').waitFor({ state: 'detached' });
      assert.notEqual(await t(page, 'listing-title').inputValue(), 'قهوة الصباح');
      await page.getByRole('link', { name: '← أصناف المتجر' }).click();
      await t(page, 'listing-row').first().waitFor();
    },
  },
];
