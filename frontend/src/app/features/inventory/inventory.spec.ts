import { addReason, offeredReasons, quickCountMessage, quickCountProblem } from '../../domain/inventory/quick-count-rules';
import { OutboxJob } from '../../offline/store/job-row';
import { signedQuantity } from './adjust-dialog';
import { pendingMovementRows, warehouseQuantities } from '../../domain/inventory/movement-rows';
import { rowCost, rowState } from './stock-filters';
import { addTransferLine, transferProblem } from './transfer-lines';
import { expiryLot, matchesLot } from './expiry-rules';
import { warehouseRefusal } from './warehouses-tab';
import { assignmentOf, isAssigned, withShare } from './stocktake-team';

describe('inventory rules', () => {
  it('pending jobs become ledger rows: a movement one, a transfer one out and one in per item', () => {
    const jobs = [
      { id: 1, type: 'stock_movement', status: 'pending', created_at: 1000, payload: { product: 7, warehouse: 1, quantity_delta: '-6', movement_type: 'damage', note: 'كسر' } },
      { id: 2, type: 'stock_transfer', status: 'pending', created_at: 2000, payload: { from_warehouse: 1, to_warehouse: 3, items: [{ product: 7, quantity: '2' }, { product: 8, quantity: '1' }] } },
      { id: 3, type: 'sale', status: 'pending', created_at: 3000, payload: {} },
    ] as unknown as OutboxJob[];
    expect(pendingMovementRows(jobs).map((r) => [r['product'], r['warehouse'], r['quantity_delta'], r['movement_type']])).toEqual([
      [7, 1, '-2', 'transfer_out'], [7, 3, '2', 'transfer_in'], [8, 1, '-1', 'transfer_out'], [8, 3, '1', 'transfer_in'], [7, 1, '-6', 'damage'],
    ]);
    expect(pendingMovementRows(jobs, { product: '8', warehouse: '3' }).map((r) => r['movement_type'])).toEqual(['transfer_in']);
  });

  it('a warehouse holds its own stock rows moved by the pending moves into and out of it, a refused transfer aside', () => {
    const rows = [{ product: 5, warehouse: 1, quantity: '15' }, { product: 5, warehouse: 3, quantity: '7' }, { product: 6, warehouse: 3, quantity: '2', is_deleted: 1 }];
    const jobs = [
      { id: 1, type: 'stock_transfer', status: 'pending', created_at: 1000, payload: { from_warehouse: 3, to_warehouse: 1, items: [{ product: 5, quantity: '4' }] } },
      { id: 2, type: 'stock_transfer', status: 'failed', created_at: 2000, payload: { from_warehouse: 3, to_warehouse: 2, items: [{ product: 5, quantity: '50' }] } },
      { id: 3, type: 'stock_movement', status: 'pending', created_at: 3000, payload: { product: 6, warehouse: 3, quantity_delta: '1.5', movement_type: 'adjustment' } },
    ] as unknown as OutboxJob[];
    expect([...warehouseQuantities(rows, jobs, '3')]).toEqual([['5', 3], ['6', 1.5]]);
    expect([...warehouseQuantities(rows, jobs, '1')]).toEqual([['5', 19]]);
    expect([...warehouseQuantities(rows, jobs, '2')]).toEqual([]);
  });

  it.each([
    ['-2.5', -2.5], ['٣', 3], ['+4', 4], ['−1', -1], ['0', null], ['abc', null], ['', null], ['1.0005', null],
  ])('adjustment %j reads as %s', (text, value) => {
    expect(signedQuantity(text)).toBe(value);
  });

  it('transfers: the same product twice adds up; the same warehouse, no lines or a bad quantity are refused', () => {
    const one = addTransferLine([], { product: 2, product_name: 'سكر', quantity: '1' });
    expect(addTransferLine(one, { product: 2, product_name: 'سكر', quantity: '1.5' })).toEqual([{ product: 2, product_name: 'سكر', quantity: '2.5' }]);
    expect(transferProblem('1', '1', one)).toBe('لا يمكن النقل من وإلى نفس المستودع');
    expect(transferProblem('1', '2', [])).toBe('الرجاء إضافة صنف واحد على الأقل للمناقلة');
    expect(transferProblem('1', '2', [{ ...one[0], quantity: '0' }])).toBe('كمية غير صالحة للصنف «سكر»');
    expect(transferProblem('1', '2', one)).toBeNull();
  });

  it.each([
    [{ average_cost: '0', avg_cost: '3.5', purchase_price: '9' }, 3500],
    [{ effective_cost: '4', purchase_price: '9' }, 4000],
    [{ purchase_price: '9' }, 9000],
    [{}, 0],
  ])('a row is valued at %j', (row, cost) => {
    expect(rowCost(row)).toBe(cost);
  });

  it.each([
    [{ quantity: '-1' }, 'negative'], [{ quantity: '0' }, 'zero'], [{ quantity: '3', min_stock_alert: 5 }, 'low'],
    [{ quantity: '3', min_reorder_level: 2, min_stock_alert: 5 }, 'ok'], [{ quantity: '9' }, 'ok'],
  ])('stock state of %j', (row, state) => {
    expect(rowState(row)).toBe(state);
  });
});

describe('quick counts', () => {
  it('offers the reasons of the difference direction, a new one taking what is left or the loss row', () => {
    expect(offeredReasons(-3, [{ reason: 'damage', quantity: 1 }]).map((r) => r.id)).toEqual(['unitemized_sale', 'expired', 'loss', 'internal_use', 'count_error']);
    expect(offeredReasons(2, []).map((r) => r.id)).toEqual(['unrecorded_purchase', 'unrecorded_return', 'count_error']);
    expect(offeredReasons(0, [])).toEqual([]);
    expect(addReason([{ reason: 'damage', quantity: 1 }], 'expired', -3)).toEqual([{ reason: 'damage', quantity: 1 }, { reason: 'expired', quantity: 2 }]);
    expect(addReason([{ reason: 'loss', quantity: 3 }], 'damage', -3)).toEqual([{ reason: 'damage', quantity: 3 }]);
  });

  it.each([
    [null, 0, [], 'أدخل الكمية المعدودة'],
    [-1, 0, [], 'لا تكون الكميات سالبة'],
    [5, -2, [{ reason: 'damage', quantity: 2.001 }], 'مجموع الأسباب أكبر من الفرق'],
    [5, -2, [{ reason: 'damage', quantity: 2 }], null],
  ] as const)('count %s, difference %s', (counted, difference, rows, problem) => {
    expect(quickCountProblem(counted, difference, rows as never)).toBe(problem);
  });

  it('words the result', () => {
    expect(quickCountMessage('شاي', null, 40, 'حبة', 0, [])).toBe('جُرد «شاي»: 40 حبة — مطابق');
    expect(quickCountMessage('شاي', 'المعرض', 37.5, 'حبة', -2.5, [{ label: 'تالف', quantity: '2' }, { label: '', quantity: '0.5' }]))
      .toBe('جُرد «شاي» في «المعرض»: 37.5 حبة — عجز 2.5 (2 تالف)');
    expect(quickCountMessage('شاي', null, 41.0004, 'حبة', 1.0004, [])).toBe('جُرد «شاي»: 41 حبة — زيادة 1');
  });

  it.each([
    ['2026-03-09', 'expired', 'انتهت منذ يوم واحد'],
    ['2026-03-10', 'near', 'تنتهي اليوم'],
    ['2026-04-09', 'near', 'تنتهي بعد 30 يوماً'],
    ['2026-04-10', 'ok', 'تنتهي بعد 31 يوماً'],
  ])('a lot expiring %s is %s in the shop\'s days', (expiry_date, state, phrase) => {
    expect(expiryLot({ expiry_date, quantity: '10' }, '2026-03-10', 30)).toMatchObject({ state, phrase, partial: false });
  });

  it('a lot is partial when less of it is on the shelf than was bought; the search covers product, purchase, supplier and warehouse', () => {
    expect(expiryLot({ expiry_date: '2026-04-01', quantity: '10', remaining_quantity: '4' }, '2026-03-10', 30).partial).toBe(true);
    expect(expiryLot({ expiry_date: '2026-04-01', quantity: '10', remaining_quantity: '10' }, '2026-03-10', 30).partial).toBe(false);
    const row = { product_name: 'لبن', purchase_serial: 'PUR-7', supplier_name: 'مخابز القدس', warehouse_name: 'المعرض' };
    expect(['PUR-7', 'القدس', 'معرض', 'لبن', 'جبنة'].map((q) => matchesLot(row, q))).toEqual([true, true, true, true, false]);
  });

  it.each([
    [{ is_default: true }, 'deactivate', true, 'لا يمكن تعطيل المستودع الافتراضي.'],
    [{ is_default: false }, 'deactivate', true, null],
    [{ is_default: false }, 'delete', false, 'حذف المستودعات متاح للمدير فقط.'],
    [{ is_default: true }, 'delete', true, 'لا يمكن حذف المستودع الافتراضي. غيّر الافتراضي أولاً.'],
    [{ is_default: false }, 'delete', true, null],
  ] as const)('warehouse %j: %s (may delete: %s)', (w, action, canDelete, text) => {
    expect(warehouseRefusal({ id: 1, name: 'x', warehouse_type: 'showroom', is_active: true, ...w }, action, canDelete)).toBe(text);
  });

  it('a line is assigned by its product or its category; shares are added once', () => {
    const a = withShare(withShare(withShare(null, 7, { category: 10 }), 7, { product: 3 }), 7, { category: '10' });
    expect(a).toEqual({ user: 7, categories: [10], products: [3] });
    expect([isAssigned({ product: 3, category: null }, a), isAssigned({ product: 9, category: 10 }, a), isAssigned({ product: 9, category: 11 }, a), isAssigned({ product: 3 }, null)])
      .toEqual([true, true, false, false]);
    expect(assignmentOf([a], '7')).toBe(a);
    expect(assignmentOf([a], 8)).toBeNull();
  });
});
