'use strict';

const assert = require('node:assert/strict');
const { signIn, booted } = require('../harness/screens');
const { waitUntil, sleep } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

const SETTINGS_PUT = '/api/store-settings/';

async function openSettings(s, page, query = '') {
  await page.goto(s.url(`/settings${query}`));
  await page.locator('[data-testid="settings-page"]').waitFor();
}

/** The value of one field of a logged multipart body. */
function formField(body, name) {
  const m = new RegExp(`name="${name}"\\r\\n\\r\\n([^\\r]*)\\r\\n`).exec(String(body));
  return m ? m[1] : undefined;
}

/**
 * Turns a payment method's card off: a click that a banner appearing above
 * the form moved off the card is made again, never one that took effect.
 */
async function turnOff(page, method) {
  const card = page.locator(`[data-method="${method}"]`);
  for (let i = 0; i < 3; i++) {
    if ((await card.getAttribute('aria-pressed')) === 'false') return;
    await card.click();
    const off = await page.locator(`[data-method="${method}"][aria-pressed="false"]`).waitFor({ timeout: 3000 }).then(() => true, () => false);
    if (off) return;
  }
  assert.fail(`the method ${method} stayed on`);
}

async function tab(page, id) {
  await page.locator(`[data-tab="${id}"]`).click();
  await page.waitForURL((u) => u.searchParams.get('tab') === id);
}

module.exports = [
  {
    name: 'settings: the save bar names the dirty tabs, the leave guard asks, saved values survive a reload',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await openSettings(s, page);
      await page.locator('[data-testid="store-name"]').fill('متجر الأمل للمواد الغذائية');
      await tab(page, 'sales');
      await page.locator('[data-method="card"]').click();
      await page.locator('[data-testid="save-bar-tabs"]', { hasText: 'في: المتجر، البيع والدفع' }).waitFor();
      await s.screenshot(page, 'save bar with two dirty tabs');
      await page.locator('[data-testid="quick-actions"]').click();
      await page.locator('[role="menuitem"]', { hasText: 'فاتورة شراء جديدة' }).click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'تغييرات غير محفوظة' }).waitFor();
      assert.match(await page.locator('[data-testid="confirm-dialog"]').innerText(), /عدّلت إعدادات في: المتجر، البيع والدفع/);
      await s.screenshot(page, 'leave guard');
      await page.locator('[data-testid="confirm-cancel"]').click();
      assert.equal(new URL(page.url()).pathname, '/settings');
      await page.keyboard.press('Control+s');
      await page.locator('[data-testid="notice"]', { hasText: 'حُفظت الإعدادات' }).waitFor();
      await page.locator('[data-testid="save-bar"]').waitFor({ state: 'detached' });
      await page.reload();
      await booted(page);
      await page.locator('[data-testid="settings-page"]').waitFor();
      await tab(page, 'store');
      await hasValue(page.locator('[data-testid="store-name"]'), 'متجر الأمل للمواد الغذائية');
      await tab(page, 'sales');
      assert.equal(await page.locator('[data-method="card"]').getAttribute('aria-pressed'), 'false');
    },
  },
  {
    name: 'settings: the request log shows what was sent: expiry 400 as 365, warehouses false with inventory off, one JSON PUT for a group change',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await openSettings(s, page, '?tab=products');
      assert.equal(new URL(page.url()).searchParams.get('tab'), 'products');
      await page.locator('[data-tab="systems"][aria-selected="true"]').waitFor();
      await page.locator('[data-testid="sys-enable_warehouses"]').check();
      await page.locator('[data-testid="sys-expiry-days"]').fill('400');
      await page.locator('[data-testid="sys-enable_inventory"]').uncheck();
      await s.shop.clearRequests();
      await page.locator('[data-testid="save-settings"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'حُفظت الإعدادات' }).waitFor();
      const [put] = await s.shop.requests(SETTINGS_PUT, 'PUT');
      assert.equal(formField(put.body, 'expiry_alert_days'), '365');
      assert.equal(formField(put.body, 'enable_warehouses'), 'false');
      assert.equal(formField(put.body, 'enable_inventory'), 'false');

      await s.shop.clearRequests();
      await page.locator('[data-testid="group-variant_sale_mode"]').selectOption('flexible');
      await page.locator('[data-testid="save-bar-tabs"]', { hasText: 'الأنظمة' }).waitFor();
      await page.locator('[data-testid="save-settings"]').click();
      await page.locator('[data-testid="save-bar"]').waitFor({ state: 'detached' });
      const puts = await s.shop.requests(SETTINGS_PUT, 'PUT');
      assert.equal(puts.length, 1, 'one request');
      assert.equal(typeof puts[0].body, 'object', 'a JSON body');
      assert.equal(puts[0].body.variant_sale_mode, 'flexible');
      assert.equal(puts[0].body.enable_inventory, undefined);
    },
  },
  {
    name: 'settings: the last payment method stays; a refused payment-method save changes no till button',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await openSettings(s, page, '?tab=sales');
      const before = await page.evaluate(() => localStorage.getItem('store_allowed_payment_methods'));
      const buttonsBefore = await page.locator('[data-testid="device-buttons"] [data-button]').evaluateAll((b) => b.map((x) => x.dataset.button));
      assert.ok(buttonsBefore.includes('card'));
      for (const m of ['card', 'bank_transfer', 'credit', 'mixed']) await turnOff(page, m);
      await page.locator('[data-method="cash"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'يجب إبقاء طريقة دفع واحدة على الأقل مفعلة' }).waitFor();
      assert.equal(await page.locator('[data-method="cash"]').getAttribute('aria-pressed'), 'true');

      await s.shop.rule({ path: SETTINGS_PUT, method: 'PUT', count: 1, status: 400, body: { enabled_payment_methods: ['طريقة الدفع هذه غير مقبولة'] } });
      await page.locator('[data-testid="save-settings"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'طريقة الدفع هذه غير مقبولة' }).waitFor();
      await page.locator('[data-testid="save-bar"]').waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem('store_allowed_payment_methods')), before);
      const buttonsAfter = await page.locator('[data-testid="device-buttons"] [data-button]').evaluateAll((b) => b.map((x) => x.dataset.button));
      assert.deepEqual(buttonsAfter, buttonsBefore);
      await s.screenshot(page, 'refused save keeps the till buttons');
    },
  },
  {
    name: 'settings: a users.view-only user sees only appearance; every tab of the admin',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      for (const id of ['store', 'regional', 'systems', 'sales', 'customers', 'offline', 'backups', 'appearance']) {
        await openSettings(s, page, `?tab=${id}`);
        await page.locator(`[data-tab="${id}"][aria-selected="true"]`).waitFor();
        await sleep(300);
        await s.screenshot(page, `tab ${id}`);
      }
      await openSettings(s, page, '?tab=regional&sub=currencies');
      await page.locator('[data-testid="currency-calculator"]').waitFor();
      await page.locator('[data-testid="calc-result"]', { hasText: '365.00 ₪' }).waitFor();
      await s.screenshot(page, 'tab regional currencies');
      await page.locator('[data-testid="calc-from"]').selectOption('USD');
      await page.locator('[data-testid="calc-to"]').selectOption('JOD');
      await page.locator('[data-testid="calc-result"]', { hasText: '70.874 د.أ' }).waitFor();

      await s.shop.patchUser('clerk', { permissions_list: ['users.view'] });
      const clerk = await s.newPage();
      await clerk.setViewportSize({ width: 1366, height: 900 });
      await page.close();
      await signIn(s, clerk, 'clerk');
      await openSettings(s, clerk, '?tab=store');
      const tabs = await clerk.locator('[data-tab]').evaluateAll((t) => t.map((x) => x.dataset.tab));
      assert.deepEqual(tabs, ['appearance']);
      await clerk.locator('[data-tab="appearance"][aria-selected="true"]').waitFor();
      await s.screenshot(clerk, 'users.view only');
    },
  },
  {
    name: 'settings: the offline policy warns and saves only its overrides; a backup downloads under a plain name',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await openSettings(s, page, '?tab=offline');
      await page.locator('button', { hasText: 'فتح الكل' }).click();
      await page.locator('[data-action="shift_open"] [data-mode="online_only"]').click();
      await page.locator('[data-code="SHIFT_OPEN_ONLINE_ONLY_BLOCKS_OFFLINE_SALE"]').waitFor();
      await s.screenshot(page, 'offline policy warning');
      await s.shop.clearRequests();
      await page.locator('[data-testid="offline-save"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تم حفظ سياسة العمل بلا اتصال للمتجر بنجاح' }).waitFor();
      const [put] = await s.shop.requests(SETTINGS_PUT, 'PUT');
      assert.deepEqual(put.body, { offline_policy: { preset: 'balanced', online_first_timeout_sec: 15, actions: { shift_open: 'online_only' } } });

      await openSettings(s, page, '?tab=backups');
      await page.locator('[data-testid="backup-list"]').waitFor();
      const [download] = await Promise.all([page.waitForEvent('download'), page.locator('[data-testid="backup-download"]').nth(1).click()]);
      assert.equal(download.suggestedFilename(), 'evil name.zip');
      // A script address from the server is never followed.
      await s.shop.rule({ path: '/api/backups/drive/authorize/', method: 'POST', count: 1, status: 200, body: { authorization_url: 'javascript:alert(1)' } });
      await page.locator('[data-testid="drive-link"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تعذر جلب رابط مصادقة Google Drive' }).waitFor();
      assert.equal(new URL(page.url()).pathname, '/settings');
    },
  },
  {
    name: 'settings: the held-invoice policy marks its preset, shows fields by their conditions and saves on its own',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await openSettings(s, page, '?tab=sales');
      const panel = page.locator('[data-testid="held-policy"]');
      await panel.waitFor();
      const pressed = () => panel.locator('[data-held-preset][aria-pressed="true"]').evaluateAll((b) => b.map((x) => x.dataset.heldPreset));
      // The demo shop's stored policy is the small shop's.
      await waitUntil('the small shop preset marked', async () => (await pressed()).join() === 'small_shop');
      const field = (key) => panel.locator(`[data-held="${key}"]`);
      assert.equal(await field('edit_lease_seconds').count(), 0, 'no lease while editing is free');
      assert.equal(await field('handoff_default_role').count(), 0);
      assert.equal(await field('held_stale_action').count(), 1, 'stale after 24 hours');

      await panel.locator('[data-held-preset="multi_cashier"]').click();
      await waitUntil('the multi-cashier preset marked', async () => (await pressed()).join() === 'multi_cashier');
      await field('edit_lease_seconds').waitFor();
      assert.equal(await field('takeover_ask_seconds').count(), 0, 'anyone takes over: no question to wait for');
      await field('takeover_policy').locator('select').selectOption('ask_holder');
      await field('takeover_ask_seconds').waitFor();
      assert.deepEqual(await pressed(), [], 'no preset once a value differs');
      await field('edit_lease_seconds').locator('input').fill('5000');
      await field('edit_lease_seconds').locator('input').press('Tab');
      await hasValue(field('edit_lease_seconds').locator('input'), '600');
      await field('handoff_enabled').locator('input').check();
      await field('handoff_default_role').locator('select').selectOption('كاشير');
      await field('notify_owner_on').locator('[data-event="opened"]').check();
      await s.screenshot(page, 'held policy edited');
      // Its own button saves it; the save bar stays out of it.
      assert.equal(await page.locator('[data-testid="save-bar"]').count(), 0);

      await s.shop.rule({ path: SETTINGS_PUT, method: 'PUT', count: 1, status: 500, body: { detail: 'boom' } });
      await panel.locator('[data-testid="held-save"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تعذّر حفظ سياسة الفواتير المعلّقة' }).waitFor();
      assert.equal(await field('takeover_ask_seconds').count(), 1, 'a refused save keeps the form');

      await s.shop.clearRequests();
      await panel.locator('[data-testid="held-save"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'حُفظت سياسة الفواتير المعلّقة — تصل كل الأجهزة' }).waitFor();
      const [put] = await s.shop.requests(SETTINGS_PUT, 'PUT');
      assert.deepEqual(Object.keys(put.body), ['held_policy']);
      assert.equal(put.body.held_policy.takeover_policy, 'ask_holder');
      assert.equal(put.body.held_policy.edit_lease_seconds, 600);
      assert.equal(put.body.held_policy.handoff_default_role, 'كاشير');
      assert.deepEqual(put.body.held_policy.notify_owner_on, ['opened', 'taken_over', 'approved', 'deleted']);
      assert.equal(await panel.locator('[data-testid="held-save"]').isDisabled(), true, 'nothing left to save');

      await page.reload();
      await booted(page);
      await panel.waitFor();
      await field('takeover_ask_seconds').waitFor();
      await hasValue(field('handoff_default_role').locator('select'), 'كاشير');
    },
  },
];
