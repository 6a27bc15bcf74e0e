'use strict';

const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { toMilli, text } = require('../party-ledger');
const { baseEquivalent, baseOf, fundMoves, shopDay, todayFigures } = require('../fund-ledger');
const { holds } = require('./users');

// Funds around the outbox's job endpoints: the list with today's figures,
// the opening balance while a fund has no movement, transfers (also between
// currencies) and deposits with their checks, the automatic feeds that cover
// a payment larger than a fund's balance and how they are settled, the
// statement, and reconciliations (a preview that went stale answers 409 with
// a fresh one). Balances always come from the stored documents.

const { storeOf } = jobs;
const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && String(p) === String(path))[2];
const createFundJob = jobRoute('POST', 'funds/');
const createTransferJob = jobRoute('POST', 'funds/transfers/');
const createDepositJob = jobRoute('POST', 'funds/deposits/');

const zoneOf = (ctx) => ctx.shop.settings.timezone || 'UTC';
const todayOf = (ctx) => shopDay(new Date(ctx.server.clock.now()).toISOString(), zoneOf(ctx));
const decimalsOf = (code) => (['JOD', 'KWD', 'BHD', 'OMR'].includes(code) ? 3 : 2);
const isMoney = (v) => /^-?\d+(\.\d+)?$/.test(String(v ?? '').trim());
const placesOf = (v) => (String(v).split('.')[1] ?? '').length;

function fundOr404(ctx, id = ctx.params[0]) {
  const fund = storeOf(ctx).find('funds', id);
  if (!fund) throw new HttpError(404, { detail: 'Not found.' });
  return fund;
}

/** A fund as the list reads it: balance, today's figures, the currency lock and the base equivalent. */
function fundView(ctx, fund) {
  const store = storeOf(ctx);
  const moves = fundMoves(store, fund.id);
  const balance = store.balances().funds[String(fund.id)];
  const code = String(fund.currency_code || baseOf(ctx)).toUpperCase();
  return {
    ...fund, currency_code: code, balance, ...todayFigures(moves, todayOf(ctx), zoneOf(ctx)),
    is_currency_locked: moves.length > 0, is_active: fund.is_active !== false, sort_order: Number(fund.sort_order ?? 0),
    allow_negative_balance: fund.allow_negative_balance === true,
    base_equivalent_balance: baseEquivalent(ctx, fund, balance),
    pending_feed_count: feeds(ctx).filter((d) => String(d.fund) === String(fund.id) && !d.resolution).length,
  };
}

function list(ctx) {
  ctx.user();
  return { body: storeOf(ctx).list('funds').map((f) => fundView(ctx, f)).sort((a, b) => a.sort_order - b.sort_order || a.id - b.id) };
}

function one(ctx) {
  ctx.user();
  return { body: fundView(ctx, fundOr404(ctx)) };
}

function create(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  if (!String(body.fund_name ?? '').trim()) throw new HttpError(400, { fund_name: ['هذا الحقل مطلوب.'] });
  if (body.opening_balance !== undefined && !isMoney(body.opening_balance)) throw new HttpError(400, { opening_balance: ['مبلغ غير صالح.'] });
  const reply = createFundJob(ctx);
  const doc = storeOf(ctx).find('funds', reply.body.id);
  return { status: 201, body: fundView(ctx, doc) };
}

function edit(ctx) {
  ctx.user();
  const fund = fundOr404(ctx);
  const { entity_id: _e, opening_balance: _o, balance: _b, ...patch } = ctx.body ?? {};
  const code = patch.currency_code === undefined ? undefined : String(patch.currency_code).toUpperCase();
  if (code !== undefined && code !== String(fund.currency_code || baseOf(ctx)).toUpperCase() && fundMoves(storeOf(ctx), fund.id).length) {
    throw new HttpError(400, { currency_code: ['لا يمكن تغيير عملة الصندوق بعد تسجيل حركات عليه.'] });
  }
  const expected = ctx.req.headers['x-expected-updated-at'];
  if (expected && expected.trim() !== fund.updated_at) {
    throw new HttpError(409, { code: 'STALE_VERSION', detail: 'تم تعديل هذا المستند من جهاز آخر.', current: fundView(ctx, fund) });
  }
  storeOf(ctx).update(fund, code === undefined ? patch : { ...patch, currency_code: code });
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action: 'updated', model: 'Fund', id: String(fund.id) });
  return { body: fundView(ctx, fund) };
}

function openingBalance(ctx) {
  ctx.user();
  const fund = fundOr404(ctx);
  const editable = fundMoves(storeOf(ctx), fund.id).length === 0;
  if (ctx.req.method === 'GET') return { body: { amount: text(toMilli(fund.opening_balance)), editable } };
  if (!editable) throw new HttpError(400, { error: 'لا يمكن تعديل الرصيد الافتتاحي بعد تسجيل حركات على الصندوق.' });
  if (!isMoney(ctx.body?.amount)) throw new HttpError(400, { amount: ['مبلغ غير صالح.'] });
  storeOf(ctx).update(fund, { opening_balance: text(toMilli(ctx.body.amount)) });
  return { body: { amount: text(toMilli(fund.opening_balance)), editable } };
}

// ---- transfers and deposits ----

function transfers(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const size = Math.max(1, Math.min(100, Number(ctx.url.searchParams.get('page_size')) || 20));
  const rows = store.list('fund_transfers').slice().sort((a, b) => b.id - a.id).slice(0, size).map((t) => {
    const src = store.find('funds', t.source_fund);
    const dst = store.find('funds', t.dest_fund);
    return { ...t, source_fund_name: src?.fund_name ?? null, dest_fund_name: dst?.fund_name ?? null,
      source_currency: String(src?.currency_code || baseOf(ctx)), dest_currency: String(dst?.currency_code || baseOf(ctx)) };
  });
  return { body: { results: rows, count: rows.length } };
}

/** Money leaving a fund that does not hold it: refused unless the fund allows a negative balance. */
function held(ctx, fund) {
  return toMilli(storeOf(ctx).balances().funds[String(fund.id)]);
}

function transfer(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  const store = storeOf(ctx);
  const src = store.find('funds', body.source_fund);
  const dst = store.find('funds', body.dest_fund);
  if (!src) throw new HttpError(400, { source_fund: ['الصندوق غير موجود.'] });
  if (!dst) throw new HttpError(400, { dest_fund: ['الصندوق غير موجود.'] });
  if (String(src.id) === String(dst.id)) throw new HttpError(400, { dest_fund: ['لا يمكن التحويل من وإلى نفس الصندوق.'] });
  const srcCode = String(src.currency_code || baseOf(ctx)).toUpperCase();
  const dstCode = String(dst.currency_code || baseOf(ctx)).toUpperCase();
  if (!isMoney(body.amount) || toMilli(body.amount) <= 0) throw new HttpError(400, { amount: ['يجب أن يكون المبلغ أكبر من صفر.'] });
  if (placesOf(body.amount) > decimalsOf(srcCode)) throw new HttpError(400, { amount: ['عدد المنازل العشرية أكبر مما تسمح به العملة.'] });
  if (srcCode !== dstCode) {
    if (body.exchange_rate !== undefined && (!isMoney(body.exchange_rate) || Number(body.exchange_rate) <= 0)) throw new HttpError(400, { exchange_rate: ['سعر الصرف يجب أن يكون أكبر من صفر.'] });
    if (!isMoney(body.dest_amount) || toMilli(body.dest_amount) <= 0) throw new HttpError(400, { dest_amount: ['المبلغ المستلم مطلوب.'] });
  }
  if (!src.allow_negative_balance && held(ctx, src) < toMilli(body.amount)) throw new HttpError(400, { amount: ['الرصيد في الصندوق المصدر غير كافٍ.'] });
  const reply = createTransferJob({ ...ctx, body: { ...body, date: body.date ?? new Date(ctx.server.clock.now()).toISOString() } });
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action: 'created', model: 'FundTransfer', id: String(reply.body.id) });
  return { status: 201, body: { ...reply.body, source_currency: srcCode, dest_currency: dstCode } };
}

const COUNTER_ACCOUNTS = new Set(['other_income', 'owner', 'unrecorded_sales', 'cash_over', 'opening']);

function deposit(ctx) {
  const user = ctx.user();
  const body = ctx.body ?? {};
  const fund = storeOf(ctx).find('funds', body.fund);
  if (!fund) throw new HttpError(400, { detail: 'اختر الصندوق أولاً.' });
  if (!isMoney(body.amount) || toMilli(body.amount) <= 0) throw new HttpError(400, { detail: 'أدخل مبلغاً صحيحاً أكبر من صفر.' });
  if (body.counter_account !== undefined && !COUNTER_ACCOUNTS.has(body.counter_account)) throw new HttpError(400, { detail: 'حساب مقابل غير معروف.' });
  const reply = createDepositJob({ ...ctx, body: { ...body, deposit_type: 'manual', requires_review: false, date: new Date(ctx.server.clock.now()).toISOString(), created_by_name: user.full_name ?? user.username } });
  return { status: 201, body: depositView(ctx, storeOf(ctx).find('fund_deposits', reply.body.id)) };
}

// ---- automatic feeds ----

const feeds = (ctx) => storeOf(ctx).list('fund_deposits').filter((d) => d.deposit_type === 'auto_feed' && !d.is_cancelled_by_feed);

function depositView(ctx, d) {
  const fund = storeOf(ctx).find('funds', d.fund);
  return {
    ...d, fund_name: fund?.fund_name ?? '', fund_type: fund?.fund_type ?? 'cash', fund_balance: fund ? storeOf(ctx).balances().funds[String(fund.id)] : '0.00',
    fund_allows_negative: fund?.allow_negative_balance === true, amount: text(toMilli(d.amount)), is_cancelled: d.is_cancelled === true,
    review: d.resolution ? 'resolved' : 'pending', resolution: d.resolution ?? null, resolution_display: RESOLUTION_TEXTS[d.resolution] ?? null,
  };
}

const RESOLUTION_TEXTS = { reverse: 'تراجع عنها', partner: 'دفعها المالك أو شريك', fund: 'جاءت من صندوقٍ آخر', confirm: 'المال كان في الصندوق' };

function deposits(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const review = q.get('review');
  let rows = review ? feeds(ctx) : storeOf(ctx).list('fund_deposits');
  if (review === 'pending') rows = rows.filter((d) => !d.resolution);
  if (review === 'resolved') rows = rows.filter((d) => d.resolution);
  if (q.get('fund')) rows = rows.filter((d) => String(d.fund) === q.get('fund'));
  rows = rows.slice().sort((a, b) => b.id - a.id);
  const size = Math.max(1, Math.min(100, Number(q.get('page_size')) || 100));
  const page = Math.max(1, Number(q.get('page')) || 1);
  return { body: { count: rows.length, total_pages: Math.max(1, Math.ceil(rows.length / size)), results: rows.slice((page - 1) * size, page * size).map((d) => depositView(ctx, d)) } };
}

function feedSummary(ctx) {
  ctx.user();
  const pending = feeds(ctx).filter((d) => !d.resolution);
  const byFund = new Map();
  for (const d of pending) {
    const e = byFund.get(String(d.fund)) ?? { fund: d.fund, count: 0, amount: 0 };
    e.count += 1;
    e.amount += toMilli(d.amount);
    byFund.set(String(d.fund), e);
  }
  return { body: { pending_count: pending.length, pending_amount: text(pending.reduce((s, d) => s + toMilli(d.amount), 0)),
    funds: [...byFund.values()].map((e) => ({ ...e, amount: text(e.amount) })) } };
}

/** Settles one feed; throws HttpError with the reason when it cannot. */
function settle(ctx, feed, body) {
  const store = storeOf(ctx);
  if (feed.resolution) throw new HttpError(400, { error: 'سُوّيت هذه التغذية من قبل.' });
  const note = String(body.note ?? '').trim();
  switch (body.action) {
    case 'reverse': {
      const fund = store.find('funds', feed.fund);
      if (fund && body.allow_negative !== false) store.update(fund, { allow_negative_balance: true });
      store.update(feed, { is_cancelled: true, resolution: 'reverse', resolution_note: note });
      return;
    }
    case 'partner': {
      const partner = (ctx.shop.partners ?? PARTNERS).find((p) => String(p.id) === String(body.partner) && p.is_active !== false);
      if (!partner) throw new HttpError(400, { partner: ['اختر شريكاً نشطاً.'] });
      store.update(feed, { resolution: 'partner', resolution_note: note, partner: partner.id });
      return;
    }
    case 'fund': {
      const source = store.find('funds', body.source_fund);
      if (!source || String(source.id) === String(feed.fund)) throw new HttpError(400, { source_fund: ['اختر صندوقاً مصدراً آخر.'] });
      if (!source.allow_negative_balance && held(ctx, source) < toMilli(feed.amount)) {
        throw new HttpError(400, { source_fund: [`رصيد «${source.fund_name}» لا يكفي لهذه التغذية.`] });
      }
      store.update(feed, { is_cancelled: true, resolution: 'fund', resolution_note: note });
      store.insert('fund_transfers', { source_fund: source.id, dest_fund: feed.fund, amount: text(toMilli(feed.amount)), note: 'تسوية تغذية تلقائية', date: new Date(ctx.server.clock.now()).toISOString() });
      return;
    }
    case 'confirm':
      if (!note) throw new HttpError(400, { note: ['اكتب مصدر المال.'] });
      store.update(feed, { resolution: 'confirm', resolution_note: note, requires_review: false });
      return;
    default:
      throw new HttpError(400, { action: ['إجراء غير معروف.'] });
  }
}

function resolveOne(ctx) {
  ctx.user();
  const feed = feeds(ctx).find((d) => String(d.id) === ctx.params[0]);
  if (!feed) throw new HttpError(404, { detail: 'Not found.' });
  settle(ctx, feed, ctx.body ?? {});
  return { body: depositView(ctx, feed) };
}

function resolveBulk(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  const resolved = [];
  const failed = [];
  for (const id of Array.isArray(body.ids) ? body.ids : []) {
    const feed = feeds(ctx).find((d) => String(d.id) === String(id));
    try {
      if (!feed) throw new HttpError(404, { error: 'التغذية غير موجودة.' });
      settle(ctx, feed, body);
      resolved.push(feed.id);
    } catch (e) {
      if (!(e instanceof HttpError)) throw e;
      const msg = e.body.error ?? Object.values(e.body).flat()[0];
      failed.push({ id, error: String(msg) });
    }
  }
  return { body: { resolved, failed } };
}

const PARTNERS = [
  { id: 1, name: 'خالد التميمي', share: '60.00', is_active: true },
  { id: 2, name: 'ليلى الجعبري', share: '40.00', is_active: true },
];

// ---- statement and reconciliations ----

function recalculate(ctx) {
  ctx.user();
  fundOr404(ctx);
  return { body: { message: 'تمت إعادة احتساب الرصيد' } };
}

function statement(ctx) {
  ctx.user();
  const fund = fundOr404(ctx);
  const store = storeOf(ctx);
  const format = ctx.url.searchParams.get('export');
  if (format === 'pdf' || format === 'excel') {
    const ext = format === 'pdf' ? 'pdf' : 'xlsx';
    return { headers: { 'Content-Type': format === 'pdf' ? 'application/pdf' : 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent(`كشف_حساب_${fund.fund_name}.${ext}`)}` }, body: Buffer.from(`%${format} ${fund.fund_name}`) };
  }
  let running = toMilli(fund.opening_balance);
  const transactions = fundMoves(store, fund.id).map((m) => {
    running += m.amount;
    return { ...m, signed_amount: text(m.amount), amount: text(Math.abs(m.amount)), balance_after: text(running), transaction_type: m.kind };
  });
  const current = store.balances().funds[String(fund.id)];
  const recorded = fund.recorded_balance ?? current;
  return { body: {
    fund: fundView(ctx, fund), transactions: transactions.reverse(), reconciliations: reconciliationsOf(ctx, fund).map((r) => withStatus(ctx, fund, r)),
    reconciliation: { is_matching: toMilli(recorded) === toMilli(current), recorded_balance: recorded, computed_balance: current, difference: text(toMilli(recorded) - toMilli(current)) },
    current_balance: current, currency_code: String(fund.currency_code || baseOf(ctx)), today_date: todayOf(ctx),
    ...todayFigures(fundMoves(store, fund.id), todayOf(ctx), zoneOf(ctx)),
  } };
}

const reconciliationsOf = (ctx, fund) => ((ctx.shop.fundReconciliations ??= {})[String(fund.id)] ??= []);

/** The end of the chosen day in the shop's zone as an ISO time (now without a day). */
function momentOf(ctx, asOf) {
  if (!asOf) return new Date(ctx.server.clock.now()).toISOString();
  if (!/^\d{4}-\d{2}-\d{2}$/.test(asOf)) throw new HttpError(400, { as_of: ['تاريخ غير صالح.'] });
  return `${asOf}T23:59:59.999Z`;
}

function linesUpTo(ctx, fund, moment, after) {
  const zone = zoneOf(ctx);
  const day = (iso) => shopDay(iso, zone);
  return fundMoves(storeOf(ctx), fund.id).filter((m) => (moment.length === 10 ? day(m.date) <= moment : m.date <= moment) && (!after || m.date > after));
}

function preview(ctx, fund, asOf) {
  const active = reconciliationsOf(ctx, fund).filter((r) => !r.is_voided);
  const previous = active[active.length - 1] ?? null;
  if (asOf && previous && asOf < String(previous.as_of).slice(0, 10)) throw new HttpError(400, { as_of: ['لا يمكن المطابقة قبل آخر مطابقة.'] });
  const moment = asOf || new Date(ctx.server.clock.now()).toISOString();
  const opening = previous ? toMilli(previous.system_balance) : toMilli(fund.opening_balance);
  const lines = linesUpTo(ctx, fund, moment, previous?.moment);
  const system = opening + lines.reduce((s, m) => s + m.amount, 0);
  return {
    fund_name: fund.fund_name, as_of: asOf || null, opening_balance: text(opening), system_balance: text(system),
    period_in: text(lines.filter((m) => m.amount > 0).reduce((s, m) => s + m.amount, 0)),
    period_out: text(-lines.filter((m) => m.amount < 0).reduce((s, m) => s + m.amount, 0)),
    lines: lines.map((m) => ({ id: m.id, signed_amount: text(m.amount), is_cancelled: false, is_reversal: false, date: m.date, description: m.description, serial: m.serial })),
    previous: previous ? { id: previous.id, as_of: previous.as_of } : null,
  };
}

function previewRoute(ctx) {
  ctx.user();
  return { body: preview(ctx, fundOr404(ctx), ctx.url.searchParams.get('as_of') || '') };
}

function reconcile(ctx) {
  const user = ctx.user();
  const fund = fundOr404(ctx);
  const body = ctx.body ?? {};
  const asOf = body.as_of || '';
  const fresh = preview(ctx, fund, asOf);
  const expectedRefs = Array.isArray(body.expected_refs) ? body.expected_refs.map(String).sort() : [];
  const refs = fresh.lines.map((l) => l.id).sort();
  if (toMilli(body.expected_system_balance) !== toMilli(fresh.system_balance) || JSON.stringify(expectedRefs) !== JSON.stringify(refs)) {
    throw new HttpError(409, { error: 'تغيّرت حركات الصندوق منذ فتح المعاينة — راجِع المعاينة المحدّثة ثم أكّد من جديد.', preview: fresh });
  }
  if (!isMoney(body.actual_balance)) throw new HttpError(400, { error: 'الرصيد الفعلي غير صالح.' });
  if (body.method !== 'total' && body.method !== 'lines') throw new HttpError(400, { error: 'طريقة المطابقة غير معروفة.' });
  const difference = toMilli(body.actual_balance) - toMilli(fresh.system_balance);
  if (body.method === 'total' && difference !== 0 && !String(body.note ?? '').trim()) throw new HttpError(400, { error: 'اكتب سبب الفرق.' });
  const list = reconciliationsOf(ctx, fund);
  const lines = fresh.lines;
  const record = {
    id: (ctx.shop.nextReconciliationId = (ctx.shop.nextReconciliationId ?? 0) + 1), fund: fund.id, as_of: asOf || new Date(ctx.server.clock.now()).toISOString(),
    moment: asOf ? `${asOf}T23:59:59.999Z` : new Date(ctx.server.clock.now()).toISOString(), method: body.method, matched: Array.isArray(body.matched) ? body.matched.map(String) : [],
    system_balance: fresh.system_balance, actual_balance: text(toMilli(body.actual_balance)), difference: text(difference), note: String(body.note ?? ''),
    is_voided: false, anchor_tx_id: null, refs, created_at: new Date(ctx.server.clock.now()).toISOString(), created_by_name: user.full_name ?? user.username,
    line_amounts: Object.fromEntries(lines.map((l) => [l.id, l.signed_amount])),
  };
  list.push(record);
  return { status: 201, body: withStatus(ctx, fund, record) };
}

/** What changed in the period since it was reconciled: lines added inside it, amounts changed, lines removed. */
function withStatus(ctx, fund, r) {
  const { refs: _r, line_amounts: amounts = {}, moment: _m, ...shown } = r;
  if (r.is_voided) return { ...shown, status: { intact: true, late: [], changed: [], removed: [], drift: '0.00', prior_drift: '0.00' } };
  const now = linesUpTo(ctx, fund, r.moment);
  const before = new Set(Object.keys(amounts));
  const late = now.filter((m) => !before.has(m.id) && m.created_at > r.created_at && m.date <= r.moment).map((m) => m.id);
  const changed = now.filter((m) => before.has(m.id) && toMilli(amounts[m.id]) !== m.amount).map((m) => m.id);
  const removed = [...before].filter((id) => !now.some((m) => m.id === id));
  const balanceNow = toMilli(fund.opening_balance) + now.reduce((s, m) => s + m.amount, 0);
  const drift = balanceNow - toMilli(r.system_balance);
  return { ...shown, status: { intact: !late.length && !changed.length && !removed.length, late, changed, removed, drift: text(drift), prior_drift: '0.00' } };
}

function history(ctx) {
  ctx.user();
  const fund = fundOr404(ctx);
  const list = reconciliationsOf(ctx, fund);
  const active = list.filter((r) => !r.is_voided);
  return { body: { results: list.slice().reverse().map((r) => withStatus(ctx, fund, r)), last_active_id: active[active.length - 1]?.id ?? null } };
}

function voidOne(ctx) {
  ctx.user();
  const fund = fundOr404(ctx);
  const list = reconciliationsOf(ctx, fund);
  const r = list.find((x) => String(x.id) === ctx.params[1]);
  if (!r) throw new HttpError(404, { detail: 'Not found.' });
  if (!String(ctx.body?.reason ?? '').trim()) throw new HttpError(400, { error: 'اكتب سبب الإبطال.' });
  const active = list.filter((x) => !x.is_voided);
  if (active[active.length - 1] !== r) throw new HttpError(400, { error: 'تُبطَل آخر مطابقة فقط.' });
  r.is_voided = true;
  r.void_reason = ctx.body.reason;
  return { body: withStatus(ctx, fund, r) };
}

function overview(ctx) {
  const user = ctx.user();
  const can = user.is_superuser === true || holds(user, 'funds.reconcile');
  const funds = storeOf(ctx).list('funds').map((fund) => {
    const active = reconciliationsOf(ctx, fund).filter((r) => !r.is_voided);
    const last = active[active.length - 1] ?? null;
    const shown = last ? withStatus(ctx, fund, last) : null;
    const pending = last ? linesUpTo(ctx, fund, new Date(ctx.server.clock.now()).toISOString(), last.moment).length : fundMoves(storeOf(ctx), fund.id).length;
    return { fund_id: fund.id, fund_name: fund.fund_name, system_balance: storeOf(ctx).balances().funds[String(fund.id)], last: shown,
      pending_count: pending, broken_count: shown && !shown.status.intact ? 1 : 0 };
  });
  return { body: { funds, can_reconcile: can } };
}

module.exports = [
  ['GET', 'funds/', list],
  ['POST', 'funds/', create],
  ['GET', 'funds/transfers/', transfers],
  ['POST', 'funds/transfers/', transfer],
  ['GET', 'funds/deposits/', deposits],
  ['POST', 'funds/deposits/', deposit],
  ['GET', 'funds/deposits/auto-feed-summary/', feedSummary],
  ['POST', 'funds/deposits/resolve-bulk/', resolveBulk],
  ['POST', /^funds\/deposits\/([^/]+)\/resolve\/$/, resolveOne],
  ['GET', 'funds/reconciliation-overview/', overview],
  ['GET', /^funds\/([^/]+)\/$/, one],
  ['PUT', /^funds\/([^/]+)\/$/, edit],
  ['PATCH', /^funds\/([^/]+)\/$/, edit],
  ['GET', /^funds\/([^/]+)\/opening-balance\/$/, openingBalance],
  ['POST', /^funds\/([^/]+)\/opening-balance\/$/, openingBalance],
  ['POST', /^funds\/([^/]+)\/recalculate\/$/, recalculate],
  ['GET', /^funds\/([^/]+)\/statement\/$/, statement],
  ['GET', /^funds\/([^/]+)\/reconciliation\/preview\/$/, previewRoute],
  ['POST', /^funds\/([^/]+)\/reconcile\/$/, reconcile],
  ['GET', /^funds\/([^/]+)\/reconciliations\/$/, history],
  ['POST', /^funds\/([^/]+)\/reconciliations\/([^/]+)\/void\/$/, voidOne],
];
