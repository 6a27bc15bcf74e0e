import { describe, expect, it } from 'vitest';
import { detailLines, originalSaleOf, readsDeviceFirst, saleProfit, shareOf, timelineOf } from './operation-detail-rules';
import { OperationRow } from '../../domain/reports/operations-list';

const row = (o: Partial<OperationRow>): OperationRow => ({
  id: '12', serial: 'S-12', client_uuid: null, group_id: null, type: 'sale', typeLabel: 'فاتورة بيع', direction: 'in', counterparty: 'سامر',
  counterpartyKind: 'client', counterpartyId: '9', recipient: '', amount: 10, discount: 0, paymentMethod: 'كاش', paymentMethodRaw: 'cash', fundName: 'الصندوق',
  note: '', internal_note: '', date: '2026-03-05T10:00:00Z', is_cancelled: false, reversedOperationId: null, is_pending_sync: false, sync_status: null,
  created_by: '1', created_by_name: 'admin', ...o,
});

describe('operation detail rules', () => {
  it.each([
    ['a sale', row({}), 'مشاركة الفاتورة في المحادثة', { entityType: 'sale', entityId: '12', title: 'سامر', reference: 'S-12' }],
    ['a sale whose id the server sent as a number', row({ id: 12 as unknown as string }), 'مشاركة الفاتورة في المحادثة', { entityId: '12' }],
    ['a cash sale', row({ counterparty: '' }), 'مشاركة الفاتورة في المحادثة', { title: 'زبون نقدي' }],
    ['a purchase', row({ type: 'purchase', counterparty: 'المورد الأول', counterpartyKind: 'supplier' }), 'مشاركة فاتورة الشراء في المحادثة', { entityType: 'purchase' }],
    ['an expense with its fund', row({ type: 'expense', counterparty: 'كهرباء', counterpartyKind: null, counterpartyId: null }), 'مشاركة المصروف في المحادثة', { subtitle: 'الصندوق' }],
    ['an expense without a fund', row({ type: 'expense', fundName: '-', counterpartyKind: null, counterpartyId: null }), 'مشاركة المصروف في المحادثة', { subtitle: 'كاش' }],
    ['a client voucher', row({ type: 'payment' }), 'مشاركة الزبون في المحادثة', { entityType: 'client', entityId: '9' }],
    ['a supplier voucher', row({ type: 'supplier_payment', counterpartyKind: 'supplier', counterpartyId: '4' }), 'مشاركة المورد في المحادثة', { entityType: 'supplier', entityId: '4' }],
  ])('shares %s', (_name, r, label, card) => {
    const s = shareOf(r);
    expect(s?.label).toBe(label);
    expect(s?.card).toMatchObject(card);
  });

  it.each([
    ['a reversal', row({ reversedOperationId: '11' })],
    ['a sale waiting on the device', row({ is_pending_sync: true })],
    ['an id the server never gave', row({ id: 'offline-7' })],
    ['a transfer', row({ type: 'transfer', counterpartyKind: null, counterpartyId: null })],
  ])('never shares %s', (_name, r) => expect(shareOf(r)).toBeNull());

  it('opens the timeline of the document a reversal undoes, and only for sales and purchases', () => {
    expect(timelineOf(row({}))).toEqual({ type: 'sale', id: '12' });
    expect(timelineOf(row({ type: 'purchase', id: '30', reversedOperationId: '29' }))).toEqual({ type: 'purchase', id: '29' });
    expect(timelineOf(row({ type: 'payment' }))).toBeNull();
  });

  it.each([
    [true, row({}), false],
    [false, row({}), true],
    [true, row({ is_pending_sync: true }), true],
    [true, row({ id: 'offline-3' }), true],
  ])('online %s: reads the device first → %s', (online, r, device) => expect(readsDeviceFirst(r, online)).toBe(device));

  it('names an unnamed line, keeps its unit and total', () => {
    expect(detailLines({ items: [{ quantity: '2', unit_name: 'علبة', total_price: '5.50' }, { product_name: 'سكر', quantity: 1, total: '3' }] })).toEqual([
      { name: 'صنف', quantity: '2', unit: 'علبة', total: '5.50' },
      { name: 'سكر', quantity: '1', unit: '', total: '3' },
    ]);
    expect(detailLines(null)).toEqual([]);
  });

  it.each([
    ['every line costed, less the discount', { discount: '1.000', items: [{ total_price: '10.000', quantity: '2', cost_price: '3.250' }, { total_price: '4.000', quantity: '1', unit_cost: '2.500' }] }, { profit: 4_000, uncosted: 0 }],
    ['a line without cost leaves the discount out and is counted', { discount: '1', items: [{ total_price: '10', quantity: '2', cost_price: '3' }, { total_price: '4', quantity: '1' }] }, { profit: 4_000, uncosted: 1 }],
    ['a loss', { items: [{ total_price: '1.000', quantity: '3', cost_price: '0.500' }] }, { profit: -500, uncosted: 0 }],
    ['no cost anywhere', { items: [{ total_price: '10', quantity: '1' }] }, null],
  ])('profit: %s', (_name, doc, want) => expect(saleProfit(doc)).toEqual(want));

  it('finds the sale a return came from', () => {
    expect(originalSaleOf({ sale: 41, sale_serial: 'S-41' })).toEqual({ serial: 'S-41', id: '41' });
    expect(originalSaleOf({ sale: 41 })).toEqual({ serial: '41', id: '41' });
    expect(originalSaleOf({ sale: null })).toBeNull();
  });
});
