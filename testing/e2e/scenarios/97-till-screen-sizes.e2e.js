'use strict';

const assert = require('node:assert/strict');
const { scan } = require('../harness/scanner');
const { openTill } = require('../harness/till');

// The cart at a till's usual screens: a product name of 24 Arabic letters
// reads in full (two lines at most), six lines show at 1366×768, and every
// payment button is on screen, on the standard till and on the supermarket
// till. A screenshot of each size is kept.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const LONG_NAME = 'عصير برتقال طبيعي طازج مبردة';
const SIZES = [[1024, 768], [1280, 800], [1366, 768], [1920, 1080]];
const CODES = ['6259990000001', '6251001', '6251002', '6251003', '6251004', '6251005'];

/** Whether the element lies inside the window, whole. */
const onScreen = (locator) => locator.evaluate((el) => {
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
});

module.exports = [
  {
    name: 'till screens: at 1024×768, 1280×800, 1366×768 and 1920×1080 a long name reads whole, six lines show and every payment button is on screen',
    timeoutMs: 120_000,
    async run(s) {
      assert.equal(LONG_NAME.replace(/\s/g, '').length, 24);
      await s.shop.control('POST', 'documents', { collection: 'products', fields: { id: 90, product_name: LONG_NAME, barcode: CODES[0], sale_price: '7.25', purchase_price: '5.00', opening_stock: 50 } });
      const page = await openTill(s, 'cashier');
      for (const code of CODES) {
        const lines = await page.locator('[data-testid^="posCartQty-"]').count();
        await scan(page, code);
        await page.locator(`[data-testid="posCartQty-${lines}"]`).waitFor();
      }
      // Every size is looked at before any is judged: the pictures of all four are kept.
      const faults = [];
      const check = (ok, text) => { if (!ok) faults.push(text); };
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        await page.locator('[data-testid="cart-lines"]').hover();
        await page.mouse.wheel(0, -2000);
        await new Promise((r) => setTimeout(r, 300));
        await s.screenshot(page, `till ${width}x${height}`);
        const name = t(page, 'line-name-0');
        const box = await name.evaluate((el) => ({ text: el.textContent.trim(), full: el.scrollWidth <= el.clientWidth + 1 && el.scrollHeight <= el.clientHeight + 1, lines: Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)) }));
        assert.ok(box.text.startsWith(LONG_NAME), box.text);
        check(box.full, `${width}×${height}: the name is cut`);
        check(box.lines <= 2, `${width}×${height}: the name takes ${box.lines} lines`);
        for (const pay of ['pay-cash', 'pay-card', 'pay-mixed', 'pay-credit', 'pay-transfer', 'pay-cash-bank-return', 'pay-clearing']) {
          check(await onScreen(t(page, pay)), `${width}×${height}: ${pay} off the screen`);
        }
        if (width === 1366 && height === 768) {
          // Whole inside the list's own view, not only inside the window.
          const shownLines = await page.locator('[data-testid="cart-lines"] .kit-table__body').evaluate((list) => {
            const view = list.getBoundingClientRect();
            return [...list.querySelectorAll('[id^="posCartLine-"]')].filter((row) => {
              const r = row.getBoundingClientRect();
              return r.top >= view.top - 1 && r.bottom <= Math.min(view.bottom, innerHeight) + 1;
            }).length;
          });
          check(shownLines >= 6, `1366×768: ${shownLines} cart lines show`);
        }
      }
      assert.deepEqual(faults, []);

      // The supermarket till at 1366×768: its payment and hold buttons are on screen.
      await page.goto(s.url('/pos-supermarket'));
      await t(page, 'sm-scan').waitFor();
      await page.setViewportSize({ width: 1366, height: 768 });
      await new Promise((r) => setTimeout(r, 300));
      await s.screenshot(page, 'supermarket 1366x768');
      const buttons = await page.locator('.sm__pay [data-testid^="sm-pay-"]').all();
      const ids = await Promise.all(buttons.map((b) => b.getAttribute('data-testid')));
      for (const id of ['sm-pay-cash', 'sm-pay-card', 'sm-pay-credit', 'sm-pay-hold']) assert.ok(ids.includes(id), `${id} shown`);
      for (const b of buttons) assert.ok(await onScreen(b), `supermarket: ${await b.getAttribute('data-testid')} off the screen`);
    },
  },
];
