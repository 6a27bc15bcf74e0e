import { columnsFor } from './clients-directory';
import { moneyToText } from '../../core/money';
import { MIXED_BAD_CLEARING, MIXED_BAD_LINE, MIXED_NO_LINES, MixedLine, mixedBody, mixedImage, mixedProblem, proposedAmount } from './mixed-receipt';
import { CLEARING_TEXTS } from '../../domain/payment/clearing-fields';
import { OutboxJob } from '../../offline/store/job-row';
import { priceDeletePlan, pricesWithPending } from '../../domain/clients/client-prices';
import { offsetProblem, netWording } from '../parties/linked-account-card';
import { exportParams, quickRange, rangeInvalid, readLayout, reversalsFor, statementFileName, DEFAULT_LAYOUT, ExportChoice } from '../../domain/parties/statement-export';
import { activeTab, tabQuery } from '../../shared/tabs/workspace-tabs';
import { checkBalance, datedDemand } from '../../domain/clients/balance-check';
import { checkClientForm, clientFields, formValueOf } from '../../domain/clients/client-form-model';
import { bucketOf, debtSummary, debtorsOf, filterDebtors, niceStep, shortAmount } from './debt-analysis';
import { demandLetter, letterSuffix, linkOnlyText } from './demand-letter';
import { balanceAfter, openingVoucher, voucherSavedText, voucherSubmitLabel } from './payment-texts';
import { clientStatementLines, statementBalance } from '../../domain/clients/statement-rows';

const fmt = (m: number) => moneyToText(m, 2);
const DAY = 86_400_000;

describe('debt analysis on the device', () => {
  const now = Date.UTC(2026, 2, 10, 12);
  const clients = [
    { id: 1, client_name: 'أ', balance: '250', last_transaction: { date: new Date(now - 45 * DAY).toISOString() } },
    { id: 2, client_name: 'ب', balance: '150', updated_at: new Date(now - 5 * DAY).toISOString() },
    { id: 3, client_name: 'ت', balance: '60', created_at: new Date(now - 100 * DAY).toISOString() },
    { id: 4, client_name: 'ث', balance: '20', last_transaction: { date: new Date(now + 3 * DAY).toISOString() } },
    { id: 5, client_name: 'ج', balance: '0.004' },
  ];
  it('one debtor per risk, 45 days in 31_60 and inactive, sums exact', () => {
    const debtors = debtorsOf(clients, now, 2);
    expect(debtors.map((d) => [d['id'], d.risk_level, d.days_since_last_activity, d.bucket])).toEqual([
      [1, 'critical', 45, '31_60'], [2, 'high', 5, '0_30'], [3, 'medium', 100, '90_plus'], [4, 'low', 0, '0_30'],
    ]);
    const s = debtSummary(debtors, 2);
    expect(s).toMatchObject({ total_debt: '480.00', total_debtors: 4, critical_count: 1, high_count: 1, medium_count: 1, low_count: 1, inactive_debtors: 2, avg_debt: '120.00', avg_days_since_last_activity: 38, top5_share: 1 });
    expect(s.aging).toEqual([{ bucket: '0_30', count: 2, amount: '170.00' }, { bucket: '31_60', count: 1, amount: '250.00' }, { bucket: '61_90', count: 0, amount: '0.00' }, { bucket: '90_plus', count: 1, amount: '60.00' }]);
    expect(filterDebtors(debtors, { category: 'inactive', sort: 'balance_asc' }).map((d) => d['id'])).toEqual([3, 1]);
    expect(filterDebtors(debtors, { category: 'stale' }).map((d) => d['id'])).toEqual([3]);
    expect(debtSummary([], 2)).toMatchObject({ total_debt: '0.00', avg_debt: '0.00', top5_share: 0 });
  });

  it.each([[30, '0_30'], [31, '31_60'], [60, '31_60'], [61, '61_90'], [90, '61_90'], [91, '90_plus']] as const)('%d days is %s', (days, bucket) => {
    expect(bucketOf(days)).toBe(bucket);
  });

  it.each([[0.7, 1], [1.3, 2], [2.2, 2.5], [3, 5], [7, 10], [130, 200], [0.024, 0.025]])('a step for %d is %d', (raw, step) => {
    expect(niceStep(raw)).toBeCloseTo(step, 10);
  });

  it('shortens amounts for the chart', () => {
    expect([shortAmount(950), shortAmount(1500), shortAmount(2_340_000)]).toEqual(['950', '1.5k', '2.3M']);
  });
});

describe('demand letters', () => {
  it.each([
    ['friendly', 'مرحباً سامر 👋\n\nنود تذكيركم بأن رصيدكم المستحق لدى المتجر يبلغ حالياً 50.00 ₪.\n\nنأمل منكم التكرم بتسديد المبلغ في أقرب وقت ممكن.\n\nشاكرين لكم حسن تعاملكم 🙏\nالمتجر'],
    ['formal', 'السيد/ة سامر المحترم/ة،\n\nتحية طيبة وبعد،\n\nنود إعلامكم بأن رصيدكم المستحق لدى المتجر يبلغ حالياً 50.00 ₪.\n\nنرجو التكرم بتسوية المبلغ المستحق خلال الأيام القادمة.\n\nنشكر لكم تعاونكم وثقتكم الدائمة.\n\nمع فائق الاحترام،\nالمتجر'],
    ['firm', 'السيد/ة سامر المحترم/ة،\n\nتحية طيبة،\n\nنود لفت انتباهكم إلى أن رصيدكم المستحق لدى المتجر البالغ 50.00 ₪ لم يتم تسديده حتى الآن رغم التذكيرات السابقة.\n\nنرجو منكم المبادرة بتسوية المبلغ المستحق في أقرب فرصة ممكنة تجنباً لأي إجراءات إضافية.\n\nمع التقدير،\nالمتجر'],
  ] as const)('%s', (tone, text) => {
    expect(demandLetter(tone, 'سامر', '50.00 ₪', '  ')).toBe(text);
  });

  const shop = '\n\nلمتابعة كشف حسابك:\n{link}\nرمز الدخول: {pin}';
  it.each([
    ['a new link keeps its own suffix', { url: 'https://x/p/1', pin: '4821', messageSuffix: '\nكشف: https://x/p/1 (الرمز 4821)' }, '\nكشف: https://x/p/1 (الرمز 4821)'],
    ['a new link without one fills the shop\'s', { url: 'https://x/p/1', pin: '4821' }, '\n\nلمتابعة كشف حسابك:\nhttps://x/p/1\nرمز الدخول: 4821'],
    ['the live link has no PIN to give', { url: 'https://x/p/1' }, '\n\nلمتابعة كشف حسابك:\nhttps://x/p/1\nرمز الدخول: '],
  ])('the statement link: %s', (_, link, suffix) => expect(letterSuffix(link, shop)).toBe(suffix));

  it('sends the link alone with its greeting', () => {
    expect(linkOnlyText('سامر', '\nhttps://x/p/1')).toBe('مرحباً سامر، يمكنك الاطّلاع على كشف حسابك مباشرة:\nhttps://x/p/1');
  });
});

describe('balance check before a demand', () => {
  it.each([
    ['verified', async () => ({ balance: '50.004' }), 50_000, 'verified'],
    ['changed by half a cent', async () => ({ balance: '50.005' }), 50_000, 'changed'],
    ['a failed read', async () => { throw new Error('x'); }, 50_000, 'unverified'],
  ] as const)('%s', async (_, read, onScreen, state) => {
    expect((await checkBalance(read as () => Promise<Record<string, unknown>>, onScreen, () => 7)).state).toBe(state);
  });

  it('a late answer leaves the balance unverified', async () => {
    const check = await checkBalance(() => new Promise(() => undefined), 9_000, () => 1, 20);
    expect(check).toEqual({ state: 'unverified', balance: 9_000, at: 1 });
  });

  it('dates the text', () => {
    expect(datedDemand('حتى {date}', true, { state: 'verified', balance: 1, at: 0 }, '10:00')).toBe('حتى 10:00');
    expect(datedDemand('نص', false, { state: 'changed', balance: 1, at: 0 }, '10:00')).toBe('نص\n(الرصيد حسب سجلّاتنا حتى 10:00)');
    expect(datedDemand('حتى {date}', true, { state: 'unverified', balance: 1, at: 0 }, '10:00')).toBe('حتى ');
  });
});

describe('vouchers', () => {
  it('names what they do', () => {
    expect([voucherSubmitLabel('receipt', 0, 5_000, fmt), voucherSubmitLabel('receipt', 10_000, 1_000, fmt), voucherSubmitLabel('payment', 3_000, 0, fmt)])
      .toEqual(['تسجيل خصم 5.00', 'تسجيل قبض 10.00 + خصم 1.00', 'صرف 3.00']);
    expect(voucherSavedText('receipt', 50_000, 0, true, fmt)).toBe('حُفظ قبض 50.00 على الجهاز — يُرفع حين يعود الاتصال');
    expect(voucherSavedText('receipt', 0, 5_000, false, fmt)).toBe('تم تسجيل خصم 5.00 ✓');
  });

  it('open as a payment out for a client in credit, with the outstanding amount', () => {
    expect(openingVoucher(-20_000)).toEqual({ type: 'payment', amount: 20_000 });
    expect(openingVoucher(0)).toEqual({ type: 'receipt', amount: null });
    expect([balanceAfter('receipt', 100_000, 30_000, 5_000), balanceAfter('payment', -20_000, 20_000, 0)]).toEqual([65_000, 0]);
  });
});

describe('client form', () => {
  const o = { phoneRequired: false, country: 'PS', decimals: 2 as const };
  const base = formValueOf(null, '2026-03-09', 2);
  it.each([
    [{ name: ' ' }, 'الرجاء إدخال اسم الزبون'],
    [{ name: 'س', phone: '12ab' }, 'صيغة رقم الهاتف غير صحيحة'],
    [{ name: 'س', phone: '0599' }, 'صيغة رقم الهاتف غير صحيحة'],
    [{ name: 'س', openingAmount: '-5' }, 'الرصيد الافتتاحي يجب أن يكون رقماً موجباً — اختر «له» إن كان الرصيد لصالح الزبون'],
    [{ name: 'س', openingAmount: 'abc' }, 'الرصيد الافتتاحي يجب أن يكون رقماً موجباً — اختر «له» إن كان الرصيد لصالح الزبون'],
    [{ name: 'س', phone: '0599123456', openingAmount: '٢٥٫٥' }, null],
  ])('%j', (v, text) => {
    expect(checkClientForm({ ...base, ...v }, o)?.text ?? null).toBe(text);
  });

  it('requires the phone when the shop does, and sends the credit side negated', () => {
    expect(checkClientForm({ ...base, name: 'س' }, { ...o, phoneRequired: true })?.text).toBe('رقم هاتف الزبون إلزامي بحسب سياسة المتجر');
    expect(clientFields({ ...base, name: ' س ', openingAmount: '25', openingSide: 'credit' }, { decimals: 2, create: true, withOpening: true }))
      .toEqual({ client_name: 'س', debt_limit: '0.00', opening_balance: '-25.00', opening_balance_date: '2026-03-09', is_active: true });
    expect(clientFields({ ...base, name: 'س', openingAmount: '25', active: false }, { decimals: 2, create: false, withOpening: false }))
      .toEqual({ client_name: 'س', debt_limit: '0.00', is_active: false });
  });

  it('saves the phone in ASCII digits and the name without direction overrides', () => {
    const v = { ...base, name: 'سامي \u202E0599123456\u202C \u202Dالمحل\u202C', phone: '٠٥٩٩12٣٤٥٦', debtLimit: '١٠٠' };
    expect(checkClientForm(v, o)).toBeNull();
    expect(clientFields(v, { decimals: 2, create: false, withOpening: false }))
      .toEqual({ client_name: 'سامي 0599123456 المحل', phone: '0599123456', debt_limit: '100.00', is_active: true });
    expect(checkClientForm({ ...base, name: '\u202E\u202C' }, o)?.text).toBe('الرجاء إدخال اسم الزبون');
  });
});

describe('client statement rows', () => {
  it('puts each row on its side with its label and hides reversals when asked', () => {
    const { lines, hiddenReversals } = clientStatementLines([
      { id: 'p1', type: 'payment', transaction_type: 'receipt', amount: '10', discount: '2', balance_after: '88' },
      { id: 'w1', type: 'payment', transaction_type: 'receipt', amount: '0', discount: '5', is_write_off: true },
      { id: 'r1', type: 'payment', transaction_type: 'payment', amount: '7' },
      { id: 's1', type: 'sale', payment_type: 'mixed', amount: '100', credit_amount: '40' },
      { id: 'x', type: 'sale', amount: '9', is_reversal: true },
    ], true);
    expect(lines.map((l) => [l.label, l.debit, l.credit, l.detail])).toEqual([
      ['سند قبض', null, 12_000, 'خصم 2'], ['شطب دين', null, 5_000, 'شطب 5'], ['سند صرف (إرجاع)', 7_000, null, ''], ['بيع متعدد', 40_000, null, 'من فاتورة 100'],
    ]);
    expect(hiddenReversals).toBe(1);
  });

  it.each([
    ['a saved statement ending at 25 beside a client record at 0', { current_balance: '25.00' }, { balance: '0.00' }, 25_000],
    ['a statement that gives no closing balance', {}, { balance: '12.50' }, 12_500],
    ['a statement settled to zero', { current_balance: 0 }, { balance: '40.00' }, 0],
    ['a client in credit, no record', { current_balance: '-7.25' }, null, -7_250],
  ])("the balance card: %s", (_, statement, client, balance) => {
    expect(statementBalance(statement, client)).toBe(balance);
  });
});

describe('statement export', () => {
  const choice = (c: Partial<ExportChoice> = {}): ExportChoice => ({ period: 'all', from: '', to: '', combined: false, reversals: '0', layout: { ...DEFAULT_LAYOUT }, ...c });
  it.each([
    ['the whole history where the reset period is allowed', choice(), { resetAllowed: true }, { scope: 'lifetime' }],
    ['since the last reset', choice({ period: 'reset' }), { resetAllowed: true }, { scope: 'reset' }],
    ['a range, combined', choice({ period: 'range', from: '2026-01-01', to: '2026-01-31', combined: true }), { resetAllowed: false }, { start_date: '2026-01-01', end_date: '2026-01-31', include_linked: '1' }],
    ['the supplier statement without a range', choice(), { resetAllowed: false }, {}],
  ])('%s', (_, c, o, extra) => {
    expect(exportParams('pdf', c, o)).toEqual({ export: 'pdf', orientation: 'portrait', items: '1', journal: '1', notes: '1', created_by: '0', tafqeet: '1', signatures: '1', reversals: '0', ...extra });
  });

  it('keeps the layout over the defaults, fixes reversals by the shop setting, blocks a reversed range', () => {
    const store = { get: () => JSON.stringify({ orientation: 'landscape', created_by: true, items: 'yes', bogus: 1 }), set: () => undefined, remove: () => undefined, keys: () => [] };
    expect(readLayout(store)).toEqual({ ...DEFAULT_LAYOUT, orientation: 'landscape', created_by: true });
    expect([reversalsFor('hide', '1'), reversalsFor('show', '0'), reversalsFor('ask', '1')]).toEqual(['0', '1', '1']);
    expect(rangeInvalid(choice({ period: 'range', from: '2026-02-01', to: '2026-01-01' }))).toBe(true);
    expect(quickRange('last-month', '2026-03-15')).toEqual({ from: '2026-02-01', to: '2026-02-28' });
  });

  it.each([
    ['كشف_حساب_مورد_أحمد/../سامي', false, 'كشف_حساب_مورد_أحمد_سامي.pdf'],
    ['كشف_حساب_مورد_سامي عودة', true, 'كشف_حساب_موحد_سامي_عودة.pdf'],
    ['../..', false, 'كشف_حساب.pdf'],
  ])('%j is one file: %s', (base, combined, name) => {
    expect(statementFileName(base, 'pdf', combined)).toBe(name);
  });
});

describe('linked accounts and workspace tabs', () => {
  it('an offset above its limit, of nothing, or with too many decimals is refused', () => {
    expect(offsetProblem('90.01', 90_000, 2, fmt)).toBe('أقصى ما يمكن مقاصّته 90.00.');
    expect(offsetProblem('0', 90_000, 2, fmt)).toBe('أدخل مبلغاً أكبر من صفر.');
    expect(offsetProblem('1.005', 90_000, 2, fmt)).not.toBeNull();
    expect(offsetProblem('90.000', 90_000, 3, fmt)).toBeNull();
    expect([netWording(5, 1), netWording(1, 5), netWording(2, 2)]).toEqual(['الصافي: هو مدينٌ لنا', 'الصافي: نحن مدينون له', 'الصافي: الحسابان متقابلان']);
  });

  it('falls back to the first visible tab and leaves the first tab out of the address', () => {
    const tabs = [{ id: 'directory', label: '', permission: 'a' }, { id: 'collection', label: '', permission: 'b' }];
    expect([activeTab(tabs, tabs, 'bogus'), activeTab(tabs, tabs, 'collection'), activeTab(tabs, [tabs[1]], 'directory')]).toEqual(['directory', 'collection', 'collection']);
    expect([tabQuery(tabs, 'directory'), tabQuery(tabs, 'collection')]).toEqual([{ tab: null }, { tab: 'collection' }]);
  });
});

describe('special prices offline', () => {
  const job = (id: number, type: string, payload: Record<string, unknown>, created_at = id) =>
    ({ id, type, payload, entity_id: '7', client_uuid: `u${id}`, status: 'pending', created_at, retry_count: 0, next_attempt_at: 0 }) as OutboxJob;
  const stored = [{ id: 11, client: 7, product: 1, product_unit: null, price: '11.00' }, { id: 12, client: 7, product: 2, product_unit: 5, price: '3.00' }];

  it('applies pending sets and deletes in order', () => {
    const jobs = [job(1, 'client_price_set', { product: 1, product_unit: null, price: '10.50' }), job(2, 'client_price_set', { product: 3, price: '1.00' }), job(3, 'client_price_delete', { id: 12 })];
    expect(pricesWithPending(stored, jobs, '7').map((r) => [r['id'], r['product'], r['price']])).toEqual([[11, 1, '10.50'], ['u2', 3, '1.00']]);
  });

  it.each([
    ['a price the server holds, edited offline: the set is dropped and a delete queued', { product: 1, product_unit: null }, [job(1, 'client_price_set', { product: 1, product_unit: null, price: '10.50' })], { dropJobIds: [1], queueDeleteOf: '11' }],
    ['a price only in its pending set: folded away', { product: 3 }, [job(2, 'client_price_set', { product: 3, price: '1.00' })], { dropJobIds: [2], queueDeleteOf: null }],
    ['a price on the server without a pending set: a delete only', { product: 2, product_unit: 5 }, [], { dropJobIds: [], queueDeleteOf: '12' }],
  ])('%s', (_, price, jobs, plan) => {
    expect(priceDeletePlan(price, stored, jobs, '7')).toEqual(plan);
  });
});

describe('mixed receipts', () => {
  const line = (method: string, amount: number | null, fund = 'f1', reference = ''): MixedLine => ({ method, amount, fund, reference });

  it.each([
    ['the whole debt first', 20_000, 0, [], 2, 20_000],
    ['what the lines leave', 20_000, 0, [line('cash', 12_000)], 2, 8_000],
    ['after the discount', 20_000, 5_000, [line('cash', 12_000)], 2, 3_000],
    ['never below zero', 20_000, 0, [line('cash', 25_000)], 2, 0],
    ['at three decimals', 10_335, 0, [line('cash', 10_000)], 3, 335],
    ['rounded at two decimals', 10_335, 0, [line('cash', 10_000)], 2, 340],
  ] as const)('a new line proposes %s', (_, balance, discount, lines, decimals, expected) => {
    expect(proposedAmount(balance, discount, lines, decimals)).toBe(expected);
  });

  it.each([
    [[], MIXED_NO_LINES],
    [[line('cash', 5_000), line('bank_transfer', 0)], MIXED_BAD_LINE],
    [[line('cash', null)], MIXED_BAD_LINE],
    [[line('cash', 5_000)], null],
  ])('lines %j are refused with %s', (lines, text) => {
    expect(mixedProblem(lines)).toBe(text);
  });

  const aqsa = { id: 7, supplier_name: 'مطاحن الأقصى' };
  const cleared = (over: Partial<NonNullable<MixedLine['clearing']>> = {}): MixedLine => ({
    ...line('clearing', 4_000, ''), clearing: { supplier: aqsa, account: null, paidVia: 'wallet', reference: ' W-2 ', ...over },
  });
  it.each([
    ['a clearing line never filled in', [line('cash', 5_000), line('clearing', 4_000, '')], false, MIXED_BAD_CLEARING],
    ['a clearing line without its supplier', [cleared({ supplier: null })], false, CLEARING_TEXTS.supplierRequired],
    ['a clearing line without the account the shop requires', [cleared()], true, CLEARING_TEXTS.accountRequired],
    ['a complete clearing line', [line('cash', 5_000), cleared()], false, null],
  ] as const)('%s', (_, lines, requireAccount, text) => {
    expect(mixedProblem(lines, requireAccount)).toBe(text);
  });

  it('sends a clearing line with its supplier and no fund, and carries the first clearing picture', () => {
    const picture = new File(['x'], 'notice.jpg');
    const lines = [line('cash', 1_000), { ...cleared(), image: picture }];
    const body = mixedBody({ client: 4, discount: 0, date: '2026-12-20', notes: '', lines, showFunds: true, decimals: 2 });
    expect((body['lines'] as unknown[])[1]).toEqual({ payment_method: 'clearing', amount: '4.00', fund: null, clearing_supplier: 7, supplier_bank_account: null, customer_paid_via: 'wallet', reference_number: 'W-2' });
    expect(mixedImage(lines)).toBe(picture);
    expect(mixedImage([line('cash', 1_000)])).toBeNull();
  });

  it('sends each line at the decimals, a reference only off cash, no fund where funds are hidden', () => {
    const lines = [line('cash', 12_000, 'f1', 'ignored'), line('bank_transfer', 8_125, 'b1', ' TR-9 ')];
    const body = mixedBody({ client: 4, discount: 0, date: '2026-12-20', notes: ' ', lines, showFunds: true, decimals: 3 });
    expect(body).toEqual({
      client: 4, discount: '0.000', payment_date: new Date('2026-12-20T12:00:00').toISOString(),
      lines: [{ payment_method: 'cash', amount: '12.000', fund: 'f1' }, { payment_method: 'bank_transfer', amount: '8.125', fund: 'b1', reference_number: 'TR-9' }],
    });
    expect((mixedBody({ client: 4, discount: 0, date: '2026-12-20', notes: 'x', lines, showFunds: false, decimals: 2 })['lines'] as { fund: unknown }[]).map((l) => l.fund)).toEqual([null, null]);
  });
});

describe('the directory\'s columns by its width', () => {
  it.each([
    [1200, ['number', 'name', 'phone', 'balance', 'limit', 'actions']],
    [990, ['number', 'name', 'phone', 'balance', 'limit', 'actions']],
    [989, ['name', 'phone', 'balance', 'actions']],
    [560, ['name', 'phone', 'balance', 'actions']],
    [559, ['name', 'balance', 'actions']],
  ])('%d px shows %j', (width, keys) => expect([...columnsFor(width)]).toEqual(keys));
});
