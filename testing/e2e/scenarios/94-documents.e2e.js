'use strict';

const assert = require('node:assert/strict');
const { framedPdf, keepPdf } = require('../harness/pdf');
const { signIn } = require('../harness/screens');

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
];
