'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { startStocktake } = require('../harness/stocktake');

// A variant group on the stocktake sheet: its row heads its variants and is
// counted by the group's total; counting a variant as well is warned of and
// refused at commit until one of the two counts is cleared.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const GROUP = 'قميص قطني';
// The group's row carries its tag; a variant's is found by its own name.
const row = (page, name) => (name === GROUP ? t(page, 'sheet-row').filter({ has: t(page, 'sheet-group') }) : t(page, 'sheet-row').filter({ hasText: name }));

async function api(s, method, path, body) {
  const login = await fetch(`${s.shop.origin}/api/auth/login/`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const headers = { Authorization: `Bearer ${(await login.json()).access}`, 'Content-Type': 'application/json' };
  return (await fetch(`${s.shop.origin}/api/${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })).json();
}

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
  {
    name: 'stocktake offline: a session listed but never opened here is drawn from the device with its group rows, its group total goes up on reconnection; a session started offline sends its counts once it reached the server',
    timeoutMs: 120_000,
    async run(s) {
      const session = await api(s, 'POST', 'inventory/stocktakes/', { warehouse: 1, mode: 'partial', name: 'جرد لم يُفتح' });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      // The catalogue is read once online (the damage form's product search keeps it on the device), and the sessions listed.
      await page.goto(s.url('/inventory?tab=damages'));
      await t(page, 'pick-search').fill('قميص قطني');
      await t(page, 'pick-hit').filter({ hasText: 'قميص قطني L' }).waitFor();
      await t(page, 'tab-stocktakes').click();
      const listed = t(page, 'stocktake-row').filter({ hasText: 'جرد لم يُفتح' });
      await listed.waitFor();

      await s.shop.setOffline('api');
      await listed.locator('[data-testid="stocktake-open"]').click();
      await t(page, 'stocktake-title').filter({ hasText: 'جرد لم يُفتح' }).waitFor();
      await t(page, 'stocktake-search').fill('قميص قطني');
      await row(page, 'قميص قطني L').waitFor();
      assert.deepEqual((await t(page, 'sheet-name').allInnerTexts()).map((n) => n.trim()), ['قميص قطني مجموعة', 'قميص قطني S', 'قميص قطني M', 'قميص قطني L']);
      const system = (await t(page, 'sheet-row').evaluateAll((rows) => rows.map((r) => r.querySelectorAll('td')[1].textContent.trim()))).map(Number);
      assert.equal(system[0], system[1] + system[2] + system[3], 'the group row holds its variants\' total');

      await count(page, 'قميص قطني', 'count-set', 12);
      await t(page, 'stocktake-pending').filter({ hasText: '1 عملية معلّقة' }).waitFor();
      await t(page, 'stocktake-progress').filter({ hasText: /المعدود 3 من/ }).waitFor();
      await s.screenshot(page, 'a sheet drawn on the device, counted offline');
      await s.shop.setOffline(false);
      await notice(page, /تم رفع 1 عملية عدّ معلّقة بنجاح/);
      await t(page, 'stocktake-pending').waitFor({ state: 'detached' });
      const sheet = await api(s, 'GET', `inventory/stocktakes/${session.id}/sheet/?groups=1`);
      assert.equal(sheet.lines.find((l) => l.is_group).counted_quantity, '12');

      // A session started offline is counted on the device too; once it reaches the server its counts follow under its server id.
      await page.getByRole('button', { name: 'رجوع' }).click();
      await s.shop.setOffline('api');
      await t(page, 'stocktake-warehouse').selectOption('3');
      await t(page, 'stocktake-name').fill('جرد المستودع أوفلاين');
      await t(page, 'stocktake-start').click();
      await t(page, 'stocktake-title').filter({ hasText: 'جرد المستودع أوفلاين' }).waitFor();
      await t(page, 'stocktake-search').fill('شاي أخضر');
      await count(page, 'شاي أخضر', 'count-set', 5);
      await t(page, 'stocktake-pending').filter({ hasText: '1 عملية معلّقة' }).waitFor();
      await s.shop.setOffline(false);
      await t(page, 'stocktake-pending').waitFor({ state: 'detached', timeout: 40_000 });
      const made = (await api(s, 'GET', 'inventory/stocktakes/')).results.filter((x) => x.name === 'جرد المستودع أوفلاين');
      assert.equal(made.length, 1, 'the session went up once');
      const counted = (await api(s, 'GET', `inventory/stocktakes/${made[0].id}/sheet/`)).lines.find((l) => l.product_name === 'شاي أخضر');
      assert.equal(counted.counted_quantity, '5');
    },
  },
];
