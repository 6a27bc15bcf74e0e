'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');
const { toMilli } = require('../party-ledger');
const { ledger } = require('./accounting');

// Currency revaluation: each fund held in another currency is carried in the
// base currency at the rate of its last revaluation (at first the oldest rate
// the shop recorded for that currency); the preview revalues it at the
// closing rate of the day asked, and posting books the differences as one
// entry (gains to 4103, losses to 5300, against 1105) and carries the funds
// at the closing rates from then on, so a second post finds nothing to do.

const baseOf = (ctx) => String(ctx.shop.settings.currency_code || 'ILS').toUpperCase();
const DAY = /^\d{4}-\d{2}-\d{2}$/;

/** The rate entries of a currency, oldest first. */
function ratesOf(ctx, code) {
  return (ctx.shop.rateHistory ?? []).filter((e) => e.currency_code === code).sort((a, b) => String(a.effective_at).localeCompare(String(b.effective_at)));
}

/** The rate in force at the end of `day`, as text; the currency's latest rate when the history has none; null without any. */
function closingRate(ctx, code, day) {
  const history = ratesOf(ctx, code).filter((e) => String(e.effective_at).slice(0, 10) <= day);
  const cur = (ctx.shop.currencies ?? []).find((c) => c.currency_code === code);
  const rate = history.length ? history[history.length - 1].rate : ratesOf(ctx, code).length ? null : cur?.latest_rate;
  return rate && Number(rate) > 0 ? String(rate) : null;
}

function carriedRate(ctx, fund, code) {
  const carried = ctx.shop.accounting.fxCarried?.[fund.id];
  if (carried) return carried;
  const first = ratesOf(ctx, code)[0];
  return first ? String(first.rate) : null;
}

/** Thousandths of a foreign balance at a rate, rounded half away from zero. */
const atRate = (m, rate) => Math.sign(m) * Math.round(Math.abs(m) * Number(rate));

function previewOf(ctx, asOf) {
  const { ledgerOf, money } = ledger;
  ledgerOf(ctx);
  const store = storeOf(ctx);
  const base = baseOf(ctx);
  const balances = store.balances().funds;
  const lines = [];
  const missing = new Set();
  for (const fund of store.list('funds')) {
    const code = String(fund.currency_code || base).toUpperCase();
    const balance = toMilli(balances[String(fund.id)]);
    if (code === base || balance === 0) continue;
    const rate = closingRate(ctx, code, asOf);
    const carried = carriedRate(ctx, fund, code) ?? rate;
    if (!rate || !carried) {
      missing.add(code);
      continue;
    }
    const book = atRate(balance, carried);
    const revalued = atRate(balance, rate);
    const diff = revalued - book;
    lines.push({ entity_type: 'fund', entity_id: fund.id, entity_name: fund.fund_name, currency: code, balance: money(ctx, balance),
      book_base_amount: money(ctx, book), current_rate: rate, revalued_base_amount: money(ctx, revalued), difference: money(ctx, diff),
      kind: diff > 0 ? 'gain' : diff < 0 ? 'loss' : 'zero', diff });
  }
  const gain = lines.reduce((t, l) => t + Math.max(l.diff, 0), 0);
  const loss = lines.reduce((t, l) => t + Math.max(-l.diff, 0), 0);
  return { as_of: asOf, base_currency: base, lines, missing_rates: [...missing], gain, loss };
}

const asOfOf = (ctx, given) => {
  const v = String(given ?? '').trim();
  if (v && !DAY.test(v)) throw new HttpError(400, { as_of: ['تاريخ غير صالح.'] });
  return v || require('../fund-ledger').shopDay(new Date(ctx.server.clock.now()).toISOString(), ledger.zoneOf(ctx));
};

const shown = (ctx, p) => ({
  ...p, lines: p.lines.map(({ diff, ...l }) => l), total_gain: ledger.money(ctx, p.gain), total_loss: ledger.money(ctx, p.loss),
  net_difference: ledger.money(ctx, p.gain - p.loss), gain: undefined, loss: undefined,
});

function preview(ctx) {
  ledger.allowed(ctx, 'accounting.view', 'ليست لديك صلاحية عرض إعادة تقييم العملة.');
  return { body: shown(ctx, previewOf(ctx, asOfOf(ctx, ctx.url.searchParams.get('as_of')))) };
}

function post(ctx) {
  const { allowed, byCode, checkPeriodOf, entryFields, money } = ledger;
  allowed(ctx, 'accounting.manual_entry', 'ليست لديك صلاحية ترحيل إعادة تقييم العملة.');
  const asOf = asOfOf(ctx, ctx.body?.as_of);
  const p = previewOf(ctx, asOf);
  if (p.gain === 0 && p.loss === 0) throw new HttpError(400, { detail: 'لا توجد فروق عملة لترحيلها.' });
  checkPeriodOf(ctx, asOf);
  const line = (code, d, c) => ({ account_id: byCode(code).id, debit: money(ctx, d), credit: money(ctx, c) });
  const lines = [];
  if (p.gain) lines.push(line('1105', p.gain, 0), line('4103', 0, p.gain));
  if (p.loss) lines.push(line('5300', p.loss, 0), line('1105', 0, p.loss));
  const note = String(ctx.body?.note ?? '').trim();
  const entry = storeOf(ctx).insert('journal_entries', entryFields(ctx, {
    entry_date: `${asOf}T12:00:00Z`, description: note || `إعادة تقييم فروق العملة في ${asOf}`, reference_number: '', status: 'posted',
    source_type: 'ledger.FxRevaluation', reference_type: 'fx_revaluation', lines,
  }));
  const led = ctx.shop.accounting;
  led.fxCarried ??= {};
  for (const l of p.lines) led.fxCarried[l.entity_id] = l.current_rate;
  return { status: 201, body: { entry_number: entry.entry_number, entry_id: entry.id, ...shown(ctx, p) } };
}

module.exports = [
  ['GET', 'ledger/fx-revaluation/preview/', preview],
  ['POST', 'ledger/fx-revaluation/', post],
];
