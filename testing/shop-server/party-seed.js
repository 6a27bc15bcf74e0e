'use strict';

const { shopDay } = require('./fund-ledger');

// The demo shop's clients and suppliers with a history: credit sales,
// receipts, purchases and supplier payments whose sums make their balances,
// and one person who is both a client and a supplier. Loaded by the control
// call `POST /__control/seed-parties` (the demo calls it), so that the other
// tests keep their small store.

/** The shop's calendar date `n` days before `now` (after it for a negative `n`) in its time zone. */
const daysAgo = (now, n, zone) => shopDay(new Date(now - n * 86_400_000).toISOString(), zone);

function seedParties(store, zone = 'UTC') {
  const now = store.now();
  const client = (fields) => store.insert('clients', { is_active: true, debt_limit: '0.00', opening_balance: '0.00', ...fields });
  const supplier = (fields) => store.insert('suppliers', { is_active: true, opening_balance: '0.00', allow_clearing: false, bank_accounts: [], ...fields });
  const sale = (c, amount, days, serial, purchaser = null) => store.insert('sales', { client: c.id, amount, payment_type: 'credit', sale_date: daysAgo(now, days, zone), serial, purchaser, items: [] });
  const receipt = (c, amount, days, serial, extra = {}) => store.insert('payments', { client: c.id, transaction_type: 'receipt', amount, discount: '0.00', payment_method: 'cash', fund: null, payment_date: daysAgo(now, days, zone), serial, ...extra });
  const purchase = (s, amount, days, serial) => store.insert('purchases', { supplier: s.id, amount, payment_type: 'credit', purchase_date: daysAgo(now, days, zone), serial, items: [] });
  const pay = (s, amount, days, serial) => store.insert('supplier_payments', { supplier: s.id, amount, discount: '0.00', payment_method: 'cash', fund: null, payment_date: daysAgo(now, days, zone), serial });

  const khalil = client({ client_name: 'خليل العطاري', phone: '0597001122', notes: 'يسدّد أول الشهر', debt_limit: '500.00' });
  sale(khalil, '320.00', 75, 'INV-S-0001', 'محمود العطاري');
  receipt(khalil, '70.00', 40, 'REC-S-0001');
  const huda = client({ client_name: 'هدى البرغوثي', phone: '0568223344', opening_balance: '150.00', opening_balance_date: daysAgo(now, 120, zone) });
  sale(huda, '45.50', 20, 'INV-S-0002');
  const rami = client({ client_name: 'رامي الشوا', phone: '0599887766' });
  sale(rami, '60.00', 10, 'INV-S-0003');
  receipt(rami, '80.00', 3, 'REC-S-0002');
  const noor = client({ client_name: 'نور الهدى للحلويات', phone: '' });
  sale(noor, '20.00', 2, 'INV-S-0004');
  client({ client_name: 'عائشة الجعبري', phone: '0592445566' });

  const aqsa = supplier({ supplier_name: 'مطاحن الأقصى', phone: '022981234', contact_person: 'عماد', payment_terms_days: 30, allow_clearing: true,
    bank_accounts: [{ id: 1, bank_key: 'bop', bank_name: 'بنك فلسطين', account_type: 'bank', account_holder_name: 'مطاحن الأقصى', iban: 'PS92PALS000000000400123456702', account_number: '400123456', is_default: true }],
    default_bank_account: 1 });
  purchase(aqsa, '1200.00', 50, 'PUR-S-0001');
  pay(aqsa, '400.00', 20, 'PAY-S-0001');
  const dairy = supplier({ supplier_name: 'ألبان الجنيدي', phone: '022256789', payment_terms_days: 15 });
  purchase(dairy, '600.00', 5, 'PUR-S-0002');
  supplier({ supplier_name: 'مكتبة الرازي', phone: '0599000111' });

  // One person on both sides: a grocer who buys on credit and supplies eggs.
  const both = client({ client_name: 'سامي عودة', phone: '0591112233' });
  const bothSupplier = supplier({ supplier_name: 'سامي عودة', phone: '0591112233', linked_client: both.id });
  store.update(both, { linked_supplier: bothSupplier.id });
  sale(both, '90.00', 12, 'INV-S-0005');
  purchase(bothSupplier, '250.00', 8, 'PUR-S-0003');
  return { clients: [khalil, huda, rami, noor, both].map((c) => c.id), suppliers: [aqsa, dairy, bothSupplier].map((s) => s.id) };
}

module.exports = { seedParties };
