'use strict';

// The mirror is written from the shop's documents: everything the store
// holds (its seed, what is seeded later, what the endpoints write) enters the
// mirror's change log under its label and server id, with the lines as rows
// of the line labels, so the device reads the same trade the server's
// reports are computed from.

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
  client_prices: 'clients.ClientPrice',
  accounting_periods: 'ledger.AccountingPeriod',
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

// The column a document's number goes in, where the mirror's table has one.
const NUMBER_COLUMNS = {
  purchases: 'purchase_number', payments: 'reference_number', supplier_payments: 'reference_number', sale_returns: 'return_number', purchase_returns: 'return_number',
};

// Line ids start far above the seeded rows'.
const FIRST_LINE_ID = 100000;

// The documents whose rows carry a figure the other documents give them: a
// party's or fund's balance, a product's stock.
const FIGURES = {
  clients: (b, id) => b.clients[id] ?? '0.00',
  suppliers: (b, id) => b.suppliers[id] ?? '0.00',
  funds: (b, id) => b.funds[id] ?? '0.00',
  // Weighed quantities summed as numbers, read back to six places.
  products: (b, id) => String(Math.round((b.stock[id] ?? 0) * 1e6) / 1e6),
};

// The one warehouse the demo's stock rows are in.
const WAREHOUSE = 1;

/**
 * A listener for DocumentStore that writes each document into `mirror`:
 * `change(collection, doc, store)` for a write, `seed(collection, docs,
 * store)` for documents the store was seeded with. A client, supplier or
 * fund carries its balance and a product its stock (and its stock row and
 * units), written again whenever another document moves them, as the shop's
 * own rows would be.
 */
function mirrorDocuments(mirror) {
  const lineIds = new Map();
  let nextLineId = FIRST_LINE_ID;
  const lineId = (key) => {
    if (!lineIds.has(key)) lineIds.set(key, nextLineId++);
    return lineIds.get(key);
  };
  // collection → id → [the document, the figure its row last carried]
  const kept = new Map(Object.keys(FIGURES).map((c) => [c, new Map()]));

  const writeKept = (collection, doc, figure, at) => {
    if (collection !== 'products') {
      mirror.upsert(LABELS[collection], { ...doc, balance: figure }, at);
      return;
    }
    const { units, ...product } = doc;
    mirror.upsert(LABELS.products, { ...product, stock_quantity: figure }, at);
    if (doc.track_stock !== false) {
      mirror.upsert('inventory.ProductStock', { id: doc.id, product: doc.id, warehouse: WAREHOUSE, quantity: figure, avg_cost: doc.purchase_price ?? null }, at);
    }
    (Array.isArray(units) ? units : []).forEach((unit, index) => {
      if (!unit || typeof unit !== 'object') return;
      mirror.upsert('products.ProductUnit', { ...unit, id: unit.id ?? lineId(`products.ProductUnit\n${doc.id}\n${index}`), product: doc.id }, at);
    });
  };

  const writeDocument = (collection, doc) => {
    const lines = LINES[collection] ?? [];
    const row = { ...doc };
    for (const [member] of lines) delete row[member];
    const number = NUMBER_COLUMNS[collection];
    if (number && (row[number] === undefined || row[number] === null || row[number] === '') && doc.serial) row[number] = doc.serial;
    mirror.upsert(LABELS[collection], row, doc.updated_at);
    for (const [member, lineLabel, parent, keepsId] of lines) {
      const list = Array.isArray(doc[member]) ? doc[member] : [];
      list.forEach((line, index) => {
        if (!line || typeof line !== 'object') return;
        const { id: localId, ...fields } = line;
        const id = keepsId && localId !== undefined && localId !== null && localId !== '' ? localId : lineId(`${lineLabel}\n${doc.id}\n${index}`);
        mirror.upsert(lineLabel, { ...fields, id, local_id: localId ?? null, [parent]: doc.id }, doc.updated_at);
      });
    }
  };

  const write = (collection, doc, balances) => {
    if (!LABELS[collection]) return;
    if (!kept.has(collection)) {
      writeDocument(collection, doc);
      return;
    }
    const figure = FIGURES[collection](balances, String(doc.id));
    kept.get(collection).set(String(doc.id), [doc, figure]);
    writeKept(collection, doc, figure, doc.updated_at);
  };

  // A row whose figure another document moved is written again under the
  // stamp of its own document: that stamp is the version an edit of it names.
  const rebalance = (balances) => {
    for (const [collection, docs] of kept) {
      for (const [id, entry] of docs) {
        const figure = FIGURES[collection](balances, id);
        if (figure === entry[1]) continue;
        entry[1] = figure;
        writeKept(collection, entry[0], figure, entry[0].updated_at);
      }
    }
  };

  return {
    change(collection, doc, store) {
      if (!LABELS[collection]) return;
      const balances = store.balances();
      write(collection, doc, balances);
      rebalance(balances);
    },
    seed(collection, docs, store) {
      if (!LABELS[collection] || !docs.length) return;
      const balances = store.balances();
      for (const doc of docs) write(collection, doc, balances);
      rebalance(balances);
    },
  };
}

module.exports = { mirrorDocuments, LABELS };
