'use strict';

// The demo shop's mirrored rows of what its document store does not hold
// (warehouses, batches, currencies, the open shift, drafts...). Its parties,
// funds, products and trade are written into the mirror from the store
// (mirror/documents.js), so the device reads what the server's reports read.

/** `now` and the shop's time `zone` place the rows that depend on the day. */
function demoMirror(now, zone) {
  const at = '2026-12-01T09:00:00Z';
  return {
    'inventory.Warehouse': [{ id: 1, name: 'المستودع الرئيسي', warehouse_type: 'store', is_default: true, is_active: true }],
    'pharmacy.ProductBatch': [{ id: 1, product: 1, batch_number: 'B-2026-01', expiry_date: '2027-06-30', quantity: '24' }],
    'pharmacy.InsuranceCompany': [{ id: 1, name: 'التأمين الوطنية', is_active: true }],
    'ledger.AccountingPeriod': [{ id: 1, name: 'كانون الأول ٢٠٢٦', start_date: '2026-12-01', end_date: '2026-12-31', status: 'open' }],
    'currencies.TenantCurrency': [{ id: 1, currency_code: 'ILS', is_active: true, sort_order: 1 }],
    'currencies.ExchangeRate': [{ id: 1, currency_code: 'USD', rate: '3.65', effective_at: at }],
    'shifts.Shift': [{ id: 1, shift_number: 1, user: 2, user_name: 'الكاشير', warehouse: 1, fund: 1, status: 'open', opened_at: at, opening_float: '100.00' }],
    'shifts.ShiftCashMovement': [{ id: 1, shift: 1, movement_type: 'drop', amount: '50.00', note: 'سحب نقدي', created_at: at }],
    'sales.DraftSale': [{ id: 1, number: 'D-1', kind: 'quote', client: 3, client_name: 'محمد الرام', total: '45.00', created_at: at }],
    'cheques.Cheque': [{ id: 1, type: 'received', cheque_number: '100234', bank_name: 'بنك فلسطين', amount: '300.00', due_date: '2027-01-15', status: 'pending', client: 3 }],
    'notes.GeneralNote': [{ id: 1, text: 'طلب بضاعة جديدة يوم الأحد', created_by: 1, created_at: at }],
    ...require('../api/employees').mirrorSeed(now, zone),
  };
}

module.exports = { demoMirror };
