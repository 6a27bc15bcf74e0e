'use strict';

const assert = require('node:assert/strict');
const { waitUntil } = require('../harness/wait');
const { signIn } = require('../harness/screens');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

async function open(s, path, user = 'admin') {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, user);
  await page.goto(s.url(path));
  return page;
}

/** Fills a two-line entry of the manual-entry form. */
async function fillEntry(page, description, debit, credit) {
  await t(page, 'me-description').fill(description);
  await t(page, 'me-account-0').selectOption('12');
  await t(page, 'me-account-1').selectOption('42');
  await t(page, 'me-debit-0').fill(debit);
  await t(page, 'me-credit-1').fill(credit);
}

module.exports = [
  {
    name: 'accounting: a currency revaluation previewed and posted once; cash flow, aged balances and branches from the documents; capital donuts scroll to their sections',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('POST', 'clock', { now: '2026-03-10T10:00:00Z' });
      await s.shop.control('POST', 'seed-parties');
      const page = await open(s, '/accounting');
      await t(page, 'fx-open').click();
      // The dollar fund was carried at February's 3.70; today's 3.65 makes a loss of 10.
      await t(page, 'fx-line').filter({ hasText: 'صندوق الدولار' }).filter({ hasText: 'خسارة' }).waitFor();
      assert.match(await t(page, 'fx-loss').innerText(), /10\.00/);
      await t(page, 'fx-date').fill('2026-02-15');
      await t(page, 'fx-line').filter({ hasText: 'بلا فرق' }).waitFor();
      assert.equal(await t(page, 'fx-post').isDisabled(), true);
      await t(page, 'fx-date').fill('2026-03-10');
      await t(page, 'fx-line').filter({ hasText: 'خسارة' }).waitFor();
      await t(page, 'fx-note').fill('تقييم آخر الشهر');
      await s.screenshot(page, 'currency revaluation');
      await t(page, 'fx-post').dblclick();
      await notice(page, /تم ترحيل قيد إعادة تقييم فروق العملة \(JE-\d+\) بنجاح\./);
      await t(page, 'fx-dialog').waitFor({ state: 'detached' });
      const posts = await s.shop.requests('/api/ledger/fx-revaluation/', 'POST');
      assert.deepEqual(posts.map((p) => p.body), [{ as_of: '2026-03-10', note: 'تقييم آخر الشهر' }]);
      // Posted: the next preview has nothing left to post.
      await t(page, 'fx-open').click();
      await t(page, 'fx-line').filter({ hasText: 'بلا فرق' }).waitFor();
      assert.equal(await t(page, 'fx-post').isDisabled(), true);
      await page.keyboard.press('Escape');

      await page.goto(s.url('/accounting/reports?tab=cash-flow'));
      await t(page, 'fin-cash-operating_activities').filter({ hasText: 'تحصيلات المبيعات' }).waitFor();
      await t(page, 'fin-cash-other_activities').filter({ hasText: 'فروق العملة' }).waitFor();
      // The cash accounts' balance in the ledger: 5,184.50 in the safe, 12,000 in the bank, less the revaluation's 10.
      await t(page, 'fin-cash-closing').filter({ hasText: /17,?174\.50/ }).waitFor();
      await s.screenshot(page, 'cash flow from the ledger');
      await t(page, 'fin-tab-aged-balances').click();
      const clientRow = t(page, 'fin-aged-rows').locator('tr').filter({ hasText: 'خليل العطاري' });
      await clientRow.waitFor();
      assert.match(await clientRow.innerText(), /250\.00/);
      await s.screenshot(page, 'aged receivables');
      await t(page, 'fin-aged').selectOption('payables');
      await t(page, 'fin-aged-rows').locator('tr').filter({ hasText: 'مطاحن الأقصى' }).filter({ hasText: /800\.00/ }).waitFor();
      await t(page, 'fin-tab-branch-profitability').click();
      await t(page, 'fin-branches').locator('tr').filter({ hasText: 'المعرض الرئيسي' }).waitFor();
      await s.screenshot(page, 'branch profitability');

      await page.goto(s.url('/accounting/capital'));
      await t(page, 'capital-donut-assets').locator('.kd__slice').first().waitFor();
      await t(page, 'capital-donut-liabilities').locator('.kd__slice').first().waitFor();
      await s.screenshot(page, 'capital donuts');
      // A slice's legend entry scrolls to its section: the clients' debts.
      await t(page, 'capital-donut-assets').locator('.kd__key', { hasText: 'ذمم الزبائن' }).click();
      await page.waitForFunction(() => {
        const box = document.querySelector('[data-section="receivables"]')?.getBoundingClientRect();
        return box && box.top >= -2 && box.top < 120;
      });
      await page.locator('[data-section="receivables"]').filter({ hasText: 'خليل العطاري' }).waitFor();
      await s.screenshot(page, 'capital scrolled to receivables');
      await t(page, 'capital-donut-liabilities').locator('.kd__key', { hasText: 'ذمم الموردين' }).click();
      await page.waitForFunction(() => {
        const box = document.querySelector('[data-section="payables"]')?.getBoundingClientRect();
        return box && box.top >= -2 && box.top < 120;
      });
    },
  },
  {
    name: 'accounting: manual entries balanced and not at two and three decimals, one request per save, noon of the shop day; reversal only on the manual entry',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('POST', 'clock', { now: '2026-03-10T22:30:00Z' });
      const page = await open(s, '/accounting/manual-entry');
      await t(page, 'me-lines').waitFor();
      // 00:30 in Hebron: the default date is the shop's day, not UTC's.
      await waitUntil('the entry on the shop day', async () => (await t(page, 'me-date').inputValue()) === '11/03/2026');
      await fillEntry(page, 'إيداع إيراد', '100.004', '100');
      await t(page, 'me-balance').filter({ hasText: 'القيد متوازن وجاهز للحفظ' }).waitFor();
      await t(page, 'me-debit-0').fill('100.005');
      await t(page, 'me-balance').filter({ hasText: 'القيد غير متوازن' }).waitFor();
      assert.equal(await t(page, 'me-save').isDisabled(), true);
      // A credit typed on the debit's line clears its debit.
      await t(page, 'me-credit-0').fill('5');
      await t(page, 'me-debit-0').filter({ hasText: '' }).waitFor();
      await hasValue(t(page, 'me-debit-0'), '');
      await t(page, 'me-debit-0').fill('100.004');
      await t(page, 'me-date').fill('2026-03-09');
      await t(page, 'me-status').selectOption('posted');
      await t(page, 'me-balance').filter({ hasText: 'القيد متوازن' }).waitFor();
      await s.screenshot(page, 'manual entry balanced');
      await t(page, 'me-save').dblclick();
      await notice(page, /تم إنشاء القيد #JE-\d+ بنجاح\./);
      await page.waitForURL((u) => u.pathname === '/accounting/entries');
      const posts = await s.shop.requests('/api/accounting/entries/', 'POST');
      assert.equal(posts.length, 1);
      assert.deepEqual(posts[0].body.lines.map((l) => [l.debit, l.credit]), [['100.00', '0.00'], ['0.00', '100.00']]);
      assert.equal(posts[0].body.entry_date, '2026-03-09T10:00:00.000Z');

      // The journal: the reversal is offered on the manual entries only.
      const manual = t(page, 'journal-row').filter({ hasText: 'إيداع إيراد' });
      await manual.waitFor();
      const sale = t(page, 'journal-row').filter({ hasText: 'فاتورة بيع نقدي في الصالة' });
      await sale.waitFor();
      assert.equal(await sale.locator('[data-testid="journal-reverse"]').count(), 0);
      await s.screenshot(page, 'journal');
      await manual.locator('[data-testid="journal-reverse"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'يرجى تدوين سبب واضح لعكس القيد.');
      await manual.locator('[data-testid="journal-reverse"]').click();
      await t(page, 'confirm-input').fill('قيد مكرر');
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إنشاء القيد العكسي بنجاح.');
      await t(page, 'journal-row').filter({ hasText: 'عكس القيد' }).filter({ hasText: 'قيد عكسي' }).waitFor();
      await manual.filter({ hasText: 'معكوس' }).waitFor();
      assert.equal(await manual.locator('[data-testid="journal-reverse"]').count(), 0);

      // A filter change: only the matching entries, from page 1.
      await t(page, 'journal-type').selectOption('reversal');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="journal-row"]')].length === 1);
      const [download] = await Promise.all([page.waitForEvent('download'), t(page, 'journal-export-excel').click()]);
      assert.equal(download.suggestedFilename(), 'دفتر_اليومية.xlsx');

      // The drawer in a three-decimal shop: 100.004 against 100 is not balanced.
      await s.shop.control('PATCH', 'store-settings', { currency_decimal_places: 3 });
      await page.reload();
      await t(page, 'journal-new').click();
      await t(page, 'me-lines').waitFor();
      await fillEntry(page, 'تسوية بثلاث منازل', '100.004', '100');
      await t(page, 'me-difference').filter({ hasText: '0.004' }).waitFor();
      await t(page, 'me-balance').filter({ hasText: 'القيد غير متوازن' }).waitFor();
      await s.screenshot(page, 'manual entry drawer three decimals');
      await t(page, 'me-credit-1').fill('100.004');
      await t(page, 'me-balance').filter({ hasText: 'القيد متوازن' }).waitFor();
      await t(page, 'me-save').click();
      await notice(page, /تم إنشاء القيد/);
      await t(page, 'me-lines').waitFor({ state: 'detached' });
      const last = (await s.shop.requests('/api/accounting/entries/', 'POST')).at(-1);
      assert.deepEqual(last.body.lines.map((l) => l.debit), ['100.004', '0.000']);
    },
  },
  {
    name: 'accounting: the checks with a drift, the chart filter keeps ancestors and opens a ledger, periods created, closed, locked and reopened, report tabs and exports, the refusals',
    timeoutMs: 150_000,
    async run(s) {
      await s.shop.control('POST', 'clock', { now: '2026-03-10T09:00:00Z' });
      const page = await open(s, '/accounting');
      await t(page, 'audit-check').first().waitFor();
      await t(page, 'audit-check').filter({ hasText: 'وُجد 1 حساباً برصيد مختلف بين الكشف والدفتر.' }).waitFor();
      await t(page, 'audit-check').filter({ hasText: /المدين .*26,?931\.00.* = الدائن/ }).waitFor();
      await s.screenshot(page, 'accounting checks');

      await page.goto(s.url('/accounting/accounts'));
      await t(page, 'chart-row').first().waitFor();
      await t(page, 'chart-search').fill('صندوق');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="chart-row"]:not([hidden])')].map((r) => r.dataset.code).join() === '1,11,1101');
      await t(page, 'chart-row').filter({ hasText: 'الصندوق الرئيسي' }).click();
      await t(page, 'ledger-line').first().waitFor();
      await t(page, 'ledger-title').filter({ hasText: '1101' }).waitFor();
      await s.screenshot(page, 'chart with ledger');
      await t(page, 'chart-add').click();
      await t(page, 'chart-form-save').click();
      await t(page, 'chart-form-error').filter({ hasText: 'يرجى ملء رمز الحساب واسمه.' }).waitFor();

      await page.goto(s.url('/accounting/periods'));
      await t(page, 'period-row').first().waitFor();
      await t(page, 'period-new').click();
      await waitUntil('the new period on the current month', async () => [await t(page, 'period-start').inputValue(), await t(page, 'period-end').inputValue()].join(' ') === '01/03/2026 31/03/2026');
      await t(page, 'period-start').fill('2026-02-10');
      await t(page, 'period-end').fill('2026-02-01');
      await t(page, 'period-save').click();
      await t(page, 'period-error').filter({ hasText: 'تاريخ النهاية يجب ألا يسبق تاريخ البداية.' }).waitFor();
      await t(page, 'period-start').fill('2026-02-01');
      await t(page, 'period-end').fill('2026-02-28');
      await t(page, 'period-save').click();
      await notice(page, 'تمت إضافة الفترة المحاسبية بنجاح.');
      const feb = t(page, 'period-row').filter({ has: page.locator('td', { hasText: '2026-02-28' }) });
      await feb.locator('[data-testid="period-close"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إقفال الفترة بنجاح.');
      await feb.locator('[data-testid="period-reopen"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تمت إعادة فتح الفترة بنجاح.');
      await feb.locator('[data-testid="period-lock"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم القفل النهائي للفترة.');
      await feb.locator('[data-testid="period-state"]', { hasText: 'مقفلة نهائياً' }).waitFor();
      assert.equal(await feb.locator('[data-testid="period-reopen"]').count(), 0);
      await s.screenshot(page, 'periods');

      await page.goto(s.url('/accounting/reports'));
      await t(page, 'fin-total-debit').filter({ hasText: /26,?931\.00/ }).waitFor();
      await t(page, 'fin-from').fill('2026-03-01');
      await t(page, 'fin-to').fill('2026-03-10');
      for (const [tab, name] of [['trial-balance', 'ميزان_المراجعة_2026-03-01_2026-03-10.xlsx'], ['income-statement', 'قائمة_الدخل_2026-03-01_2026-03-10.xlsx'],
        ['balance-sheet', 'الميزانية_العمومية_2026-03-10.xlsx'], ['aged-balances', 'أعمار_الذمم_العملاء_2026-03-10.xlsx']]) {
        await t(page, `fin-tab-${tab}`).click();
        await page.locator(`[data-testid="fin-report"][data-tab="${tab}"]`).waitFor();
        const [file] = await Promise.all([page.waitForEvent('download'), t(page, 'fin-export-excel').click()]);
        assert.equal(file.suggestedFilename(), name);
      }
      await t(page, 'fin-tab-cash-flow').click();
      await page.locator('[data-testid="fin-report"][data-tab="cash-flow"]').filter({ hasText: '4. نقد غير مُثبَّت المصدر' }).waitFor();
      await t(page, 'fin-no-export').waitFor();
      await s.screenshot(page, 'reports cash flow');

      await page.goto(s.url('/accounting/capital'));
      await t(page, 'capital-waterfall').waitFor();
      await t(page, 'capital-net').filter({ hasText: /\d/ }).waitFor();
      const [capital] = await Promise.all([page.waitForEvent('download'), t(page, 'capital-export').click()]);
      assert.equal(capital.suggestedFilename(), 'تقرير_رأس_المال_2026-03-10.xlsx');
      await s.screenshot(page, 'capital report');

      await page.goto(s.url('/accounting/reconciliation?tab=balance-check'));
      await t(page, 'integrity-mismatches').filter({ hasText: '1' }).waitFor();
      await page.locator('[data-testid="integrity-tab-balance"][aria-selected="true"]').waitFor();
      assert.equal(await t(page, 'integrity-tab-ledger').getAttribute('aria-selected'), 'false');
      // The first tab drops the tab from the address and loads the ledger's reconciliation.
      await t(page, 'integrity-tab-ledger').click();
      await page.locator('[data-testid="integrity-tab-ledger"][aria-selected="true"]').waitFor();
      await t(page, 'integrity-parties').waitFor();
      await waitUntil('the address without the tab', () => new URL(page.url()).search === '');
      await s.screenshot(page, 'reconciliation ledger tab');

      // Rights the route allows but the server refuses: each screen says so in its own words.
      const cashier = await s.shop.control('GET', 'users/cashier');
      await s.shop.control('PATCH', 'users/cashier', { permissions_list: [...cashier.permissions_list, 'accounting.view'] });
      const other = await open(s, '/accounting', 'cashier');
      await t(other, 'audit-error').filter({ hasText: 'لا تملك صلاحية عرض الفحص الرقابي المحاسبي.' }).waitFor();
      await s.shop.control('PATCH', 'users/cashier', { permissions_list: [...cashier.permissions_list, 'accounting.view', 'audit.view'] });
      const again = await open(s, '/accounting/reconciliation', 'cashier');
      await t(again, 'integrity-error').filter({ hasText: 'تقرير المطابقة لمدير المحل — فهو يكشف أرصدة كل الأطراف مجتمعةً.' }).waitFor();
      await s.screenshot(again, 'reconciliation refused');
    },
  },
];
