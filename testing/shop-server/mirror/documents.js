'use strict';

// Documents the shop's endpoints store (a pushed sale, a client, a payment...)
// enter the mirror's change log under their label and server id, so that the
// next pull carries them, with their lines as rows of the line labels.

const LABELS = {
  clients: 'clients.Client',
  suppliers: 'suppliers.Supplier',
  funds: 'funds.Fund',
  products: 'products.Product',
  product_categories: 'products.Category',
  sales: 'sales.QuickSale',
  sale_returns: 'sales.SaleReturn',
  payments: 'payments.ClientPayment',
  supplier_payments: 'payments.SupplierPayment',
  expenses: 'expenses.Expense',
  expense_categories: 'expenses.ExpenseCategory',
  fund_transfers: 'funds.FundTransfer',
  fund_deposits: 'funds.FundDeposit',
  purchases: 'purchases.QuickPurchase',
  purchase_returns: 'purchases.PurchaseReturn',
  stock_movements: 'inventory.StockMovement',
  stock_transfers: 'inventory.StockTransfer',
  shifts: 'shifts.Shift',
  cash_movements: 'shifts.ShiftCashMovement',
  cheques: 'cheques.Cheque',
  attendance: 'hr.Attendance',
};

// [member of the document, line label, the line's column naming its document,
// whether a line keeps the id it has (a return names a sale's line by it)]
const LINES = {
  sales: [['items', 'sales.QuickSaleItem', 'sale', true], ['payments', 'sales.QuickSalePayment', 'sale']],
  sale_returns: [['items', 'sales.SaleReturnItem', 'sale_return']],
  purchases: [['items', 'purchases.QuickPurchaseItem', 'purchase']],
  purchase_returns: [['items', 'purchases.PurchaseReturnItem', 'purchase_return']],
  stock_transfers: [['items', 'inventory.StockTransferItem', 'transfer']],
};

// Line ids start far above the seeded rows'.
const FIRST_LINE_ID = 100000;

// The documents whose rows carry the balance the shop's documents give them.
const WITH_BALANCE = ['clients', 'suppliers', 'funds'];

/**
 * A listener for DocumentStore that writes each changed document into `mirror`.
 * A client, supplier or fund written after the seed carries its balance, and
 * is written again whenever another document moves that balance, as the
 * shop's own rows would be.
 */
function mirrorDocuments(mirror) {
  const lineIds = new Map();
  let nextLineId = FIRST_LINE_ID;
  // collection → id → [the document, the balance its row last carried]
  const parties = new Map(WITH_BALANCE.map((c) => [c, new Map()]));
  const rebalance = (store, at) => {
    if (![...parties.values()].some((docs) => docs.size)) return;
    const balances = store.balances();
    for (const [collection, docs] of parties) {
      for (const [id, entry] of docs) {
        const balance = balances[collection][id] ?? '0.00';
        if (balance === entry[1]) continue;
        entry[1] = balance;
        mirror.upsert(LABELS[collection], { ...entry[0], balance }, at);
      }
    }
  };
  return (collection, doc, store = null) => {
    const label = LABELS[collection];
    if (!label) return;
    if (parties.has(collection)) {
      const balance = store?.balances()[collection][String(doc.id)] ?? doc.balance ?? '0.00';
      parties.get(collection).set(String(doc.id), [doc, balance]);
      mirror.upsert(label, { ...doc, balance }, doc.updated_at);
      return;
    }
    const lines = LINES[collection] ?? [];
    const row = { ...doc };
    for (const [member] of lines) delete row[member];
    mirror.upsert(label, row, doc.updated_at);
    for (const [member, lineLabel, parent, keepsId] of lines) {
      const list = Array.isArray(doc[member]) ? doc[member] : [];
      list.forEach((line, index) => {
        if (!line || typeof line !== 'object') return;
        const key = `${lineLabel}\n${doc.id}\n${index}`;
        if (!lineIds.has(key)) lineIds.set(key, nextLineId++);
        const { id: localId, ...fields } = line;
        const id = keepsId && localId !== undefined && localId !== null && localId !== '' ? localId : lineIds.get(key);
        mirror.upsert(lineLabel, { ...fields, id, local_id: localId ?? null, [parent]: doc.id }, doc.updated_at);
      });
    }
    if (store) rebalance(store, doc.updated_at);
  };
}

module.exports = { mirrorDocuments, LABELS };
