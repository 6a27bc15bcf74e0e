import { describe, expect, it } from 'vitest';
import { documentNumber, documentRef, PENDING_NUMBER, sourceKind, sourceLabel } from './document-ref';
import { entityTarget } from './entity-link';
import { previewRecord, voucherForPrint } from './preview-record';

describe('document references', () => {
  it.each([
    ['sale', ' 41 ', { kind: 'sale', id: '41' }],
    ['journal_entry', 7, { kind: 'journal_entry', id: '7' }],
    ['sale', '   ', null],
    ['invoice', '41', null],
    ['sale', null, null],
  ])('%s %j', (kind, id, ref) => expect(documentRef(kind, id)).toEqual(ref));

  it.each([
    [{ serial: 'S-10', local_receipt_number: 'L-1' }, 'S-10'],
    [{ serial: '1f0e4c9a-3b1d-4c7e-9a2b-0c1d2e3f4a5b', local_receipt_number: 'L-7' }, 'L-7'],
    [{ serial: 'offline-1f0e4c9a-3b1d-4c7e-9a2b-0c1d2e3f4a5b' }, PENDING_NUMBER],
    [{ invoice_serial: 'pos-1a2b3c4d', return_serial: 'R-3' }, 'R-3'],
    [{}, PENDING_NUMBER],
  ])('number of %j', (record, number) => expect(documentNumber(record)).toBe(number));

  it('labels sources and links only model names of documents', () => {
    expect(sourceLabel('sales.QuickSale')).toBe('فاتورة بيع');
    expect(sourceLabel('sale')).toBe('فاتورة بيع');
    expect(sourceKind('sales.QuickSale')).toBe('sale');
    expect(sourceKind('sale')).toBeNull();
    expect(sourceKind('funds.FundTransfer')).toBeNull();
  });
});

describe('preview records', () => {
  it('a sale: facts with links, payments with their details, the change returned, edit and party links', () => {
    const p = previewRecord('sale', {
      id: 41, serial: 'S-41', client: 3, client_name: 'سارة', payment_type: 'mixed', fund: 1, fund_name: 'الصندوق', amount: '50', discount: '5', rounding: '0',
      items: [{ product_name: 'شاي', quantity: '2', unit_name: 'علبة', price: '10', total_price: '20', product: 9 }],
      payments: [
        { payment_method: 'cash', amount: '30', fund_name: 'الصندوق', return_amount: '5', return_fund_name: 'الدرج' },
        { payment_method: 'clearing', amount: '20', clearing_supplier_name: 'النور', supplier_bank_account_name: 'بنك فلسطين' },
      ],
    });
    expect(p.facts.map((f) => [f.label, f.value, f.entity?.kind ?? null])).toEqual([
      ['الزبون', 'سارة', 'client'], ['طريقة الدفع', 'مختلط', null], ['الصندوق', 'الصندوق', 'fund'],
    ]);
    expect(p.lines).toEqual([{ name: 'شاي', quantity: 2, unit: 'علبة', price: '10', total: '20', productId: '9' }]);
    expect(p.totals.map((t) => t.label)).toEqual(['الخصم', 'إجمالي الفاتورة', 'دفعة نقدي — الصندوق', 'باقٍ مُرجَع — الدرج', 'دفعة مقاصة لمورد — النور (بنك فلسطين)']);
    expect(p.editLink?.route).toBe('/sales/41/edit');
    expect(p.partyLink?.route).toBe('/clients-page/3/statement');
    expect(p.operationsSearch).toBe('S-41');
  });

  it.each([
    ['a cancelled sale', 'sale', { id: 1, is_cancelled: true }],
    ['a reversed return', 'sale_return', { id: 1, reversed_return: true }],
    ['a reversed expense', 'expense', { id: 1, reversed_expense: true }],
  ] as const)('%s has no edit link', (_n, kind, record) => expect(previewRecord(kind, record).editLink).toBeNull());

  it.each([
    ['its own sale', { sale: 5, sale_serial: 'S-5' }, ['فاتورة البيع', 'S-5', '5']],
    ['one sale in its lines', { items: [{ sale_serial: 'S-7', sale_id: 7 }, { sale_serial: 'S-7' }] }, ['فاتورة البيع', 'S-7', '7']],
    ['two sales in its lines', { items: [{ sale_serial: 'S-7', sale_id: 7 }, { sale_serial: 'S-8', sale_id: 8 }] }, ['فواتير البيع', 'S-7، S-8', null]],
    ['no sale', { items: [] }, ['فاتورة البيع', 'بلا فاتورة', null]],
  ])('a return naming %s', (_n, record, [label, value, id]) => {
    const fact = previewRecord('sale_return', record).facts[1];
    expect([fact.label, fact.value, fact.entity?.id ?? null]).toEqual([label, value, id]);
  });

  it('a client voucher without a client offers the fund statement, and a write-off reads as such', () => {
    const p = previewRecord('client_payment', { fund: 2, amount: '10', discount: '3', is_write_off: true });
    expect(p.kindLabel).toBe('سند قبض من زبون');
    expect(p.partyLink?.route).toBe('/funds/2/statement');
    expect(p.totals.map((t) => t.label)).toEqual(['المبلغ', 'المشطوب']);
    expect(voucherForPrint('client_payment', p)).toMatchObject({ type: 'receipt', party: 'client', partyName: 'زبون', serial: PENDING_NUMBER });
  });

  it.each([
    ['a model name with a reference links the reference', { source_type: 'sales.QuickSale', source_id: 9, reference_number: 'S-9' }, [['رقم المرجع', 'sale'], ['نوع المصدر', null]]],
    ['a model name without a reference links the source type', { source_type: 'sales.QuickSale', source_id: 9 }, [['نوع المصدر', 'sale']]],
    ['a short code links nothing', { source_type: 'sale', source_id: 9, reference_number: 'S-9' }, [['رقم المرجع', null], ['نوع المصدر', null]]],
  ])('journal entry: %s', (_n, record, expected) => {
    const facts = previewRecord('journal_entry', record).facts.filter((f) => f.label === 'رقم المرجع' || f.label === 'نوع المصدر');
    expect(facts.map((f) => [f.label, f.entity?.kind ?? null])).toEqual(expected);
  });
});

describe('entity links', () => {
  const all = { can: () => true, inventoryEnabled: true };
  const only = (...perms: string[]) => ({ can: (p: readonly string[]) => p.some((x) => perms.includes(x)), inventoryEnabled: false });
  it.each([
    ['client', '3', 'auto', all, undefined, { type: 'route', path: '/clients-page/3/statement', query: null }],
    ['product', '9', 'auto', all, undefined, { type: 'route', path: '/inventory/stock/9', query: null }],
    ['product', '9', 'auto', only('products.view'), undefined, { type: 'text' }],
    ['product', '9', 'auto', only('products.edit'), undefined, { type: 'route', path: '/products/9/edit', query: null }],
    ['warehouse', '2', 'auto', only('inventory.view'), undefined, { type: 'text' }],
    ['warehouse', '2', 'auto', all, { warehouse: '5', extra: '', keep: null }, { type: 'route', path: '/inventory', query: { tab: 'stock', warehouse: '5' } }],
    ['purchase', '4', 'auto', all, undefined, { type: 'route', path: '/purchases/4', query: null }],
    ['purchase', '4', 'preview', only('reports.view'), undefined, { type: 'preview', ref: { kind: 'purchase', id: '4' } }],
    ['sale', '41', 'auto', only('dashboard.view'), undefined, { type: 'preview', ref: { kind: 'sale', id: '41' } }],
    ['journal_entry', '2', 'auto', only('reports.view'), undefined, { type: 'text' }],
    ['client', '  ', 'auto', all, undefined, { type: 'text' }],
    ['spaceship', '1', 'auto', all, undefined, { type: 'text' }],
  ] as const)('%s %s (%s)', (kind, id, mode, ctx, query, target) => {
    expect(entityTarget(kind, id, mode, ctx, query)).toEqual(target);
  });
});
