'use strict';

const assert = require('node:assert/strict');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');
const { managerTill, openTill } = require('../harness/till');

// The bar over the till: the clock, the cashier and the shift, the outbox
// counter, and the cashier's switches (quick flow, sounds, privacy, the scan
// question, the display preferences) with the menu "المزيد".

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const titled = (page, id, title) => page.locator(`[data-testid="${id}"][title="${title}"]`);

module.exports = [
  {
    name: 'till header: the switches flip and stay, the scan question is saved (or flipped back), and "المزيد" offers the manager\'s tools',
    timeoutMs: 90_000,
    async run(s) {
      const page = await managerTill(s);
      await t(page, 'till-shift-badge').filter({ hasText: /^وردية #\d+$/ }).waitFor();
      assert.match(await t(page, 'till-clock').textContent(), /^(الأحد|الاثنين|الثلاثاء|الأربعاء|الخميس|الجمعة|السبت)، .+ · \d{2}:\d{2}/);
      assert.notEqual((await t(page, 'till-cashier').textContent()).trim(), '');

      // Quick flow and sounds: a click flips the title, and the choice is the device's.
      await titled(page, 'till-auto-flow', 'الوضع السريع ⚡: طباعة تلقائية وبدء فاتورة جديدة فوراً (انقر للتفعيل)').click();
      await titled(page, 'till-auto-flow', 'الوضع السريع ⚡ مفعل: طباعة تلقائية وبدء فاتورة جديدة فوراً دون توقف').waitFor();
      await titled(page, 'till-mute', 'كتم أصوات وتنبيهات الكاشير').click();
      await titled(page, 'till-mute', 'إلغاء كتم الأصوات').waitFor();

      // The privacy mask blurs the cart's figures and the header's switch shows them again.
      await scan(page, '6251001');
      await t(page, 'till-total').filter({ hasText: '12.50' }).waitFor();
      await titled(page, 'till-privacy', 'إخفاء الأرقام المالية').click();
      await page.locator('html.privacy-masked [data-testid="till-total"].pm-money').waitFor();
      await s.screenshot(page, 'till header masked');
      await titled(page, 'till-privacy', 'إظهار الأرقام المالية').click();
      await page.locator('html:not(.privacy-masked)').waitFor();

      // A quantity that is not above zero is refused: the line keeps its quantity and the cashier is sent to returns.
      await t(page, 'posCartQty-0').fill('-2');
      await t(page, 'posCartQty-0').press('Tab');
      await page.getByText('لإرجاع صنف استخدم «المرتجعات» لا كميةً سالبة').waitFor();
      await page.getByText('الكمية يجب أن تكون أكبر من صفر').first().waitFor();
      await page.waitForFunction(() => document.querySelector('[data-testid="posCartQty-0"]')?.value === '1');
      await t(page, 'till-total').filter({ hasText: '12.50' }).waitFor();

      // The display preferences sit in the till's own bar (one button on the till), marked while the font is not the default.
      assert.equal(await t(page, 'display-bar-toggle').count(), 1);
      await t(page, 'till-header').locator('[data-testid="display-bar-toggle"]').click();
      assert.equal(await t(page, 'display-bar-dot').count(), 0);
      await t(page, 'display-bar').getByRole('button', { name: 'كبير', exact: true }).click();
      await t(page, 'display-bar-dot').waitFor();
      await page.waitForFunction(() => document.documentElement.style.fontSize === '18px');
      await s.screenshot(page, 'till display bar');
      await t(page, 'display-bar').getByRole('button', { name: 'افتراضي', exact: true }).click();
      await t(page, 'display-bar-dot').waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await t(page, 'display-bar').waitFor({ state: 'detached' });

      await page.reload();
      await t(page, 'till-header').waitFor();
      await page.locator('[data-testid="till-auto-flow"][aria-pressed="true"]').waitFor();
      await page.locator('[data-testid="till-mute"][aria-pressed="true"]').waitFor();

      // The scan question: saved to the shop at once, and the next scan asks.
      await t(page, 'till-more').click();
      const entries = await page.locator('[data-testid="till-more-menu"] [data-testid^="more-"]').evaluateAll((els) => els.map((e) => e.dataset.testid));
      assert.deepEqual(entries, ['more-shortcuts', 'more-shift-report', 'more-last-sales', 'more-open-shift', 'more-close-shift', 'more-return', 'more-free-return', 'more-bank-alerts']);
      await page.locator('[data-testid="till-scan-asks"][aria-checked="false"]').click();
      await page.locator('[data-testid="till-scan-asks"][aria-checked="true"]').waitFor();
      await waitUntil('the setting saved', async () => (await s.shop.requests('/api/store-settings/', 'PUT')).some((r) => r.body?.pos_scan_asks_quantity === true));
      await page.keyboard.press('Escape');
      await scan(page, '6251001');
      await t(page, 'unit-row-0').waitFor();
      await page.keyboard.press('Escape');
      await t(page, 'unit-row-0').waitFor({ state: 'detached' });

      // Refused by an unreachable server: flipped back, and the cashier is told.
      await s.shop.setOffline('api');
      await t(page, 'till-more').click();
      await page.locator('[data-testid="till-scan-asks"][aria-checked="true"]').click();
      await page.getByText('تعذّر حفظ الإعداد — تحقّق من الاتصال').waitFor();
      await page.locator('[data-testid="till-scan-asks"][aria-checked="true"]').waitFor();
      await s.shop.setOffline(false);

      // An entry of the menu runs its tool.
      await t(page, 'more-last-sales').click();
      await page.getByText('آخر عمليات البيع اليوم').waitFor();
    },
  },
  {
    name: 'till header: a sale saved offline shows in the outbox counter, which leads to the sync centre; a cashier\'s "المزيد" is short',
    timeoutMs: 90_000,
    async run(s) {
      const page = await openTill(s);
      assert.equal(await t(page, 'till-outbox').count(), 0);
      // A cashier who may not list the shop's users sells as themselves, without a refusal shown.
      await waitUntil('the sellers read', async () => (await s.shop.requests('/api/auth/users/', 'GET')).some((r) => r.status === 403));
      await t(page, 'till-more').click();
      const entries = await page.locator('[data-testid="till-more-menu"] [data-testid^="more-"]').evaluateAll((els) => els.map((e) => e.dataset.testid));
      assert.deepEqual(entries, ['more-last-sales', 'more-return']);
      assert.equal(await t(page, 'till-scan-asks').count(), 0);
      await page.keyboard.press('Escape');

      await s.shop.setOffline('api');
      await scan(page, '6251001');
      await t(page, 'posCartQty-0').waitFor();
      await t(page, 'pay-cash').click();
      await t(page, 'cash-confirm').click();
      await t(page, 'last-sale-offline').waitFor();
      await titled(page, 'till-outbox', 'يوجد 1 عملية محلية بانتظار الرفع').waitFor();
      await s.screenshot(page, 'till header outbox');
      assert.equal(await page.getByText('لا تملك صلاحية لهذا الإجراء').count(), 0);
      await t(page, 'till-outbox').click();
      await page.waitForURL((url) => url.pathname === '/sync');
      await s.shop.setOffline(false);
    },
  },
];
