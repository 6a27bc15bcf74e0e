import { describe, expect, it } from 'vitest';
import { DEFAULT_REGIONAL } from '../../core/regional/regional-settings';
import { escapeHtml, receiptHtml } from './receipt-html';
import { elementPage } from './print-element';
import { ReceiptRecord } from './receipt-record';
import { saleReceipt } from './sale-receipt';

const HOSTILE = `<img src=x onerror="alert('x')">&`;

function receipt(over: Partial<ReceiptRecord> = {}): ReceiptRecord {
  return {
    invoiceNumber: 'S-12', date: '2026-06-30T21:15:00Z', cashierName: 'سمر', clientName: 'زبون نقدي',
    items: [{ name: 'خبز', quantity: 1, price: '2', total: '2' }],
    subtotal: '2', total: '2', paymentType: 'cash', ...over,
  };
}

const BRANDING = { storeName: 'متجر', regional: DEFAULT_REGIONAL };

function body(html: string): string {
  return new DOMParser().parseFromString(html, 'text/html').body.textContent ?? '';
}

describe('HTML receipt', () => {
  it.each([
    ['&', '&amp;'],
    ['<b>', '&lt;b&gt;'],
    [`"'`, '&quot;&#39;'],
    [null, ''],
  ])('escapes %s', (value, escaped) => {
    expect(escapeHtml(value)).toBe(escaped);
  });

  it('escapes every inserted value: nothing hostile becomes markup', () => {
    const html = receiptHtml(receipt({
      invoiceNumber: HOSTILE, cashierName: HOSTILE, clientName: HOSTILE, notes: HOSTILE,
      items: [{ name: HOSTILE, quantity: 2, price: '1', total: '2', unitName: HOSTILE }],
      paymentsBreakdown: [{ method: HOSTILE, amount: '2', fundName: HOSTILE, referenceNumber: HOSTILE }],
      balanceRows: [{ label: HOSTILE, value: HOSTILE, strong: true }],
      kitchenItems: [{ name: HOSTILE, quantity: 1, price: 0, total: 0 }],
    }), '80mm', { ...BRANDING, storeName: HOSTILE, phone: HOSTILE, address: HOSTILE, footerNote: HOSTILE, poweredBy: HOSTILE, logoThermal: '"><script>x()</script>', showLogo: true }, { title: HOSTILE });
    const doc = new DOMParser().parseFromString(html, 'text/html');
    expect(doc.querySelectorAll('script').length).toBe(0);
    expect(doc.querySelectorAll('img').length).toBe(1);
    expect(doc.querySelector('[onerror]')).toBeNull();
    expect(doc.body.textContent).toContain(HOSTILE);
  });

  it('prints amounts at the document decimals and the date in the shop zone', () => {
    const text = body(receiptHtml(receipt({ total: '10.125', subtotal: '10.125', decimals: 3 }), '80mm',
      { ...BRANDING, regional: { ...DEFAULT_REGIONAL, timezone: 'Asia/Amman' } }));
    expect(text).toContain('10.125 ₪');
    expect(text).toContain('01/07/2026 00:15');
  });

  it.each([
    ['زبون نقدي', false],
    ['عميل نقدي', false],
    ['', false],
    ['أحمد', true],
  ])('client %s is printed: %s', (client, shown) => {
    expect(body(receiptHtml(receipt({ clientName: client }), '80mm', BRANDING)).includes('الزبون:')).toBe(shown);
  });

  it('adds the kitchen slip on its own page only with kitchen lines', () => {
    const withKitchen = receiptHtml(receipt({ kitchenItems: [{ name: 'شاورما', quantity: 2, price: 0, total: 0 }] }), '58mm', BRANDING);
    expect(withKitchen).toContain('قسيمة تحضير — المطبخ');
    expect(withKitchen).toContain('size: 58mm auto');
    expect(receiptHtml(receipt(), '80mm', BRANDING)).not.toContain('قسيمة تحضير');
  });

  it('prints a clearing payment with its supplier and account, and a returned remainder', () => {
    const text = body(receiptHtml(receipt({ paymentsBreakdown: [
      { method: 'clearing', amount: '2', supplierName: 'مورد', supplierBankAccountName: 'حساب ١' },
      { method: 'bank', amount: '5', fundName: 'بنك', returnAmount: '3' },
    ] }), '80mm', BRANDING));
    expect(text).toContain('مقاصة (مورد — حساب ١):');
    expect(text).toContain('حساب بنكي — بنك:');
    expect(text).toContain('↳ إرجاع بنكي للباقي:-3.00');
  });

  it.each([
    ['a credit sale carries the client balance block', { amount: '57', payment_type: 'credit', client: 9, client_name: 'ليلى', client_balance_before: '150' },
      ['الرصيد السابق عليه|150.00|', 'إجمالي هذه الفاتورة|+57.00|', 'الرصيد المطلوب|207.00|b']],
    ['a cash sale to a walk-in customer has none', { amount: '12.5', payment_type: 'cash', received_amount: '20', change_amount: '7.5' }, []],
  ])('%s', (_name, sale, block) => {
    const doc = new DOMParser().parseFromString(receiptHtml(saleReceipt(sale, [], null, { decimals: 2 }), '80mm', BRANDING), 'text/html');
    const rows = [...doc.querySelectorAll('.row')].map((row) => {
      const [label, value] = [...row.querySelectorAll('span')];
      return `${label?.textContent}|${value?.textContent}|${value?.querySelector('b') ? 'b' : ''}`;
    });
    expect(rows.filter((row) => row.startsWith('الرصيد') || row.startsWith('إجمالي هذه') || row.startsWith('على الحساب'))).toEqual(block);
  });
});

describe('printing a screen element', () => {
  it('carries the element, the styles, the format and the shop foot, with every outside text escaped', () => {
    const el = document.createElement('section');
    el.innerHTML = '<h2>كشف الزبون</h2><button>إغلاق</button>';
    const a4 = elementPage(el, '<style>.x{}</style>', { title: '<كشف>', format: 'a4', paper: '80mm', poweredBy: 'كستو & شركاه', qrImage: 'data:image/png;base64,AA"x' });
    expect(a4).toContain('<section><h2>كشف الزبون</h2>');
    expect(a4).toContain('<style>.x{}</style>');
    expect(a4).toContain('margin: 8mm');
    expect(a4).toContain('<title>&lt;كشف&gt;</title>');
    expect(a4).toContain('كستو &amp; شركاه');
    expect(a4).toContain('src="data:image/png;base64,AA&quot;x" width="46"');
    const roll = elementPage(el, '', { title: 't', format: 'thermal', paper: '58mm', poweredBy: '', qrImage: 'data:,' });
    expect(roll).toContain('width: 48mm');
    expect(roll).toContain('zoom: 0.82');
    expect(roll).toContain('width="40"');
  });
});
