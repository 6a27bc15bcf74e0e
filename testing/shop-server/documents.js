'use strict';

const { demoCatalogue, demoCategories } = require('./catalog-seed');
const { settledOf } = require('./party-ledger');

/**
 * A shop's documents (clients, suppliers, funds, products, sales, payments,
 * ...) in memory, with balances and stock computed from them on every read,
 * the way the real server derives them from its ledger.
 */

const SEED = {
  clients: [
    { id: 1, client_name: 'أحمد الخليلي', phone: '0599111222', opening_balance: '0.00' },
    { id: 2, client_name: 'سارة النابلسي', phone: '0598333444', opening_balance: '150.00', debt_limit: '200.00' },
    { id: 3, client_name: 'محمد الرام', phone: '+970 59-912-3456', opening_balance: '-20.00', debt_limit: '1000.00' },
  ],
  suppliers: [{ id: 1, supplier_name: 'شركة الأمل للتوريد', phone: '022223333', opening_balance: '0.00' }],
  funds: [
    { id: 1, fund_name: 'الصندوق الرئيسي', fund_type: 'cash', currency_code: 'ILS', opening_balance: '1000.00', is_default: true },
    { id: 2, fund_name: 'صندوق الدولار', fund_type: 'cash', currency_code: 'USD', opening_balance: '200.00' },
    { id: 3, fund_name: 'بنك فلسطين — شبكة البطاقات', fund_type: 'bank', currency_code: 'ILS', opening_balance: '0.00' },
  ],
  client_prices: [{ id: 1, client: 1, product: 1, product_unit: null, price: '11.00', list_price: '12.50' }],
  products: [
    { id: 1, product_name: 'شاي أخضر', barcode: '6251001', sale_price: '12.50', purchase_price: '8.00', opening_stock: 40 },
    { id: 2, product_name: 'سكر أبيض ١ كغ', barcode: '6251002', sale_price: '6.00', purchase_price: '4.25', opening_stock: 100 },
    { id: 3, product_name: 'أرز بسمتي', barcode: '6251003', sale_price: '18.00', purchase_price: '13.00', opening_stock: 25 },
    { id: 4, product_name: 'زيت زيتون ١ لتر', barcode: '6251004', sale_price: '10.125', purchase_price: '7.500', opening_stock: 30 },
    { id: 5, product_name: 'ساندويش فلافل', barcode: '6251005', sale_price: '5.00', purchase_price: '2.00', product_type: 'manufactured', track_stock: false },
    ...demoCatalogue(),
  ],
  product_categories: demoCategories(),
  accounting_periods: [{ id: 1, name: 'كانون الثاني ٢٠٢٦', start_date: '2026-01-01', end_date: '2026-01-31', state: 'closed' }],
};

const COLLECTIONS = ['clients', 'suppliers', 'funds', 'products', 'sales', 'sale_returns', 'payments', 'supplier_payments', 'expenses',
  'expense_categories', 'client_prices', 'product_categories', 'fund_transfers', 'fund_deposits', 'purchases', 'purchase_returns',
  'stock_movements', 'stock_transfers', 'stocktakes', 'shifts', 'cash_movements', 'journal_entries', 'cheques', 'attendance',
  'accounting_periods'];

const money = (v) => {
  const n = Math.round(Number(v ?? 0) * 1000);
  return Number.isFinite(n) ? n : 0;
};
const text = (m) => (m / 1000).toFixed(2);
const positive = (v) => money(v) > 0;

/** A line's quantity in the product's base unit. */
const baseQuantity = (item) => Number(item.base_quantity ?? (Number(item.quantity ?? 0) * (Number(item.conversion_factor) > 0 ? Number(item.conversion_factor) : 1)));

class DocumentStore {
  /**
   * `listener.change(collection, doc, store)` hears every document written,
   * `listener.seed(collection, docs, store)` the documents seeded (the
   * mirror's change log listens to both).
   */
  constructor(now, listener = null) {
    this.now = now;
    this.listener = listener;
    this.collectionOf = new WeakMap();
    this.nextId = 100;
    this.collections = Object.fromEntries(COLLECTIONS.map((c) => [c, []]));
    const stamp = new Date(now()).toISOString();
    for (const [name, docs] of Object.entries(SEED)) {
      this.collections[name] = docs.map((d) => ({ ...structuredClone(d), created_at: stamp, updated_at: stamp, is_deleted: false }));
      for (const doc of this.collections[name]) this.collectionOf.set(doc, name);
    }
    for (const name of Object.keys(SEED)) this.listener?.seed(name, this.collections[name], this);
  }

  list(name) {
    return (this.collections[name] ?? []).filter((d) => !d.is_deleted);
  }

  find(name, id) {
    return this.list(name).find((d) => String(d.id) === String(id)) ?? null;
  }

  /** Documents added to the seed later, as they are (no job made them). */
  seed(name, docs) {
    const stamp = new Date(this.now()).toISOString();
    const added = docs.map((d) => ({ ...d, created_at: stamp, updated_at: stamp, is_deleted: false }));
    for (const doc of added) {
      this.collections[name].push(doc);
      this.collectionOf.set(doc, name);
    }
    this.listener?.seed(name, added, this);
  }

  /** A new document; `keepId` keeps an id its maker gave it (a cheque's UUID made on the device). */
  insert(name, body, { keepId = false } = {}) {
    const stamp = new Date(this.now()).toISOString();
    const doc = { ...structuredClone(body ?? {}), id: keepId && body?.id ? body.id : this.nextId++, local_id: body?.id ?? null, created_at: stamp, updated_at: stamp, is_deleted: false };
    this.collections[name].push(doc);
    this.collectionOf.set(doc, name);
    this.listener?.change(name, doc, this);
    return doc;
  }

  update(doc, patch) {
    Object.assign(doc, structuredClone(patch), { id: doc.id, updated_at: new Date(this.now() + 1).toISOString() });
    if (this.collectionOf.has(doc)) this.listener?.change(this.collectionOf.get(doc), doc, this);
    return doc;
  }

  /** Balances of clients, suppliers and funds and the stock of products, from every live document. */
  balances() {
    const clients = new Map(this.list('clients').map((c) => [String(c.id), money(c.opening_balance)]));
    const suppliers = new Map(this.list('suppliers').map((s) => [String(s.id), money(s.opening_balance)]));
    const funds = new Map(this.list('funds').map((f) => [String(f.id), money(f.opening_balance)]));
    const stock = new Map(this.list('products').map((p) => [String(p.id), Number(p.opening_stock ?? 0)]));
    const move = (map, id, amount) => {
      if (id === undefined || id === null || !map.has(String(id))) return;
      map.set(String(id), map.get(String(id)) + amount);
    };
    const qty = baseQuantity;
    const live = (name) => this.list(name).filter((d) => !d.is_cancelled);
    for (const s of live('sales')) {
      const payments = Array.isArray(s.payments) ? s.payments : [];
      if (payments.length) {
        for (const p of payments) {
          if (p.method === 'credit') move(clients, s.client, money(p.amount));
          else if (p.method !== 'clearing' && p.method !== 'offset') move(funds, p.fund ?? s.fund, money(positive(p.foreign_amount) ? p.foreign_amount : p.amount) - money(p.return_amount));
        }
      } else if (s.payment_type === 'credit') move(clients, s.client, money(s.amount));
      else move(funds, s.fund, money(s.amount));
      for (const i of s.items ?? []) move(stock, i.product, -qty(i));
    }
    for (const r of live('sale_returns')) {
      const total = money(r.total_amount ?? r.amount);
      if (r.refund_method === 'credit') move(clients, r.client, -total);
      else move(funds, r.fund, -total);
      for (const i of r.items ?? []) move(stock, i.product, qty(i));
    }
    for (const p of live('payments')) {
      const receipt = (p.transaction_type ?? 'receipt') !== 'payment';
      // A voucher in another currency counts on the client at its base value.
      const value = positive(p.base_amount) ? money(p.base_amount) : money(p.amount);
      move(clients, p.client, receipt ? -(value + money(p.discount)) : value);
      if (p.payment_method !== 'clearing' && p.payment_method !== 'offset') move(funds, p.fund, receipt ? money(p.amount) : -money(p.amount));
    }
    for (const p of live('supplier_payments')) {
      // Paid out of a fund in another currency: the debt falls by what the voucher settles, the fund by the amount.
      move(suppliers, p.supplier, -(money(settledOf(p)) + money(p.discount)));
      move(funds, p.fund, -money(p.amount));
    }
    for (const e of live('expenses')) move(funds, e.fund, -money(e.amount));
    for (const p of live('purchases')) {
      const paid = p.payment_type === 'cash' || p.payment_type === 'bank' ? money(p.amount) : money(p.paid_cash) + money(p.paid_bank);
      if (p.payment_type === 'credit' && (p.paid_cash_fund || p.paid_bank_fund)) {
        move(funds, p.paid_cash_fund, -money(p.paid_cash));
        move(funds, p.paid_bank_fund, -money(p.paid_bank));
      } else move(funds, p.fund, -paid);
      move(suppliers, p.supplier, money(p.amount) - paid);
      for (const i of p.items ?? []) move(stock, i.product, qty(i));
    }
    for (const r of live('purchase_returns')) {
      move(suppliers, r.supplier, -money(r.total_amount ?? r.amount));
      for (const i of r.items ?? []) move(stock, i.product, -qty(i));
    }
    for (const t of live('fund_transfers')) {
      move(funds, t.source_fund, -money(t.amount));
      move(funds, t.dest_fund, money(positive(t.dest_amount) ? t.dest_amount : t.amount));
    }
    for (const d of live('fund_deposits')) move(funds, d.fund, money(d.amount));
    for (const m of live('stock_movements')) {
      // A movement that states its signed change (an adjustment, a damage, a count) moves by it.
      if (m.quantity_delta !== undefined && m.quantity_delta !== null && m.quantity_delta !== '') {
        move(stock, m.product ?? m.product_id, Number(m.quantity_delta) || 0);
        continue;
      }
      const type = String(m.movement_type ?? '').trim().toLowerCase();
      const q = Math.abs(m.quantity_delta !== undefined && m.quantity_delta !== null && m.quantity_delta !== '' ? Number(m.quantity_delta) || 0 : qty(m));
      move(stock, m.product ?? m.product_id, ['out', 'subtract', 'decrease', 'loss', 'damage'].includes(type) ? -q : q);
    }
    const asText = (map) => Object.fromEntries([...map].map(([k, v]) => [k, text(v)]));
    return { clients: asText(clients), suppliers: asText(suppliers), funds: asText(funds), stock: Object.fromEntries(stock) };
  }

  /** A master document as the lists read it, with its computed balance or stock. */
  withBalance(name, doc) {
    const b = this.balances();
    if (name === 'products') return { ...doc, stock_quantity: b.stock[String(doc.id)] };
    if (name === 'clients' || name === 'suppliers' || name === 'funds') return { ...doc, balance: b[name][String(doc.id)] };
    return doc;
  }
}

module.exports = { DocumentStore, COLLECTIONS, baseQuantity };
