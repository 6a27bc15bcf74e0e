'use strict';

const { HttpError, paginate } = require('../http-util');
const jobs = require('./jobs');
const { ledger, statementRow, toMilli, text, dayOf, clientMoves } = require('../party-ledger');
const { directory, allParties, storedParty, withBalance, flag, searchFold, collator, daysSinceLast, inDateRange } = require('./party-common');

// The client directory over the shop's documents: filtered pages and their
// summary, one client, delete (only a settled account) and restore, the
// statement, special prices, and the debt summary, every balance computed
// from the stored sales, returns and vouchers.

const { storeOf } = jobs;
const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && String(p) === String(path))[2];
const createClient = jobRoute('POST', 'clients/');

const STATUS = {
  indebted: (m) => m > 5,
  credit: (m) => m < -5,
  zero: (m) => Math.abs(m) <= 5,
};

const ORDERINGS = {
  'debt-asc': (a, b) => toMilli(a.balance) - toMilli(b.balance),
  alphabetical: (a, b) => collator.compare(a.client_name ?? '', b.client_name ?? ''),
  newest: (a, b) => String(b.created_at).localeCompare(String(a.created_at)) || b.id - a.id,
};

function filtered(ctx) {
  const q = ctx.url.searchParams;
  const showDeleted = q.get('show_deleted') === 'true';
  const text = searchFold((q.get('q') ?? q.get('search') ?? '').trim());
  const status = q.get('status');
  const phone = flag(q.get('has_phone'));
  const linked = flag(q.get('linked'));
  const noPay = Number(q.get('no_payment_days') ?? 0);
  const noBuy = Number(q.get('no_purchase_days') ?? 0);
  let rows = allParties(ctx, 'clients').filter((c) => c.is_deleted === showDeleted);
  rows = rows.filter((c) => {
    const m = toMilli(c.balance);
    if (text && ![c.client_name, c.phone, c.client_number_display, String(c.id)].some((v) => searchFold(v).includes(text))) return false;
    if (status === 'over-limit' ? !(toMilli(c.debt_limit) > 0 && m > toMilli(c.debt_limit)) : status && STATUS[status] && !STATUS[status](m)) return false;
    if (phone !== null && Boolean(String(c.phone ?? '').trim()) !== phone) return false;
    if (linked !== null && Boolean(c.linked_supplier) !== linked) return false;
    if (!inDateRange(c.created_at, q.get('created_from'), q.get('created_to'))) return false;
    if (noPay > 0 && daysSinceLast(ctx, ['payments'], 'client', c.id, ['payment_date']).days < noPay) return false;
    if (noBuy > 0 && daysSinceLast(ctx, ['sales'], 'client', c.id, ['sale_date']).days < noBuy) return false;
    return true;
  });
  const order = ORDERINGS[q.get('ordering')] ?? ((a, b) => toMilli(b.balance) - toMilli(a.balance));
  return rows.sort(order).map(decorate);
}

function decorate(c) {
  return { ...c, client_number: c.id, client_number_display: `#${c.id}` };
}

const { list, filterSummary } = directory(filtered, ['total_debt', 'total_credit']);

function one(ctx) {
  ctx.user();
  return { body: decorate(withBalance(ctx, 'clients', storedParty(ctx, 'clients'))) };
}

function create(ctx) {
  const body = ctx.body ?? {};
  if (!String(body.client_name ?? '').trim()) throw new HttpError(400, { client_name: ['هذا الحقل مطلوب.'] });
  if (body.opening_balance !== undefined && !/^-?\d+(\.\d+)?$/.test(String(body.opening_balance))) throw new HttpError(400, { opening_balance: ['رقم غير صالح.'] });
  const reply = createClient(ctx);
  return { ...reply, body: decorate(reply.body) };
}

function remove(ctx) {
  ctx.user();
  const client = withBalance(ctx, 'clients', storedParty(ctx, 'clients'));
  if (Math.abs(toMilli(client.balance)) >= 500) throw new HttpError(400, { error: 'لا يمكن حذف الزبون لأن رصيده الحالي ليس صفراً.' });
  storeOf(ctx).update(storedParty(ctx, 'clients'), { is_deleted: true });
  return { status: 204, body: Buffer.alloc(0) };
}

function restore(ctx) {
  ctx.user();
  const doc = storedParty(ctx, 'clients');
  storeOf(ctx).update(doc, { is_deleted: false });
  return { body: { message: `تم استعادة الزبون "${doc.client_name}" بنجاح.` } };
}

function syncBalance(ctx) {
  ctx.user();
  const client = withBalance(ctx, 'clients', storedParty(ctx, 'clients'));
  return { body: { message: `رصيد الزبون بعد إعادة الاحتساب ${client.balance}`, balance: client.balance } };
}

/** The client's credit sales that name a receiver. */
function salesOf(ctx, client) {
  return storeOf(ctx).list('sales').filter((s) => String(s.client) === String(client.id) && s.purchaser);
}

function renamePurchaser(ctx) {
  ctx.user();
  const client = storedParty(ctx, 'clients');
  const from = String(ctx.body?.old_purchaser ?? '').trim();
  const to = String(ctx.body?.new_purchaser ?? '').trim();
  if (!from || !to) throw new HttpError(400, { error: 'الاسم مطلوب.' });
  const sales = salesOf(ctx, client).filter((s) => s.purchaser === from);
  for (const s of sales) storeOf(ctx).update(s, { purchaser: to });
  return { body: { updated: sales.length } };
}

function deletePurchaser(ctx) {
  ctx.user();
  const client = storedParty(ctx, 'clients');
  const name = String(ctx.body?.purchaser ?? '').trim();
  const sales = salesOf(ctx, client).filter((s) => s.purchaser === name);
  for (const s of sales) storeOf(ctx).update(s, { purchaser: null });
  return { body: { updated: sales.length } };
}

const TYPE_LABELS = { sale: 'فاتورة بيع', sale_return: 'مرتجع مبيعات', payment: 'سند', opening_balance: 'رصيد افتتاحي' };

/** The client's statement: since the balance last stood at zero ("reset") or the whole ledger. */
function statementOf(ctx, client, scope) {
  const rows = ledger(storeOf(ctx), 'client', client);
  let from = 0;
  let resetDate = null;
  if (scope === 'reset') {
    for (let i = rows.length - 1; i >= 0; i -= 1) {
      if (rows[i].balance === 0) {
        from = i + 1;
        resetDate = String(rows[i].date).slice(0, 10);
        break;
      }
    }
  }
  const shown = rows.slice(from);
  const sales = shown.filter((r) => r.type === 'sale').reduce((s, r) => s + r.amount, 0);
  const payments = shown.filter((r) => r.type === 'payment' && r.transaction_type === 'receipt').reduce((s, r) => s + r.amount, 0);
  const balance = rows.length ? rows[rows.length - 1].balance : 0;
  return {
    client_id: client.id, client_name: client.client_name, phone: client.phone ?? '', current_balance: balance / 1000, balance_by_currency: null,
    scope, reset_date: resetDate, total_sales: text(sales), total_payments: text(payments),
    transactions: shown.map((r) => ({ ...statementRow(r, 'client'), type_label: TYPE_LABELS[r.type] })).reverse(),
    known_purchasers: [...new Set(shown.map((r) => r.purchaser).filter(Boolean))], known_notes: [],
  };
}

/** A file's reply: the request's own parameters are in the request log. */
function fileReply(name, format) {
  const pdf = format === 'pdf';
  const bytes = pdf ? Buffer.from('%PDF-1.4\n%kesto-demo\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n') : Buffer.from('PK\u0003\u0004kesto-demo');
  return {
    body: bytes,
    headers: {
      'Content-Type': pdf ? 'application/pdf' : 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent(name + (pdf ? '.pdf' : '.xlsx'))}`,
    },
  };
}

function statement(ctx) {
  ctx.user();
  const client = withBalance(ctx, 'clients', storedParty(ctx, 'clients'));
  const q = ctx.url.searchParams;
  const format = q.get('export');
  if (format) return fileReply(`كشف_حساب_${String(client.client_name || 'عميل').replace(/\s+/g, '_')}`, format);
  return { body: statementOf(ctx, client, q.get('scope') === 'lifetime' ? 'lifetime' : 'reset') };
}

function statementFromReset(ctx) {
  ctx.user();
  return { body: statementOf(ctx, withBalance(ctx, 'clients', storedParty(ctx, 'clients')), 'reset') };
}

// ---- special prices ----

function prices(ctx) {
  ctx.user();
  const id = ctx.params[0];
  return { body: { policy: { enabled: ctx.shop.settings.client_prices_enabled !== false }, results: storeOf(ctx).list('client_prices').filter((p) => String(p.client) === id) } };
}

function setPrice(ctx) {
  ctx.user();
  const client = storedParty(ctx, 'clients');
  const body = ctx.body ?? {};
  if (!(Number(body.price) >= 0) || String(body.price ?? '').trim() === '') throw new HttpError(400, { price: ['سعر غير صالح.'] });
  const store = storeOf(ctx);
  const unit = body.product_unit ?? null;
  const same = store.list('client_prices').find((p) => String(p.client) === String(client.id) && String(p.product) === String(body.product) && String(p.product_unit ?? null) === String(unit));
  const product = store.find('products', body.product);
  const fields = { client: client.id, product: body.product, product_unit: unit, price: Number(body.price).toFixed(2), list_price: product?.sale_price ?? null };
  return { body: same ? store.update(same, fields) : store.insert('client_prices', fields) };
}

function deletePrice(ctx) {
  ctx.user();
  storedParty(ctx, 'clients');
  const store = storeOf(ctx);
  const price = store.find('client_prices', ctx.body?.id);
  if (!price) throw new HttpError(404, { detail: 'Not found.' });
  store.update(price, { is_deleted: true });
  return { body: { deleted: true } };
}

// ---- debt summary ----

const RISK = [[200_000, 'critical'], [100_000, 'high'], [50_000, 'medium'], [0, 'low']];
const riskOf = (m) => RISK.find(([min]) => m >= min)[1];
const bucketOf = (days) => (days <= 30 ? '0_30' : days <= 60 ? '31_60' : days <= 90 ? '61_90' : '90_plus');

function debtors(ctx) {
  return allParties(ctx, 'clients').filter((c) => !c.is_deleted && toMilli(c.balance) > 5).map((c) => {
    const last = daysSinceLast(ctx, ['sales', 'payments'], 'client', c.id, ['sale_date', 'payment_date']);
    const days = Number.isFinite(last.days) ? last.days : Math.max(0, Math.floor((ctx.server.clock.now() - Date.parse(c.created_at)) / 86_400_000));
    const m = toMilli(c.balance);
    return { ...decorate(c), risk_level: riskOf(m), category: riskOf(m), days_since_last_activity: days, last_activity_date: last.last, bucket: bucketOf(days) };
  });
}

function debtSummary(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  if (q.get('export') === 'excel') return fileReply('سجل_الديون', 'excel');
  const all = debtors(ctx);
  const total = all.reduce((s, d) => s + toMilli(d.balance), 0);
  const count = (risk) => all.filter((d) => d.risk_level === risk).length;
  const top5 = [...all].sort((a, b) => toMilli(b.balance) - toMilli(a.balance)).slice(0, 5).reduce((s, d) => s + toMilli(d.balance), 0);
  const summary = {
    total_debt: text(total), total_debtors: all.length, critical_count: count('critical'), high_count: count('high'), medium_count: count('medium'),
    low_count: count('low'), inactive_debtors: all.filter((d) => d.days_since_last_activity > 30).length,
    avg_debt: text(all.length ? Math.round(total / all.length / 10) * 10 : 0),
    avg_days_since_last_activity: all.length ? Math.round(all.reduce((s, d) => s + d.days_since_last_activity, 0) / all.length) : 0,
    aging: ['0_30', '31_60', '61_90', '90_plus'].map((bucket) => {
      const inBucket = all.filter((d) => d.bucket === bucket);
      return { bucket, count: inBucket.length, amount: text(inBucket.reduce((s, d) => s + toMilli(d.balance), 0)) };
    }),
    top5_share: total > 0 ? Math.round((top5 / total) * 10_000) / 10_000 : 0,
  };
  const search = searchFold((q.get('search') ?? '').trim());
  const category = q.get('category');
  const min = q.get('min_balance');
  const max = q.get('max_balance');
  const byCategory = { inactive: (d) => d.days_since_last_activity > 30, dormant: (d) => d.days_since_last_activity > 60, stale: (d) => d.days_since_last_activity > 90 };
  let rows = all.filter((d) => (!search || [d.client_name, d.phone, d.notes].some((v) => searchFold(v).includes(search)))
    && (!category || (byCategory[category] ? byCategory[category](d) : d.risk_level === category))
    && (min === null || toMilli(d.balance) >= toMilli(min)) && (max === null || toMilli(d.balance) <= toMilli(max)));
  const sorts = {
    balance_asc: (a, b) => toMilli(a.balance) - toMilli(b.balance),
    inactive_desc: (a, b) => b.days_since_last_activity - a.days_since_last_activity,
    name_asc: (a, b) => collator.compare(a.client_name, b.client_name),
  };
  rows = rows.sort(sorts[q.get('sort')] ?? ((a, b) => toMilli(b.balance) - toMilli(a.balance)));
  return { body: { summary, debtors: paginate(rows, ctx.url, ctx.req.headers.host, { defaultPageSize: 30 }) } };
}

/**
 * The debt of every client day by day over the last `days`: what was put on
 * account, what was received, and the total owed at each day's end (the
 * total now, less what moved after that day).
 */
function debtAnalytics(ctx) {
  ctx.user();
  const days = Math.min(Math.max(Number.parseInt(ctx.url.searchParams.get('days'), 10) || 30, 1), 366);
  const store = storeOf(ctx);
  const moves = store.list('clients').flatMap((c) => clientMoves(store, c.id));
  const today = new Date(ctx.server.clock.now());
  const dates = Array.from({ length: days }, (_, i) => new Date(today.getTime() - (days - 1 - i) * 86_400_000).toISOString().slice(0, 10));
  const owed = Object.values(store.balances().clients).reduce((sum, b) => sum + toMilli(b), 0);
  const perDay = new Map(dates.map((d) => [d, { added: 0, received: 0 }]));
  for (const m of moves) {
    const day = perDay.get(dayOf(m.date));
    if (!day) continue;
    if (m.effect > 0) day.added += m.effect;
    else day.received -= m.effect;
  }
  let after = 0;
  const timeline = [];
  for (const date of [...dates].reverse()) {
    const day = perDay.get(date);
    timeline.unshift({ date, new_debt: text(day.added), payments_received: text(day.received), cumulative_debt: text(owed - after) });
    after += day.added - day.received;
  }
  return { body: { days, timeline } };
}

module.exports = [
  ['GET', 'clients/', list],
  ['GET', 'clients/debt-analytics/', debtAnalytics],
  ['POST', 'clients/', create],
  ['GET', 'clients/filter-summary/', filterSummary],
  ['GET', 'clients/debt-summary/', debtSummary],
  ['GET', /^clients\/([^/]+)\/$/, one],
  ['DELETE', /^clients\/([^/]+)\/$/, remove],
  ['POST', /^clients\/([^/]+)\/restore\/$/, restore],
  ['POST', /^clients\/([^/]+)\/sync_balance\/$/, syncBalance],
  ['POST', /^clients\/([^/]+)\/rename_purchaser\/$/, renamePurchaser],
  ['POST', /^clients\/([^/]+)\/delete_purchaser\/$/, deletePurchaser],
  ['GET', /^clients\/([^/]+)\/statement\/$/, statement],
  ['GET', /^clients\/([^/]+)\/statement-from-reset\/$/, statementFromReset],
  ['GET', /^clients\/([^/]+)\/prices\/$/, prices],
  ['POST', /^clients\/([^/]+)\/prices\/set\/$/, setPrice],
  ['POST', /^clients\/([^/]+)\/prices\/delete\/$/, deletePrice],
];
module.exports.fileReply = fileReply;
module.exports.riskOf = riskOf;
