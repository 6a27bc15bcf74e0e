'use strict';

const assert = require('node:assert/strict');
const { startStocktake } = require('../harness/stocktake');

// A variant group on the stocktake sheet: its row heads its variants and is
// counted by the group's total; counting a variant as well is warned of and
// refused at commit until one of the two counts is cleared.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const GROUP = 'قميص قطني';
// The group's row carries its tag; a variant's is found by its own name.
const row = (page, name) => (name === GROUP ? t(page, 'sheet-row').filter({ has: t(page, 'sheet-group') }) : t(page, 'sheet-row').filter({ hasText: name }));

async function count(page, name, op, value) {
  await row(page, name).click();
  await t(page, 'stocktake-entry').filter({ hasText: name }).waitFor();
  if (value !== undefined) await t(page, 'count-unit-1').fill(String(value));
  await t(page, op).click();
}

module.exports = [
  {
    name: 'stocktake groups: the group row heads its variants, its total counts them, a variant counted too is warned of and refused at commit',
    timeoutMs: 90_000,
    async run(s) {
      const page = await startStocktake(s, 'جرد القمصان');
      await t(page, 'stocktake-search').fill('قميص قطني');
      await row(page, 'قميص قطني L').waitFor();
      assert.deepEqual((await t(page, 'sheet-name').allInnerTexts()).map((n) => n.trim()), ['قميص قطني مجموعة', 'قميص قطني S', 'قميص قطني M', 'قميص قطني L']);
      assert.equal((await row(page, 'قميص قطني').locator('td').nth(1).innerText()).trim(), '18');

      await count(page, 'قميص قطني', 'count-set', 12);
      await t(page, 'group-entry-note').waitFor();
      await row(page, 'قميص قطني').locator('[data-testid="sheet-counted"]', { hasText: /^12$/ }).waitFor();
      await count(page, 'قميص قطني M', 'count-set', 6);
      await t(page, 'member-entry-note').filter({ hasText: '«قميص قطني»' }).waitFor();
      await t(page, 'stocktake-group-warning').filter({ hasText: '«قميص قطني» معدودة بإجماليها وبمتغيّراتها معاً' }).waitFor();
      await s.screenshot(page, 'group counted twice');
      await t(page, 'stocktake-commit').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'امسح أحد العدّين قبل الاعتماد');
      assert.equal(await t(page, 'stocktake-readonly').count(), 0);

      // Cleared on the variant, the total holds: 18 on the shelf, 12 counted.
      await count(page, 'قميص قطني M', 'count-clear');
      await t(page, 'stocktake-group-warning').waitFor({ state: 'detached' });
      await t(page, 'stocktake-commit').click();
      await t(page, 'confirm-dialog').filter({ hasText: '18 ← 12 (-6)' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, /اعتُمد الجرد — 1 حركة مقيَّدة/);
      await t(page, 'stocktake-readonly').waitFor();
    },
  },
];
