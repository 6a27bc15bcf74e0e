'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// Grouping two products as variants through the wizard, then the group's
// page: its own sale mode, moving stock between variants, new variants by
// axis values, their order, detaching one and dissolving the group; the
// clerk reads a group without its tools.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const row = (page, name) => t(page, 'products-table').locator('[role="row"]', { has: page.locator('[data-testid="product-name"]', { hasText: new RegExp(`^${name}$`) }) });
const labels = (page) => t(page, 'group-variants').locator('[data-testid="variant-label"]').allTextContents();

async function accept(page, text) {
  const dialog = t(page, 'confirm-dialog').filter({ hasText: text });
  await dialog.waitFor();
  await page.waitForFunction(() => !document.querySelector('[data-testid="confirm-accept"]')?.disabled);
  await dialog.locator('[data-testid="confirm-accept"]').click();
  await dialog.waitFor({ state: 'detached' });
}

module.exports = [
  {
    name: 'variant groups: the wizard checks labels and previews, the group page sets its sale mode, moves stock, adds, orders, detaches and dissolves; the clerk only reads',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.patchSettings({ enable_product_groups: true });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/products?q=عصير تفاح'));
      await row(page, 'عصير تفاح صغير').waitFor();

      await row(page, 'عصير تفاح صغير').locator('[data-testid="product-pick"]').check();
      await t(page, 'group-start').click();
      await notice(page, 'اختر صنفين على الأقل');
      await row(page, 'عصير تفاح كبير').locator('[data-testid="product-pick"]').check();
      await t(page, 'group-start').filter({ hasText: '(2)' }).click();

      // Step one: the name the two share, the default axis.
      await t(page, 'group-wizard').waitFor();
      await hasValue(t(page, 'group-name'), 'عصير تفاح');
      await hasValue(t(page, 'group-axis'), 'النوع');
      await t(page, 'group-axis').fill('الحجم');
      await t(page, 'group-next').click();
      // Step two: one label each, unique.
      await waitUntil('labels from the names', async () => (await t(page, 'group-label').evaluateAll((els) => els.map((e) => e.value))).join('|') === 'صغير|كبير');
      await t(page, 'group-label').nth(1).fill('صغير');
      await t(page, 'group-next').click();
      await t(page, 'dialog-error').filter({ hasText: 'لكل متغيّر عنوانٌ غير فارغ ولا مكرّر.' }).waitFor();
      await t(page, 'group-label').nth(1).fill('كبير');
      await t(page, 'group-down').first().click();
      await t(page, 'group-next').click();
      // Step three: the preview in the new order, nothing made yet.
      await t(page, 'group-preview-row').nth(1).waitFor();
      assert.deepEqual(await t(page, 'group-preview-row').locator('td:nth-child(2)').allTextContents(), ['كبير', 'صغير']);
      // Their prices differ and the shop sells a group at one price.
      await t(page, 'group-blocker').waitFor();
      assert.equal(await t(page, 'group-submit').isDisabled(), true);
      await t(page, 'group-unify').check();
      await waitUntil('one price', async () => new Set(await t(page, 'group-preview-row').locator('td:nth-child(4)').allTextContents()).size === 1 && !(await t(page, 'group-blocker').count()));
      await t(page, 'group-sale-mode').selectOption('ask');
      await s.screenshot(page, 'grouping preview');
      const [dry] = await s.shop.requests('/api/products/group/', 'POST');
      assert.equal(dry.body.dry_run, true);
      await t(page, 'group-submit').click();

      await t(page, 'group-page').waitFor();
      await t(page, 'group-title').filter({ hasText: 'عصير تفاح' }).waitFor();
      await waitUntil('variants in order', async () => (await labels(page)).join('|') === 'كبير|صغير');
      const made = (await s.shop.requests('/api/products/group/', 'POST')).at(-1).body;
      assert.deepEqual([made.dry_run, made.axis_name, made.config.variant_sale_mode, made.labels[made.product_ids[0]], made.unify_price], [false, 'الحجم', 'ask', 'كبير', true]);
      await waitUntil('the page title', async () => (await page.title()).startsWith('إدارة المجموعة'));

      // The group's own sale mode over the shop's.
      await t(page, 'gs-variant_sale_mode').selectOption('flexible');
      await t(page, 'group-settings-save').click();
      await notice(page, 'حُفظت إعدادات المجموعة');
      await t(page, 'group-effective').filter({ hasText: 'بيع مرن' }).waitFor();

      // Moving stock: nothing to move is refused, then 2 from the first to the second.
      const stocks = async () => (await t(page, 'variant-stock').allTextContents()).map(Number);
      const before = await stocks();
      const total = before[0] + before[1];
      await t(page, 'group-total').filter({ hasText: String(total) }).waitFor();
      const first = await t(page, 'move-from').locator('option').nth(1).getAttribute('value');
      const second = await t(page, 'move-from').locator('option').nth(2).getAttribute('value');
      await t(page, 'move-from').selectOption(first);
      await t(page, 'move-to').selectOption(second);
      await t(page, 'move-submit').click();
      await t(page, 'move-error').filter({ hasText: 'اختر المتغيّر وكميةً أكبر من صفر.' }).waitFor();
      await t(page, 'move-quantity').fill('2');
      await t(page, 'move-note').fill('تصحيح عدّ');
      await t(page, 'move-submit').click();
      await notice(page, 'نُقل الرصيد بين المتغيّرات');
      await waitUntil('stock moved', async () => (await stocks()).join('|') === `${before[0] - 2}|${before[1] + 2}`);
      await t(page, 'move-history').filter({ hasText: '2 من «كبير» إلى «صغير» — تصحيح عدّ' }).waitFor();

      // New variants by axis values, either comma.
      await t(page, 'group-new-values').fill('عائلي، وسط');
      await t(page, 'group-add-values').click();
      await waitUntil('two new variants', async () => (await labels(page)).join('|') === 'كبير|صغير|عائلي|وسط');
      // The last one first; only changed places are patched.
      for (const [i, order] of [[3, 'كبير|صغير|وسط|عائلي'], [2, 'كبير|وسط|صغير|عائلي'], [1, 'وسط|كبير|صغير|عائلي']]) {
        await t(page, 'group-variant-row').nth(i).locator('[data-testid="variant-up"]').click();
        await waitUntil(`reordered ${order}`, async () => (await labels(page)).join('|') === order);
      }
      const patchesBefore = (await s.shop.requests('/api/products/*/', 'PATCH')).length;
      await t(page, 'group-order-save').click();
      await notice(page, 'حُفظ ترتيب المتغيّرات');
      await waitUntil('order saved', async () => !(await t(page, 'group-order-save').count()));
      assert.equal((await s.shop.requests('/api/products/*/', 'PATCH')).length - patchesBefore, 4);
      await s.screenshot(page, 'group page');

      // A new variant has no stock: detached at once.
      await t(page, 'group-variant-row').filter({ hasText: 'عائلي' }).locator('[data-testid="variant-detach"]').click();
      await accept(page, 'فصل «عصير تفاح عائلي» عن المجموعة');
      await waitUntil('detached', async () => (await labels(page)).join('|') === 'وسط|كبير|صغير');

      // Dissolving a group with stock asks once more.
      await t(page, 'group-dissolve').click();
      await accept(page, 'تعود المتغيّرات أصنافاً مستقلة');
      await accept(page, 'رصيد');
      await notice(page, 'فُكّت المجموعة «عصير تفاح»');
      await page.waitForURL(/\/products(\?|$)/);
      const [ungroup] = (await s.shop.requests('/api/products/*/ungroup/', 'POST')).slice(-1);
      assert.equal(ungroup.body.force, true);

      // The server's suggestions: one dismissed stays away, one reviewed fills the wizard.
      await t(page, 'group-suggestions-open').click();
      const suggestion = (name) => t(page, 'suggestion').filter({ has: page.locator('[data-testid="suggestion-name"]', { hasText: new RegExp(`^${name}$`) }) });
      await suggestion('لبنة').locator('[data-testid="suggestion-dismiss"]').click();
      await suggestion('لبنة').waitFor({ state: 'detached' });
      await suggestion('عصير مانجا').locator('[data-testid="suggestion-review"]').click();
      await t(page, 'group-wizard').waitFor();
      await hasValue(t(page, 'group-name'), 'عصير مانجا');
      await t(page, 'group-next').click();
      await waitUntil('the suggested labels', async () => (await t(page, 'group-label').evaluateAll((els) => els.map((e) => e.value))).join('|') === 'صغير|وسط|كبير');
      await page.keyboard.press('Escape');
      await t(page, 'group-wizard').waitFor({ state: 'detached' });
      await t(page, 'group-suggestions-open').click();
      await suggestion('عصير مانجا').waitFor();
      assert.equal(await suggestion('لبنة').count(), 0);
      await page.keyboard.press('Escape');

      // The clerk reads the seeded group, with no grouping tools.
      const clerk = await s.browser.newContext();
      const view = await clerk.newPage();
      await view.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, view, 'clerk');
      await view.goto(s.url('/products?q=قميص'));
      await row(view, 'قميص قطني').waitFor();
      assert.equal(await t(view, 'product-pick').count(), 0);
      assert.equal(await t(view, 'group-start').count(), 0);
      await row(view, 'قميص قطني').locator('[data-testid="product-group-open"]').click();
      await waitUntil('the shirt sizes', async () => (await labels(view)).join('|') === 'S|M|L');
      for (const id of ['group-dissolve', 'variant-detach', 'move-submit', 'group-settings-save']) assert.equal(await t(view, id).count(), 0, id);
      await s.screenshot(view, 'group page read only');
      await clerk.close();
    },
  },
];
