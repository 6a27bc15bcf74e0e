import { describe, expect, it } from 'vitest';
import { decimal, toText } from '../../core/money';
import { OutboxJob } from '../../offline/store/job-row';
import { attendanceDateError, timeOf, workedHours } from './attendance-rules';
import { advanceFormError, advanceReview, createAdvanceBody, editAdvanceBody, settlementAmount } from './advance-rules';
import { contractChange, createBody, emptyEmployeeForm, employeeFormError, employeeFormOf, employeePatch, terminationDate } from './employee-rules';
import { ownAttendance } from './hr.service';
import { buildDeviceBoard, buildDeviceRecords, deviceEmployees, jobMoment } from './device-attendance';
import { amountText, readAmount } from './hr-amounts';
import { AdvanceRow, capToBudget, checkSelection, deductUpToSalary, distributeForNet, distributeTotal, takeRow } from './payroll/advance-distribution';
import { defaultPayrollMonth, monthLabel, quickPayPeriod } from './payroll/payroll-dates';

const texts = (values: readonly { units: bigint; scale: number }[]) => values.map((v) => toText(v, 2));

describe('worked hours', () => {
  it.each([
    ['08:00', '16:00', 8],
    ['22:30', '06:15', 7.75],
    ['2026-12-01T09:10:00', '2026-12-01T17:30:00', 8.33],
    ['09:00:00', '09:20:59', 0.33],
    ['', '16:00', 0],
    ['08:00', null, 0],
    ['xx', '10:00', 0],
  ])('%s to %s is %s', (a, b, hours) => expect(workedHours(a, b)).toBe(hours));

  it('reads a time after a T, else the leading hours and minutes, else the text', () => {
    expect([timeOf('2026-12-01T07:05:00Z'), timeOf('7:05:00'), timeOf('لاحقاً')]).toEqual(['07:05', '07:05', 'لاحقاً']);
  });
});

describe('attendance dates', () => {
  it.each([
    ['2026-03-11', null],
    ['2026-03-12', 'لا يمكن تسجيل الحضور لتاريخ مستقبلي'],
    ['2026-02-09', null],
    ['2026-02-08', 'لا يمكن تسجيل الحضور لتاريخ أقدم من 30 يوماً'],
    ['2026-02-30', 'تاريخ الحضور غير صالح'],
  ])('%s against 2026-03-11', (date, error) => expect(attendanceDateError(date, '2026-03-11')).toBe(error));
});

const job = (id: number, type: string, payload: Record<string, unknown>, created = Date.UTC(2026, 2, 10, 8)): OutboxJob =>
  ({ id, type, payload, status: 'pending', created_at: created }) as OutboxJob;

describe('attendance on the device', () => {
  const employees = [
    { id: 1, name: 'سامي', is_active: 1 },
    { id: 2, name: 'أحمد', is_active: 'true' },
    { id: 3, name: 'سابق', is_active: 0 },
    { id: 4, name: 'محذوف', is_deleted: 1 },
  ];
  const zone = 'Asia/Hebron';

  it('places a job without a date by recorded_at in the shop zone, not its UTC day', () => {
    // 22:30 UTC on the 10th is 00:30 on the 11th in Hebron.
    expect(jobMoment(job(1, 'attendance_check_in', { employee_id: 1, recorded_at: '2026-03-10T22:30:00Z' }), zone)).toEqual({ date: '2026-03-11', time: '00:30' });
    expect(jobMoment(job(2, 'attendance_check_out', { employee_id: 1, date: '2026-03-10', check_out: '23:59:10' }), zone)).toEqual({ date: '2026-03-10', time: '23:59' });
  });

  it('shows a queued check-out after a queued check-in with both times and the hours between', () => {
    const board = buildDeviceBoard({
      employees, zone,
      attendance: [{ id: 9, employee: 2, date: '2026-03-10', check_in: '2026-03-10T08:00:00', check_out: null, status: 'late' }],
      jobs: [
        job(5, 'attendance_check_out', { employee_id: 1, date: '2026-03-10', check_out: '06:15:00' }, Date.UTC(2026, 2, 10, 9)),
        job(4, 'attendance_check_in', { employee_id: 1, date: '2026-03-10', check_in: '22:30:00' }),
        { ...job(6, 'attendance_check_in', { employee_id: 2, date: '2026-03-10', check_in: '07:00:00' }), status: 'failed' },
        job(7, 'attendance_check_in', { employee_id: 2, date: '2026-03-09', check_in: '07:00:00' }),
      ],
    }, '2026-03-10');
    expect(board.board.map((r) => [r.employee_name, r.check_in, r.check_out, r.worked_hours, r.status_display, r.is_pending_sync, r.attendance_id])).toEqual([
      ['سامي', '22:30', '06:15', 7.75, 'حاضر', true, 'offline-4'],
      ['أحمد', '08:00', null, 0, 'متأخر', false, 9],
    ]);
  });

  it('lists records newest first, then by name, with the queued days and filters', () => {
    const src = {
      employees, zone, jobs: [job(1, 'attendance_check_in', { employee_id: 1, date: '2026-03-11', check_in: '08:00:00' })],
      attendance: [
        { id: 1, employee: 2, date: '2026-03-10', check_in: '08:00', check_out: '16:00' },
        { id: 2, employee: 1, date: '2026-03-10', check_in: '08:00', check_out: '12:30', worked_hours: '4.5' },
        { id: 3, employee: 1, date: '2026-03-01', is_deleted: true },
      ],
    };
    const all = buildDeviceRecords(src, {}, 1);
    expect(all.results.map((r) => [r['date'], r['employee_name'], r['worked_hours'], r['is_pending_sync']])).toEqual([
      ['2026-03-11', 'سامي', 0, true], ['2026-03-10', 'أحمد', 8, false], ['2026-03-10', 'سامي', 4.5, false],
    ]);
    expect(buildDeviceRecords(src, { employee: '1', to: '2026-03-10' }, 1).results.map((r) => r['id'])).toEqual([2]);
  });

  it('reads employees offline: flags, search on name or code, sorted by name', () => {
    expect(deviceEmployees(employees, { is_active: true }).map((e) => e['name'])).toEqual(['أحمد', 'سامي']);
    expect(deviceEmployees([...employees, { id: 5, name: 'Zed', employee_code: 'E-9' }], { search: 'e-9' }).map((e) => e['id'])).toEqual([5]);
  });
});

describe('typed amounts', () => {
  it.each([
    ['1,250.50', 2, '1250.50'],
    ['12,5', 2, '12.50'],
    ['١٬٢٥٠٫٧٥', 2, '1250.75'],
    ['١٢٣', 0, '123'],
    ['100.125', 3, '100.125'],
    ['1.005', 2, '1.01'],
    ['-1.005', 2, '-1.01'],
    [' 7 ', 3, '7.000'],
  ])('%s at %s decimals is %s', (text, places, sent) => expect(amountText(readAmount(text), places)).toBe(sent));

  it.each(['', 'abc', '12ab', '1,2,3', '1.2.3', '--5', '12,50,0'])('%j is not an amount', (text) => expect(readAmount(text)).toBeNull());
});

const rows = (...pairs: [string, string, boolean?][]): AdvanceRow[] =>
  pairs.map(([available, input, locked], i) => ({ advance_id: i + 1, available, remaining: available, input, locked: !!locked }));

describe('advance distribution', () => {
  const budget = decimal('1000');

  it('deducts up to the salary oldest first: 600 and 400 of 600 and 700', () => {
    const a = deductUpToSalary(rows(['600', ''], ['700', '']), budget);
    expect([texts(a.amounts), texts(a.remainingAfter), toText(a.total, 2)]).toEqual([['600.00', '400.00'], ['0.00', '300.00'], '1000.00']);
  });

  it('finds 900 typed on a 600 row over-available; the fix gives 600 and 0, deduct up to the salary 600 and 400', () => {
    const r = rows(['600', '900', true], ['700', '']);
    const check = checkSelection(r, budget);
    expect([check.overAvailable, check.error, toText(check.excess, 2), toText(check.room, 2)]).toEqual([[true, false], true, '0.00', '100.00']);
    expect(texts(capToBudget(r, budget))).toEqual(['600.00', '0.00']);
    expect(texts(deductUpToSalary(r, budget).amounts)).toEqual(['600.00', '400.00']);
  });

  it('finds a total over the budget an error and caps it in row order', () => {
    const r = rows(['600', '600', true], ['700', '500', true]);
    const check = checkSelection(r, budget);
    expect([check.error, toText(check.excess, 2)]).toEqual([true, '100.00']);
    expect(texts(capToBudget(r, budget))).toEqual(['600.00', '400.00']);
  });

  it('distributes for a target net of 300 on 1,000: 700 greedily, keeping typed rows', () => {
    const plain = distributeForNet(rows(['600', ''], ['700', '']), budget, decimal('300'));
    expect([toText(plain.desired, 2), texts(plain.allocation.amounts), toText(plain.resultingNet, 2), toText(plain.difference, 2)])
      .toEqual(['700.00', ['600.00', '100.00'], '300.00', '0.00']);
    const kept = distributeForNet(rows(['600', '50', true], ['700', '']), budget, decimal('300'));
    expect(texts(kept.allocation.amounts)).toEqual(['50.00', '650.00']);
    const short = distributeForNet(rows(['100', ''], ['50', '']), budget, decimal('300'));
    expect([toText(short.resultingNet, 2), toText(short.difference, 2)]).toEqual(['850.00', '-550.00']);
  });

  it('caps a target total at the net before advances', () => {
    const d = distributeTotal(rows(['600', ''], ['700', '']), budget, decimal('1200'));
    expect([d.capped, texts(d.allocation.amounts)]).toEqual([true, ['600.00', '400.00']]);
  });

  it('takes a ticked row whole, partly, or not at all when the budget is spent', () => {
    const r = rows(['600', '700', true], ['700', '']);
    expect(toText(takeRow(rows(['600', ''], ['700', '']), 0, budget).taken, 2)).toBe('600.00');
    const partial = takeRow(rows(['600', '600', true], ['700', '']), 1, budget);
    expect([partial.kind, toText(partial.taken, 2), toText(partial.rest, 2)]).toEqual(['partial', '400.00', '300.00']);
    const none = takeRow(rows(['600', '1000', true], ['700', '']), 1, budget);
    expect([none.kind, toText(none.taken, 2)]).toEqual(['exhausted', '0.00']);
    expect(takeRow(r, 1, budget).kind).toBe('partial');
  });

  it('keeps exact decimals where floating point would drift', () => {
    const a = deductUpToSalary(rows(['0.1', ''], ['0.2', '']), decimal('0.3'));
    expect(toText(a.total, 3)).toBe('0.300');
  });
});

describe('payroll months', () => {
  it.each([
    ['2026-03-05', null, '2026-02'],
    ['2026-01-10', null, '2025-12'],
    ['2026-03-11', null, '2026-03'],
    ['2026-03-05', '2026-07', '2026-07'],
    ['2026-03-05', '2026-13', '2026-02'],
  ])('on %s with the query %s the tab opens %s', (today, query, month) => expect(defaultPayrollMonth(today, query)).toBe(month));

  it('labels a month and sets quick-pay periods', () => {
    expect(monthLabel('2026-03')).toBe('03 / 2026 — مارس');
    expect(quickPayPeriod('second_half', '2024-02-20')).toEqual({ start: '2024-02-16', end: '2024-02-29' });
    expect(quickPayPeriod('last_7', '2026-03-03')).toEqual({ start: '2026-02-25', end: '2026-03-03' });
    expect(quickPayPeriod('previous_month', '2026-01-15')).toEqual({ start: '2025-12-01', end: '2025-12-31' });
  });
});

describe('employee form', () => {
  const employee = {
    id: 1, name: 'خالد', employee_code: 'E-1', phone: '0599', email: '', hire_date: '2024-02-01', is_active: true,
    current_contract: { pay_basis: 'monthly', base_rate: '2600.00', pay_frequency: 'monthly', work_days_per_month: 26, work_hours_per_day: '8.00', calendar: null, allowance_label: '', allowance_amount: '0.00' },
  };

  it('starts a contract only when a contract field changed', () => {
    const before = employeeFormOf(employee, '2026-03-10');
    expect(contractChange(before, { ...before, phone: '0598' }, 2)).toBeNull();
    expect(employeePatch(before, { ...before, phone: ' 0598 ' })).toEqual({ phone: '0598' });
    expect(contractChange(before, { ...before, base_rate: '2,600' }, 2)).toBeNull();
    expect(contractChange(before, { ...before, base_rate: '٢٧٠٠٫٥' }, 3)).toMatchObject({ base_rate: '2700.500', pay_basis: 'monthly', calendar: null });
  });

  it.each([
    [{ name: ' ' }, 'الرجاء إدخال اسم الموظف'],
    [{ name: 'س', base_rate: '0' }, 'الرجاء تحديد الراتب الأساسي أكبر من 0'],
    [{ name: 'س', base_rate: 'abc' }, 'الرجاء تحديد الراتب الأساسي أكبر من 0'],
    [{ name: 'س', base_rate: '-5' }, 'الرجاء تحديد الراتب الأساسي أكبر من 0'],
    [{ name: 'س', base_rate: '1' }, null],
  ])('refuses %j with %s', (patch, error) => expect(employeeFormError({ ...emptyEmployeeForm('2026-03-10'), ...patch })).toBe(error));

  it('sends the first contract as initial fields at the shop decimals', () => {
    const body = createBody({ ...emptyEmployeeForm('2026-03-10'), name: ' سامي ', base_rate: '1.005' }, 2);
    expect(body).toMatchObject({ name: 'سامي', hire_date: '2026-03-10', initial_base_rate: '1.01', initial_pay_basis: 'monthly', initial_work_days_per_month: 26 });
    expect(body).not.toHaveProperty('initial_calendar_id');
  });

  it.each([['2026-03-31', '2026-03-31'], ['2026-02-30', null], ['31/03/2026', null], ['', null]])('reads the end date %j as %j', (input, date) =>
    expect(terminationDate(input)).toBe(date));
});

describe('advances', () => {
  const form = { employee: '1', employeeName: 'خالد', amount: '1,000', installments: '3', requestDate: '2026-03-10', fund: '4', fundName: 'الخزنة', reason: ' سفر ', payNow: true };

  it.each([
    [{ employee: '' }, 'الرجاء اختيار الموظف المستفيد'],
    [{ amount: '0' }, 'الرجاء إدخال مبلغ سلفة صحيح'],
    [{ amount: 'abc' }, 'الرجاء إدخال مبلغ سلفة صحيح'],
    [{ installments: '0' }, 'عدد الأقساط يجب أن يكون 1 على الأقل'],
    [{ installments: '1.5' }, 'عدد الأقساط يجب أن يكون 1 على الأقل'],
    [{ installments: '٣', amount: '١٬٠٠٠' }, null],
    [{}, null],
  ])('refuses %j with %s', (patch, error) => expect(advanceFormError({ ...form, ...patch })).toBe(error));

  it('reviews a payment now, a request and an edit', () => {
    const pay = advanceReview(form, null, 2);
    expect([pay.title, pay.message, pay.confirmLabel, pay.type, pay.cancelLabel]).toEqual(['تأكيد صرف السلفة', 'صرف سلفة 1000.00 للموظف خالد', 'تأكيد الصرف الآن', 'warning', 'رجوع للتعديل']);
    expect(pay.rows.map((r) => r.value)).toEqual(['خالد', '1000.00', '3 أقساط (≈ 333.33 / قسط)', '2026-03-10', 'صرف فوري من «الخزنة»', 'سفر']);
    const request = advanceReview({ ...form, payNow: false, installments: '0', reason: '' }, null, 2);
    expect([request.type, request.rows[2].value, request.rows.at(-1)?.value]).toEqual(['info', 'قسط واحد كامل', 'طلب بانتظار الاعتماد والصرف']);
    const edit = advanceReview({ ...form, fundName: '' }, { status: 'paid', kind: 'cash' }, 2);
    expect([edit.title, edit.rows.find((r) => r.label === 'الصندوق المصروف منه')?.value]).toEqual(['تأكيد تعديل السلفة', 'خارج الصناديق']);
  });

  it('sends a create with pay now and only the reason of a locked advance', () => {
    expect(createAdvanceBody(form, 3)).toEqual({ pay_now: true, fund_id: '4', employee: '1', amount: '1000.000', installments_count: 3, request_date: '2026-03-10', fund: '4', reason: 'سفر' });
    expect(editAdvanceBody(form, { status: 'paid', kind: 'cash', installments: [{ status: 'deducted' }] }, 2)).toEqual({ reason: 'سفر' });
    expect(editAdvanceBody(form, { status: 'approved', kind: 'cash' }, 2)).toMatchObject({ amount: '1000.00', fund_id: '4' });
  });

  it.each([['100.125', 3, '100.125'], ['1.005', 2, '1.01'], ['abc', 2, null], ['0', 2, null], ['-3', 2, null]])('repays %j at %s decimals as %j', (text, d, sent) =>
    expect(settlementAmount(text, d)).toBe(sent));
});

describe('own attendance', () => {
  const cashier = { id: 2, role: 'cashier' };
  it.each([
    [cashier, { id: 4, user: 2 }, undefined, true],
    [cashier, null, 2, true],
    [cashier, null, '2', true],
    [cashier, { id: 4, user: null }, 2, false],
    [cashier, null, null, false],
    [{ id: 2, role: 'admin', access_role_system_kind: 'admin' }, { id: 4, user: 2 }, 2, false],
    [{ id: 2, role: 'admin', access_role_system_kind: '' }, { id: 4, user: 2 }, 2, true],
    [{ id: 2, role: 'cashier', is_company_owner: true }, null, 2, false],
  ])('user %j, mirror %j, board user %j: %s', (user, employee, boardUser, own) => expect(ownAttendance(user, employee, boardUser)).toBe(own));
});
