import { MoneyDecimals, moneyToText } from '../../core/money';
import { SHOP_HOST_KEY } from '../../core/session/shop-host';
import { memoryStore } from '../../core/storage/web-storage';
import { HeldPurchaseStore } from '../../domain/purchases/held-purchases';
import { BodyOptions, EditContext, PurchaseForm, baseAmount, fieldsObject, purchaseFields, readRate, saveProblem } from './purchase-body';
import { PurchaseLine, PurchaseProduct, invoiceTotals, lineTotal, matchBarcode, newLine, occurrence, stepQuantity } from './purchase-lines';
import { documentReference, expiryOf, normaliseRow, offlinePage, offlineSummary, paidPercent, paymentBadge, statusText } from '../../domain/purchases/purchase-rows';
import { ReturnLine, baseUnitLine, returnBody, returnProblem, returnRowState } from '../../domain/purchases/return-rules';
import { saveErrorText } from './purchase-form';
import { settleProblem, settleRoad } from './settle-dialog';
import { customUnitOf } from './custom-unit-dialog';

const fmt = (m: number) => moneyToText(m, 2);
const tea: PurchaseProduct = { id: 1, product_name: 'شاي', barcode: '6251001', purchase_price: '8.00', units: [{ id: 7, unit_name: 'كرتونة', conversion_factor: 12, barcode: 'C-1' }] };

function line(fields: Partial<PurchaseLine>): PurchaseLine {
  return { ...newLine(tea, null, null, 2), ...fields };
}

function form(fields: Partial<PurchaseForm> = {}): PurchaseForm {
  return {
    supplier: '5', supplier_name: 'الأمل', warehouse: null, invoice_number: '', purchase_date: '2026-03-10', due_date: '', mode: 'credit', fund: null,
    paid_cash: 0, paid_bank: 0, paid_cash_fund: null, paid_bank_fund: null, discount: 0, note: '', currency_code: null, rate_text: '',
    lines: [line({ quantity: 2, price: 10_000 })], opened_at: null, ...fields,
  };
}

const options = (fields: Partial<BodyOptions> = {}): BodyOptions => ({
  decimals: 2, multiCurrency: false, baseCurrency: 'ILS', baseDecimals: 2, edit: null, online: true, hasCashFund: true, hasBankFund: true, draftId: null, photo: null, ...fields,
});

const edit = (fields: Partial<EditContext> = {}): EditContext => ({
  loadedPaidCash: 0, loadedPaidBank: 0, paidAmount: 0, activePayments: 0, activeReturns: 0, loadedSupplier: '5', paymentsAction: 'move', returnsAction: 'move', ...fields,
});

describe('purchase lines', () => {
  it.each([
    ['price × quantity', { price: 2_500, quantity: 4, discount: 0 }, 2, 10_000],
    ['less the line discount', { price: 2_500, quantity: 4, discount: 1_000 }, 2, 9_000],
    ['never below 0', { price: 1_000, quantity: 1, discount: 5_000 }, 2, 0],
    ['1.005 × 1 rounds half away from zero to 1.01', { price: 1_005, quantity: 1, discount: 0 }, 2, 1_010],
    ['kept at three decimals for a three-decimal currency', { price: 1_005, quantity: 1, discount: 0 }, 3, 1_005],
    ['0.335 × 3 = 1.005 → 1.01', { price: 335, quantity: 3, discount: 0 }, 2, 1_010],
  ] as const)('%s', (_n, l, d, total) => {
    expect(lineTotal(l, d as MoneyDecimals)).toBe(total);
  });

  it.each([
    ['standard + from 1', { quantity: 1, is_weighted: false, product_type: 'standard' }, 1, 2],
    ['standard − stays at 1', { quantity: 1, is_weighted: false, product_type: 'standard' }, -1, 1],
    ['weighted − by 0.5', { quantity: 1.2, is_weighted: true, product_type: 'standard' }, -1, 0.7],
    ['weighted − stops at 0.001', { quantity: 0.3, is_weighted: true, product_type: 'standard' }, -1, 0.001],
    ['raw material + by 0.5', { quantity: 0.001, is_weighted: false, product_type: 'raw_material' }, 1, 0.501],
  ] as const)('steps: %s', (_n, l, dir, next) => {
    expect(stepQuantity(l, dir)).toBe(next);
  });

  it('prices a unit from its own purchase price, else the product price times the factor; counts repeated products', () => {
    expect(newLine(tea, tea.units![0], null, 2)).toMatchObject({ price: 96_000, product_unit: '7', conversion_factor: 12, unit_name: 'كرتونة' });
    expect(newLine(tea, { id: 8, unit_name: 'ربطة', conversion_factor: 6, purchase_price: '45.00' }, null, 2).price).toBe(45_000);
    const lines = [line({ price: 8_000 }), line({ product: '2' }), line({ price: 7_500 })];
    expect(lines.map((_, i) => occurrence(lines, i))).toEqual(['1 من 2', null, '2 من 2']);
  });

  it('totals: a discount above the items gives a net of 0', () => {
    expect(invoiceTotals([line({ price: 10_000, quantity: 2 })], 25_000, 2)).toEqual({ items: 20_000, net: 0 });
    expect(invoiceTotals([line({ price: 10_000, quantity: 2 })], 1_005, 2)).toEqual({ items: 20_000, net: 18_990 });
  });

  const catalogue: PurchaseProduct[] = [
    { id: 1, product_name: 'محذوف', barcode: '555', is_deleted: true },
    { id: 2, product_name: 'أ', barcode: '123' },
    { id: 3, product_name: 'ب', barcode: '00123' },
    { id: 4, product_name: 'ج', barcode: '9', units: [{ id: 40, barcode: 'Box 1', conversion_factor: 6 }], additional_barcodes: ['777', { barcode: '00555' }] },
  ];
  it.each([
    ['an exact match wins over one without zeros', '00123', 3, null],
    ['white space and case are ignored', ' box1 ', 4, 40],
    ['an additional barcode', '777', 4, null],
    ['a deleted product is skipped; leading zeros dropped finds another', '555', 4, null],
    ['nothing for zeros alone', '000', null, null],
  ] as const)('barcode: %s', (_n, code, product, unit) => {
    const hit = matchBarcode(catalogue, code);
    expect(hit ? [Number(hit.product.id), hit.unit?.id ?? null] : [null, null]).toEqual([product, unit]);
  });

  it('"00123" finds "123" only when no exact match exists', () => {
    expect(Number(matchBarcode(catalogue.filter((p) => p.id !== 3), '00123')?.product.id)).toBe(2);
  });
});

describe('saving a purchase', () => {
  it.each([
    ['no supplier', form({ supplier: null }), options(), 'الرجاء اختيار المورد'],
    ['offline supplier change with links', form({ supplier: '9' }), options({ online: false, edit: edit({ activeReturns: 1 }) }), 'نقل فاتورة شراء لها سندات صرف أو مرتجعات نشطة يتطلب اتصالاً بالخادم.'],
    ['a negative split part', form({ mode: 'split', paid_cash: -1_000, paid_cash_fund: '1' }), options(), 'المبلغ المدفوع لا يكون سالباً'],
    ['parts above the net', form({ mode: 'split', paid_cash: 15_000, paid_bank: 5_010, paid_cash_fund: '1', paid_bank_fund: '3' }), options(), 'مجموع المدفوع نقداً وبنكياً أكبر من صافي الفاتورة'],
    ['a cash part without a cash fund', form({ mode: 'split', paid_cash: 5_000 }), options({ hasCashFund: false }), 'لا يوجد صندوق نقدي نشط يُصرف منه الجزء النقدي'],
    ['a bank part without a bank fund', form({ mode: 'split', paid_bank: 5_000 }), options({ hasBankFund: false }), 'لا يوجد صندوق بنكي نشط يُصرف منه الجزء البنكي'],
    ['the net below what was paid', form({ lines: [line({ price: 5_000 })] }), options({ edit: edit({ paidAmount: 6_000 }) }), 'سُدِّد على الفاتورة 6.00 — لا يمكن خفض صافي الفاتورة دونه قبل إلغاء السندات أو فصلها.'],
    ['no lines', form({ lines: [] }), options(), 'الرجاء إضافة أصناف للفاتورة'],
    ['no date', form({ purchase_date: '' }), options(), 'الرجاء تحديد تاريخ الفاتورة'],
    ['an empty rate', form({ currency_code: 'USD' }), options({ multiCurrency: true }), 'أدخل سعر الصرف لعملة الفاتورة.'],
    ['a rate with 7 decimals', form({ currency_code: 'USD', rate_text: '3.1234567' }), options({ multiCurrency: true }), 'سعر الصرف غير صالح (حتى 6 منازل عشرية).'],
    ['a rate of 0', form({ currency_code: 'USD', rate_text: '٠٫٠' }), options({ multiCurrency: true }), 'سعر الصرف يجب أن يكون أكبر من صفر.'],
    ['a due date before the purchase date', form({ due_date: '2026-03-09' }), options(), 'تاريخ الاستحقاق لا يسبق تاريخ الفاتورة'],
    ['parts equal to the net pass', form({ mode: 'split', paid_cash: 15_000, paid_bank: 5_000, paid_cash_fund: '1', paid_bank_fund: '3' }), options(), null],
    ['the net at the paid amount passes', form({ lines: [line({ price: 6_000 })] }), options({ edit: edit({ paidAmount: 6_000 }) }), null],
    ['unlinking on a supplier change frees the net', form({ supplier: '9', lines: [line({ price: 5_000 })] }), options({ edit: edit({ paidAmount: 6_000, activePayments: 1, paymentsAction: 'unlink' }) }), null],
  ] as const)('%s', (_n, f, o, problem) => {
    expect(saveProblem(f, o, fmt)).toBe(problem);
  });

  it.each([
    ['Arabic-Indic with ٫', '٣٫٥', '3.500000'],
    ['a comma', '0,708', '0.708000'],
    ['six decimals', '1.123456', '1.123456'],
  ])('rate: %s', (_n, typed, rate) => {
    expect(readRate(typed)).toEqual({ rate });
  });

  it('base amount: net × rate exactly, half away from zero at the base decimals', () => {
    expect(baseAmount(10_125, '1.410000', 3, 2)).toBe('14.28');
    expect(baseAmount(1_000, '0.005000', 2, 2)).toBe('0.01');
  });

  it('the body: its fields in order, items with positions and the base currency amount', () => {
    const f = form({ mode: 'split', paid_cash: 5_000, paid_cash_fund: '1', invoice_number: ' A-1 ', note: ' ', due_date: '2026-04-01', currency_code: 'JOD', rate_text: '5', opened_at: '2026-03-10T08:00:00Z',
      lines: [line({ price: 12_345, quantity: 2 }), line({ price: 1_000, warehouse: 'default_showroom' })] });
    const fields = purchaseFields(f, options({ decimals: 3, multiCurrency: true, draftId: '12' }));
    expect(fields.map(([k]) => k)).toEqual(['supplier', 'supplier_name', 'amount', 'discount_amount', 'purchase_date', 'currency_code', 'exchange_rate', 'base_amount',
      'invoice_number', 'due_date', 'payment_type', 'paid_cash', 'paid_bank', 'paid_cash_fund', 'items', 'opened_at', 'draft']);
    const body = fieldsObject(fields);
    expect(body).toMatchObject({ amount: '25.690', discount_amount: '0.000', currency_code: 'JOD', exchange_rate: '5.000000', base_amount: '128.45', invoice_number: 'A-1', payment_type: 'credit', paid_cash: '5.000', paid_bank: '0.000' });
    expect((body['items'] as Record<string, unknown>[]).map((i) => [i['price'], i['total_price'], i['sort_order'], i['warehouse']])).toEqual([['12.345', '24.690', 0, null], ['1.000', '1.000', 1, null]]);
  });

  it.each([
    ['new credit without a due date sends none', form(), options(), { payment_type: 'credit' }, ['due_date', 'fund']],
    ['edit credit clears the due date and the fund', form(), options({ edit: edit() }), { payment_type: 'credit', due_date: '', fund: '' }, []],
    ['cash sends its fund', form({ mode: 'cash', fund: '1' }), options(), { payment_type: 'cash', fund: '1' }, ['due_date']],
    ['unchanged split parts in an edit are not sent', form({ mode: 'split', paid_cash: 5_000, paid_cash_fund: '1' }), options({ edit: edit({ loadedPaidCash: 5_000 }) }), { payment_type: 'credit', fund: '' }, ['paid_cash', 'paid_bank']],
    ['locked parts are not sent', form({ mode: 'split', paid_cash: 7_000, paid_cash_fund: '1' }), options({ edit: edit({ paidAmount: 5_000, activePayments: 1 }) }), { payment_type: 'credit' }, ['paid_cash']],
    ['a supplier change sends the link actions', form({ supplier: '9' }), options({ edit: edit({ activePayments: 1, activeReturns: 2, paymentsAction: 'unlink' }) }), { linked_payments_action: 'unlink', linked_returns_action: 'move' }, ['opened_at']],
  ] as const)('%s', (_n, f, o, has, lacks) => {
    const body = fieldsObject(purchaseFields(f, o));
    expect(body).toMatchObject(has);
    for (const k of lacks) expect(body).not.toHaveProperty(k);
  });
});

describe('purchase rows', () => {
  it.each([
    [{ serial: '', invoice_serial: 'INV-2' }, 'INV-2'],
    [{ return_serial: 'PRET-3' }, 'PRET-3'],
    [{ offline_invoice_number: 'L-9' }, 'L-9'],
    [{}, 'بانتظار الترقيم'],
  ])('reference of %j', (doc, ref) => {
    expect(documentReference(doc)).toBe(ref);
  });

  const names = { suppliers: new Map([['5', 'الأمل']]), funds: new Map([['1', 'الرئيسي']]), warehouses: new Map<string, string>() };
  it.each([
    ['a cash row is paid', { payment_type: 'cash', amount: '10.00' }, 'paid', '0.00', 'مكتملة'],
    ['an unknown type reads as cash', { payment_type: 'x', amount: '10.00' }, 'paid', '0.00', 'مكتملة'],
    ['credit with a part paid', { payment_type: 'credit', amount: '10.00', paid_cash: '4.00' }, 'partial', '6.00', 'جزئي'],
    ['credit unpaid', { payment_type: 'credit', amount: '10.00' }, 'unpaid', '10.00', 'آجل'],
    ['cancelled', { payment_type: 'credit', amount: '10.00', is_cancelled: true }, 'cancelled', '10.00', 'ملغية'],
    ['pending', { id: 'offline-p-1', payment_type: 'credit', amount: '10.00' }, 'unpaid', '10.00', 'مزامنة'],
  ])('%s', (_n, row, status, remaining, text) => {
    const r = normaliseRow({ supplier: '5', ...row }, names, 2);
    expect([r['status'], r['remaining_amount'], statusText(r), r['supplier_name']]).toEqual([status, remaining, text, 'الأمل']);
  });

  it('badges and paid percentages', () => {
    expect([{ payment_type: 'cash' }, { payment_type: 'credit', paid_bank: '1' }, { payment_type: 'credit' }].map(paymentBadge)).toEqual(['نقدي', 'مركّب', 'آجل']);
    expect([{ payment_type: 'bank' }, { payment_type: 'credit', amount: '3', paid_amount: '1' }, { payment_type: 'credit', amount: '0' }, { payment_type: 'credit', amount: '1', paid_amount: '2' }].map(paidPercent)).toEqual([100, 33, 0, 100]);
  });

  it('offline pages filter, sort newest first and answer like the server; the summary skips cancelled rows and reversals', () => {
    const rows = [
      { id: 1, payment_type: 'credit', amount: '10.00', purchase_date: '2026-03-01', created_at: '2026-03-01T10:00', supplier_name: 'الأمل' },
      { id: 'offline-p-u', payment_type: 'credit', amount: '5.00', remaining_amount: '', purchase_date: '2026-03-01', created_at: '2026-03-01T10:00', is_pending_sync: true },
      { id: 3, payment_type: 'cash', amount: '7.00', purchase_date: '2026-03-02', created_at: '2026-03-02T10:00', note: 'شاي' },
      { id: 4, payment_type: 'cash', amount: '7.00', purchase_date: '2026-03-02', created_at: '2026-03-02T09:00', reversed_purchase: 3, is_cancelled: true },
    ];
    const all = { start_date: '', end_date: '', supplier: '', status: 'all', search: '' } as const;
    expect((offlinePage(rows, all, 1)['results'] as { id: unknown }[]).map((r) => r.id)).toEqual([3, 4, 'offline-p-u', 1]);
    expect((offlinePage(rows, { ...all, status: 'cash' }, 1)['results'] as { id: unknown }[]).map((r) => r.id)).toEqual([3]);
    expect((offlinePage(rows, { ...all, status: 'cancelled' }, 1)['results'] as { id: unknown }[]).map((r) => r.id)).toEqual([4]);
    expect((offlinePage(rows, { ...all, search: 'شاي', end_date: '2026-03-02' }, 1)['results'] as { id: unknown }[]).map((r) => r.id)).toEqual([3]);
    expect(offlinePage(rows, all, 1)).toMatchObject({ count: 4, next: null, page: 1, page_size: 30, total_pages: 1, is_offline: true });
    expect(offlineSummary(rows, 2)).toMatchObject({ count: 3, total: '22.00', credit_outstanding: '15.00', returns: { count: 0, total: '0.00' } });
  });

  it.each([
    ['2026-03-10', 'near', 'تنتهي اليوم'],
    ['2026-03-11', 'near', 'تنتهي بعد يوم واحد'],
    ['2026-03-12', 'near', 'تنتهي بعد يومين'],
    ['2026-03-20', 'near', 'تنتهي بعد 10 أيام'],
    ['2026-04-30', 'ok', 'تنتهي بعد 51 يوماً'],
    ['2026-03-07', 'expired', 'انتهت منذ 3 أيام'],
  ])('expiry %s', (date, state, phrase) => {
    const e = expiryOf(date, '2026-03-10', 30);
    expect([e.state, e.phrase]).toEqual([state, phrase]);
  });
});

describe('purchase returns', () => {
  const carton = (price: number, factor = 12, quantity = 2): ReturnLine => ({
    key: 'k', product: '1', product_name: 'شاي', quantity, price, product_unit: '7', unit_name: 'كرتونة', conversion_factor: factor, reason: '', warehouse: null,
  });
  it.each([
    ['2 cartons of 12 at 24.00', carton(24_000), 2, { quantity: 24, price: '2.00', total_price: '48.00' }],
    ['2 cartons of 12 at 25.00 keep the total the user saw', carton(25_000), 2, { quantity: 24, price: '2.08', total_price: '50.00' }],
    ['at three decimals', carton(25_000), 3, { quantity: 24, price: '2.083', total_price: '50.000' }],
    ['at no decimals', carton(25_000), 0, { quantity: 24, price: '2', total_price: '50' }],
    ['the base unit stays as typed', carton(2_505, 1, 1.5), 2, { quantity: 1.5, price: '2.51', total_price: '3.76' }],
  ] as const)('%s', (_n, l, d, base) => {
    expect(baseUnitLine(l, d as MoneyDecimals)).toEqual(base);
  });

  it('the body sums the lines as shown and fills reasons and places from the return', () => {
    const body = returnBody({ supplier: '5', warehouse: '2', return_date: '2026-03-10', reason: 'تالف', note: '', lines: [carton(25_000), carton(1_000, 1, 3)] }, 2);
    expect(body['total_amount']).toBe('53.00');
    expect((body['items'] as Record<string, unknown>[]).map((i) => [i['quantity'], i['total_price'], i['reason'], i['warehouse']])).toEqual([[24, '50.00', 'تالف', '2'], [3, '3.00', 'تالف', '2']]);
  });

  it('checks and states', () => {
    expect(returnProblem({ supplier: null, warehouse: null, return_date: '', reason: '', note: '', lines: [] })).toBe('الرجاء اختيار المورد');
    expect(returnProblem({ supplier: '1', warehouse: null, return_date: '', reason: '', note: '', lines: [] })).toBe('الرجاء إضافة صنف واحد على الأقل للمرتجع');
    expect([{ reversed_return: 3, is_cancelled: true }, { is_cancelled: true }, {}].map(returnRowState)).toEqual(['reversal', 'cancelled', 'active']);
  });
});

describe('held purchases on the device', () => {
  const g = globalThis as Record<string, unknown>;
  afterEach(() => delete g['__KESTO_FORCE_DESKTOP__']);
  const held = (id: string) => ({ id, client_uuid: id, supplier: null, supplier_name: '', editing_purchase: null, editing_purchase_serial: null, items_count: 1, checked_count: 0,
    total: '1.00', note: '', payload: {}, created_at: '', updated_at: '', is_offline: true });

  it('numbers new ones after the highest, newest first', () => {
    const s = new HeldPurchaseStore(memoryStore(), 'app');
    s.save(held('local-pdraft-a'));
    s.save(held('local-pdraft-b'));
    s.save({ ...held('local-pdraft-a'), note: 'x' });
    expect(s.list().map((r) => [r.id, r.number])).toEqual([['local-pdraft-a', 1], ['local-pdraft-b', 2]]);
  });

  it('keeps one list per shop on the desktop; the old shared list moves once into the shop open then', () => {
    g['__KESTO_FORCE_DESKTOP__'] = true;
    const store = memoryStore({ kessto_purchase_drafts_app: JSON.stringify([held('local-pdraft-old')]) });
    store.set(SHOP_HOST_KEY, 'demo.kesto.test');
    const demo = new HeldPurchaseStore(store, 'app');
    expect(demo.list().map((r) => r.id)).toEqual(['local-pdraft-old']);
    demo.save(held('local-pdraft-new'));
    expect(store.get('kessto_purchase_drafts_app')).toBeNull();
    store.set(SHOP_HOST_KEY, 'branch.kesto.test');
    expect(demo.list()).toEqual([]);
    store.set(SHOP_HOST_KEY, 'demo.kesto.test');
    expect(demo.list().map((r) => r.id)).toEqual(['local-pdraft-new', 'local-pdraft-old']);
  });

  it('reads an unreadable value as an empty list', () => {
    expect(new HeldPurchaseStore(memoryStore({ kessto_purchase_drafts_app: '{bad' }), 'app').list()).toEqual([]);
  });
});

describe('refusals and settling', () => {
  const refused = (error: unknown) => ({ status: 400, error });
  it.each([
    ['a text body', 'الخادم مشغول', 'الخادم مشغول'],
    ['non_field_errors joined', { non_field_errors: ['أ', 'ب'], error: 'x' }, 'أ ب'],
    ['error before detail', { error: 'خطأ', detail: 'تفصيل' }, 'خطأ'],
    ['the first labelled field, in the table order', { supplier: ['غير موجود'], paid_cash: ['سالب'] }, 'المدفوع نقداً: سالب'],
    ['an items text', { items: 'قائمة فارغة' }, 'قائمة فارغة'],
    ['the first failing line', { items: [{}, { quantity: ['صفر'] }] }, 'البند 2: صفر'],
    ['else the fallback', {}, 'فشل تسجيل فاتورة المشتريات. يرجى التحقق من صحة المدخلات.'],
  ])('%s', (_n, body, text) => {
    expect(saveErrorText(refused(body), false)).toBe(text);
  });

  it('an edit has its own fallback', () => {
    expect(saveErrorText(refused({}), true)).toBe('فشل تعديل فاتورة المشتريات. يرجى التحقق من صحة المدخلات.');
  });

  const invoice = { amount: '100.00', paid_amount: '0.00', purchase_date: '2026-03-10' };
  it.each([
    ['the whole unpaid amount on the purchase date converts the invoice', invoice, 100_000, '2026-03-10', false, 'convert'],
    ['on another day it is a payment: the receipt keeps its day', invoice, 100_000, '2026-03-11', false, 'payment'],
    ['a part is a payment', invoice, 40_000, '2026-03-10', false, 'payment'],
    ['with a receipt photo it is a payment', invoice, 100_000, '2026-03-10', true, 'payment'],
    ['something paid already: a payment', { ...invoice, paid_amount: '10.00' }, 90_000, '2026-03-10', false, 'payment'],
  ] as const)('%s', (_n, p, amount, date, photo, road) => {
    expect(settleRoad(p, amount, date, photo)).toBe(road);
  });

  it.each([
    ['', 1_000, 5_000, 'الرجاء اختيار الصندوق أو الحساب المالي'],
    ['1', 0, 5_000, 'الرجاء إدخال مبلغ دفع صالح أقل من أو يساوي قيمة الفاتورة المتبقية'],
    ['1', 5_010, 5_000, 'الرجاء إدخال مبلغ دفع صالح أقل من أو يساوي قيمة الفاتورة المتبقية'],
    ['1', 5_000, 5_000, null],
  ])('settle checks: fund %j amount %d', (fund, amount, remaining, problem) => {
    expect(settleProblem(fund, amount, remaining)).toBe(problem);
  });

  it('a custom unit needs a name; its factor is a whole number of at least 1 and its prices at least 0', () => {
    expect(customUnitOf('  ', 12, 1, 1)).toEqual({ error: 'اكتب اسم العبوة' });
    expect(customUnitOf(' كرتونة ', 0.4, -5, 3_000)).toEqual({ name: 'كرتونة', factor: 1, purchasePrice: 0, salePrice: 3_000 });
    expect(customUnitOf('شدّة', 6.6, 1_000, 0)).toMatchObject({ factor: 7 });
  });
});
