'use strict';

/**
 * The server's own figures of a shift, from the documents it holds: every
 * sale, payment, return, expense, purchase, deposit, transfer and cash
 * movement of the shift, the drawer walked in the order the documents
 * arrived, with automatic top-ups for payments the drawer cannot cover.
 */

const money = (v) => {
  const n = Math.round(Number(v ?? 0) * 1000);
  return Number.isFinite(n) ? n : 0;
};
const text = (m, decimals = 2) => {
  const places = decimals === 0 ? 0 : decimals === 3 ? 3 : 2;
  const step = 10 ** (3 - places);
  const q = Math.sign(m) * Math.floor((Math.abs(m) + step / 2) / step) * step;
  const out = (Math.abs(q) / 1000).toFixed(places);
  return q < 0 ? `-${out}` : out;
};
const str = (v) => (v === null || v === undefined ? '' : String(v));
const method = (d) => str(d.method ?? d.payment_method).toLowerCase();

const FIELDS = ['opening_float', 'expected_cash', 'expected_bank', 'total_cash_sales', 'total_bank_sales', 'total_credit_sales',
  'total_client_receipts', 'total_client_disbursements', 'total_supplier_payments', 'total_expenses', 'total_cash_purchases',
  'total_drawer_add', 'total_drawer_auto_add', 'total_drawer_drop', 'total_fund_deposits', 'total_transfers_in',
  'total_transfers_out', 'total_partner_in', 'total_partner_out', 'total_sale_refunds', 'total_advance_repayments',
  'total_salary_payments', 'total_employee_advances', 'total_bank_returns'];

const refsOf = (shift) => [str(shift.id), str(shift.local_id), str(shift.client_uuid)].filter(Boolean);

/** Whether a document belongs to the shift: it names it, by the server's id or by the id the device gave it. */
function belongs(doc, shift) {
  const ref = str(doc.shift ?? doc.shift_id);
  return ref !== '' && refsOf(shift).includes(ref);
}

/** The effects of the shift's documents, in arrival order: [field, amount, drawer sign, topped up, label, doc]. */
function effectsOf(store, shift) {
  const fund = str(shift.fund);
  const inDrawer = (f) => fund === '' || str(f) === '' || str(f) === fund;
  const mine = (name) => store.list(name).filter((d) => !d.is_cancelled && belongs(d, shift));
  const out = [];
  const add = (doc, field, amount, drawer, topUp, kind) => out.push({ doc, field, amount, drawer, topUp, kind });
  for (const s of mine('sales')) {
    const lines = Array.isArray(s.payments) ? s.payments : Array.isArray(s.lines) ? s.lines : [];
    const each = lines.length ? lines : [{ method: s.payment_type || 'cash', amount: s.amount, fund: s.fund }];
    for (const l of each) {
      const m = method(l) || 'cash';
      const returned = ['', 'cash'].includes(str(l.return_method).toLowerCase()) ? money(l.return_amount) : 0;
      if (m === 'cash' && inDrawer(l.fund ?? s.fund)) add(s, 'total_cash_sales', money(l.amount) - returned, 1, false, 'sale');
      else if (['card', 'bank', 'bank_transfer'].includes(m)) add(s, 'total_bank_sales', money(l.amount), 0, false, 'sale');
      else if (m === 'credit') add(s, 'total_credit_sales', money(l.amount), 0, false, 'sale');
    }
  }
  for (const p of mine('payments')) {
    if (['clearing', 'offset'].includes(method(p)) || !inDrawer(p.fund)) continue;
    const out_ = (p.transaction_type ?? 'receipt') === 'payment';
    add(p, out_ ? 'total_client_disbursements' : 'total_client_receipts', money(p.amount), out_ ? -1 : 1, out_, 'payment');
  }
  for (const p of mine('supplier_payments')) {
    if (!['clearing', 'offset'].includes(method(p)) && inDrawer(p.fund)) add(p, 'total_supplier_payments', money(p.amount), -1, true, 'supplier_payment');
  }
  for (const e of mine('expenses')) if (inDrawer(e.fund)) add(e, 'total_expenses', money(e.amount), -1, true, 'expense');
  for (const p of mine('purchases')) {
    if (['cash', 'bank'].includes(p.payment_type) && inDrawer(p.fund)) add(p, 'total_cash_purchases', money(p.amount), -1, true, 'purchase');
  }
  for (const r of mine('sale_returns')) {
    const m = str(r.refund_method).toLowerCase();
    if (['', 'cash', 'bank'].includes(m) && inDrawer(r.fund)) add(r, 'total_sale_refunds', money(r.total_amount ?? r.amount), m === 'bank' ? 0 : -1, m !== 'bank', 'sale_return');
  }
  for (const d of mine('fund_deposits')) if (inDrawer(d.fund)) add(d, 'total_fund_deposits', money(d.amount), 1, false, 'fund_deposit');
  if (fund) {
    for (const t of mine('fund_transfers')) {
      if (str(t.dest_fund) === fund) add(t, 'total_transfers_in', money(t.dest_amount) > 0 ? money(t.dest_amount) : money(t.amount), 1, false, 'fund_transfer');
      else if (str(t.source_fund) === fund) add(t, 'total_transfers_out', money(t.amount), -1, false, 'fund_transfer');
    }
  }
  for (const m of store.list('cash_movements').filter((c) => belongs(c, shift))) {
    if (m.movement_type === 'add' || m.movement_type === 'drop') add(m, m.movement_type === 'add' ? 'total_drawer_add' : 'total_drawer_drop', money(m.amount), m.movement_type === 'add' ? 1 : -1, false, 'cash_movement');
  }
  return out.sort((a, b) => Number(a.doc.id) - Number(b.doc.id));
}

/** The shift's totals now, as texts at the shop's decimals, with the walk's steps for the report. */
function computeTotals(store, shift, { decimals = 2 } = {}) {
  const sums = Object.fromEntries(FIELDS.map((f) => [f, 0]));
  const effects = effectsOf(store, shift);
  let balance = money(shift.opening_float);
  let topUps = 0;
  const steps = [];
  const docs = new Set();
  for (const e of effects) {
    sums[e.field] += e.amount;
    if (e.kind !== 'cash_movement') docs.add(`${e.kind}:${e.doc.id}`);
    if (e.drawer === 0) {
      steps.push({ ...e, before: balance, after: balance });
      continue;
    }
    const signed = e.drawer * e.amount;
    if (signed < 0 && e.topUp && balance + signed < 0) {
      topUps += -(balance + signed);
      balance = -signed;
    }
    steps.push({ ...e, before: balance, after: balance + signed });
    balance += signed;
  }
  sums.total_drawer_auto_add = topUps;
  sums.total_drawer_add += topUps;
  sums.opening_float = money(shift.opening_float);
  sums.expected_cash = balance;
  sums.expected_bank = sums.total_bank_sales;
  const totals = Object.fromEntries(FIELDS.map((f) => [f, text(sums[f], decimals)]));
  totals.bank_returns_pending_count = 0;
  totals.documents_count = docs.size;
  totals.is_local_estimate = false;
  return { totals, steps, expected: balance };
}

const LABELS = { sale: 'بيع نقدي', payment: 'سند قبض', supplier_payment: 'سند صرف مورد', expense: 'مصروف', purchase: 'شراء نقدي', sale_return: 'مرتجع مبيعات', fund_deposit: 'إيداع', fund_transfer: 'تحويل' };

/** The report's transaction flow from the walk's steps. */
function transactions(steps, decimals) {
  return steps.map((s) => ({
    id: s.doc.id, type: s.kind,
    type_label: s.kind === 'cash_movement' ? (s.doc.movement_type === 'add' ? 'إضافة للدرج' : 'تسليم للخزنة')
      : s.kind === 'sale' && s.field === 'total_credit_sales' ? 'بيع آجل' : s.kind === 'sale' && s.field === 'total_bank_sales' ? 'بيع بنكي'
      : s.kind === 'payment' && s.field === 'total_client_disbursements' ? 'سند صرف' : LABELS[s.kind],
    serial: str(s.doc.serial ?? s.doc.id), date: s.doc.created_at, amount: text(s.amount, decimals),
    signed_amount: text(s.drawer * s.amount, decimals), is_cancelled: false, notes: str(s.doc.notes ?? s.doc.note),
    balance_before: text(s.before, decimals), balance_after: text(s.after, decimals),
  }));
}

function varianceLabel(m) {
  return m < 0 ? 'عجز' : m > 0 ? 'فائض' : 'مطابق';
}

module.exports = { money, text, computeTotals, transactions, varianceLabel, FIELDS };
