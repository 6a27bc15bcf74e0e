'use strict';

// The ledger of one client or supplier, walked from the stored documents the
// way the server's books derive it: the opening balance, then every live
// document that moves the party's balance, oldest first, each with the
// balance after it. Amounts are thousandths internally, texts at 2 decimals.

const toMilli = (v) => {
  const n = Math.round(Number(v ?? 0) * 1000);
  return Number.isFinite(n) ? n : 0;
};
const text = (m) => (m / 1000).toFixed(2);
/** What a supplier voucher takes off the debt: the amount it settles when paid in another currency, else its amount. */
const settledOf = (p) => (toMilli(p.settled_amount) > 0 ? p.settled_amount : p.amount);
const dayOf = (v) => String(v ?? '').slice(0, 10);

/** The part of a sale put on the client's account. */
function creditPart(sale) {
  const payments = Array.isArray(sale.payments) ? sale.payments : [];
  if (payments.length) return payments.filter((p) => p.method === 'credit').reduce((s, p) => s + toMilli(p.amount), 0);
  return sale.payment_type === 'credit' ? toMilli(sale.amount) : 0;
}

function clientMoves(store, id) {
  const mine = (d) => String(d.client) === String(id) && !d.is_cancelled;
  const moves = [];
  for (const s of store.list('sales').filter(mine)) {
    moves.push({ id: `sale-${s.id}`, type: 'sale', date: s.sale_date ?? s.created_at, amount: toMilli(s.amount), effect: creditPart(s),
      payment_type: s.payment_type, serial: s.serial ?? null, purchaser: s.purchaser ?? null, notes: s.notes ?? null, items: s.items ?? [] });
  }
  for (const r of store.list('sale_returns').filter(mine)) {
    const total = toMilli(r.total_amount ?? r.amount);
    moves.push({ id: `return-${r.id}`, type: 'sale_return', date: r.return_date ?? r.created_at, amount: total,
      effect: r.refund_method === 'credit' ? -total : 0, is_affecting_balance: r.refund_method === 'credit' });
  }
  for (const p of store.list('payments').filter(mine)) {
    const receipt = (p.transaction_type ?? 'receipt') !== 'payment';
    const amount = toMilli(p.amount);
    const discount = toMilli(p.discount);
    const value = toMilli(p.base_amount) > 0 ? toMilli(p.base_amount) : amount;
    moves.push({ id: `payment-${p.id}`, type: 'payment', date: p.payment_date ?? p.created_at, amount, discount,
      effect: receipt ? -(value + discount) : value, currency_code: p.currency_code ?? null, transaction_type: receipt ? 'receipt' : 'payment', payment_type: p.payment_method,
      is_write_off: p.is_write_off === true, serial: p.serial ?? null, notes: p.notes ?? null });
  }
  return moves;
}

function supplierMoves(store, id) {
  const mine = (d) => String(d.supplier) === String(id) && !d.is_cancelled;
  const moves = [];
  for (const p of store.list('purchases').filter(mine)) {
    const paid = p.payment_type === 'cash' || p.payment_type === 'bank' ? toMilli(p.amount) : toMilli(p.paid_cash) + toMilli(p.paid_bank);
    moves.push({ id: `purchase-${p.id}`, purchase_id: p.id, type: 'purchase', date: p.purchase_date ?? p.date ?? p.created_at, amount: toMilli(p.amount),
      effect: toMilli(p.amount) - paid, payment_type: p.payment_type ?? 'credit', serial: p.serial ?? null,
      supplier_invoice_number: p.supplier_invoice_number ?? null, notes: p.notes ?? null });
  }
  for (const r of store.list('purchase_returns').filter(mine)) {
    const total = toMilli(r.total_amount ?? r.amount);
    moves.push({ id: `purchase-return-${r.id}`, type: 'purchase_return', date: r.return_date ?? r.created_at, amount: total, effect: -total });
  }
  for (const p of store.list('supplier_payments').filter(mine)) {
    const amount = toMilli(settledOf(p));
    const discount = toMilli(p.discount);
    moves.push({ id: `payment-${p.id}`, payment_id: p.id, type: 'payment', date: p.payment_date ?? p.created_at, amount, discount,
      effect: -(amount + discount), payment_method: p.payment_method, serial: p.serial ?? null, fund_id: p.fund ?? null,
      reference_number: p.reference_number ?? null, notes: p.notes ?? null });
  }
  return moves;
}

/**
 * The party's ledger rows, oldest first, each with `balance_after`; the
 * opening balance first when it is not zero. `kind` is 'client' or 'supplier'.
 */
function ledger(store, kind, party) {
  const moves = kind === 'client' ? clientMoves(store, party.id) : supplierMoves(store, party.id);
  moves.sort((a, b) => dayOf(a.date).localeCompare(dayOf(b.date)) || String(a.date).localeCompare(String(b.date)));
  const rows = [];
  let balance = 0;
  const opening = toMilli(party.opening_balance);
  if (opening !== 0) {
    balance = opening;
    rows.push({ id: 'opening', type: 'opening_balance', date: party.opening_balance_date ?? dayOf(party.created_at), amount: opening, effect: opening, balance });
  }
  for (const m of moves) {
    balance += m.effect;
    rows.push({ ...m, balance });
  }
  return rows;
}

/** A ledger row as the statements answer it. */
function statementRow(row, kind) {
  const { effect, balance, amount, discount, ...rest } = row;
  const out = { ...rest, amount: text(amount), balance_after: text(balance), is_affecting_balance: rest.is_affecting_balance ?? effect !== 0, is_pending_sync: false };
  if (discount !== undefined) out.discount = text(discount);
  if (kind === 'supplier') {
    out.debit = effect < 0 ? text(-effect) : '0.00';
    out.credit = effect > 0 ? text(effect) : '0.00';
  }
  return out;
}

module.exports = { ledger, statementRow, toMilli, text, dayOf, clientMoves, settledOf };
