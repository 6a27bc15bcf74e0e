'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// PDF documents in a browser: the fonts come with the first document (a failed
// fetch fails that print with its status and the next print fetches again),
// and the PDF goes to the hidden print frame. The PDF is kept and drawn as an
// image beside the screenshots.

module.exports = [
  {
    name: 'documents: the sample voucher prints as an A4 PDF; a font fetch refused with 404 is retried at the next print',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/settings/print'));
      await page.locator('[data-testid="print-settings"]').waitFor();
      await page.locator('[data-testid="invoice-printer"]').selectOption('a4');

      let fontFetches = 0;
      await page.route('**/assets/fonts/amiri.json', (route) => {
        fontFetches++;
        return fontFetches === 1 ? route.fulfill({ status: 404, body: 'missing' }) : route.continue();
      });
      await page.locator('[data-testid="print-sample-voucher"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تعذّر جلب خطّ الطباعة (404)' }).waitFor();
      assert.equal(await page.locator('iframe[src^="blob:"]').count(), 0, 'nothing half-printed');

      await page.locator('[data-testid="print-sample-voucher"]').click();
      const pdf = await framedPdf(page);
      assert.equal(fontFetches, 2);
      assert.equal(pdf.subarray(0, 5).toString(), '%PDF-');
      const { text } = keepPdf(s.dir, 'sample-voucher', pdf);
      for (const shown of ['PAY-0001', '1,250.00', '3,000.00', '1,750.00']) assert.ok(text.includes(shown), `${shown} in the PDF`);
      await s.screenshot(page, 'after printing the sample voucher');
    },
  },
  {
    name: 'documents: the preview through its entity links (a journal entry to its sale, a return of two sales, a voucher with only a fund) and the sale\'s timeline online, on an older version and offline',
    async run(s) {
      // The shop's documents of each kind are seeded with its first read of one document.
      const login = await (await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) })).json();
      assert.equal((await fetch(s.url('/api/sales/0/'), { headers: { Authorization: `Bearer ${login.access}` } })).status, 404);

      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/hub'));
      await page.locator('[data-testid="logout"]').waitFor();
      const t = (id) => page.locator(`[data-testid="${id}"]`);
      const preview = (text) => waitUntil(`the preview of ${text}`, async () => (await t('preview-reference').textContent().catch(() => ''))?.trim() === text);
      const find = async (text, row) => {
        await page.keyboard.press('Control+k');
        await t('palette-input').fill(text);
        const hit = page.locator('[data-testid="palette-row"][data-section="documents"]', { hasText: row ?? text }).first();
        await hit.waitFor();
        await hit.click();
        await t('document-preview').waitFor();
      };

      // A journal entry names its sale; the sale opens in the same preview.
      await find('JE-55');
      await preview('JE-55');
      await t('fact-رقم المرجع').locator('button').click();
      await preview('S-1002');
      assert.equal(await t('preview-lines').locator('tbody tr').count(), 2);
      assert.match(await t('fact-الزبون').locator('a').getAttribute('href'), /\/clients-page\/1\/statement$/);
      await s.screenshot(page, 'sale preview');

      // Its timeline: two versions, the edit with its changes and the return; the first version says it is older.
      await t('preview-timeline').click();
      await t('invoice-timeline').waitFor();
      await t('timeline-event-edited').waitFor();
      await t('timeline-event-returned').waitFor();
      assert.equal(await page.locator('[data-testid^="timeline-version-"]').count(), 2);
      await s.screenshot(page, 'sale timeline');
      await t('timeline-version-1').click();
      await t('timeline-older').waitFor();
      assert.match(await t('timeline-older').textContent(), /النسخة 1 من أصل 2 \(S-1001\)/);
      await t('timeline-latest').click();
      await t('timeline-older').waitFor({ state: 'detached' });
      await t('timeline-event-returned').waitFor();
      await t('timeline-close').click();
      await t('invoice-timeline').waitFor({ state: 'detached' });

      // With the server out of reach, the timeline is the device's short summary of the sale on screen.
      await s.shop.setOffline('api');
      await t('preview-timeline').click();
      await t('timeline-offline').waitFor();
      await t('timeline-event-approved').waitFor();
      await s.screenshot(page, 'offline timeline');
      await t('timeline-close').click();
      await s.shop.setOffline(false);
      await t('preview-close').click();
      // Documents are read through their screens' services, which use the device's copy until the server is seen again.
      await page.locator('[data-testid="connection-status"][data-status="online"]').waitFor();

      // A return of two sales names both.
      await find('R-201');
      await preview('R-201');
      assert.equal((await t('fact-فواتير البيع').textContent()).trim(), 'S-1002، S-1003');
      assert.equal(await t('preview-lines').locator('tbody tr').count(), 2);
      await t('preview-close').click();

      // A voucher with only a fund: no client, and the fund's link leads to its statement.
      await find('دفعة بلا زبون', 'سند قبض');
      await waitUntil('the voucher', async () => (await t('fact-الصندوق').count()) === 1);
      assert.equal(await t('fact-الزبون').count(), 0);
      await t('fact-الصندوق').locator('a').click();
      await page.waitForURL((u) => u.pathname === '/funds/1/statement');
      await t('document-preview').waitFor({ state: 'detached' });
    },
  },
];
