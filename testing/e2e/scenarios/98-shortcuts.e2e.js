'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { waitUntil } = require('../harness/wait');
const { isOnTop } = require('../harness/layers');
const { hasValue } = require('../harness/fields');

// The tills' keys: rebinding on the settings page (a taken key moves, a
// reset takes it back), files refused on import, and on the till a letter
// typed in the search firing nothing while the guide's key works over a dialog.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).waitFor();
const puts = async (s) => (await s.shop.requests('/api/auth/me/pos-shortcuts/', 'PUT')).filter((r) => r.status === 200).map((r) => r.body.overrides);

module.exports = [
  {
    name: 'shortcuts: Ctrl+F bound to mute leaves the search without a key and reset takes it back; bad files refused; the till obeys',
    async run(s) {
      const page = await managerTill(s);
      await page.goto(s.url('/pos-shortcuts'));
      await t(page, 'shortcut-tools.mute').waitFor();
      await t(page, 'record-tools.mute').click();
      await t(page, 'shortcut-recording').waitFor();
      await page.keyboard.press('Control+KeyF');
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'مستخدمة لـ«حقل البحث». استبدالها يزيلها من هناك.' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, '«كتم الأصوات» ← Ctrl+F');
      await t(page, 'combo-tools.mute-1').filter({ hasText: 'Ctrl+F' }).waitFor();
      assert.equal(await t(page, 'shortcut-catalog.focus_search').locator('.sc-key').count(), 0);
      await waitUntil('the user layer saved', async () => (await puts(s)).length >= 1);
      assert.deepEqual((await puts(s)).at(-1), { 'tools.mute': ['Ctrl+KeyM', 'Ctrl+KeyF'], 'catalog.focus_search': [] });
      await s.screenshot(page, 'shortcut settings');

      await t(page, 'reset-catalog.focus_search').click();
      await t(page, 'shortcut-catalog.focus_search').locator('.sc-key', { hasText: 'Ctrl+F' }).waitFor();
      // Mute is back to its default too, so nothing differs from the defaults any more.
      await waitUntil('the reset saved', async () => JSON.stringify((await puts(s)).at(-1)) === '{}');

      const refusals = [['not JSON', 'shortcuts'], ['v 2', '{"v":2,"overrides":{"pay.cash":["F5"]}}'], ['no v', '{"overrides":{}}']];
      const refused = page.locator('[data-testid="notice"]', { hasText: 'الملف ليس ملف اختصارات صالحاً' });
      for (const [name, body] of refusals) {
        const before = await refused.count();
        await t(page, 'shortcuts-import').setInputFiles({ name: `${name}.json`, mimeType: 'application/json', buffer: Buffer.from(body) });
        await waitUntil(`${name} refused`, async () => (await refused.count()) > before);
      }
      assert.equal((await puts(s)).length, 2, 'nothing saved by a refused file');

      // The till: "a" typed in the search is text, Shift+F3 opens the return dialog and F1 the guide over it.
      await page.goto(s.url('/'));
      await t(page, 'till').waitFor();
      await t(page, 'product-card').first().waitFor();
      const search = page.locator('#mainProductSearchInput');
      await search.click();
      await page.keyboard.type('a');
      await hasValue(search, 'a');
      await page.keyboard.press('Shift+F3');
      await t(page, 'pos-return-modal').waitFor();
      await page.keyboard.press('F1');
      await t(page, 'shortcuts-guide').waitFor();
      assert.ok(await isOnTop(t(page, 'shortcuts-guide')), 'the guide is over the return dialog');
      assert.match(await t(page, 'shortcuts-guide').textContent(), /كتم الأصوات\s*Ctrl\+M/);
      await s.screenshot(page, 'shortcuts guide over a dialog');
    },
  },
  {
    name: 'shortcuts: a key bound to a bank account on the settings page opens the supermarket\'s transfer on that account',
    async run(s) {
      const page = await managerTill(s);
      await page.goto(s.url('/pos-shortcuts'));
      const fundRow = page.locator('[data-testid^="shortcut-fund:"]').last();
      await fundRow.waitFor();
      const fundId = (await fundRow.getAttribute('data-testid')).slice('shortcut-fund:'.length);
      const fundName = (await fundRow.locator('.sc-label').textContent()).match(/«(.+)»/)[1];
      await fundRow.locator('[data-testid^="record-"]').click();
      await t(page, 'shortcut-recording').waitFor();
      await page.keyboard.press('Alt+Shift+Digit1');
      await notice(page, `«تحويل إلى «${fundName}»» ← Alt+Shift+1`);
      await waitUntil('saved', async () => ((await puts(s)).at(-1) ?? {})[`fund:${fundId}`]?.[0] === 'Alt+Shift+Digit1');
      await s.screenshot(page, 'item shortcuts');

      await page.goto(s.url('/pos-supermarket'));
      await t(page, 'sm-scan').waitFor();
      await page.keyboard.press('Alt+Shift+Digit1');
      await notice(page, 'أضف صنفاً واحداً على الأقل للتحويل البنكي');
      await t(page, 'sm-quick').locator('button').first().click();
      await t(page, 'sm-line-0').waitFor();
      await page.keyboard.press('Alt+Shift+Digit1');
      await t(page, 'bank-fund').waitFor();
      // The option reads the account's key in the dialog, then its name.
      const chosen = (await t(page, 'bank-fund').evaluate((el) => el.selectedOptions[0]?.textContent ?? '')).trim();
      assert.ok(chosen.endsWith(` · ${fundName}`), chosen);
    },
  },
];
