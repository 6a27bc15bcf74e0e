'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice-title"]', { hasText: text }).first().waitFor();
const PAY_LINES = '/api/hr/runs/*/pay_lines/';

async function open(s, path, time) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  if (time) {
    await s.shop.clock({ now: time });
    await page.clock.install({ time: new Date(time) });
    await page.clock.resume();
  }
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  return page;
}

async function payAll(page) {
  await t(page, 'month-line-1').waitFor();
  await t(page, 'month-pay').click();
  await t(page, 'confirm-dialog').filter({ hasText: 'سيُعتمد مسيّر الشهر ويُقفل حضوره' }).waitFor();
}

module.exports = [
  {
    name: 'payroll: in a three-decimal shop a month line shows the server\'s figures at three decimals, as the page\'s own',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { currency_code: 'JOD', currency_decimal_places: 3 });
      const page = await open(s, '/hr/payroll?month=2026-01');
      const line = t(page, 'month-line-1');
      await line.waitFor();
      for (const id of ['line-net', 'line-paid', 'line-remaining']) assert.match((await line.locator(`[data-testid="${id}"]`).textContent()).trim(), /^-?\d+\.\d{3}$/, id);
      await s.screenshot(page, 'payroll at three decimals');
    },
  },
  {
    name: 'payroll: on the 5th the month tab opens the previous month, and a double click on "اصرف" makes one payment request',
    timeoutMs: 120_000,
    async run(s) {
      // 12:00 in Hebron on 5 March.
      const page = await open(s, '/hr/payroll', '2026-03-05T10:00:00Z');
      await t(page, 'month-label').filter({ hasText: '02 / 2026 — فبراير' }).waitFor();
      const [asked] = await s.shop.requests('/api/hr/runs/month/', 'POST');
      assert.equal(asked.body.month, '2026-02');
      await payAll(page);
      await s.screenshot(page, 'month pay question');
      await t(page, 'confirm-accept').filter({ hasText: 'اصرف' }).dblclick();
      await notice(page, /^صُرف \d+ رواتب — /);
      const sent = await s.shop.requests(PAY_LINES, 'POST');
      assert.equal(sent.length, 1);
      assert.ok(sent[0].body.line_ids.length >= 3);
      assert.deepEqual(sent[0].body.amounts, {});
      await t(page, 'month-line-1').locator('[data-testid="line-remaining"]', { hasText: '0.00' }).waitFor();
      await t(page, 'month-run').filter({ hasText: 'مدفوعة' }).waitFor();
      await s.screenshot(page, 'month paid');
    },
  },
  {
    name: 'payroll: a typed amount with grouping is sent at the shop\'s decimals; a payment whose answer is lost is not sent again, the run is read again',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/hr/payroll?month=2026-01');
      await t(page, 'month-line-1').waitFor();
      await t(page, 'month-line-2').locator('[data-testid="line-amount"]').fill('١٬٠٠٠٫٥');
      await s.shop.rule({ path: PAY_LINES, action: 'drop_after_commit', count: 3 });
      await payAll(page);
      await t(page, 'confirm-accept').click();
      await notice(page, 'لم يصل رد الصرف — أُعيدت قراءة المسيّر ليظهر ما صُرف فعلاً');
      await t(page, 'month-line-2').locator('[data-testid="line-paid"]', { hasText: '1000.50' }).waitFor();
      const sent = await s.shop.requests(PAY_LINES, 'POST');
      assert.ok(sent.length >= 1);
      assert.equal(sent[0].body.amounts[String(sent[0].body.line_ids[1])], '1000.50');
      assert.equal(new Set(sent.map((r) => r.mutation_id)).size, 1, 'one payment, repeated only by the network');
      const mutations = (await s.shop.control('GET', 'mutations')).filter((m) => /pay_lines/.test(m.path));
      assert.deepEqual(mutations.map((m) => m.commits), [1]);
      assert.equal((await s.shop.requests('/api/hr/runs/month/', 'POST')).length, 2);
    },
  },
  {
    name: 'quick pay: nothing is sent while a preview loads; a salary equal to the advance it settles pays nothing out of a fund',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/hr/employees/1/quick-pay');
      await t(page, 'qp-advance-amount').waitFor();
      await page.waitForFunction(() => !document.querySelector('[data-testid="qp-send"]')?.disabled);
      // While a period's preview loads nothing can be sent.
      await s.shop.rule({ path: '/api/hr/employees/1/quick_pay_preview/', action: 'pass', delay_ms: 1500, count: 1 });
      await t(page, 'qp-preset-to_date').click();
      await page.waitForFunction(() => document.querySelector('[data-testid="qp-send"]')?.disabled === true);
      await page.waitForFunction(() => !document.querySelector('[data-testid="qp-send"]')?.disabled);
      await t(page, 'qp-salary').fill('300');
      await t(page, 'qp-tick').check();
      await t(page, 'qp-net').filter({ hasText: '0.00' }).waitFor();
      await t(page, 'qp-advance-state').filter({ hasText: 'خصم جزئي (يُرحَّل 300.00)' }).waitFor();
      assert.equal(await t(page, 'qp-fund').count(), 0);
      await s.screenshot(page, 'quick pay settled by the advance');
      await t(page, 'qp-send').click();
      await notice(page, 'تم تنفيذ الصرف السريع للراتب بنجاح');
      await t(page, 'qp-receipt').filter({ hasText: 'الصافي 0.00' }).waitFor();
      const [sent] = await s.shop.requests('/api/hr/employees/1/quick_pay/', 'POST');
      assert.equal(sent.body.fund_id, null);
      assert.equal(sent.body.salary_amount, '300.00');
      assert.deepEqual(sent.body.advances.map((a) => a.amount), ['300.00']);
      assert.equal(sent.status, 201);
    },
  },
  {
    name: 'payroll runs tab: a line\'s bonus, penalty, credit deduction and manual net; paid once by bank from its form though its answer is lost, the payment voided; a line removed; payslip and register',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/hr/payroll?tab=runs');
      await t(page, 'runs-table').locator('tbody tr').first().click();
      await t(page, 'run-details').waitFor();
      const row = (name) => t(page, 'run-details').locator('tbody tr', { hasText: name }).first();
      const panel = t(page, 'line-panel');

      // A line removed from the calculated run, after the question.
      await row('يوسف الحارس').locator('[data-testid="line-open"]').click();
      await panel.filter({ hasText: 'يوسف الحارس' }).waitFor();
      await t(page, 'line-remove').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'سطر يوسف الحارس من المسيّر' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'أُزيل يوسف الحارس من المسيّر');
      await row('يوسف الحارس').waitFor({ state: 'detached' });

      // Reem: a bonus and a penalty refused without a reason, then added; the penalty removed again.
      await row('ريم المحاسبة').locator('[data-testid="line-open"]').click();
      await panel.filter({ hasText: 'ريم المحاسبة' }).waitFor();
      const net = async () => Number((await row('ريم المحاسبة').locator('td').nth(3).textContent()).trim());
      const start = await net();
      const netIs = (v) => row('ريم المحاسبة').locator('td').nth(3).filter({ hasText: new RegExp(`^\\s*${v.toFixed(2)}\\s*$`) }).waitFor();
      await t(page, 'item-amount').fill('150');
      await t(page, 'item-add').click();
      await notice(page, 'اكتب السبب — يظهر في القسيمة');
      assert.equal((await s.shop.requests('/api/hr/runs/*/add_line_item/', 'POST')).length, 0);
      await t(page, 'item-label').fill('جرد نهاية الشهر');
      await t(page, 'item-add').click();
      await notice(page, 'أُضيفت المكافأة');
      await netIs(start + 150);
      await t(page, 'item-kind').selectOption('penalty');
      await t(page, 'item-amount').fill('40');
      await t(page, 'item-label').fill('تأخير');
      await t(page, 'item-add').click();
      await notice(page, 'أُضيف الجزاء');
      await t(page, 'line-items').filter({ hasText: 'تأخير' }).waitFor();
      await netIs(start + 110);
      await t(page, 'line-items').locator('li', { hasText: 'تأخير' }).locator('[data-testid="item-remove"]').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'تأخير — من راتب ريم المحاسبة' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'حُذف البند');
      await t(page, 'line-items').filter({ hasText: 'تأخير' }).waitFor({ state: 'detached' });
      // The credit-purchase deduction, and a manual net whose reason shows on the payslip.
      await t(page, 'credit-amount').fill('50');
      await t(page, 'credit-save').click();
      await notice(page, 'حُفظ خصم المشتريات الآجلة');
      await netIs(start + 100);
      await t(page, 'line-net').fill('-1');
      await t(page, 'line-net-save').click();
      await notice(page, 'اكتب المستحق رقماً لا يقلّ عن صفر');
      await t(page, 'line-net').fill('4000');
      await t(page, 'line-net-save').click();
      await notice(page, 'اكتب سبب التعديل — يظهر في قسيمة الراتب');
      await t(page, 'line-net-reason').fill('تسوية متفق عليها');
      await t(page, 'line-net-save').click();
      await notice(page, 'صار مستحق ريم المحاسبة 4000.00');
      await t(page, 'payslip-preview').filter({ hasText: 'تسوية متفق عليها' }).waitFor();
      const sent = (await s.shop.requests('/api/hr/runs/*/set_line_net/', 'POST')).map((r) => r.body);
      assert.deepEqual(sent.map((b) => b.net_amount), ['4000.00'], 'only the valid net was sent');
      await s.screenshot(page, 'runs tab, line panel');

      // Khaled's advance by a target total.
      await row('خالد العامل').locator('[data-testid="line-open"]').click();
      await panel.filter({ hasText: 'خالد العامل' }).locator('[data-testid="picker-amount"]').first().waitFor();
      await t(page, 'picker-total').fill('150');
      await t(page, 'picker-total').press('Tab');
      await page.waitForFunction(() => document.querySelector('[data-testid="picker-amount"]')?.value === '150.00');
      await t(page, 'picker-save').click();
      await notice(page, 'صار خصم السلف من خالد العامل 150.00');
      const chosen = (await s.shop.requests('/api/hr/runs/*/set_line_advances/', 'POST')).at(-1).body;
      assert.deepEqual(chosen.items.map((i) => i.amount), ['150.00']);
      await row('ريم المحاسبة').locator('[data-testid="line-open"]').click();
      await panel.filter({ hasText: 'ريم المحاسبة' }).waitFor();

      // Approved, then paid by bank from the payment form: one request on a double click.
      await t(page, 'run-approve').click();
      await notice(page, 'تم اعتماد تشغيلة الرواتب وقفل الفترة بنجاح');
      await t(page, 'line-pay-form').waitFor();
      await hasValue(t(page, 'pay-cash'), '4000.00');
      await t(page, 'pay-cash').fill('');
      await t(page, 'pay-method').selectOption('bank');
      await t(page, 'pay-bank').fill('1500');
      await t(page, 'pay-reference').fill('TR-77');
      // Its answer lost: not sent again, the run read again shows the payment.
      await s.shop.rule({ path: '/api/hr/payments/', method: 'POST', action: 'drop_after_commit', count: 3 });
      await t(page, 'pay-send').dblclick();
      await notice(page, 'لم يصل رد الصرف — أُعيدت قراءة المسيّر ليظهر ما صُرف فعلاً');
      const payment = t(page, 'run-payments').locator('tbody tr', { hasText: 'ريم المحاسبة' });
      await payment.filter({ hasText: 'تحويل بنكي' }).waitFor();
      const posted = await s.shop.requests('/api/hr/payments/', 'POST');
      assert.equal(new Set(posted.map((r) => r.mutation_id)).size, 1, 'one payment, repeated only by the network');
      assert.deepEqual((await s.shop.control('GET', 'mutations')).filter((m) => m.path.includes('hr/payments')).map((m) => m.commits), [1]);
      assert.deepEqual([posted[0].body.method, posted[0].body.bank_amount, posted[0].body.reference_number, posted[0].body.notes],
        ['bank', '1500.00', 'TR-77', `صرف راتب ريم المحاسبة للفترة ${posted[0].body.notes.split(' ').pop()}`]);
      await row('ريم المحاسبة').filter({ hasText: '1500.00' }).waitFor();

      // The payment voided after its question: the amount leaves the line.
      await payment.locator('[data-testid="payment-void"]').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'بمبلغ 1500.00؟ يعود المبلغ إلى الصندوق.' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'أُبطلت الدفعة');
      await payment.filter({ hasText: 'ملغاة' }).waitFor();

      // The payslip and the run's register.
      const [slip] = await Promise.all([page.waitForEvent('download'), t(page, 'line-payslip-pdf').click()]);
      assert.equal(slip.suggestedFilename(), 'قسيمة_ريم المحاسبة.pdf');
      const [reg] = await Promise.all([page.waitForEvent('download'), t(page, 'run-register-excel').click()]);
      assert.match(reg.suggestedFilename(), /^مسير_رواتب_\d{4}-\d{2}\.xlsx$/);
      await t(page, 'line-payslip-print').click();
      await page.waitForFunction(() => [...document.querySelectorAll('iframe[aria-hidden]')].some((f) => f.contentDocument?.body?.textContent.includes('تسوية متفق عليها')));
      await s.screenshot(page, 'runs tab, payments');
    },
  },
  {
    name: 'payroll calculator: a bonus and the credit deduction; export and print ask first about unsaved advances; the payslip',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/hr/payroll?tab=runs');
      await t(page, 'runs-table').locator('tbody tr').first().click();
      await t(page, 'run-details').locator('tbody tr', { hasText: 'خالد العامل' }).locator('[data-testid="line-open"]').click();
      await t(page, 'line-panel').getByRole('link', { name: 'الحاسبة' }).click();
      await t(page, 'calc-advances').waitFor();

      await t(page, 'item-amount').fill('80');
      await t(page, 'item-add').click();
      await notice(page, 'اكتب سبب المكافأة أو الجزاء');
      await t(page, 'item-label').fill('عمل إضافي');
      await t(page, 'item-add').click();
      await notice(page, 'أُضيفت المكافأة');
      await t(page, 'line-items').filter({ hasText: 'عمل إضافي' }).waitFor();
      await t(page, 'credit-restore').click();
      await notice(page, 'حُفظ خصم المشتريات الآجلة');

      // An unsaved advance amount: the export asks, "رجوع للحفظ" downloads nothing.
      await t(page, 'calc-advance-amount').first().fill('100');
      await t(page, 'calc-export-excel').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'تعديلات غير محفوظة على السلف' }).waitFor();
      await s.screenshot(page, 'calculator, unsaved advances before an export');
      await t(page, 'confirm-cancel').click();
      await t(page, 'confirm-dialog').waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/hr/runs/*/line_breakdown_export/', 'GET')).length, 0);
      await t(page, 'calc-export-excel').click();
      const [sheet] = await Promise.all([page.waitForEvent('download'), t(page, 'confirm-accept').click()]);
      assert.match(sheet.suggestedFilename(), /^حاسبة_راتب_خالد_العامل_\d{4}-\d{2}\.xlsx$/);
      await notice(page, 'تم تنزيل نموذج تفاصيل الحاسبة');
      const [slip] = await Promise.all([page.waitForEvent('download'), t(page, 'calc-payslip').click()]);
      assert.match(slip.suggestedFilename(), /^كشف_راتب_خالد_العامل_\d{4}-\d{2}\.pdf$/);
      await t(page, 'calc-print').click();
      await t(page, 'confirm-accept').click();
      await page.waitForFunction(() => [...document.querySelectorAll('iframe[aria-hidden]')].some((f) => f.contentDocument?.title === 'حاسبة الراتب'
        && f.contentDocument.body.textContent.includes('الصافي قبل السلف')));
      await s.screenshot(page, 'calculator');
    },
  },
  {
    name: 'payroll month tab: a line\'s advances chosen (refused over the salary, fixed, saved), a line removed, a payslip',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/hr/payroll');
      await t(page, 'month-line-1').waitFor();
      await t(page, 'month-line-1').locator('[data-testid="month-advances"]').click();
      const amount = t(page, 'advance-picker').locator('[data-testid="picker-amount"]').first();
      await amount.waitFor();
      await amount.fill('9000');
      await t(page, 'picker-save').click();
      await notice(page, 'مجموع الخصم يتجاوز المتاح (');
      assert.equal((await s.shop.requests('/api/hr/runs/*/set_line_advances/', 'POST')).length, 0);
      await t(page, 'picker-cap').click();
      await t(page, 'picker-hint').filter({ hasText: 'تم ضبط الخصم تلقائياً ضمن الصافي المتاح' }).waitFor();
      await hasValue(amount, '300.00');
      await amount.fill('120');
      await s.screenshot(page, 'month tab, advance picker');
      await t(page, 'picker-save').click();
      await notice(page, 'حُفظ اختيار السلف لـخالد العامل');
      await t(page, 'advance-picker').waitFor({ state: 'detached' });
      await t(page, 'month-line-1').locator('td', { hasText: '120.00' }).first().waitFor();
      assert.deepEqual((await s.shop.requests('/api/hr/runs/*/set_line_advances/', 'POST'))[0].body.items.map((i) => i.amount), ['120.00']);

      await t(page, 'month-line-6').locator('[data-testid="month-remove"]').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'سطر يوسف الحارس من مسيّر' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'أُزيل يوسف الحارس من المسيّر');
      await t(page, 'month-line-6').waitFor({ state: 'detached' });
      const [slip] = await Promise.all([page.waitForEvent('download'), t(page, 'month-line-2').locator('[data-testid="month-payslip"]').click()]);
      assert.match(slip.suggestedFilename(), /^كشف_راتب_ريم_المحاسبة_\d{4}-\d{2}\.pdf$/);
      await notice(page, 'تم تنزيل كشف الراتب المفصّل');
    },
  },
];
