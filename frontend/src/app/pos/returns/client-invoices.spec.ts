import { describe, expect, it } from 'vitest';
import { invoiceMatches, invoiceOfSale } from './client-invoices';
import type { SaleForReturn } from './sale-return.service';

const sale = (lines: Partial<SaleForReturn['lines'][number]>[], over: Partial<SaleForReturn> = {}): SaleForReturn => ({
  id: '41', serverId: 41, clientUuid: 'u41', ref: '41', serial: 'INV-2026-00041', client: '3', clientName: 'خليل', date: '2026-03-10T09:30:00Z', decimals: 3,
  local: false, cancelled: false, record: { serial: 'INV-2026-00041', amount: '24.335', payment_type: 'credit' },
  lines: lines.map((l, i) => ({
    id: `l${i}`, product: '1', quantity: 2, factor: 12, refundable: 24_335, returned: 0, productName: 'شاي', unit: '9', unitName: 'كرتونة', price: 24.335, ...l,
  })),
  ...over,
});

describe('the client-invoices panel read on the device', () => {
  it.each([
    ['nothing returned', [{}], 'none', ['2', '0', '2']],
    ['5 pieces of 2 cartons of 12 back', [{ returned: 5 / 12 }], 'partial', ['2', '0.417', '1.583']],
    ['one line back in full, one untouched', [{ returned: 2 }, { id: 'l1', product: '2', quantity: 1, factor: 1 }], 'partial', ['2', '2', '0']],
    ['every line back in full', [{ returned: 2 }, { quantity: 1, returned: 1 }], 'full', ['2', '2', '0']],
  ] as const)('%s', (_, lines, status, first) => {
    const inv = invoiceOfSale(sale([...lines]));
    expect(inv['return_status']).toBe(status);
    const item = (inv['items'] as Record<string, unknown>[])[0];
    expect([item['quantity'], item['returned_quantity'], item['remaining_quantity']]).toEqual(first);
    expect(item['refundable_unit_price']).toBe('24.335');
    expect(inv['items_count']).toBe(lines.length);
  });

  it('lists a sale still in the outbox by its local id and number, its lines without ids', () => {
    const inv = invoiceOfSale(sale([{ id: null }], { id: null, serverId: null, ref: 'offline-7', local: true, record: { local_receipt_number: 'L-7', amount: '5' } }));
    expect(inv).toMatchObject({ id: 'offline-7', serial: null, local_receipt_number: 'L-7', is_offline: true, amount: '5' });
    expect((inv['items'] as Record<string, unknown>[])[0]['id']).toBeNull();
  });

  it.each([
    ['', true], ['00041', true], ['inv-2026', true], ['ش اي', true], ['قهوة', false],
  ])('the search %j matches: %s', (q, hit) => expect(invoiceMatches(invoiceOfSale(sale([{}])), q)).toBe(hit));
});
