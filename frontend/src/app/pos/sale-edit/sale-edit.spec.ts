import { describe, expect, it } from 'vitest';
import { EditLine, buildEditPayload, localText, saleEditBlocker, zonedInstant } from './sale-edit-model';

const line = (over: Partial<EditLine> = {}): EditLine => ({
  product: 1, name: 'شاي', quantity: 2, price: 10_000, unit: 9, unitName: 'علبة', factor: '0.125', listPrice: null, batch: null, expiry: null, checked: false, ...over,
});
const now = Date.UTC(2026, 2, 10, 22, 30); // 00:30 on 11 March in Hebron
const base = { lines: [line()], discount: 0, rounding: 0, decimals: 2 as const, paymentType: 'cash', client: null, changedDate: null, zone: 'Asia/Hebron', now };

describe('editing a sale', () => {
  it.each([
    ['no lines', { lines: [] }, 'لا يمكن حفظ فاتورة بيع بدون أصناف'],
    ['a discount above the lines', { discount: 20_006 }, 'قيمة الخصم لا يمكن أن تكون سالبة أو تتجاوز مجموع الأصناف'],
    ['a net of zero', { discount: 20_000 }, 'صافي الفاتورة يجب أن يكون أكبر من صفر'],
    ['a rounding above 1 and 10 %', { lines: [line({ quantity: 0.5 })], rounding: 1_010 }, 'فرق التقريب (1.01) يتجاوز الحد المسموح (1.00) — أزله ثم أعد الحفظ.'],
    ['credit without a client', { paymentType: 'credit' }, 'يجب تحديد العميل عند اختيار طريقة الدفع الآجلة (ذمة)'],
    ['an invalid date', { changedDate: '2026-02-30T10:00' }, 'تاريخ البيع غير صالح'],
    ['five minutes ahead in the shop', { changedDate: '2026-03-11T00:35' }, 'تاريخ البيع لا يمكن أن يكون في المستقبل'],
  ] as const)('%s is refused', (_, over, message) => expect(saleEditBlocker({ ...base, ...over })?.message).toBe(message));

  it('lets a rounding within 10 % of a large sale and a date earlier that night in the shop go', () => {
    expect(saleEditBlocker({ ...base, lines: [line({ quantity: 100 })], rounding: -90_000 })).toBeNull();
    // 00:10 on the 11th in Hebron is still the 10th in UTC: not in the future.
    expect(saleEditBlocker({ ...base, changedDate: '2026-03-11T00:10' })).toBeNull();
  });

  it('reads and writes the shop zone wall clock', () => {
    expect(localText(now, 'Asia/Hebron')).toBe('2026-03-11T00:30');
    expect(zonedInstant('2026-03-11T00:30', 'Asia/Hebron')).toBe(now);
  });

  it('sends each factor as loaded and amounts at the sale decimals', () => {
    const payload = buildEditPayload({
      lines: [line({ price: 335, quantity: 3 })], client: 1, paymentType: 'credit', fund: 1, discount: 5, rounding: 0, note: '', internalNote: '',
      reason: 'تصحيح', purchaser: '', decimals: 3, saleDate: null,
    });
    expect(payload).toMatchObject({ discount: 0.005, items: [{ conversion_factor: '0.125', price: '0.335', total_price: '1.005', quantity: '3' }] });
    expect(payload['sale_date']).toBeUndefined();
  });
});
