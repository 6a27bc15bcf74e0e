import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { signal } from '@angular/core';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { DevicePreferences } from '../../core/settings/device-preferences';
import { PrintPreferences } from '../print-preferences';
import { ReceiptPrinter } from './receipt-printer';
import { saleReceipt } from './sale-receipt';
import { CartLine } from '../../domain/cart/cart-line';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { RECEIPT_PRINT_FAILED, TillSalePrinting, printableSaleOf } from './till-sale-printing';

const line = (name: string, unit: string, quantity: number, price: number): CartLine =>
  ({ product_name: name, unit_name: unit, quantity, price, total_price: quantity * price, conversion_factor: 1, is_checked: false });

const funds = [{ id: 3, name: 'الصندوق الرئيسي' }, { id: 7, name: 'بنك فلسطين' }];

describe('the sale a till receipt is made from', () => {
  const lines = [line('شاي أخضر', 'علبة', 2, 12.5), line('سكر', 'كغ', 1.25, 4)];
  const sent = {
    id: 'c0ffee00-0000-4000-8000-000000000001', invoice_number: 'INV-2026-QX7P-000042', sale_date: '2026-12-26T21:30:00Z', client: null,
    amount: '35.000', discount: '0', rounding: '0.000', payment_type: 'cash', fund: 3, note: 'بلا كيس', currency_code: 'JOD', is_offline: true,
    items: [
      { product: 1, product_name: 'شاي أخضر', quantity: '2', price: '12.500', total_price: '25.000' },
      { product: 2, product_name: 'سكر', quantity: '1.25', price: '4.000', total_price: '5.000' },
      { product: null, product_name: 'مبلغ إضافي / متفرقات', quantity: '1', price: '5.000', total_price: '5.000' },
    ],
    payments: [{ method: 'cash', amount: '35.000', fund: 3 }, { method: 'bank_transfer', amount: '0', fund: 7, reference_number: 'TR-9' }],
  };

  it('takes the items sent with the unit name of their line, the extra amount line kept', () => {
    const { items } = printableSaleOf(sent, lines, funds);
    expect(items.map((i) => [i.product_name, i.quantity, i.total_price, i.unit_name])).toEqual([
      ['شاي أخضر', '2', '25.000', 'علبة'], ['سكر', '1.25', '5.000', 'كغ'], ['مبلغ إضافي / متفرقات', '1', '5.000', null],
    ]);
  });

  it.each([
    ['the local copy waits on the device', sent, { pending_sync: true, created_at: '2026-12-26T21:30:00Z', currency: 'JOD', fund_name: 'الصندوق الرئيسي', notes: 'بلا كيس' }],
    ['the server reply', { ...sent, is_offline: undefined, id: 91, created_at: '2026-12-26T21:30:05Z', created_by_name: 'سمر', fund_name: 'صندوق 2', final_total: '35.000' },
      { pending_sync: false, id: 91, created_at: '2026-12-26T21:30:05Z', created_by_name: 'سمر', fund_name: 'صندوق 2' }],
    ['only a final total', { id: 5, final_total: '9.50', payments: [] }, { amount: '9.50', pending_sync: false, payments: [] }],
  ])('%s', (_name, record, expected) => {
    expect(printableSaleOf(record, lines, funds).sale).toMatchObject(expected);
  });

  it('names each payment fund from the till funds', () => {
    const { sale } = printableSaleOf(sent, lines, funds);
    expect(sale.payments?.map((p) => [p.method, p.amount, p.fund_name, p.reference_number])).toEqual([
      ['cash', '35.000', 'الصندوق الرئيسي', null], ['bank_transfer', '0', 'بنك فلسطين', 'TR-9'],
    ]);
  });

  it('prints the lines sent when the reply holds no items', () => {
    const { items } = printableSaleOf({ id: 1, amount: '30' }, lines, funds);
    expect(items.map((i) => [i.product_name, i.quantity, i.price, i.unit_name])).toEqual([['شاي أخضر', 2, 12.5, 'علبة'], ['سكر', 1.25, 4, 'كغ']]);
  });
});

describe('printing after a sale', () => {
  let printSale: ReturnType<typeof vi.fn>;
  let errors: string[];

  function setup(o: { auto?: boolean; flow?: boolean; result?: boolean | 'throw' }) {
    errors = [];
    printSale = vi.fn(async () => {
      if (o.result === 'throw') throw new Error('printer gone');
      return o.result ?? true;
    });
    TestBed.resetTestingModule();
    TestBed.configureTestingModule({
      providers: [
        { provide: ReceiptPrinter, useValue: { printSale } },
        { provide: PrintPreferences, useValue: { autoPrintReceipt: signal(!!o.auto), receiptPaperWidth: signal('58') } },
        { provide: DevicePreferences, useValue: { autoFlow: signal(!!o.flow) } },
        { provide: PosPaymentService, useValue: { funds: signal(funds) } },
        { provide: NoticeService, useValue: { error: (t: string) => errors.push(t) } },
      ],
    });
    return TestBed.inject(TillSalePrinting);
  }

  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));

  it.each([
    ['neither asked nor automatic', {}, false, null, 0],
    ['asked by the key', {}, true, true, 1],
    ['automatic printing on', { auto: true }, false, true, 1],
    ['the automatic flow on', { flow: true }, false, true, 1],
  ])('%s', async (_name, o, requested, answer, calls) => {
    const printing = setup(o);
    expect(await printing.afterSale({ record: { id: 1, amount: '5' }, lines: [], clientName: null, requested })).toBe(answer);
    expect(printSale).toHaveBeenCalledTimes(calls);
  });

  it('prints at the device paper width with the client name', async () => {
    const printing = setup({ auto: true });
    await printing.afterSale({ record: { id: 1, amount: '5', client: 4 }, lines: [], clientName: 'أبو خالد' });
    expect(printSale.mock.calls[0].slice(2)).toEqual(['أبو خالد', '58']);
  });

  it.each([['a road that failed', false], ['a road that threw', 'throw' as const]])('%s is told to the cashier, never thrown', async (_name, result) => {
    const printing = setup({ auto: true, result });
    await expect(printing.afterSale({ record: { id: 1, amount: '5' }, lines: [], clientName: null })).resolves.toBe(false);
    expect(errors).toEqual([RECEIPT_PRINT_FAILED]);
  });
});

describe('the kitchen slip of a till sale', () => {
  const falafel = { id: 11, product_name: 'ساندويش فلافل', sale_price: '5.00', unit: 'حبة', product_type: 'manufactured' } as CatalogProduct;
  const water = { id: 12, product_name: 'ماء معدني', sale_price: '1.50', unit: 'حبة', product_type: 'standard' } as CatalogProduct;
  const cake = { id: 13, product_name: 'كعك', sale_price: '2.00', unit: 'حبة' } as CatalogProduct;

  /** The lines the till's cart makes of the products, and the reply's items as the server echoes them (no product type). */
  function sold(products: CatalogProduct[]) {
    TestBed.resetTestingModule();
    TestBed.configureTestingModule({
      providers: [provideHttpClient(), provideHttpClientTesting(), { provide: SoundService, useValue: { play: () => undefined } }],
    });
    const cart = TestBed.inject(PosCartService);
    for (const p of products) cart.addProductToInvoice(p);
    const lines = cart.selectedItems();
    const items = lines.map((l) => ({ product: l.product, product_name: l.product_name, quantity: String(l.quantity), price: String(l.price), total_price: String(l.total_price) }));
    return { lines, items };
  }
  const kitchenOf = (record: Record<string, unknown>, lines: readonly CartLine[]) => {
    const { sale, items } = printableSaleOf(record, lines, funds);
    return saleReceipt(sale, items, null, { decimals: 2 }).kitchenItems?.map((k) => [k.name, k.quantity]);
  };
  const misc = { product: null, product_name: 'مبلغ إضافي / متفرقات', quantity: '1', price: '3.00', total_price: '3.00' };

  it.each([
    ['a manufactured product among others', [water, falafel, falafel], (items: object[]) => items, [['ساندويش فلافل', 2]]],
    ['no manufactured product', [water, cake], (items: object[]) => items, []],
    ['the extra amount after the cart\'s lines', [falafel], (items: object[]) => [...items, misc], [['ساندويش فلافل', 1]]],
    ['an item the reply flags for the kitchen', [water, cake], (items: object[]) => items.map((i, n) => (n === 1 ? { ...i, is_kitchen: true } : i)), [['كعك', 1]]],
    ['the reply\'s own product type', [cake, water], (items: object[]) => items.map((i, n) => (n === 0 ? { ...i, product_type: 'manufactured' } : i)), [['كعك', 1]]],
    ['a reply without items', [water, falafel], () => [], [['ساندويش فلافل', 1]]],
  ])('%s', (_name, products, reply, expected) => {
    const { lines, items } = sold(products);
    expect(kitchenOf({ id: 7, amount: '20', items: reply(items) }, lines)).toEqual(expected);
  });
});
