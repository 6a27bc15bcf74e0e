import { describe, expect, it } from 'vitest';
import { TillMenuItem, menuEntries } from '../tools-menu/till-menu-item';
import { damageErrorText, damageWarehouse, damageable } from './damage';
import { lastSaleRows, saleShareCard } from './last-sales';

describe('the till tools', () => {
  it('orders the menu and hides what the cashier may never use', () => {
    const item = (id: string, order: number, shownWhen?: TillMenuItem['shownWhen']): TillMenuItem => ({ id, label: id, order, tool: null, shownWhen, run: () => undefined });
    const items = [item('calc', 410), item('employee', 420, (can) => can('sales.employee_credit')), item('last', 100), item('drawer', 210)];
    expect(menuEntries(items, () => false).map((i) => i.id)).toEqual(['last', 'drawer', 'calc']);
    expect(menuEntries(items, (p) => p === 'sales.employee_credit').map((i) => i.id)).toEqual(['last', 'drawer', 'calc', 'employee']);
  });

  it('lists ten sales with this till\'s own unsent one first, once', () => {
    const server = Array.from({ length: 12 }, (_, i) => ({ id: 50 - i, serial: `INV-2026-${String(50 - i).padStart(5, '0')}`, client_name: i === 0 ? 'أحمد' : '', payment_type: i === 1 ? 'credit' : 'cash' }));
    const own = { id: 'offline-7', local_receipt_number: 'INV-2026-ABCD-000007', client_uuid: 'u-7', is_cancelled: true, purchaser: 'سامي' };
    const rows = lastSaleRows(server, own);
    expect(rows.length).toBe(10);
    expect(rows[0]).toMatchObject({ number: 'INV-2026-ABCD-000007', client: 'زبون نقدي', recipient: 'سامي', cancelled: true, credit: false });
    expect(rows.slice(1, 3).map((r) => [r.number, r.client, r.credit])).toEqual([['INV-2026-00050', 'أحمد', false], ['INV-2026-00049', 'زبون نقدي', true]]);
    // Once the server lists it (by its client uuid), it is not shown twice.
    expect(lastSaleRows([{ id: 51, serial: 'INV-2026-00051', client_uuid: 'u-7' }], own).map((r) => r.number)).toEqual(['INV-2026-00051']);
    expect(lastSaleRows([], null)).toEqual([]);
  });

  it('shares to the chat only a sale the server has', () => {
    const [own, server] = lastSaleRows([{ id: 51, serial: 'INV-2026-00051', client_name: 'أحمد', final_total: '12.50' }], { id: 'offline-7', local_receipt_number: 'L-7' });
    expect(saleShareCard(own, String)).toBeNull();
    expect(saleShareCard(server, (v) => `${v} ₪`)).toEqual({
      entityType: 'sale', entityId: '51', title: 'فاتورة بيع INV-2026-00051', reference: 'INV-2026-00051', subtitle: 'أحمد — 12.50 ₪',
    });
  });

  it.each<[unknown, string]>([
    [{ error: { detail: 'المخزن مقفل' } }, 'المخزن مقفل'],
    [{ error: { quantity_delta: ['قيمة غير صالحة'], warehouse: ['x'] } }, 'قيمة غير صالحة'],
    [{ error: { non_field_errors: ['المنتج غير نشط'] } }, 'المنتج غير نشط'],
    [{ error: { other: 'x' } }, 'فشل تسجيل التالف'],
    [{ error: '<html>' }, 'فشل تسجيل التالف'],
    [null, 'فشل تسجيل التالف'],
  ])('a refused damage %j reads %s', (error, text) => expect(damageErrorText(error)).toBe(text));

  it.each([
    [{ id: 1, track_stock: true }, true],
    [{ id: 2, track_stock: false }, false],
    [{ id: 3, product_type: 'service' }, false],
    [{ id: 4, is_variant_parent: true }, false],
  ])('%j can be damaged: %s', (p, ok) => expect(damageable(p as never)).toBe(ok));

  it.each<[string, unknown, string]>([
    ['the open shift\'s warehouse', { id: 1, status: 'open', warehouse: 7 }, '7'],
    ['the default one without a shift', null, '2'],
    ['the default one when the shift names none', { id: 1, status: 'open', warehouse: null }, '2'],
    ['not a closed shift\'s', { id: 1, status: 'closed', warehouse: 7 }, '2'],
  ])('a damage starts on %s', (_name, shift, id) => {
    const list = [{ id: 2, name: 'المستودع الرئيسي', is_default: true }, { id: 7, name: 'معرض البيع', is_default: false }];
    expect(damageWarehouse(list as never, shift as never)).toBe(id);
  });
});
