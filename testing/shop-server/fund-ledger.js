'use strict';

// One fund's movements walked from the stored documents, oldest first, each
// with its signed amount and the balance after it: what the statement, the
// reconciliations and today's figures read. Amounts are thousandths.

const { toMilli, text } = require('./party-ledger');

const LABELS = {
  sale: 'مبيعات', sale_return: 'مرتجع مبيعات', payment: 'سند', supplier_payment: 'دفعة مورد', expense: 'مصروف', purchase: 'مشتريات',
  transfer_in: 'تحويل وارد', transfer_out: 'تحويل صادر', deposit: 'إيداع',
};

const dateOf = (d, field) => String(d[field] ?? d.created_at ?? '');

/** Every movement of the fund: {id, kind, date, created_at, amount (signed), description, serial, document, is_cancelled, is_reversal}. */
function fundMoves(store, fundId) {
  const id = String(fundId);
  const of = (v) => v !== undefined && v !== null && String(v) === id;
  const moves = [];
  const push = (doc, kind, field, amount, description, extra = {}) => {
    if (!amount) return;
    moves.push({
      id: `${kind}-${doc.id}`, kind, type_label: LABELS[kind], date: dateOf(doc, field), created_at: doc.created_at, amount, description, serial: doc.serial ?? null,
      created_by_name: doc.created_by_name ?? null, shift_number: doc.shift_number ?? null, is_cancelled: false, is_reversal: false, ...extra,
    });
  };
  const live = (name) => store.list(name).filter((d) => !d.is_cancelled);
  for (const s of live('sales')) {
    const payments = Array.isArray(s.payments) ? s.payments : [];
    const paid = payments.length
      ? payments.filter((p) => p.method !== 'credit' && p.method !== 'clearing' && p.method !== 'offset' && of(p.fund ?? s.fund))
        .reduce((sum, p) => sum + toMilli(p.amount) - toMilli(p.return_amount), 0)
      : s.payment_type !== 'credit' && of(s.fund) ? toMilli(s.amount) : 0;
    push(s, 'sale', 'sale_date', paid, 'فاتورة مبيعات', { document: { kind: 'sale', id: s.id } });
  }
  for (const r of live('sale_returns')) if (r.refund_method !== 'credit' && of(r.fund)) push(r, 'sale_return', 'return_date', -toMilli(r.total_amount ?? r.amount), 'مرتجع مبيعات');
  for (const p of live('payments')) {
    if (!of(p.fund) || p.payment_method === 'clearing' || p.payment_method === 'offset') continue;
    const receipt = (p.transaction_type ?? 'receipt') !== 'payment';
    push(p, 'payment', 'payment_date', receipt ? toMilli(p.amount) : -toMilli(p.amount), receipt ? 'سند قبض' : 'سند صرف');
  }
  for (const p of live('supplier_payments')) if (of(p.fund)) push(p, 'supplier_payment', 'payment_date', -toMilli(p.amount), 'دفعة لمورد');
  for (const e of live('expenses')) if (of(e.fund)) push(e, 'expense', 'expense_date', -toMilli(e.amount), e.description || 'مصروف', { document: { kind: 'expense', id: e.id } });
  for (const p of live('purchases')) {
    const paid = p.payment_type === 'cash' || p.payment_type === 'bank' ? toMilli(p.amount) : toMilli(p.paid_cash) + toMilli(p.paid_bank);
    if (of(p.fund)) push(p, 'purchase', 'purchase_date', -paid, 'فاتورة مشتريات', { document: { kind: 'purchase', id: p.id } });
  }
  for (const t of live('fund_transfers')) {
    if (of(t.source_fund)) push(t, 'transfer_out', 'date', -toMilli(t.amount), t.note || 'تحويل صادر');
    if (of(t.dest_fund)) push(t, 'transfer_in', 'date', toMilli(t.dest_amount ?? t.amount) || toMilli(t.amount), t.note || 'تحويل وارد');
  }
  for (const d of live('fund_deposits')) {
    if (of(d.fund)) push(d, 'deposit', 'date', toMilli(d.amount), d.source_description || d.notes || 'إيداع', d.deposit_type === 'auto_feed' ? { type_label: 'تغذية تلقائية' } : {});
  }
  moves.sort((a, b) => a.date.localeCompare(b.date) || String(a.created_at).localeCompare(String(b.created_at)));
  return moves;
}

/** The day of an ISO time in the shop's zone. */
function shopDay(iso, zone) {
  const ms = Date.parse(iso);
  if (/^\d{4}-\d{2}-\d{2}$/.test(iso)) return iso;
  return new Intl.DateTimeFormat('en-CA', { timeZone: zone || 'UTC', year: 'numeric', month: '2-digit', day: '2-digit' }).format(Number.isFinite(ms) ? ms : 0);
}

/** Today's in and out of the fund in the shop's day. */
function todayFigures(moves, today, zone) {
  let inn = 0;
  let out = 0;
  for (const m of moves) {
    if (shopDay(m.date, zone) !== today) continue;
    if (m.amount > 0) inn += m.amount;
    else out -= m.amount;
  }
  return { today_in: text(inn), today_out: text(out) };
}

const baseOf = (ctx) => String(ctx.shop.settings.currency_code || 'ILS').toUpperCase();

/** The latest rate of a currency against the base as a number (1 for the base), null when none is known. */
function rateOf(ctx, code) {
  if (!code || code === baseOf(ctx)) return 1;
  const entry = ctx.shop.rateHistory?.find((e) => e.currency_code === code);
  const cur = ctx.shop.currencies?.find((c) => c.currency_code === code);
  return Number(entry?.rate ?? cur?.latest_rate ?? 0) || null;
}

/** A fund's balance in the shop's base currency, as text; null when its currency has no rate. */
function baseEquivalent(ctx, fund, balance) {
  const code = String(fund.currency_code || baseOf(ctx)).toUpperCase();
  if (code === baseOf(ctx)) return balance;
  const rate = rateOf(ctx, code);
  return rate ? text(Math.round(toMilli(balance) * rate)) : null;
}

module.exports = { fundMoves, shopDay, todayFigures, baseOf, rateOf, baseEquivalent };
