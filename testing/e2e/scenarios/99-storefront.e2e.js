'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');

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
];
