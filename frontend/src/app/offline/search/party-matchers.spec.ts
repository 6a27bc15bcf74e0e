import { searchClientList, searchSupplierList, textMatches } from './party-matchers';

const clients = [
  { id: 1, client_name: 'أحمد الخليلي', phone: '0599111222', client_number_display: 'C-1' },
  { id: 2, client_name: 'احمد', phone: '+970 598-333-444', client_number_display: 'C-2' },
  { id: 3, client_name: 'سارة النابلسي', phone: '', client_number_display: 'C-12', notes: 'تدفع نهاية الشهر' },
  { id: 4, client_name: 'مطعم الزيتونة', phone: '022223333', client_number_display: 'C-3' },
];

describe('searchClientList', () => {
  it.each([
    ['احمد', [2, 1]],
    ['أحمد الخليلي', [1]],
    ['الخليلي', [1]],
    ['599111222', [1]],
    ['0598333444', [2]],
    ['c-1', [1, 3]],
    ['الشهر', [3]],
    ['-', [1, 2, 3, 4]],
    ['\u064e\u0650', []],
    ['🍎', []],
    ['ahmad', []],
    ['', [1, 2, 3, 4]],
  ])('%s -> %j', (q, ids) => {
    expect(searchClientList(clients, q as string).map((c) => c.id)).toEqual(ids);
  });
});

describe('textMatches and suppliers', () => {
  it.each([
    ['شركة الأمل للتوريد', 'الامل', true],
    ['شركة الأمل للتوريد', 'امل شركه', true],
    ['شركة الأمل للتوريد', 'شركةالأمل', true],
    ['شركة الأمل للتوريد', 'النور', false],
    ['', 'x', false],
    ['anything', '', true],
  ])('%s ~ %s = %s', (text, q, out) => expect(textMatches(text, q)).toBe(out));

  it('finds suppliers by name, phone or serial', () => {
    const list = [{ id: 1, supplier_name: 'مخابز القدس', phone: '0598000001', serial: 'S-7' }, { id: 2, supplier_name: 'مصنع المنظفات', phone: '022' }];
    expect(searchSupplierList(list, 'القدس').map((s) => s.id)).toEqual([1]);
    expect(searchSupplierList(list, '022').map((s) => s.id)).toEqual([2]);
    expect(searchSupplierList(list, 's-7').map((s) => s.id)).toEqual([1]);
  });
});
