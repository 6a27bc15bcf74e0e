import { describe, expect, it } from 'vitest';
import { freeLine } from './return-form-lines';
import { HistoryRecord, ProductHistory, applyRecordPrice, historyPrice, linkLine, readHistory, repriceFromHistory, soldOf, unlinkLine } from './return-history';

// Tea sold to the client as two cartons of 12 at 12.000 JOD, five pieces already back.
const reply = {
  products: {
    '1': {
      min_refundable_base_price: '0.9000', max_refundable_base_price: '1.0000',
      records: [
        { sale_id: 5, sale_serial: 'INV-5', sale_item_id: 'L1', product_unit: 9, unit_name: 'كرتونة', conversion_factor: '12', quantity: '2', returned_quantity: '0.417',
          remaining_quantity: '1.583', refundable_unit_price: '12.000', refundable_base_price: '1.0000' },
        { sale_id: 3, sale_serial: 'INV-3', sale_item_id: 'L0', conversion_factor: '1', quantity: '4', returned_quantity: '4', remaining_quantity: '0', refundable_unit_price: '0.900', refundable_base_price: '0.9000' },
      ],
    },
  },
};
const history = readHistory(reply);
const tea = history.get('1') as ProductHistory;
const [carton, spent] = tea.records as [HistoryRecord, HistoryRecord];
const piece = () => ({ ...freeLine({ id: 1, product_name: 'شاي أخضر', sale_price: '1.250' }, 3), quantity: 30 });

describe('the client\'s history on a free return', () => {
  it('prices a unit from the newest sale: its own price in its unit, else the base price times the factor', () => {
    expect(historyPrice(tea, 12, 3)).toEqual({ price: 12_000, source: 'آخر فاتورة INV-5' });
    expect(historyPrice(tea, 1, 3)).toEqual({ price: 1_000, source: 'آخر فاتورة INV-5' });
    expect(historyPrice(undefined, 1, 3)).toBeNull();
  });

  it('links a line to a sale line, cutting it to what is left in its own unit, and refuses a spent or taken line', () => {
    const line = piece();
    // The record alone reads 0.417 cartons back; the sale itself knows five pieces exactly.
    const rough = linkLine([line], line.key, carton, 3);
    if ('error' in rough) throw new Error(rough.error);
    expect(rough.lines[0].available).toBe(18.996);
    const exact = { ...soldOf(carton, 'شاي أخضر'), returned: 5 / 12 };
    const linked = linkLine([line], line.key, carton, 3, exact);
    if ('error' in linked) throw new Error(linked.error);
    expect(linked.lines[0]).toMatchObject({ saleItem: 'L1', available: 19, quantity: 19, ceiling: 1_000, price: 1_000, source: 'مربوط بـ INV-5' });
    expect(linked.notice).toBe('تمّ الربط بـ INV-5 وتخفيض الكمية إلى المتاح (19)');
    expect(linkLine([line], line.key, spent, 3)).toEqual({ error: 'الكمية المتبقية من هذا السطر في الفاتورة صفر' });
    const other = piece();
    expect(linkLine([linked.lines[0], other], other.key, carton, 3)).toEqual({ error: 'سطر هذه الفاتورة مربوطٌ بالفعل في سطرٍ آخر من المرتجع' });
    expect(unlinkLine(linked.lines[0])).toMatchObject({ saleItem: null, available: null, ceiling: null, source: 'سعر حرّ' });
  });

  it('applies a record\'s price in the line\'s unit, never above its ceiling, and re-prices free lines a cent or more off', () => {
    expect(applyRecordPrice(piece(), spent, 3)).toMatchObject({ price: 900, priceEdited: true, source: 'من سعر INV-3' });
    const r = repriceFromHistory([piece()], history, 3);
    expect(r.changed).toBe(1);
    expect(r.lines[0]).toMatchObject({ price: 1_000, source: 'آخر فاتورة INV-5' });
    expect(repriceFromHistory(r.lines, history, 3).changed).toBe(0);
  });
});
