import { describe, expect, it } from 'vitest';
import { newProductBody, newProductErrorText, newProductFrom, newProductProblem } from './new-product';
import { PurchaseFund } from '../../domain/purchases/purchase.service';
import { purchaseShareCard } from '../../domain/purchases/purchase-rows';
import { invoiceVouchers } from './purchase-vouchers';
import { QuickEdit, QuickLinks, quickEditBody, quickEditErrorText, quickEditFund, quickEditProblem, quickEditRefusal } from './quick-edit';

type Row = Record<string, unknown>;

const invoice = (over: Row): Row => ({ id: 5, serial: 'PUR-2026-00005', supplier_name: 'شركة الأمل', invoice_number: 'A-77', purchase_date: '2026-03-01', amount: '300.00', note: '', payments: [], ...over });
const funds = new Map([['1', 'الصندوق الرئيسي'], ['3', 'بنك فلسطين']]);
const fundName = (id: string) => funds.get(id) ?? '';

describe('the vouchers of an invoice', () => {
  it.each<[string, Row, [string, string, string, string][]]>([
    ['cash: one voucher for the whole amount', { payment_type: 'cash', fund: 1 }, [['PUR-2026-00005', '300.00', 'cash', 'سداد فاتورة شراء PUR-2026-00005']]],
    ['bank with its own note', { payment_type: 'bank', fund: 3, note: 'تحويل آذار' }, [['PUR-2026-00005', '300.00', 'bank', 'تحويل آذار']]],
    ['split: a cash and a bank part', { payment_type: 'credit', paid_cash: '100.00', paid_cash_fund: 1, paid_bank: '50.00', paid_bank_fund: 3 },
      [['PUR-2026-00005', '100.00', 'cash', 'دفعة مع فاتورة شراء PUR-2026-00005'], ['PUR-2026-00005', '50.00', 'bank', 'دفعة مع فاتورة شراء PUR-2026-00005']]],
    ['linked payments win, the cancelled one left out', { payment_type: 'credit', paid_cash: '100.00', payments: [
      { id: 9, serial: 'SP-12', amount: '120.00', payment_method: 'bank', fund_name: 'بنك فلسطين', payment_date: '2026-03-04', notes: 'دفعة' },
      { id: 10, serial: 'SP-13', amount: '20.00', payment_method: 'cash', is_cancelled: true },
    ] }, [['SP-12', '120.00', 'bank', 'دفعة']]],
    ['credit with nothing paid', { payment_type: 'credit' }, []],
    ['a cancelled cash invoice', { payment_type: 'cash', is_cancelled: true }, []],
    ['a reversal', { payment_type: 'cash', reversed_purchase: 4 }, []],
  ])('%s', (_name, over, expected) => {
    expect(invoiceVouchers(invoice(over), fundName).map((v) => [v.serial, v.amount, v.method, v.notes])).toEqual(expected);
  });

  it('names the supplier, the paper number and the fund of each part', () => {
    const [cash, bank] = invoiceVouchers(invoice({ payment_type: 'credit', paid_cash: '100.00', paid_cash_fund: 1, paid_bank: '50.00', paid_bank_fund: 3 }), fundName);
    expect(cash).toMatchObject({ type: 'payment', party: 'supplier', partyName: 'شركة الأمل', externalReference: 'A-77', fundName: 'الصندوق الرئيسي', date: '2026-03-01' });
    expect(bank.fundName).toBe('بنك فلسطين');
  });
});

const fund = (id: string, kind: 'cash' | 'bank', isDefault = false): PurchaseFund => ({ id, name: id, kind, currency: 'ILS', balance: 0, isDefault, sortOrder: 0, allowNegative: false });

describe('quick edit of an invoice', () => {
  const edit = (over: Partial<QuickEdit> = {}): QuickEdit => ({
    supplier: '2', amount: 300_000, invoice_number: ' A-77 ', payment_type: 'credit', fund: null, warehouse: null, note: '', purchase_date: '2026-03-01', ...over,
  });
  const links = (over: Partial<QuickLinks> = {}): QuickLinks => ({ payments: 0, returns: 0, paymentsAction: 'move', returnsAction: 'move', ...over });

  it.each<[string, QuickEdit, QuickLinks, boolean, string | null]>([
    ['no supplier', edit({ supplier: null, amount: 0 }), links(), true, 'الرجاء اختيار المورد'],
    ['offline, another supplier with linked payments', edit({ supplier: '3', amount: 0 }), links({ payments: 1 }), false, 'نقل فاتورة شراء لها سندات صرف أو مرتجعات نشطة يتطلب اتصالاً بالخادم.'],
    ['offline, same supplier', edit(), links({ payments: 1 }), false, null],
    ['an amount of 0', edit({ amount: 0, purchase_date: '' }), links(), true, 'الرجاء إدخال قيمة فاتورة صالحة'],
    ['no date', edit({ purchase_date: '' }), links(), true, 'الرجاء اختيار تاريخ الفاتورة'],
    ['cash without a fund', edit({ payment_type: 'cash' }), links(), true, 'الرجاء اختيار الصندوق/الحساب المالي للدفع النقدي أو البنكي'],
    ['credit needs no fund', edit(), links(), true, null],
  ])('%s', (_name, f, l, online, problem) => expect(quickEditProblem(f, '2', l, online)).toBe(problem));

  it('sends the header; the link actions only for another supplier with something linked', () => {
    expect(quickEditBody(edit(), 2, '2', links({ payments: 1 }))).toEqual({
      supplier: '2', amount: '300.00', invoice_number: 'A-77', payment_type: 'credit', fund: '', warehouse: '', note: '', purchase_date: '2026-03-01',
    });
    const moved = quickEditBody(edit({ supplier: '3', payment_type: 'bank', fund: '5', amount: 10_125 }), 3, '2', links({ payments: 1, returns: 2, returnsAction: 'unlink' }));
    expect(moved).toMatchObject({ supplier: '3', amount: '10.125', payment_type: 'bank', fund: '5', linked_payments_action: 'move', linked_returns_action: 'unlink' });
    expect(Object.keys(quickEditBody(edit({ supplier: '3' }), 2, '2', links()))).not.toContain('linked_payments_action');
  });

  it.each<[string, 'cash' | 'bank' | 'credit', string | null, string | null]>([
    ['credit clears the fund', 'credit', '1', null],
    ['cash takes the default cash fund', 'cash', null, 'c2'],
    ['bank keeps a bank fund already chosen', 'bank', 'b2', 'b2'],
    ['bank takes the first bank fund', 'bank', 'c1', 'b1'],
  ])('%s', (_name, type, current, chosen) => {
    expect(quickEditFund(type, current, [fund('c1', 'cash'), fund('c2', 'cash', true), fund('b1', 'bank'), fund('b2', 'bank')])).toBe(chosen);
  });

  it.each<[string, unknown, string | null]>([
    ['cancelled', { is_cancelled: true }, 'لا يمكن تعديل الفواتير الملغية'],
    ['a reversal', { reversed_purchase: 3 }, 'لا يمكن تعديل القيود العكسية'],
    ['active', {}, null],
  ])('refuses %s', (_name, p, text) => expect(quickEditRefusal(p as Row)).toBe(text));

  it.each<[unknown, string]>([
    [{ error: { amount: ['سُدِّد على الفاتورة 120.00'], detail: 'x' } }, 'سُدِّد على الفاتورة 120.00'],
    [{ error: { linked_payments_action: ['اختر نقل سندات الصرف'], supplier: ['x'] } }, 'اختر نقل سندات الصرف'],
    [{ error: { fund: ['رصيد الصندوق غير كافٍ'] } }, 'رصيد الصندوق غير كافٍ'],
    [{ error: { other: 'x' } }, 'فشل تعديل الفاتورة. تأكد من صحة البيانات وتوفر رصيد كافٍ في الصندوق.'],
  ])('a refused edit %j reads %s', (e, text) => expect(quickEditErrorText(e)).toBe(text));
});

describe('a product made from the picker', () => {
  it.each<[string, [string, string]]>([['6251099', ['', '6251099']], ['عصير رمان', ['عصير رمان', '']], ['123', ['123', '']]])('the text %j starts the form', (q, [name, code]) => {
    expect(newProductFrom(q)).toMatchObject({ product_name: name, barcode: code, unit: 'حبة' });
  });

  it('needs a name, sends the barcode and category only when given, prices at the invoice decimals', () => {
    expect(newProductProblem({ ...newProductFrom('6251099') })).toBe('الرجاء إدخال اسم الصنف');
    expect(newProductBody({ product_name: ' عصير ', barcode: '', purchase_price: 2_500, sale_price: 3_125, unit: '', category: '' }, 3))
      .toEqual({ product_name: 'عصير', purchase_price: '2.500', sale_price: '3.125', unit: 'حبة', is_active: true });
    expect(newProductBody({ product_name: 'عصير', barcode: '6251099', purchase_price: 0, sale_price: 0, unit: 'علبة', category: '4' }, 2))
      .toMatchObject({ barcode: '6251099', category: '4', unit: 'علبة' });
  });

  it.each<[unknown, string]>([
    [{ error: { barcode: ['الباركود 6251001 مستخدم للصنف «شاي».'], product_name: ['x'] } }, 'الباركود 6251001 مستخدم للصنف «شاي».'],
    [{ error: { product_name: ['هذا الحقل مطلوب.'] } }, 'فشل إنشاء الصنف. تحقّق من الاسم والباركود.'],
  ])('a refused product %j reads %s', (e, text) => expect(newProductErrorText(e)).toBe(text));
});

describe('a purchase shared to the chat', () => {
  it.each<[string, Row, unknown]>([
    ['a synced invoice', { id: 5, serial: 'PUR-2026-00005', supplier_name: 'شركة الأمل', amount: '300.00' },
      { entityType: 'purchase', entityId: '5', title: 'فاتورة شراء PUR-2026-00005', reference: 'PUR-2026-00005', subtitle: 'شركة الأمل — 300.00' }],
    ['one still on the device', { id: 'offline-p-1', amount: '10.00' }, null],
    ['one waiting to be sent', { id: 7, is_pending_sync: true }, null],
  ])('%s', (_name, p, card) => expect(purchaseShareCard(p, (v) => String(v))).toEqual(card));
});
