'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');
const { money, text, computeTotals, transactions, varianceLabel } = require('../shift-figures');
const { seedShifts } = require('../shift-seed');
const { holds } = require('./users');

const HOUR = 3_600_000;
const STALE_HOURS = 24;
const PAGE_SIZE = 20;
const str = (v) => (v === null || v === undefined ? '' : String(v));

const can = holds;
const decimalsOf = (ctx) => Number(ctx.shop.settings.currency_decimal_places ?? 2);
const now = (ctx) => ctx.server.clock.now();

/** The shop's document store with its demo shifts (seeded on first use after a reset). */
function shiftsStore(ctx) {
  const store = storeOf(ctx);
  if (!store.shiftsSeeded) {
    store.shiftsSeeded = true;
    seedShifts(store, ctx.shop, now(ctx));
  }
  return store;
}

function findShift(ctx) {
  // A shift opened on a device is also found by the id the device gave it.
  const shift = shiftsStore(ctx).list('shifts').find((s) => [str(s.id), str(s.local_id), str(s.client_uuid)].includes(ctx.params[0]));
  if (!shift) throw new HttpError(404, { detail: 'Not found.' });
  return shift;
}

function shopDate(ctx, iso) {
  return new Intl.DateTimeFormat('en-CA', { timeZone: ctx.shop.settings.timezone || 'UTC', year: 'numeric', month: '2-digit', day: '2-digit' })
    .format(Number.isFinite(Date.parse(iso)) ? Date.parse(iso) : now(ctx));
}

/** A shift as the screens read it, with its live totals; expected figures and the variance only for those who may see them. */
function present(ctx, shift, user) {
  const store = shiftsStore(ctx);
  const d = decimalsOf(ctx);
  const live = computeTotals(store, shift, { decimals: d });
  const totals = shift.status === 'closed' && shift.snapshot ? { ...live.totals, ...shift.snapshot } : live.totals;
  const end = shift.closed_at ? Date.parse(shift.closed_at) : now(ctx);
  const hours = Math.max(0, (end - Date.parse(shift.opened_at)) / HOUR);
  const owner = ctx.shop.userById(shift.user);
  const out = {
    ...shift, user_name: owner?.full_name ?? '', warehouse_name: shift.warehouse_name ?? 'المعرض الرئيسي', totals,
    expected_cash: totals.expected_cash, documents_count: totals.documents_count, duration_hours: Math.round(hours * 100) / 100,
    is_stale: shift.status === 'open' && hours >= STALE_HOURS, status_label: shift.status === 'open' ? 'مفتوحة' : 'مغلقة',
    cash_movements: store.list('cash_movements').filter((m) => str(m.shift) === str(shift.id)).map((m) => movementOut(ctx, m)),
    figures_hidden: !can(user, 'shifts.view_expected'), variance_hidden: !can(user, 'shifts.view_variance'),
  };
  delete out.snapshot;
  if (out.figures_hidden) {
    delete out.expected_cash;
    out.totals = { ...totals };
    delete out.totals.expected_cash;
    delete out.totals.expected_bank;
  }
  if (out.variance_hidden) {
    delete out.variance;
    delete out.variance_label;
  }
  return out;
}

function movementOut(ctx, m) {
  return { ...m, movement_type_label: m.movement_type === 'add' ? 'إضافة للدرج' : 'تسليم للخزنة', created_by_name: ctx.shop.userById(m.created_by)?.full_name ?? '' };
}

function current(ctx) {
  const user = ctx.user();
  const shift = shiftsStore(ctx).list('shifts').find((s) => s.status === 'open' && str(s.user) === str(user.id));
  return { body: { enabled: ctx.shop.settings.enable_shifts === true, shift: shift ? present(ctx, shift, user) : null } };
}

function open(ctx) {
  const user = ctx.user();
  const store = shiftsStore(ctx);
  const body = ctx.body ?? {};
  const mine = store.list('shifts').find((s) => s.status === 'open' && str(s.user) === str(user.id));
  if (mine) throw new HttpError(409, { code: 'SHIFT_ALREADY_OPEN', detail: 'لديك وردية مفتوحة بالفعل.', shift: present(ctx, mine, user) });
  if (body.warehouse !== undefined && !['1', '2'].includes(str(body.warehouse))) throw new HttpError(400, { warehouse: ['المستودع المختار غير موجود أو ليس معرضاً.'] });
  if (!Number.isFinite(Number(body.opening_float)) || Number(body.opening_float) < 0) throw new HttpError(400, { error: 'الرصيد الافتتاحي غير صالح.' });
  store.shiftNumber = (store.shiftNumber ?? 200) + 1;
  const shift = store.insert('shifts', {
    ...body, user: user.id, status: 'open', shift_number: store.shiftNumber, opening_float: text(money(body.opening_float), decimalsOf(ctx)),
    opened_at: body.opened_at ?? new Date(now(ctx)).toISOString(), warehouse: body.warehouse ?? 1, fund: body.fund ?? null,
  });
  return { status: 201, body: present(ctx, shift, user) };
}

/** Counts per currency at each currency's decimals, with their variances; the base currency's is the counted cash. */
function currencyRows(ctx, expected, counted, byCurrency) {
  if (!byCurrency || typeof byCurrency !== 'object' || !Object.keys(byCurrency).length) return {};
  const base = ctx.shop.settings.currency_code;
  const rows = {};
  for (const [code, value] of Object.entries(byCurrency)) {
    const places = ctx.shop.currencies.find((c) => c.currency_code === code)?.decimal_places ?? 2;
    const exp = code === base ? expected : 0;
    const c = code === base ? counted : money(value);
    rows[code] = { currency_code: code, expected_cash: text(exp, places), counted_cash: text(c, places), variance: text(c - exp, places), variance_label: varianceLabel(c - exp) };
  }
  return rows;
}

function closeWith(ctx, shift, { counted, note, reason, byCurrency, closedAt }) {
  const store = shiftsStore(ctx);
  const d = decimalsOf(ctx);
  const { totals, expected } = computeTotals(store, shift, { decimals: d });
  const variance = counted - expected;
  const snapshot = { ...totals, counted_cash: text(counted, d), variance: text(variance, d), variance_label: varianceLabel(variance) };
  const rows = currencyRows(ctx, expected, counted, byCurrency);
  if (Object.keys(rows).length) snapshot.totals_by_currency = rows;
  store.update(shift, {
    status: 'closed', closed_at: closedAt ?? new Date(now(ctx)).toISOString(), closed_by: ctx.user().id, close_reason: reason,
    close_reason_label: reason === 'self' ? 'إغلاق ذاتي' : 'إغلاق إداري', close_note: note ?? '', counted_cash: text(counted, d),
    counted_by_currency: byCurrency ?? null, expected_cash: totals.expected_cash, variance: text(variance, d), variance_label: varianceLabel(variance),
    variance_settled: false, snapshot,
  });
  return { variance: text(variance, d), label: varianceLabel(variance) };
}

function close(ctx) {
  const user = ctx.user();
  const shift = findShift(ctx);
  const body = ctx.body ?? {};
  if (shift.status !== 'open') throw new HttpError(400, { error: 'الوردية مغلقة بالفعل.' });
  if (str(shift.user) !== str(user.id) && !can(user, 'shifts.manage')) throw new HttpError(403, { error: 'لا يمكنك إغلاق وردية غيرك.' });
  const counted = Number(body.counted_cash);
  if (body.counted_cash === undefined || body.counted_cash === '' || !Number.isFinite(counted) || counted < 0) throw new HttpError(400, { error: 'المبلغ المعدود غير صالح.' });
  const held = (ctx.shop.heldDrafts ?? []).filter((h) => str(h.user) === str(shift.user) && h.open);
  if (held.length && body.held_ack !== true) {
    throw new HttpError(409, { code: 'SHIFT_HAS_HELD', error: 'لديك فواتير معلّقة أو مؤقتة مفتوحة.', held: held.map(({ kind, number, client_name }) => ({ kind, number, client_name })) });
  }
  const v = closeWith(ctx, shift, { counted: money(body.counted_cash), note: body.close_note, reason: 'self', byCurrency: body.counted_by_currency, closedAt: body.closed_at });
  const reply = { shift: present(ctx, shift, user), variance: v.variance, variance_label: v.label };
  if (!can(user, 'shifts.view_variance')) {
    reply.variance = null;
    reply.variance_label = null;
  }
  if (held.length) reply.held_reminder = { count: held.length };
  if (body.send_handover_to_chat === true && ctx.shop.settings.enable_chat === true) require('./chat').postHandover(ctx, shift, user);
  return { body: reply };
}

function forceClose(ctx) {
  const user = ctx.user();
  if (!can(user, 'shifts.manage')) throw new HttpError(403, { error: 'ليست لديك صلاحية الإغلاق القسري.' });
  const shift = findShift(ctx);
  const body = ctx.body ?? {};
  if (shift.status !== 'open') throw new HttpError(400, { error: 'الوردية مغلقة بالفعل.' });
  let counted;
  if (body.assume_expected === true) {
    if (!str(body.close_note).trim()) throw new HttpError(400, { error: 'كتابة سبب الإغلاق القسري إلزامية عند اعتماد الرقم المتوقع' });
    counted = computeTotals(shiftsStore(ctx), shift, {}).expected;
  } else {
    if (body.counted_cash === undefined || !Number.isFinite(Number(body.counted_cash)) || Number(body.counted_cash) < 0) throw new HttpError(400, { error: 'المبلغ المعدود غير صالح.' });
    counted = money(body.counted_cash);
  }
  closeWith(ctx, shift, { counted, note: body.close_note, reason: 'forced', byCurrency: body.counted_by_currency });
  return { body: { shift: present(ctx, shift, user) } };
}

function confirmOpening(ctx) {
  const user = ctx.user();
  const shift = findShift(ctx);
  const body = ctx.body ?? {};
  if (!Number.isFinite(Number(body.opening_float)) || Number(body.opening_float) < 0) throw new HttpError(400, { error: 'الرصيد الافتتاحي غير صالح.' });
  shiftsStore(ctx).update(shift, { opening_float: text(money(body.opening_float), decimalsOf(ctx)), auto_opened: false, open_note: body.note ?? shift.open_note });
  return { body: present(ctx, shift, user) };
}

function pageOf(ctx, rows, size) {
  const page = Math.max(1, Number(ctx.url.searchParams.get('page') ?? 1) || 1);
  const start = (page - 1) * size;
  return {
    count: rows.length, next: start + size < rows.length ? String(page + 1) : null, previous: page > 1 ? String(page - 1) : null,
    results: rows.slice(start, start + size),
  };
}

function list(ctx) {
  const user = ctx.user();
  const q = ctx.url.searchParams;
  const manage = can(user, 'shifts.manage');
  const rows = shiftsStore(ctx).list('shifts').filter((s) => {
    if (!manage && str(s.user) !== str(user.id)) return false;
    if (q.get('status') && s.status !== q.get('status')) return false;
    if (q.get('user') && str(s.user) !== q.get('user')) return false;
    const day = shopDate(ctx, s.opened_at);
    if (q.get('start_date') && day < q.get('start_date')) return false;
    if (q.get('end_date') && day > q.get('end_date')) return false;
    return true;
  }).sort((a, b) => Number(b.status === 'open') - Number(a.status === 'open') || Date.parse(b.opened_at) - Date.parse(a.opened_at));
  return { body: pageOf(ctx, rows.map((s) => present(ctx, s, user)), PAGE_SIZE) };
}

function report(ctx) {
  const user = ctx.user();
  const shift = findShift(ctx);
  const d = decimalsOf(ctx);
  const { totals, steps } = computeTotals(shiftsStore(ctx), shift, { decimals: d });
  const shown = present(ctx, shift, user);
  const hideFrom = (t) => {
    if (!t) return t;
    const out = { ...t };
    if (shown.figures_hidden) for (const f of ['expected_cash', 'expected_bank']) delete out[f];
    if (shown.variance_hidden) for (const f of ['variance', 'variance_label']) delete out[f];
    return out;
  };
  const bank = money(totals.total_bank_sales);
  return {
    body: {
      shift: shown, snapshot: hideFrom(shift.snapshot ?? null), recomputed: hideFrom(totals),
      figures_hidden: shown.figures_hidden, variance_hidden: shown.variance_hidden, warning: null,
      transactions: transactions(steps.filter((s) => s.drawer !== 0 || s.kind === 'sale'), d),
      bank_breakdown: bank ? [{ fund_name: 'حساب البنك', sales_in: text(bank, d), returns_out: text(0, d), receipts_in: text(0, d), disbursements_out: text(0, d),
        supplier_payments_out: text(0, d), expenses_out: text(0, d), purchases_out: text(0, d), net_movement: text(bank, d) }] : [],
    },
  };
}

function summary(ctx) {
  const user = ctx.user();
  const open = shiftsStore(ctx).list('shifts').filter((s) => s.status === 'open').map((s) => present(ctx, s, user));
  return {
    body: {
      enabled: ctx.shop.settings.enable_shifts === true, open_count: open.length,
      open_shifts: open.map((s) => ({
        id: s.id, shift_number: s.shift_number, user_name: s.user_name, warehouse_name: s.warehouse_name, opened_at: s.opened_at,
        opening_float: s.opening_float, expected_cash: s.expected_cash ?? null, documents_count: s.documents_count, duration_hours: s.duration_hours, is_stale: s.is_stale,
      })),
    },
  };
}

function movements(ctx) {
  ctx.user();
  const shift = findShift(ctx);
  const size = Math.min(100, Math.max(1, Number(ctx.url.searchParams.get('page_size') ?? 100) || 100));
  const rows = shiftsStore(ctx).list('cash_movements').filter((m) => str(m.shift) === str(shift.id)).map((m) => movementOut(ctx, m));
  return { body: pageOf(ctx, rows, size) };
}

function addMovement(ctx) {
  const user = ctx.user();
  const shift = findShift(ctx);
  const body = ctx.body ?? {};
  if (shift.status !== 'open') throw new HttpError(400, { error: 'لا يمكن تسجيل حركة على وردية مغلقة.' });
  if (!['add', 'drop'].includes(body.movement_type)) throw new HttpError(400, { error: 'نوع الحركة غير صالح.' });
  if (!(Number(body.amount) > 0)) throw new HttpError(400, { error: 'المبلغ يجب أن يكون أكبر من صفر' });
  const store = shiftsStore(ctx);
  const same = body.client_uuid && store.list('cash_movements').find((m) => m.client_uuid === body.client_uuid);
  if (same) return { status: 200, body: movementOut(ctx, same) };
  const m = store.insert('cash_movements', { ...body, amount: text(money(body.amount), decimalsOf(ctx)), shift: shift.id, created_by: user.id });
  return { status: 201, body: movementOut(ctx, m) };
}

function deleteMovement(ctx) {
  ctx.user();
  const store = shiftsStore(ctx);
  const m = store.list('cash_movements').find((c) => str(c.shift) === ctx.params[0] && str(c.id) === ctx.params[1]);
  if (!m) throw new HttpError(404, { detail: 'Not found.' });
  const shift = store.find('shifts', m.shift);
  if (shift?.status !== 'open') throw new HttpError(400, { error: 'لا يمكن حذف حركة من وردية مغلقة.' });
  m.is_deleted = true;
  return { status: 204, body: null };
}

const SETTLEMENTS = { deficit_expense: 'deficit', deficit_advance: 'deficit', surplus_revenue: 'surplus' };

function settle(ctx) {
  const user = ctx.user();
  if (!can(user, 'shifts.manage')) throw new HttpError(403, { error: 'ليست لديك صلاحية تسوية الفروقات.' });
  const shift = findShift(ctx);
  const body = ctx.body ?? {};
  if (shift.status !== 'closed') throw new HttpError(400, { error: 'لا تُسوّى إلا وردية مغلقة.' });
  if (shift.variance_settled) throw new HttpError(400, { error: 'تمت تسوية فرق هذه الوردية مسبقاً.' });
  const v = money(shift.variance);
  if (v === 0) throw new HttpError(400, { error: 'لا يوجد فرق لتسويته.' });
  if (SETTLEMENTS[body.settlement_type] !== (v < 0 ? 'deficit' : 'surplus')) throw new HttpError(400, { error: 'نوع التسوية لا يناسب الفرق.' });
  shiftsStore(ctx).update(shift, { variance_settled: true, settlement_type: body.settlement_type, settlement_note: body.note ?? '', settled_at: new Date(now(ctx)).toISOString() });
  return { body: { message: 'تمت تسوية فرق الوردية بنجاح', settlement_type: body.settlement_type } };
}

module.exports = [
  ['GET', 'shifts/current/', current],
  ['GET', 'shifts/summary/', summary],
  ['GET', 'shifts/', list],
  ['POST', 'shifts/', open],
  ['POST', /^shifts\/([^/]+)\/close\/$/, close],
  ['POST', /^shifts\/([^/]+)\/force-close\/$/, forceClose],
  ['POST', /^shifts\/([^/]+)\/confirm-opening\/$/, confirmOpening],
  ['GET', /^shifts\/([^/]+)\/report\/$/, report],
  ['GET', /^shifts\/([^/]+)\/cash-movements\/$/, movements],
  ['POST', /^shifts\/([^/]+)\/cash-movements\/$/, addMovement],
  ['DELETE', /^shifts\/([^/]+)\/cash-movements\/([^/]+)\/$/, deleteMovement],
  ['POST', /^shifts\/([^/]+)\/settle-variance\/$/, settle],
];
module.exports.shiftsStore = shiftsStore;
module.exports.shopDate = shopDate;
