'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice-title"]', { hasText: text }).first().waitFor();

async function open(s, path) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  return page;
}

module.exports = [
  {
    name: 'hr: the dashboard and directory filled; the directory offline from the last list; a new phone saves without a new contract, a new rate starts one',
    timeoutMs: 150_000,
    async run(s) {
      const page = await open(s, '/hr');
      await t(page, 'hr-active').filter({ hasText: '5 / 6' }).waitFor();
      await t(page, 'hr-recent-runs').locator('tr', { hasText: 'PR-' }).first().waitFor();
      await s.screenshot(page, 'hr dashboard');

      await page.goto(s.url('/hr/employees'));
      await t(page, 'employee-2').locator('[data-testid="employee-contract"]', { hasText: '3900.00' }).waitFor();
      assert.equal(await t(page, 'employee-3').count(), 0, 'active only by default');
      await s.screenshot(page, 'directory');
      await s.shop.setOffline('api');
      await page.reload();
      await t(page, 'employees-device').waitFor();
      const names = await page.locator('[data-testid^="employee-"] td:first-child').allTextContents();
      assert.ok(names.length >= 5);
      await s.shop.setOffline(false);

      await page.goto(s.url('/hr/employees/2/edit'));
      await page.waitForFunction(() => document.querySelector('[data-testid="ef-name"]')?.value === 'ريم المحاسبة');
      await t(page, 'ef-phone').fill('0599111222');
      await t(page, 'employee-save').click();
      await notice(page, 'تم تحديث بيانات وعقد "ريم المحاسبة" بنجاح');
      assert.equal((await s.shop.requests('/api/hr/contracts/', 'POST')).length, 0, 'no contract for a phone number');
      const [patch] = await s.shop.requests('/api/hr/employees/2/', 'PATCH');
      assert.deepEqual(patch.body, { phone: '0599111222' });

      await page.goto(s.url('/hr/employees/2/edit'));
      await page.waitForFunction(() => document.querySelector('[data-testid="ef-base_rate"]')?.value === '3900.00');
      await t(page, 'ef-base_rate').fill('٤٬١٠٠');
      await t(page, 'employee-save').click();
      await notice(page, 'تم تحديث بيانات وعقد "ريم المحاسبة" بنجاح');
      const [contract] = await s.shop.requests('/api/hr/contracts/', 'POST');
      assert.equal(contract.body.base_rate, '4100.00');
      await t(page, 'employee-2').locator('[data-testid="employee-contract"]', { hasText: '4100.00' }).waitFor();

      await page.goto(s.url('/hr/employees/new'));
      await t(page, 'employee-save').click();
      await t(page, 'employee-error').filter({ hasText: 'الرجاء إدخال اسم الموظف' }).waitFor();
      await t(page, 'ef-name').fill('نور الجديدة');
      await t(page, 'ef-base_rate').fill('0');
      await t(page, 'employee-save').click();
      await t(page, 'employee-error').filter({ hasText: 'الرجاء تحديد الراتب الأساسي أكبر من 0' }).waitFor();
      assert.equal((await s.shop.requests('/api/hr/employees/', 'POST')).length, 0);
    },
  },
  {
    name: 'hr: an advance paid at once after its review, a request approved; the calculator distributes a target net',
    timeoutMs: 150_000,
    async run(s) {
      const page = await open(s, '/hr/advances/new');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="af-employee"] option').length > 2);
      await t(page, 'advance-save').click();
      await t(page, 'advance-error').filter({ hasText: 'الرجاء اختيار الموظف المستفيد' }).waitFor();
      await t(page, 'af-employee').selectOption('2');
      await t(page, 'af-amount').fill('1,000');
      await t(page, 'af-installments').fill('3');
      await t(page, 'advance-save').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'صرف سلفة 1000.00 للموظف ريم المحاسبة' }).waitFor();
      await t(page, 'confirm-rows').filter({ hasText: '3 أقساط (≈ 333.33 / قسط)' }).waitFor();
      await s.screenshot(page, 'advance review');
      await t(page, 'confirm-accept').filter({ hasText: 'تأكيد الصرف الآن' }).click();
      await notice(page, 'صُرفت السلفة 1000.00 وجُدولت أقساطها');
      const [made] = await s.shop.requests('/api/hr/advances/', 'POST');
      assert.deepEqual([made.body.pay_now, made.body.amount, made.body.installments_count], [true, '1000.00', 3]);

      await t(page, 'advances-table').waitFor();
      const pending = page.locator('tr[data-testid^="advance-"]', { hasText: 'بانتظار الاعتماد' }).first();
      await pending.locator('[data-testid="advance-approve"]').click();
      await notice(page, 'تم اعتماد السلفة بنجاح');
      await page.locator('tr[data-testid^="advance-"]', { hasText: 'هبة المبيعات' }).locator('[data-testid="advance-state"]', { hasText: 'معتمدة' }).waitFor();
      await s.screenshot(page, 'advances');

      await page.goto(s.url('/hr/payroll?tab=month'));
      await t(page, 'month-line-1').waitFor();
      await t(page, 'month-line-1').getByRole('link', { name: 'الحاسبة' }).click();
      await t(page, 'calc-advances').waitFor();
      const budget = Number(await t(page, 'calc-budget').textContent());
      await t(page, 'calc-target-net').fill(String(budget - 100));
      await t(page, 'calc-target-net').press('Enter');
      await t(page, 'calc-hint').filter({ hasText: `تم توزيع 100.00 للوصول إلى صافي ${(budget - 100).toFixed(2)}.` }).waitFor();
      await t(page, 'calc-save').click();
      await notice(page, 'حُفظ توزيع السلف والمسحوبات');
      await t(page, 'calc-net').filter({ hasText: (budget - 100).toFixed(2) }).waitFor();
      await s.screenshot(page, 'calculator');
    },
  },
  {
    name: 'hr: a drawing, its repayment voided and the advance cancelled; a quick request; the instalment plan and voucher; the register; the file\'s commission, drawing, user link and statement',
    timeoutMs: 150_000,
    async run(s) {
      const page = await open(s, '/hr/advances');
      await t(page, 'advances-table').locator('tr', { hasText: 'خالد العامل' }).first().waitFor();
      const row = (name, amount) => t(page, 'advances-table').locator('tbody > tr', { hasText: name }).filter({ hasText: amount }).first();

      // A general drawing: refused without an employee, then charged to Reem.
      await t(page, 'drawing-reason').fill('مشتريات شخصية');
      await t(page, 'drawing-amount').fill('120');
      await t(page, 'drawing-save').click();
      await notice(page, 'اختر الموظف');
      await t(page, 'drawing-employee').selectOption({ label: 'ريم المحاسبة' });
      await t(page, 'drawing-save').click();
      await notice(page, 'سُجّلت المسحوبات على حساب الموظف (1155)');
      const drawing = row('ريم المحاسبة', '120.00');
      await drawing.waitFor();
      assert.deepEqual((await s.shop.requests('/api/hr/advances/drawing/', 'POST')).map((r) => r.body.amount), ['120.00']);

      // Repaid in part, which holds the cancel back; the repayment voided, then the drawing cancelled.
      await drawing.locator('[data-testid="advance-repay"]').click();
      await t(page, 'confirm-input').fill('20');
      await t(page, 'confirm-accept').click();
      await notice(page, 'سُجّل السداد ودخل المبلغ الصندوق');
      await row('ريم المحاسبة', '100.00').waitFor();
      assert.equal(await drawing.locator('[data-testid="advance-cancel"]').count(), 0);
      await drawing.locator('[data-testid="advance-details"]').click();
      await t(page, 'advance-settlement').filter({ hasText: 'سداد 20.00' }).locator('[data-testid="settlement-void"]').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'يعود المبلغ ديناً على الموظف ويخرج من الصندوق.' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'أُلغي');
      await t(page, 'advance-settlement').filter({ hasText: 'ملغاة' }).waitFor();
      await s.screenshot(page, 'advances, plan and voided repayment');
      await drawing.locator('[data-testid="advance-cancel"]').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'إلغاء سلفة ريم المحاسبة بمبلغ 120.00؟' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'أُلغيت السلفة');
      await drawing.locator('[data-testid="advance-state"]', { hasText: 'ملغاة' }).waitFor();

      // A quick request: refused without an employee, then waiting for approval.
      await t(page, 'advance-request').click();
      await t(page, 'request-save').click();
      await notice(page, 'يرجى اختيار الموظف');
      await t(page, 'request-employee').selectOption({ label: 'يوسف الحارس' });
      await hasValue(t(page, 'request-amount'), '500');
      await t(page, 'request-save').click();
      await notice(page, 'تم تقديم طلب السلفة وتوليد خطة الأقساط بنجاح');
      await row('يوسف الحارس', '500.00').locator('[data-testid="advance-state"]', { hasText: 'بانتظار الاعتماد' }).waitFor();
      const request = (await s.shop.requests('/api/hr/advances/', 'POST')).at(-1).body;
      assert.deepEqual([request.pay_now, request.amount, request.installments_count], [false, '500.00', 1]);

      // Khaled's advance: its two instalments, and its voucher.
      const khaled = row('خالد العامل', '600.00');
      await khaled.locator('[data-testid="advance-details"]').click();
      await t(page, 'advance-plan').locator('tbody tr', { hasText: '300.00' }).nth(1).waitFor();
      const [voucher] = await Promise.all([page.waitForEvent('download'), khaled.locator('[data-testid="advance-voucher"]').click()]);
      assert.equal(voucher.suggestedFilename(), 'سند_سلفة_خالد العامل.pdf');

      // The register of employees from the directory.
      await page.goto(s.url('/hr/employees'));
      await t(page, 'employee-2').waitFor();
      const [register] = await Promise.all([page.waitForEvent('download'), t(page, 'employees-export').click()]);
      assert.match(register.suggestedFilename(), /^سجل_الموظفين_\d{4}-\d{2}-\d{2}\.xlsx$/);

      // Reem's file: a commission added and deleted, a drawing, her sign-in user linked, the statement exported.
      await page.goto(s.url('/hr/employees/2'));
      await t(page, 'file-commissions').waitFor();
      await t(page, 'commission-amount').fill('75');
      await t(page, 'commission-add').click();
      await notice(page, 'اكتب سبب العمولة');
      await t(page, 'commission-reason').fill('مبيعات الموسم');
      await t(page, 'commission-add').click();
      await notice(page, 'سُجّلت العمولة');
      const commission = t(page, 'file-commissions').locator('tbody tr', { hasText: 'مبيعات الموسم' });
      await commission.filter({ hasText: 'معلّقة' }).waitFor();
      await commission.locator('[data-testid="commission-delete"]').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'العمولة «مبيعات الموسم» بمبلغ 75.00' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'حُذفت العمولة');
      await commission.waitFor({ state: 'detached' });
      await t(page, 'drawing-kind').selectOption('stock');
      await t(page, 'drawing-save').click();
      await notice(page, 'اختر الصنف');
      await t(page, 'drawing-kind').selectOption('drawing');
      await t(page, 'drawing-reason').fill('سحب نقدي');
      await t(page, 'drawing-amount').fill('50');
      await t(page, 'drawing-save').click();
      await notice(page, 'سُجّلت المسحوبات على حسابه');
      await t(page, 'file-rows').locator('tr', { hasText: 'مسحوبات: سحب نقدي' }).filter({ hasText: '-50.00' }).waitFor();
      await t(page, 'file-position').locator('.p-card', { hasText: 'مسحوبات (1155)' }).filter({ hasText: '50.00' }).waitFor();
      await page.locator('.p-note', { hasText: /مدة الخدمة: \d+ سنة/ }).waitFor();
      await t(page, 'file-user-select').selectOption({ index: 1 });
      await notice(page, 'رُبط الموظف بالحساب');
      const linked = (await s.shop.requests('/api/hr/employees/2/link_user/', 'POST'))[0].body.user_id;
      assert.ok(linked);
      await page.waitForFunction(() => !document.querySelector('[data-testid="file-user"] strong')?.textContent.includes('غير مربوط'));
      await s.screenshot(page, 'employee file');
      const [sheet] = await Promise.all([page.waitForEvent('download'), t(page, 'file-export-excel').click()]);
      assert.equal(sheet.suggestedFilename(), 'كشف_حساب_ريم المحاسبة.xlsx');
      await t(page, 'file-user-select').selectOption('');
      await notice(page, 'فُكّ الربط');
    },
  },
];
