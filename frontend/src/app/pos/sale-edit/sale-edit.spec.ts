import { describe, expect, it } from 'vitest';
import { EditLine, addProductLine, buildEditPayload, changeLineUnit, clientMoveTexts, linesOf, localText, saleEditBlocker, unitChoices, zonedInstant } from './sale-edit-model';

const line = (over: Partial<EditLine> = {}): EditLine => ({
  id: null, product: 1, name: 'شاي', quantity: 2, price: 10_000, unit: 9, unitName: 'علبة', factor: '0.125', listPrice: null, batch: null, expiry: null, checked: false, ...over,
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

  it('sends back the id of every line it loaded, none for a line added here, and keeps it through a change of unit', () => {
    const loaded = linesOf({ items: [{ id: 'L1', product: 1, product_name: 'شاي', quantity: '2', price: '6.00', conversion_factor: 1 }, { product: 2, quantity: '1', price: '1' }] });
    expect(loaded.map((l) => l.id)).toEqual(['L1', null]);
    const [carton] = unitChoices(tea, { unit: null }, 2).slice(2);
    const lines = [...changeLineUnit(loaded, 0, carton).lines, ...addProductLine([], { ...tea, product_name: 'شاي' }, null, 2).lines];
    const payload = buildEditPayload({ lines, client: null, paymentType: 'cash', fund: 1, discount: 0, rounding: 0, note: '', internalNote: '', reason: '', purchaser: '', decimals: 2, saleDate: null });
    const items = payload['items'] as Record<string, unknown>[];
    expect(items.map((i) => i['id'])).toEqual(['L1', undefined, undefined]);
    expect('id' in items[1]).toBe(false);
  });

  const tea = {
    id: 1, sale_price: '2.50', unit: 'علبة',
    units: [{ id: 12, unit_name: 'كرتونة', conversion_factor: '12', sale_price: '28.00' }, { id: 6, unit_name: 'نصف كرتونة', conversion_factor: '6', sale_price: '0' },
      { id: 7, unit_name: 'مخفية', conversion_factor: '3', is_pos_selectable: false }, { unit_name: 'بلا رقم', conversion_factor: '2' }],
  };

  it('offers the base unit and the selectable units by factor, a unit without a price at the base price times its factor', () => {
    expect(unitChoices(tea, { unit: null }, 2).map((c) => c.label)).toEqual(['علبة (2.50)', 'نصف كرتونة × 6 (15.00)', 'كرتونة × 12 (28.00)']);
    // The line's own unit stays offered even when the till no longer sells it.
    expect(unitChoices(tea, { unit: 7 }, 2).map((c) => c.name)).toEqual(['علبة', 'مخفية', 'نصف كرتونة', 'كرتونة']);
  });

  it('changes a line\'s unit, or merges it into the line already sold in that unit at the same price', () => {
    const [, half, carton] = unitChoices(tea, { unit: null }, 2);
    const lines = [line({ unit: null, unitName: 'علبة', factor: 1, price: 2_500, quantity: 3 }), line({ unit: 12, unitName: 'كرتونة', factor: '12', price: 28_000, quantity: 1.5 })];
    const changed = changeLineUnit(lines, 0, half);
    expect(changed.mergedInto).toBeNull();
    expect(changed.lines[0]).toMatchObject({ unit: 6, unitName: 'نصف كرتونة', factor: 6, price: 15_000, quantity: 3 });
    const merged = changeLineUnit(lines, 0, carton);
    expect(merged.mergedInto).toBe(0);
    expect(merged.lines).toHaveLength(1);
    expect(merged.lines[0]).toMatchObject({ unit: 12, quantity: 4.5, price: 28_000 });
    // Another batch, or a price more than 0.005 away, is not the same line.
    expect(changeLineUnit([lines[0], { ...lines[1], batch: 'B2' }], 0, carton).mergedInto).toBeNull();
    expect(changeLineUnit([lines[0], { ...lines[1], price: 27_990 }], 0, carton).mergedInto).toBeNull();
  });

  it.each([
    ['credit', 'عند الحفظ تُلغى الفاتورة السابقة وتُسجَّل البديلة على العميل الجديد، فتنتقل الذمّة وكشف الحساب تلقائياً.', null],
    ['mixed', 'عند الحفظ تُلغى الفاتورة السابقة وتُسجَّل البديلة على العميل الجديد، فتنتقل الذمّة وكشف الحساب تلقائياً.', null],
    ['cash', 'عند الحفظ يُحدَّث اسم العميل في الفاتورة وسجلّها دون تغيير رصيد الصندوق.', 'تصحيح اسم العميل'],
  ])('moving a %s sale to another client says what happens', (type, effect, reason) => {
    expect(clientMoveTexts({ id: '3', name: 'خليل' }, { id: null, name: null }, type)).toEqual({ from: 'من «خليل»', to: '← إلى «زبون عام نقدي»', effect, suggestedReason: reason });
    expect(clientMoveTexts({ id: '3', name: 'خليل' }, { id: '3', name: 'خليل' }, type)).toBeNull();
  });

  it('prices a changed unit at the client\'s special price where the book has one', () => {
    const book = { '1|12': { price: 26.5 }, '1|': { price: 2.4 } };
    expect(unitChoices(tea, { unit: null }, 2, book).map((c) => c.label)).toEqual(['علبة (2.40)', 'نصف كرتونة × 6 (15.00)', 'كرتونة × 12 (26.50)']);
    // Another client's book (another product) leaves the catalogue prices.
    expect(unitChoices(tea, { unit: null }, 2, { '2|12': { price: 1 } }).map((c) => c.price)).toEqual([2_500, 15_000, 28_000]);
    const [, , carton] = unitChoices(tea, { unit: null }, 2, book);
    expect(changeLineUnit([line({ unit: null, price: 2_500 })], 0, carton).lines[0]).toMatchObject({ unit: 12, price: 26_500, listPrice: '26.5' });
  });

  it.each([
    ['a new product in its base unit', [], null, null, { index: 0, line: { product: 1, quantity: 1, price: 2_500, unit: null, unitName: 'علبة', factor: 1 } }],
    ['a unit without a price', [], tea.units[1], null, { index: 0, line: { unit: 6, unitName: 'نصف كرتونة', factor: 6, price: 15_000 } }],
    ['the client\'s price for the unit', [], tea.units[0], { '1|12': { price: 26.5 } }, { index: 0, line: { unit: 12, price: 26_500 } }],
    ['the unit already on the sale', [line({ unit: 12, quantity: 1.5 }), line({ unit: null, quantity: 2 })], tea.units[0], null, { index: 0, line: { unit: 12, quantity: 2.5, price: 10_000 } }],
    ['another unit of a product on the sale', [line({ unit: 12 })], null, null, { index: 1, line: { unit: null, quantity: 1, price: 2_500 } }],
  ] as const)('adding %s', (_, lines, unit, book, want) => {
    const r = addProductLine(lines, { ...tea, product_name: 'شاي' }, unit, 2, book);
    expect(r.index).toBe(want.index);
    expect(r.lines[r.index]).toMatchObject(want.line);
    expect(r.lines).toHaveLength(Math.max(lines.length, want.index + 1));
  });
});
