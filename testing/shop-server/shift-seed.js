'use strict';

const HOUR = 3_600_000;

/**
 * The demo shop's shifts: yesterday's closed two-currency shift of the admin,
 * the cashier's forgotten open shift (with two held invoices), and a shift
 * opened for the waiter that waits for the float to be confirmed.
 */
function seedShifts(store, shop, now) {
  if (shop.slug !== 'demo') return;
  shop.heldDrafts = [
    { kind: 'held', number: 'H-7', client_name: 'أحمد الخليلي', user: 2, open: true },
    { kind: 'temporary', number: 'T-3', client_name: '', user: 2, open: true },
  ];
  const at = (ms) => new Date(ms).toISOString();
  const closed = store.insert('shifts', {
    shift_number: 101, user: 1, warehouse: 1, warehouse_name: 'المعرض الرئيسي', fund: null, status: 'closed',
    opened_at: at(now - 30 * HOUR), closed_at: at(now - 22 * HOUR), closed_by: 1, close_reason: 'self', close_reason_label: 'إغلاق ذاتي',
    opening_float: '200.00', counted_cash: '620.00', counted_by_currency: { ILS: '620.00', USD: '40.00' }, expected_cash: '625.00',
    variance: '-5.00', variance_label: 'عجز', variance_settled: false, close_note: 'تسليم المساء',
    snapshot: {
      opening_float: '200.00', expected_cash: '625.00', expected_bank: '310.00', total_cash_sales: '850.00', total_bank_sales: '310.00',
      total_credit_sales: '95.00', total_client_receipts: '120.00', total_client_disbursements: '0.00', total_supplier_payments: '0.00',
      total_expenses: '45.00', total_cash_purchases: '0.00', total_drawer_add: '0.00', total_drawer_auto_add: '0.00', total_drawer_drop: '500.00',
      total_sale_refunds: '0.00', total_partner_in: '0.00', total_partner_out: '0.00', total_bank_returns: '0.00', bank_returns_pending_count: 0,
      documents_count: 27, counted_cash: '620.00', variance: '-5.00', variance_label: 'عجز',
      totals_by_currency: {
        ILS: { currency_code: 'ILS', opening_float: '200.00', expected_cash: '625.00', total_cash_sales: '850.00', counted_cash: '620.00', variance: '-5.00', variance_label: 'عجز' },
        USD: { currency_code: 'USD', opening_float: '0.00', expected_cash: '40.00', total_cash_sales: '40.00', counted_cash: '40.00', variance: '0.00', variance_label: 'مطابق' },
      },
    },
  });
  closed.created_at = closed.opened_at;
  const stale = store.insert('shifts', {
    shift_number: 102, user: 2, warehouse: 1, warehouse_name: 'المعرض الرئيسي', fund: null, status: 'open',
    opened_at: at(now - 75 * HOUR), opening_float: '150.00', open_note: 'وردية الصباح',
  });
  stale.created_at = stale.opened_at;
  for (const [type, amount, note] of [['add', '50.00', 'فكّة من الخزنة'], ['drop', '20.00', 'تسليم منتصف الوردية']]) {
    store.insert('cash_movements', { shift: stale.id, movement_type: type, amount, note, created_by: 2, client_uuid: `seed-${stale.id}-${type}` });
  }
  const auto = store.insert('shifts', {
    shift_number: 103, user: 3, warehouse: 2, warehouse_name: 'معرض الفرع', fund: null, status: 'open', auto_opened: true,
    opened_at: at(now - HOUR), opening_float: '100.00', open_note: 'فُتحت تلقائياً عند أول بيع',
  });
  auto.created_at = auto.opened_at;
  store.shiftNumber = 200;
}

module.exports = { seedShifts };
