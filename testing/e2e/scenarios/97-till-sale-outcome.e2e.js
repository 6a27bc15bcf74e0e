'use strict';

const assert = require('node:assert/strict');
const { scan } = require('../harness/scanner');
const { openTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');

// What the cashier is told of a sale saved on the device first (the demo
// shop's sales are local-first): refused by the server right after the save,
// it is announced with its amount, the server's reason and a way to the
// waiting operations; caught by an outage the page had not noticed yet, it
// is told as kept on the device, never as saved at the server. And the
// connection badge is back to normal as soon as the server answers again.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => t(page, 'notice').filter({ hasText: text });

async function sellForCash(page, code) {
  await scan(page, code);
  await t(page, 'posCartQty-0').waitFor();
  await t(page, 'pay-cash').click();
  await t(page, 'cash-confirm').click();
  await t(page, 'posCartQty-0').waitFor({ state: 'detached' });
}

module.exports = [
  {
    name: 'till sale refused after its save: the refusal is told with the amount, the reason and the waiting operations; nothing says it was saved',
    async run(s) {
      await s.shop.rule({ path: '/api/sales/', method: 'POST', action: 'status', status: 400, body: { error: 'الصندوق مغلق' } });
      const page = await openTill(s, 'cashier');
      await sellForCash(page, '6251001');
      const refused = notice(page, 'رُفضت فاتورة 12.50 بعد الحفظ');
      await refused.waitFor();
      assert.match(await refused.locator('[data-testid="notice-detail"]').textContent(), /^الصندوق مغلق — افتح «العمليات بالانتظار» لإعادتها أو حذفها$/);
      assert.equal(await notice(page, 'تم حفظ الفاتورة').count(), 0, 'no word of a sale saved at the server');
      await s.screenshot(page, 'sale refused after its save');
      assert.deepEqual((await s.shop.control('GET', 'documents?collection=sales')).filter((x) => !x.seeded_preview), []);
      await refused.locator('[data-testid="notice-action"]', { hasText: 'العمليات بالانتظار' }).click();
      await page.waitForURL((url) => url.pathname === '/sync');
    },
  },
  {
    name: 'till sale in an outage the page has not noticed: told as kept on the device; once the server is back the badge is online at its first answer and the sale goes up once',
    timeoutMs: 90_000,
    async run(s) {
      const page = await openTill(s, 'cashier');
      const sales = async () => (await s.shop.control('GET', 'documents?collection=sales')).filter((x) => !x.seeded_preview);
      await sellForCash(page, '6251002');
      await waitUntil('the first sale at the server', async () => (await sales()).length === 1, { timeoutMs: 40_000, intervalMs: 250 });
      await t(page, 'last-sale-offline').waitFor({ state: 'detached' });

      // The server goes away between two probes: the page still thinks it is there.
      await s.shop.setOffline('api');
      await sellForCash(page, '6251001');
      const before = await notice(page, /^تم حفظ الفاتورة /).count();
      await notice(page, 'الفاتورة محفوظة على الجهاز').waitFor();
      await new Promise((r) => setTimeout(r, 1_000));
      assert.ok((await notice(page, /^تم حفظ الفاتورة /).count()) <= before, 'no notice says the sale in the outage was saved');
      await t(page, 'last-sale-offline').waitFor();
      await s.screenshot(page, 'sale kept on the device');

      // Back after a short outage: no «اتصال بطيء» once the server answers.
      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the sale sent', async () => (await sales()).length === 2, { timeoutMs: 40_000, intervalMs: 250 });
      const badge = async () => (await page.locator('.till__readiness [data-testid="readiness-badge"]').textContent()).trim();
      await waitUntil('the badge online again', async () => (await badge()).startsWith('متصل'), { timeoutMs: 8_000, intervalMs: 200 });
      for (let i = 0; i < 6; i++) {
        await new Promise((r) => setTimeout(r, 500));
        assert.ok((await badge()).startsWith('متصل'), `the badge reads ${await badge()}`);
      }
      assert.deepEqual((await sales()).map((x) => x.amount), ['6.00', '12.50']);
    },
  },
];
