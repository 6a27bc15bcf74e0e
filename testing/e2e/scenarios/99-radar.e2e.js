'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { pinClocks } = require('../harness/clock');

// The anomaly radar in web mode against the fake server's alerts.

/** Signs `user` in on the radar; with `instant` the server's and the page's clocks are pinned there first. */
async function openRadar(s, user = 'admin', instant = null) {
  const page = await s.newPage();
  if (instant) await pinClocks(s, instant, page);
  await s.shop.control('POST', 'seed-chat', {});
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, user);
  await page.goto(s.url('/radar'));
  await page.locator('[data-testid="radar-alert"]').first().waitFor();
  return page;
}

const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).first().waitFor();
const alert = (page, rule) => page.locator('[data-testid="radar-alert"]').filter({ has: page.locator('[data-testid="radar-alert-rule"]', { hasText: rule }) });

module.exports = [
  {
    name: 'radar: sensitivity presets send their minimum scores; a seasonal learning, a mute, and a scan followed to its end, then 429',
    timeoutMs: 90_000,
    async run(s) {
      const page = await openRadar(s);
      await page.locator('[data-testid="radar-status-open"]', { hasText: '7' }).waitFor();
      await s.screenshot(page, 'radar alerts');
      for (const [preset, score] of [[25, 67], [75, 32], [50, 50]]) {
        await page.locator(`[data-testid="radar-preset-${preset}"]`).click();
        await page.locator('[data-testid="radar-min-score"]', { hasText: `أقل درجة: ${score}` }).waitFor();
        await waitUntil(`a load with min_score ${score}`, async () => {
          const log = await s.shop.requests('/api/radar/alerts/', 'GET');
          return log.some((r) => r.query.min_score === String(score));
        });
      }
      await page.locator('[data-testid="radar-preset-75"]').click();
      await page.locator('[data-testid="radar-mode"]', { hasText: 'دقيق — يلتقط الفروق الصغيرة أيضاً' }).waitFor();

      await alert(page, 'قفزة حادة في التكلفة').locator('[data-testid="radar-learn"]').click();
      await page.locator('[data-testid="learn-seasonal"]').check();
      await page.locator('[data-testid="learn-days"]').selectOption('60');
      await page.locator('[data-testid="learn-ceiling"]').fill('0');
      await page.locator('[data-testid="learn-save"]').click();
      await notice(page, 'تم تعلّم النمط');
      const [sent] = await s.shop.requests('/api/radar/alerts/5/learn/', 'POST');
      assert.deepEqual({ scope: sent.body.scope, expires_days: sent.body.expires_days, ceiling_value: sent.body.ceiling_value }, { scope: 'seasonal', expires_days: 60, ceiling_value: null });

      await alert(page, 'رصيد صندوق سالب').locator('[data-testid="radar-mute"]').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'لن ينبّهك الرادار بعد الآن عن «رصيد صندوق سالب»' }).waitFor();
      await page.locator('[data-testid="confirm-accept"]').click();
      await notice(page, 'كُتمت القاعدة');
      await alert(page, 'رصيد صندوق سالب').waitFor({ state: 'detached' });

      await page.locator('[data-testid="radar-scan"]').click();
      await page.locator('[data-testid="radar-scan-state"]', { hasText: 'في الطابور — سيبدأ خلال لحظات' }).waitFor();
      await page.locator('[data-testid="radar-scan"]').click({ force: true }).catch(() => {});
      await s.shop.control('POST', 'radar/scan', { state: 'running' });
      await page.locator('[data-testid="radar-scan-state"]', { hasText: 'جارٍ تحليل الحركات وبناء البصمات' }).waitFor({ timeout: 10_000 });
      await s.screenshot(page, 'scan running');
      await s.shop.control('POST', 'radar/scan', { state: 'done', result: { evaluated_docs: 420, created_count: 3 } });
      await notice(page, 'اكتمل الفحص الشامل');
      await page.locator('[data-testid="notice"]', { hasText: 'تم فحص 420 حركة ورصد 3 تنبيه جديد' }).first().waitFor();
      assert.equal((await s.shop.requests('/api/radar/scan/', 'POST')).length, 1, 'a click while queued starts nothing');

      await s.shop.rule({ path: '/api/radar/scan/', method: 'POST', status: 429, body: { detail: 'throttled' }, count: 1 });
      await page.locator('[data-testid="radar-scan"]').click();
      await notice(page, 'تمهل قليلاً');
    },
  },
  {
    name: 'radar: a user without radar.manage sees no controls; the investigation panel and the operations filters',
    timeoutMs: 60_000,
    async run(s) {
      // 12:00 on Thursday 5 March in Hebron: the radar's seed places the day's operations 2 to 8 hours back, all on the shop's today.
      const NOON = '2026-03-05T10:00:00Z';
      const at = await pinClocks(s, NOON);
      await s.shop.patchUser('cashier', { permissions_list: ['sales.create', 'radar.view', 'clients.view'] });
      // The sale the log's first row names, as the shop stored it.
      await s.shop.control('POST', 'documents', { collection: 'sales', fields: {
        serial: 'INV-2026-00031', client: 1, client_name: 'أحمد الخليلي', amount: '1250.00', payment_type: 'credit', sale_date: at(),
        items: [{ product_name: 'طقم كنب', quantity: 1, price: '1200.00', total_price: '1200.00' }, { product_name: 'وسادة', quantity: 2, price: '25.00', total_price: '50.00' }],
      } });
      const page = await openRadar(s, 'cashier', NOON);
      for (const id of ['radar-scan', 'radar-settings', 'radar-pin', 'radar-alert-select', 'radar-review', 'radar-learn', 'radar-mute', 'radar-select-all']) {
        assert.equal(await page.locator(`[data-testid="${id}"]`).count(), 0, `${id} hidden`);
      }
      // A slow answer to the sales filter comes after the purchases one: it is dropped.
      await s.shop.rule({ path: '/api/radar/alerts/', method: 'GET', action: 'pass', delay_ms: 1500, count: 1 });
      await page.locator('[data-testid="radar-category"]').selectOption('sales');
      await page.locator('[data-testid="radar-category"]').selectOption('purchases');
      await alert(page, 'قفزة حادة في التكلفة').waitFor();
      await page.waitForTimeout(1800);
      assert.deepEqual(await page.locator('[data-testid="radar-alert-rule"]').allTextContents(), ['قفزة حادة في التكلفة', 'احتمال فاتورة شراء مكرّرة']);
      await page.locator('[data-testid="radar-category"]').selectOption('');
      await alert(page, 'سحب أضخم من عادة الزبون').waitFor();

      await alert(page, 'سحب أضخم من عادة الزبون').locator('[data-testid="radar-investigate"]').click();
      const panel = page.locator('[data-testid="radar-panel"]');
      await panel.locator('[data-testid="radar-evidence"]', { hasText: 'طريقة الدفع' }).filter({ hasText: 'آجل (ذمم)' }).waitFor();
      await panel.locator('[data-testid="radar-evidence"]', { hasText: 'النسبة' }).filter({ hasText: '6.94' }).waitFor();
      await s.screenshot(page, 'investigation panel');
      await panel.locator('[aria-label="إغلاق"]').click();

      await page.locator('[data-testid="radar-tab-operations"]').click();
      await page.waitForURL((u) => u.searchParams.get('tab') === 'operations');
      await page.locator('[data-testid="ops-count"]', { hasText: '5 عملية' }).waitFor();
      await page.locator('[data-testid="ops-radar-only"]').check();
      await page.locator('[data-testid="ops-count"]', { hasText: '3 عملية' }).waitFor();
      await page.locator('[data-testid="ops-period"]').selectOption('custom');
      // Both ends on today, shown in the shop's format (DD/MM/YYYY) and sent as the calendar day.
      let shown = '';
      await waitUntil('the custom period from today', async () => /^\d{2}\/\d{2}\/\d{4}$/.test(shown = await page.locator('[data-testid="ops-from"]').inputValue()));
      await waitUntil('the custom period to today', async () => (await page.locator('[data-testid="ops-to"]').inputValue()) === shown);
      const today = shown.split('/').reverse().join('-');
      await waitUntil('the custom period sent', async () => (await s.shop.requests('/api/radar/operations/', 'GET')).some((r) => r.query.date_from === today && r.query.date_to === today));
      const last = (await s.shop.requests('/api/radar/operations/', 'GET')).at(-1);
      assert.equal(last.query.date_range, 'all');
      assert.equal(last.query.radar_only, '1');
      assert.equal(last.query.method, undefined);
      await s.screenshot(page, 'operations log');
      // A sale's row opens its panel with the sale's record, and from there the whole document (the timeline only for who may read it).
      await page.locator('[data-testid="ops-row"]', { hasText: 'INV-2026-00031' }).click();
      const side = page.locator('[data-testid="ops-panel"]');
      await side.locator('[data-testid="ops-record-lines"]', { hasText: 'وسادة' }).waitFor();
      assert.equal(await side.locator('[data-testid="ops-record-lines"] tbody tr').count(), 2);
      assert.match(await side.locator('[data-testid="ops-record-facts"]').innerText(), /أحمد الخليلي/);
      await s.screenshot(page, 'operations panel');
      await side.locator('[data-testid="ops-document"]').click();
      await page.locator('[data-testid="document-preview"]').waitFor();
      assert.equal(await side.locator('[data-testid="ops-timeline"]').count(), 0);
    },
  },
];
