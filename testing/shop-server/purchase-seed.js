'use strict';

const { shopDay } = require('./fund-ledger');

const { seedParties } = require('./party-seed');

// The demo shop's purchases: a cash, a bank, a credit and a split invoice
// with lines of the demo products, and two purchase returns (one cancelled,
// with its reversal entry). Loaded by `POST /__control/seed-purchases` (the
// demo calls it); the parties are seeded first when they are not there yet.

/** The shop's calendar date `n` days before `now` (after it for a negative `n`) in its time zone. */
const daysAgo = (now, n, zone) => shopDay(new Date(now - n * 86_400_000).toISOString(), zone);

function seedPurchases(store, zone = 'UTC') {
  if (!store.list('suppliers').some((s) => s.supplier_name === 'مطاحن الأقصى')) seedParties(store, zone);
  const now = store.now();
  const named = (name) => store.list('suppliers').find((s) => s.supplier_name === name);
  const [amal, aqsa, dairy] = [named('شركة الأمل للتوريد'), named('مطاحن الأقصى'), named('ألبان الجنيدي')];
  let lineId = 1;
  const line = (product, name, quantity, price, extra = {}) => ({
    id: `seed${lineId++}`, product, product_name: name, quantity, price, discount: '0.00', total_price: (quantity * Number(price)).toFixed(2),
    update_cost: true, product_unit: null, unit_name: 'حبة', conversion_factor: 1, expiry_date: null, is_checked: false, ...extra,
  });
  const purchase = (fields) => store.insert('purchases', { discount_amount: '0.00', note: '', invoice_number: '', warehouse: null, created_by_name: 'admin', ...fields });
  const invoices = [
    purchase({ supplier: amal.id, serial: 'PUR-D-0001', invoice_number: 'AM-3301', payment_type: 'cash', fund: 1, amount: '80.00', purchase_date: daysAgo(now, 6, zone),
      items: [line(1, 'شاي أخضر', 10, '8.00', { sort_order: 0 })] }),
    purchase({ supplier: dairy.id, serial: 'PUR-D-0002', payment_type: 'bank', fund: 3, amount: '42.50', purchase_date: daysAgo(now, 4, zone),
      items: [line(2, 'سكر أبيض ١ كغ', 10, '4.25', { sort_order: 0 })] }),
    purchase({ supplier: aqsa.id, serial: 'PUR-D-0003', invoice_number: 'AQ-118', payment_type: 'credit', amount: '365.00', purchase_date: daysAgo(now, 3, zone), due_date: daysAgo(now, -27, zone),
      note: 'توريد الأرز والزيت', items: [line(3, 'أرز بسمتي', 20, '13.00', { sort_order: 0 }), line(4, 'زيت زيتون ١ لتر', 12, '7.50', { sort_order: 1, expiry_date: daysAgo(now, -20, zone) })] }),
    purchase({ supplier: amal.id, serial: 'PUR-D-0004', payment_type: 'credit', amount: '130.00', paid_cash: '50.00', paid_cash_fund: 1, paid_bank: '0.00', purchase_date: daysAgo(now, 1, zone),
      items: [line(3, 'أرز بسمتي', 10, '13.00', { sort_order: 0 })] }),
  ];
  const ret = (fields) => store.insert('purchase_returns', { reason: 'بضاعة تالفة أو غير مطابقة للمواصفات', note: '', warehouse: null, purchase: null, ...fields });
  const first = ret({ supplier: amal.id, serial: 'PRET-D-1', return_number: 1, return_date: daysAgo(now, 2, zone), total_amount: '16.00', purchase: invoices[0].id,
    items: [{ product: 1, product_name: 'شاي أخضر', quantity: 2, price: '8.00', total_price: '16.00', reason: 'عبوات تالفة' }] });
  const second = ret({ supplier: aqsa.id, serial: 'PRET-D-2', return_number: 2, return_date: daysAgo(now, 1, zone), total_amount: '26.00', is_cancelled: true,
    items: [{ product: 3, product_name: 'أرز بسمتي', quantity: 2, price: '13.00', total_price: '26.00' }] });
  ret({ supplier: aqsa.id, serial: 'PRET-D-2-R', return_date: daysAgo(now, 1, zone), total_amount: '26.00', reversed_return: second.id, is_cancelled: true, items: [] });
  return { purchases: invoices.map((p) => p.id), returns: [first.id, second.id], suppliers: { amal: amal.id, aqsa: aqsa.id, dairy: dairy.id } };
}

module.exports = { seedPurchases };
