import { moneyToText } from '../../core/money';
import { accountProblem, newAccount, withType } from './bank-account-dialog';
import { excessQuestion, quickPayProblem } from './quick-pay-rules';
import { distributeBudget, shareOf, shareOfBalance } from './settlement';
import { IMPORT_BAD_JSON, IMPORT_EMPTY, IMPORT_NOT_ARRAY, stageMovements } from './statement-import';
import { closingBalance, closingWords, periodLabel, periodRange, statementReference, statementTotals, supplierRowLabel } from './supplier-statement-model';
import { archiveOffline } from '../../domain/suppliers/voucher-archive';
import { openingOf } from './opening-balance-dialog';
import { EDIT_BAD_AMOUNTS, EDIT_NO_DATE, EDIT_NO_FUND, cancelPlan, editBody, editProblem, editable } from './voucher-rules';
import { OutboxJob } from '../../offline/store/job-row';

const fmt = (m: number) => moneyToText(m, 2);

describe('daily settlement', () => {
  it.each([
    ['half of 1000 over 600 and 400', [600_000, 400_000], shareOf(1_000_000, 50), [300_000, 200_000]],
    ['all of 1000 over 600 and 400', [600_000, 400_000], shareOf(1_000_000, 100), [600_000, 400_000]],
    ['a budget above the debts pays each in full', [50_000, 20_000], 1_000_000, [50_000, 20_000]],
    ['halves rounded up on both rows would pass 151: the later row gives one back', [150_000, 150_000], 151_000, [76_000, 75_000]],
    ['three thirds of 100 stay within 100', [100_000, 100_000, 100_000], 100_000, [33_000, 33_000, 33_000]],
    ['largest remainders keep the units: 0.6 and 0.4 of 5', [60_000, 40_000, 0], 5_000, [3_000, 2_000, 0]],
    ['no budget', [600_000, 400_000], 0, [0, 0]],
    ['no debt', [0, 0], 1_000_000, [0, 0]],
  ])('%s', (_, debts, budget, expected) => {
    const got = distributeBudget(debts, budget);
    expect(got).toEqual(expected);
    expect(got.reduce((s, x) => s + x, 0)).toBeLessThanOrEqual(Math.max(budget, 0));
  });

  it('never proposes more than the budget however the debts fall', () => {
    for (let seed = 1; seed < 200; seed += 1) {
      const debts = Array.from({ length: 1 + (seed % 7) }, (_, i) => ((seed * 7919 + i * 104_729) % 9_000) * 1000 + 500);
      const budget = ((seed * 31) % 5_000) * 1000;
      const got = distributeBudget(debts, budget);
      expect(got.reduce((s, x) => s + x, 0)).toBeLessThanOrEqual(budget);
      got.forEach((p, i) => expect(p).toBeLessThanOrEqual(debts[i]));
    }
  });

  it('share buttons cut at the document decimals', () => {
    expect(shareOfBalance(100_005, 50, 2)).toBe(50_000);
    expect(shareOfBalance(100_005, 50, 3)).toBe(50_003);
    expect(shareOfBalance(-5_000, 50, 2)).toBe(0);
  });
});

describe('quick pay', () => {
  it.each([
    [100_000, 0, 'f', 99_996, null],
    [100_000, 0, 'f', 99_990, 'المبلغ يتجاوز المتبقي على الفاتورة (99.99). خفّضه أو ألغِ التخصيص.'],
    [0, 0, 'f', null, 'يرجى إدخال مبلغ دفع أو خصم صالح أكبر من الصفر'],
    [-1, 5_000, 'f', null, 'يرجى إدخال مبلغ دفع أو خصم صالح أكبر من الصفر'],
    [10_000, 0, '', null, 'يرجى تحديد الصندوق المراد الصرف منه'],
    [0, 10_000, '', null, null],
  ])('amount %d discount %d fund %j remaining %j', (amount, discount, fund, remaining, expected) => {
    expect(quickPayProblem({ amount, discount, fund, remaining, decimals: 2, fmt })).toBe(expected);
  });

  it('asks about the excess over what is owed', () => {
    expect(excessQuestion(120_000, 0, 100_000, 2, fmt)).toBe('المستحقّ للمورد 100.00 والمبلغ المدخل 120.00 — الفرق 20.00 سيُقيَّد رصيداً دائناً لنا عند المورد. هل تريد المتابعة؟');
    expect(excessQuestion(100_000, 0, 100_000, 2, fmt)).toBeNull();
    expect(excessQuestion(100_004, 0, 100_000, 2, fmt)).toBeNull();
    expect(excessQuestion(10_000, 2_000, -5_000, 2, fmt)).toBe('لا توجد ذمم مستحقة على هذا المورد — كامل مجموع الصرف (10.00) والخصم (2.00) = 12.00 سيُقيَّد رصيداً دائناً لنا عند المورد. هل تريد المتابعة؟');
  });
});

describe('statement import', () => {
  it('stages a purchase at the sum of its items and a payment', () => {
    const r = stageMovements(JSON.stringify([
      { date: '2026-03-01', items: [{ product_name: 'أ', quantity: 24, price: 32 }, { product_name: 'ب', quantity: 10, price: 45 }] },
      { type: 'payment', debit: 500 },
      { items: [{ product_name: 'ج', price: 3 }] },
    ]), '2026-03-09', 2);
    expect(r).toMatchObject({ ok: true, credit: '1218.00', debit: '500.00' });
    if (r.ok) expect(r.rows.map((x) => [x.type, x.date, x.credit])).toEqual([['purchase', '2026-03-01', '1218.00'], ['payment', '2026-03-09', '0.00'], ['purchase', '2026-03-09', '0.00']]);
  });

  it.each([['', IMPORT_EMPTY], ['   ', IMPORT_EMPTY], ['{"a":1}', IMPORT_NOT_ARRAY], ['[{', IMPORT_BAD_JSON]])('%j is refused', (text, error) => {
    expect(stageMovements(text, '2026-03-09', 2)).toEqual({ ok: false, error });
  });
});

describe('supplier statement', () => {
  it('reference, totals without the carried-forward row, closing balance and its words', () => {
    expect(statementReference('SUP-0042', '2026-03-09')).toBe('STMT-0042-20260309');
    expect(statementReference('SUP7', '2026-03-09')).toBe('STMT-7-20260309');
    const rows = [
      { type: 'payment', debit: '0.105', credit: '0', balance_after: '100.210' },
      { type: 'purchase', debit: '0', credit: '100.315', balance_after: '100.315' },
      { type: 'carried_forward', debit: '5', credit: '5', balance_after: '0' },
    ];
    expect(statementTotals(rows, 3)).toEqual({ debit: '0.105', credit: '100.315' });
    expect(closingBalance(rows, {}, '1')).toBe('100.210');
    expect(closingBalance([], { carried_forward: '-3.00' }, '1')).toBe('-3.00');
    expect([closingWords('0'), closingWords('5'), closingWords('-5')]).toEqual(['(متوازن)', '(مستحق للمورد علينا)', '(رصيد مدين لصالحنا)']);
  });

  it.each([
    [{ type: 'payment', payment_method: 'offset' }, 'مقاصّة'],
    [{ type: 'payment', payment_method: 'clearing' }, 'دفعة مقاصة'],
    [{ type: 'payment', payment_method: 'cash' }, 'سند صرف'],
    [{ type: 'client_payment', transaction_type: 'payment' }, 'إرجاع نقدي (زبون)'],
    [{ type: 'client_payment', is_write_off: true }, 'شطب دين (زبون)'],
    [{ type: 'client_sale' }, 'مسحوبات (بيع)'],
    [{ type: 'other', type_label: 'من الخادم' }, 'من الخادم'],
  ])('%j reads %s', (row, label) => {
    expect(supplierRowLabel(row)).toBe(label);
  });

  it('periods from the shop day', () => {
    expect(periodRange('week', '2026-03-11')).toEqual({ from: '2026-03-08', to: '2026-03-11' });
    expect(periodRange('last-month', '2026-01-15')).toEqual({ from: '2025-12-01', to: '2025-12-31' });
    expect([periodLabel('', ''), periodLabel('2026-03-01', '2026-03-01'), periodLabel('2026-03-01', '')]).toEqual(['كل الحركات', '2026-03-01', '2026-03-01 — اليوم']);
  });
});

describe('bank accounts', () => {
  it('a cash box takes its key and name, and needs no account number', () => {
    const box = withType(newAccount('مطاحن'), 'cash_box');
    expect([box.bank_key, box.bank_name]).toEqual(['supplier_cash_box', 'صندوق خاص بالمورد']);
    expect(accountProblem(box)).toBeNull();
    expect(accountProblem(newAccount('مطاحن'))).toBe('يرجى كتابة رقم الآيبان أو رقم الحساب على الأقل');
    expect(accountProblem({ ...newAccount(''), iban: 'PS1' })).toBe('يرجى كتابة اسم المستفيد');
  });
});

describe('offline voucher archive', () => {
  const job = (id: number, type: string, payload: Record<string, unknown>, entity_id?: string) =>
    ({ id, type, payload, entity_id, status: 'pending', created_at: id, retry_count: 0, next_attempt_at: 0 }) as OutboxJob;
  it('shows an edited voucher with its edited values, pending ones first on a day, reversals left out', () => {
    const rows = [
      { id: 5, supplier: 1, amount: '100.00', payment_date: '2026-03-09', payment_method: 'cash' },
      { id: 6, supplier: 1, amount: '40.00', payment_date: '2026-03-08', reversed_payment: 2 },
    ];
    const jobs = [job(1, 'supplier_payment_edit', { amount: '90.00' }, '5'), job(2, 'supplier_payment', { id: 'u1', supplier: 1, amount: '7.00', payment_date: '2026-03-09' })];
    const out = archiveOffline(rows, jobs, {});
    expect(out.map((r) => [r['id'], r['amount'], r['is_pending_sync'] === true])).toEqual([['u1', '7.00', true], [5, '90.00', true]]);
    expect(archiveOffline(rows, jobs, { start_date: '2026-03-10' })).toEqual([]);
  });
});

describe('supplier voucher actions', () => {
  const voucher = (over: Record<string, unknown>) => ({ id: 7, supplier_name: 'شركة الأمل', amount: '150.00', payment_method: 'cash', ...over });

  it.each([
    ['a clearing voucher made by a sale, with its serial', { payment_method: 'clearing', clearing_info: { is_clearing: true, source_type: 'sale', source_serial: 'INV-12' } },
      { refused: 'هذه الدفعة جزء من فاتورة البيع (INV-12). لإلغائها أو تعديلها انتقل إلى فاتورة البيع.' }],
    ['a clearing voucher made by a sale, without one', { payment_method: 'clearing', clearing_info: { is_clearing: true, source_type: 'sale' } },
      { refused: 'هذه الدفعة مرتبطة بفاتورة بيع ويجب إلغاؤها من الفاتورة نفسها.' }],
    ['a clearing voucher of its own', { payment_method: 'clearing', clearing_info: { is_clearing: true, source_type: 'payment' } },
      { title: 'إلغاء دفعة المقاصة', message: 'ستُلغى دفعة المقاصة بقيمة 150.00 للمورد "شركة الأمل" وسند الزبون المقابل لها، ويعود رصيدا الطرفين لما كانا عليه.' }],
    ['a plain voucher', {},
      { title: 'إلغاء سند الصرف', message: 'هل أنت متأكد من إلغاء سند الصرف بقيمة 150.00 للمورد "شركة الأمل"؟ سيتم عكس الأثر المالي في رصيد المورد والصندوق واليومية العامة.' }],
  ])('cancelling %s', (_, over, expected) => {
    expect(cancelPlan(voucher(over), '150.00')).toMatchObject(expected);
  });

  it.each([
    [{ amount: -1, discount: 0, fund: 'f', date: '2026-12-01' }, EDIT_BAD_AMOUNTS],
    [{ amount: 0, discount: 0, fund: 'f', date: '2026-12-01' }, EDIT_BAD_AMOUNTS],
    [{ amount: 0, discount: -5, fund: '', date: '2026-12-01' }, EDIT_BAD_AMOUNTS],
    [{ amount: 1000, discount: 0, fund: '', date: '2026-12-01' }, EDIT_NO_FUND],
    [{ amount: 0, discount: 5000, fund: '', date: '2026-12-01' }, null],
    [{ amount: 1000, discount: 0, fund: 'f', date: '' }, EDIT_NO_DATE],
    [{ amount: 1000, discount: 0, fund: 'f', date: '2026-02-31x' }, EDIT_NO_DATE],
  ])('the edit of %j is refused with %s', (edit, text) => {
    expect(editProblem(edit)).toBe(text);
  });

  const edit = {
    amount: 100_125, discount: 0, method: 'check', fund: 'f2', date: '2026-12-20', reference: ' R-1 ', notes: '', bankAccount: 'a1',
    checkNumber: ' 5501 ', bankName: 'بنك فلسطين', dueDate: '2027-01-15',
  };

  it('sends cheque fields only for a cheque, at the shop decimals, the fund only with an amount', () => {
    expect(editBody(edit, 3)).toEqual({
      amount: '100.125', discount: '0.000', payment_method: 'check', payment_date: new Date('2026-12-20T12:00:00').toISOString(), reference_number: 'R-1', notes: '',
      check_number: '5501', bank_name: 'بنك فلسطين', fund: 'f2', due_date: '2027-01-15',
    });
    const transfer = editBody({ ...edit, method: 'bank_transfer', amount: 0, discount: 2_000 }, 2);
    expect(transfer).toMatchObject({ amount: '0.00', discount: '2.00', check_number: '', bank_name: '', supplier_bank_account: 'a1' });
    expect(transfer).not.toHaveProperty('fund');
    expect(transfer).not.toHaveProperty('due_date');
    expect(editBody({ ...edit, method: 'cash' }, 2)).not.toHaveProperty('supplier_bank_account');
  });

  it('clearing and offset vouchers and cancelled ones are not edited from the archive', () => {
    expect([voucher({}), voucher({ payment_method: 'clearing' }), voucher({ payment_method: 'offset' }), voucher({ is_cancelled: true })].map(editable))
      .toEqual([true, false, false, false]);
  });

  it.each([['12.50', 12_500, 'credit'], ['-7.25', 7_250, 'debit'], [null, 0, 'credit'], ['0', 0, 'credit']])('the opening balance %s shows as %d on the %s side', (value, amount, side) => {
    expect(openingOf(value)).toEqual({ amount, side });
  });
});
