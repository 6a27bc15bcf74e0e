import { emptyControlledForm, controlledRefusal, flaggedKey, localSubstitutes, readFlags, trimmedForm } from './pharmacy-rules';

describe('the till pharmacy', () => {
  it('keys the flagged lines by product and quantity, in any order, so a change asks again', () => {
    const ids = new Set(['3003', '3005']);
    const a = flaggedKey([{ product: 3005, quantity: 1 }, { product: 1, quantity: 4 }, { product: 3003, quantity: 2 }], ids);
    expect(a).toBe('3003:2|3005:1');
    expect(flaggedKey([{ product: 3003, quantity: 2 }, { product: 3005, quantity: 1 }], ids)).toBe(a);
    expect(flaggedKey([{ product: 3003, quantity: 3 }, { product: 3005, quantity: 1 }], ids)).not.toBe(a);
    expect(flaggedKey([{ product: 1, quantity: 1 }], ids)).toBe('');
  });

  it('reads flags with a missing or broken list as empty', () => {
    expect(readFlags({ controlled: [3003, null], prescription: 'x' })).toEqual({ controlled: ['3003'], prescription: [], refrigerated: [] });
    expect(readFlags(null)).toEqual({ controlled: [], prescription: [], refrigerated: [] });
  });

  const full = { ...emptyControlledForm('2026-12-27'), patient_name: ' يوسف ', patient_national_id: '401', doctor_name: 'د. رنا', prescription_number: ' RX-1 ' };
  it.each<[string, Record<string, string>, string | null]>([
    ['complete', {}, null],
    ['no patient or prescription', { patient_name: ' ', prescription_number: '' }, 'حقول إلزامية ناقصة: اسم المريض، رقم الوصفة'],
    ['no date', { prescription_date: '' }, 'حقول إلزامية ناقصة: تاريخ الوصفة'],
    ['dated tomorrow', { prescription_date: '2026-12-28' }, 'تاريخ الوصفة لا يكون في المستقبل.'],
  ])('a dispensing record %s', (_, change, refusal) => {
    expect(controlledRefusal({ ...full, ...change }, '2026-12-27')).toBe(refusal);
  });

  it('records the names and numbers trimmed', () => {
    expect(trimmedForm(full)).toMatchObject({ patient_name: 'يوسف', prescription_number: 'RX-1' });
  });

  it('finds substitutes on the device: the same ingredient, same strength first, then in stock, then cheaper', () => {
    const med = (id: number, strength: string, stock: number, price: string, extra = {}) => ({
      id, product_name: `دواء ${id}`, sale_price: price, stock_quantity: stock, track_stock: true, is_active: true,
      medicine_detail: { scientific_name: id === 5 ? 'Ibuprofen' : ' PARACETAMOL', strength }, ...extra,
    });
    const self = med(1, '500 mg', 10, '8.50');
    const list = [self, med(2, '120 mg', 20, '5.00'), med(3, '500 mg', 0, '7.00'), med(4, '500 MG', 4, '9.00'), med(5, '500 mg', 9, '1.00'),
      med(6, '500 mg', 9, '1.00', { is_active: false }), med(7, '120 mg', 0, '2.00', { track_stock: false })];
    expect(localSubstitutes(self, list).map((s) => s.id)).toEqual([4, 3, 7, 2]);
    expect(localSubstitutes({ id: 9 }, list)).toEqual([]);
  });
});
