'use strict';

const { HttpError, paginate } = require('../http-util');
const { storeOf } = require('./jobs');
const { holds } = require('./users');

// The anomaly radar: scored alerts of every category and severity, their
// actions, learned patterns, the settings, a full scan whose state tests
// move through the control API, and the operations log.

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const SCANS_PER_HOUR = 10;
const str = (v) => (v === null || v === undefined ? '' : String(v));
const can = holds;

const LABELS = {
  S01_CLIENT_AMOUNT_SPIKE: 'سحب أضخم من عادة الزبون', S06_SILENT_BELOW_COST: 'بيع بأقل من التكلفة', S07_POST_PRINT_TAMPER: 'تعديل أو إلغاء بعد الطباعة',
  S09_CASHIER_DISCOUNT_SPIKE: 'ارتفاع الخصومات اليدوية', P02_EXTREME_COST_JUMP: 'قفزة حادة في التكلفة', P05_FUZZY_DUPLICATE_PURCHASE: 'احتمال فاتورة شراء مكرّرة',
  C02_NEGATIVE_FUND_BALANCE: 'رصيد صندوق سالب', C03_NEGATIVE_STOCK_BALANCE: 'رصيد مخزون سالب', C04_SEQUENCE_GAP: 'فجوة في تسلسل الأرقام',
};

function seedAlerts(now) {
  const at = (hours) => new Date(now - hours * HOUR).toISOString();
  const rows = [
    ['S01_CLIENT_AMOUNT_SPIKE', 'sales', 'critical', 91, '1250.00', 2, { amount: '1250.00', usual_median: '180.00', usual_p95: '420.00', client_name: 'أحمد الخليلي', payment_type: 'credit', ratio: 6.94, sample_count: 38 }, 'INV-2026-00031', '/sales/pos?sale=31', 31],
    ['S06_SILENT_BELOW_COST', 'sales', 'warning', 72, '36.50', 5, { sale_price: '4.50', usual_cost: '5.75', loss_amount: '36.50', product_name: 'زيت زيتون 1 لتر', sells_at_loss: true, gap_pct: 21.7391 }, 'INV-2026-00029', '/sales/29/edit', 29],
    ['S07_POST_PRINT_TAMPER', 'sales', 'critical', 88, '90.00', 20, { original_amount: '140.00', new_amount: '50.00', minutes_after_print: 47, print_count: 2, cashier_name: 'ليلى الكاشير' }, 'INV-2026-00027', '/sales/27/edit', 27],
    ['S09_CASHIER_DISCOUNT_SPIKE', 'sales', 'info', 40, '22.00', 30, { cashier_discount_pct: 6.5, peer_discount_pct: 1.2, discount_total: '22.00', discounted_sales: 9 }, 'ليلى الكاشير', null, null],
    ['P02_EXTREME_COST_JUMP', 'purchases', 'warning', 66, '310.00', 8, { usual_base_cost: '2.10', new_base_cost: '3.40', increase_pct: 61.9, supplier_name: 'شركة التوريد', product_name: 'أرز بسمتي' }, 'PUR-2026-00012', '/purchases/12', 12],
    ['P05_FUZZY_DUPLICATE_PURCHASE', 'purchases', 'critical', 84, '540.00', 12, { other_ref: 'PUR-2026-00010', other_date: '2026-01-03', other_amount: '540.00', item_similarity_pct: 96.4 }, 'PUR-2026-00011', '/purchases/11', 11],
    ['C02_NEGATIVE_FUND_BALANCE', 'cashbox', 'critical', 79, '75.00', 3, { fund_name: 'الصندوق الرئيسي', balance: '-75.00', allow_negative_balance: false }, 'الصندوق الرئيسي', null, null],
    ['C03_NEGATIVE_STOCK_BALANCE', 'cashbox', 'info', 33, '0.00', 26, { product_name: 'سكر 1 كغ', stock_quantity: [{ warehouse: 'المعرض الرئيسي', quantity: -4 }] }, 'سكر 1 كغ', null, null],
    ['C04_SEQUENCE_GAP', 'integrity', 'warning', 58, '0.00', 50, { other_ref: 'INV-2026-00020', local_time: '23:41', sync_gap_hours: 7.25 }, 'INV-2026-00021', '/sales/21/edit', 21],
  ];
  return rows.map(([rule, category, severity, score, impact, hours, evidence, ref, route, sourceId], i) => ({
    id: i + 1, rule_code: rule, rule_label: '', category, severity, anomaly_score: score, impact_amount: impact, occurred_at: at(hours), status: 'open',
    title: LABELS[rule], actual_summary: `حدث غير معتاد: ${LABELS[rule]}`, usual_summary: 'ضمن المعتاد سابقاً', source_ref: ref, source_route: route, source_id: sourceId,
    evidence, notes: [],
  }));
}

function seedOperations(now) {
  const at = (h) => new Date(now - h * HOUR).toISOString();
  return [
    { id: 1, type: 'sale', ref: 'INV-2026-00031', amount: '1250.00', method: 'credit', user: 2, user_name: 'ليلى الكاشير', counterparty: 'أحمد الخليلي', client_id: 1, is_cancelled: false, occurred_at: at(2), profit: '210.00', margin_pct: 16.8, cost_status: 'exact', radar_severity: 'critical', radar_notes: ['سحب أضخم من عادة الزبون'] },
    { id: 2, type: 'sale', ref: 'INV-2026-00029', amount: '45.00', method: 'cash', user: 2, user_name: 'ليلى الكاشير', counterparty: 'زبون نقدي', is_cancelled: false, occurred_at: at(5), profit: '-36.50', margin_pct: -81.1, cost_status: 'estimated', radar_severity: 'warning', radar_notes: ['بيع بأقل من التكلفة'] },
    { id: 3, type: 'payment', ref: 'REC-2026-00004', amount: '200.00', method: 'cash', user: 1, user_name: 'سامر الإداري', counterparty: 'أحمد الخليلي', client_id: 1, is_cancelled: false, occurred_at: at(30), radar_severity: null, radar_notes: [] },
    { id: 4, type: 'purchase', ref: 'PUR-2026-00012', amount: '310.00', method: 'bank', user: 1, user_name: 'سامر الإداري', counterparty: 'شركة التوريد', supplier_id: 1, is_cancelled: false, occurred_at: at(8), radar_severity: 'warning', radar_notes: ['قفزة حادة في التكلفة'] },
    { id: 5, type: 'expense', ref: 'EXP-2026-00002', amount: '60.00', method: 'cash', user: 1, user_name: 'سامر الإداري', counterparty: '', is_cancelled: true, occurred_at: at(100), radar_severity: null, radar_notes: [] },
    { id: 6, type: 'sale', ref: 'INV-2026-00025', amount: '18.00', method: 'card', user: 2, user_name: 'ليلى الكاشير', counterparty: 'زبون نقدي', is_cancelled: false, occurred_at: at(400), profit: '0.00', margin_pct: 0, cost_status: 'uncosted', radar_severity: 'info', radar_notes: ['تكلفة ناقصة'] },
  ];
}

function radarOf(ctx) {
  const now = ctx.server.clock.now();
  ctx.shop.radar ??= {
    alerts: seedAlerts(now), operations: seedOperations(now), tolerances: [], nextId: 100, scans: [], scan: { state: 'idle' },
    config: { sensitivity: 50, rolling_days: 90, min_history_docs: 10, min_material_amount: '20.00', auto_detect_work_hours: true, work_start_hour: 7,
      work_end_hour: 23, telegram_critical_enabled: true, enabled_categories: ['sales', 'purchases', 'cashbox', 'integrity'], muted_rule_codes: [] },
  };
  return ctx.shop.radar;
}

function viewer(ctx, code = 'radar.view') {
  const user = ctx.user();
  if (!can(user, code)) throw new HttpError(403, { detail: 'ليست لديك صلاحية.' });
  return user;
}

function filtered(ctx, radar, { withStatus }) {
  const q = ctx.url.searchParams;
  const now = ctx.server.clock.now();
  const min = Number(q.get('min_score') || 0);
  const days = Number(q.get('days') || 0);
  const search = (q.get('search') ?? '').trim();
  return radar.alerts.filter((a) => a.anomaly_score >= min
    && (!q.get('category') || a.category === q.get('category'))
    && (!q.get('severity') || a.severity === q.get('severity'))
    && (!days || Date.parse(a.occurred_at) >= now - days * DAY)
    && (!withStatus || !q.get('status') || q.get('status') === 'all' || a.status === q.get('status'))
    && (!search || [a.title, a.source_ref, JSON.stringify(a.evidence)].some((t) => str(t).includes(search)))
    && !radar.config.muted_rule_codes.includes(a.rule_code));
}

function summary(ctx) {
  viewer(ctx);
  const radar = radarOf(ctx);
  const list = filtered(ctx, radar, { withStatus: false });
  const count = (s) => list.filter((a) => a.status === s).length;
  const open = list.filter((a) => a.status === 'open');
  return { body: {
    open_count: count('open'), reviewed_count: count('reviewed'), learned_count: count('learned'), dismissed_count: count('dismissed'),
    sensitivity: radar.config.sensitivity, total_open_impact: open.reduce((n, a) => n + Number(a.impact_amount), 0).toFixed(2),
    muted_rules: radar.config.muted_rule_codes.map((code) => ({ code, label: LABELS[code] ?? code })), enabled: ctx.shop.settings.enable_radar === true,
    is_support_view: false, critical_count: radar.alerts.filter((a) => a.status === 'open' && a.severity === 'critical' && !radar.config.muted_rule_codes.includes(a.rule_code)).length,
  } };
}

function alerts(ctx) {
  viewer(ctx);
  const radar = radarOf(ctx);
  const ordering = ctx.url.searchParams.get('ordering') || '-occurred_at';
  const key = ordering.replace(/^-/, '');
  const rows = filtered(ctx, radar, { withStatus: true }).slice().sort((a, b) => {
    const va = key === 'occurred_at' ? Date.parse(a[key]) : Number(a[key]);
    const vb = key === 'occurred_at' ? Date.parse(b[key]) : Number(b[key]);
    return vb - va;
  });
  return { body: paginate(rows, ctx.url, ctx.req.headers.host, { defaultPageSize: 25 }) };
}

function alertFor(ctx) {
  const alert = radarOf(ctx).alerts.find((a) => str(a.id) === ctx.params[0]);
  if (!alert) throw new HttpError(404, { detail: 'Not found.' });
  return alert;
}

function setStatus(status, from) {
  return (ctx) => {
    viewer(ctx, 'radar.manage');
    const alert = alertFor(ctx);
    if (from && !from.includes(alert.status)) throw new HttpError(400, { detail: 'لا يمكن تنفيذ هذا الإجراء على هذا التنبيه.' });
    Object.assign(alert, { status, note: str(ctx.body?.note) });
    return { body: alert };
  };
}

function learn(ctx) {
  viewer(ctx, 'radar.manage');
  const alert = alertFor(ctx);
  const b = ctx.body ?? {};
  if (!['permanent', 'seasonal'].includes(b.scope)) throw new HttpError(400, { scope: ['permanent أو seasonal.'] });
  if (b.scope === 'seasonal' && ![30, 60, 90].includes(b.expires_days)) throw new HttpError(400, { expires_days: ['30 أو 60 أو 90.'] });
  if (b.scope === 'permanent' && b.expires_days !== null) throw new HttpError(400, { expires_days: ['لا مدة لنمط دائم.'] });
  if (b.ceiling_value !== null && !(Number(b.ceiling_value) > 0)) throw new HttpError(400, { ceiling_value: ['رقم موجب أو null.'] });
  const radar = radarOf(ctx);
  const similar = radar.alerts.filter((a) => a.rule_code === alert.rule_code && a.status === 'open');
  for (const a of similar) a.status = 'learned';
  radar.tolerances.push({ id: ++radar.nextId, rule_code: alert.rule_code, entity_label: alert.source_ref, scope: b.scope, expires_days: b.expires_days,
    ceiling_value: b.ceiling_value, note: str(b.note), is_active: true });
  return { body: { alert, updated_alerts_count: similar.length } };
}

function mute(ctx) {
  viewer(ctx, 'radar.manage');
  const alert = alertFor(ctx);
  const radar = radarOf(ctx);
  if (!radar.config.muted_rule_codes.includes(alert.rule_code)) radar.config.muted_rule_codes.push(alert.rule_code);
  const open = radar.alerts.filter((a) => a.rule_code === alert.rule_code && a.status === 'open');
  for (const a of open) a.status = 'dismissed';
  return { body: { alert, updated_alerts_count: open.length, config: radar.config } };
}

function bulk(ctx) {
  viewer(ctx, 'radar.manage');
  const b = ctx.body ?? {};
  if (!['review', 'dismiss'].includes(b.action) || !Array.isArray(b.ids)) throw new HttpError(400, { detail: 'ids و action مطلوبان.' });
  const status = b.action === 'review' ? 'reviewed' : 'dismissed';
  let n = 0;
  for (const a of radarOf(ctx).alerts) {
    if (b.ids.map(String).includes(str(a.id)) && a.status === 'open') {
      a.status = status;
      n += 1;
    }
  }
  return { body: { updated_count: n } };
}

function drilldown(ctx) {
  viewer(ctx);
  const alert = alertFor(ctx);
  return { body: { source: { ref: alert.source_ref, route: alert.source_route, id: alert.source_id }, movements: [{ at: alert.occurred_at, text: alert.actual_summary }] } };
}

function patchConfig(ctx) {
  viewer(ctx, 'radar.manage');
  const radar = radarOf(ctx);
  const b = ctx.body ?? {};
  if (b.sensitivity !== undefined && !(Number.isInteger(b.sensitivity) && b.sensitivity >= 0 && b.sensitivity <= 100)) throw new HttpError(400, { sensitivity: ['0..100.'] });
  if (b.min_material_amount !== undefined && !/^\d+(\.\d+)?$/.test(str(b.min_material_amount))) throw new HttpError(400, { min_material_amount: ['رقم غير سالب.'] });
  if (b.enabled_categories !== undefined && (!Array.isArray(b.enabled_categories) || b.enabled_categories.length === 0)) throw new HttpError(400, { enabled_categories: ['قسم واحد على الأقل.'] });
  Object.assign(radar.config, b);
  return { body: radar.config };
}

function tolerances(ctx) {
  viewer(ctx);
  const q = ctx.url.searchParams;
  let rows = radarOf(ctx).tolerances;
  if (q.get('is_active') === 'true') rows = rows.filter((t) => t.is_active);
  return { body: paginate(rows, ctx.url, ctx.req.headers.host, { defaultPageSize: 50 }) };
}

function toleranceFor(ctx) {
  const t = radarOf(ctx).tolerances.find((x) => str(x.id) === ctx.params[0]);
  if (!t) throw new HttpError(404, { detail: 'Not found.' });
  return t;
}

function startScan(ctx) {
  viewer(ctx, 'radar.manage');
  const radar = radarOf(ctx);
  if (['queued', 'running'].includes(radar.scan.state)) return { body: { ...radar.scan, already_running: true } };
  const now = ctx.server.clock.now();
  radar.scans = radar.scans.filter((t) => t > now - HOUR);
  if (radar.scans.length >= SCANS_PER_HOUR) throw new HttpError(429, { detail: 'Request was throttled.' });
  radar.scans.push(now);
  radar.scan = { id: ++radar.nextId, state: 'queued', rebuild_profiles: ctx.body?.rebuild_profiles === true };
  return { status: 202, body: radar.scan };
}

const OP_LABELS = ['sale', 'sale_return', 'payment', 'purchase', 'purchase_return', 'supplier_payment', 'expense', 'transfer'];

function operationsFiltered(ctx) {
  const q = ctx.url.searchParams;
  const now = ctx.server.clock.now();
  const range = q.get('date_range') || 'week';
  const from = range === 'today' ? now - DAY : range === 'week' ? now - 7 * DAY : range === 'month' ? now - 30 * DAY : null;
  const search = (q.get('search') ?? '').trim();
  return radarOf(ctx).operations.filter((o) => (!q.get('type') || o.type === q.get('type'))
    && (!q.get('method') || o.method === q.get('method'))
    && (!q.get('status') || (q.get('status') === 'cancelled') === o.is_cancelled)
    && (!q.get('user') || str(o.user) === q.get('user'))
    && (from === null || Date.parse(o.occurred_at) >= from)
    && (!q.get('date_from') || o.occurred_at.slice(0, 10) >= q.get('date_from'))
    && (!q.get('date_to') || o.occurred_at.slice(0, 10) <= q.get('date_to'))
    && (q.get('radar_only') !== '1' || o.radar_notes.length > 0)
    && (!q.get('alert_severity') || o.radar_severity === q.get('alert_severity'))
    && (!q.get('profit_filter') || (q.get('profit_filter') === 'loss' ? Number(o.profit) < 0 : ['partial', 'uncosted'].includes(o.cost_status)))
    && (!search || [o.ref, o.counterparty, o.user_name].some((t) => str(t).includes(search))));
}

// A seeded sale or return row names the shop's stored document of the same
// number when there is one, so that its panel can read the whole record.
function withStoredIds(ctx, rows) {
  const store = storeOf(ctx);
  const collection = { sale: 'sales', sale_return: 'sale_returns' };
  const ids = new Map(Object.values(collection).flatMap((c) => store.list(c).map((d) => [`${c}:${d.serial}`, d.id])));
  return rows.map((o) => {
    const id = ids.get(`${collection[o.type]}:${o.ref}`);
    return id === undefined ? o : { ...o, id };
  });
}

function operations(ctx) {
  viewer(ctx);
  const rows = withStoredIds(ctx, operationsFiltered(ctx));
  if (ctx.url.searchParams.get('export') === 'excel') {
    return { body: Buffer.from(`PK\u0003\u0004 radar operations ${rows.length}`), headers: { 'Content-Type': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' } };
  }
  return { body: paginate(rows, ctx.url, ctx.req.headers.host, { defaultPageSize: 30 }) };
}

function operationsSummary(ctx) {
  const user = viewer(ctx);
  const rows = operationsFiltered(ctx);
  const byType = Object.fromEntries(OP_LABELS.map((t) => [t, rows.filter((o) => o.type === t).length]));
  const users = [...new Map(radarOf(ctx).operations.map((o) => [o.user, { id: o.user, name: o.user_name }])).values()];
  return { body: { count: rows.length, by_type: byType, users, can_view_profits: can(user, 'sales.view_profit') } };
}

module.exports = [
  ['GET', 'radar/summary/', summary],
  ['GET', 'radar/alerts/', alerts],
  ['POST', 'radar/alerts/bulk/', bulk],
  ['GET', /^radar\/alerts\/(\d+)\/$/, (ctx) => (viewer(ctx), { body: alertFor(ctx) })],
  ['GET', /^radar\/alerts\/(\d+)\/drilldown\/$/, drilldown],
  ['POST', /^radar\/alerts\/(\d+)\/review\/$/, setStatus('reviewed', ['open'])],
  ['POST', /^radar\/alerts\/(\d+)\/dismiss\/$/, setStatus('dismissed', ['open'])],
  ['POST', /^radar\/alerts\/(\d+)\/reopen\/$/, setStatus('open', ['reviewed', 'dismissed', 'learned'])],
  ['POST', /^radar\/alerts\/(\d+)\/learn\/$/, learn],
  ['POST', /^radar\/alerts\/(\d+)\/mute\/$/, mute],
  ['GET', 'radar/config/', (ctx) => (viewer(ctx), { body: radarOf(ctx).config })],
  ['PATCH', 'radar/config/', patchConfig],
  ['GET', 'radar/tolerances/', tolerances],
  ['POST', 'radar/tolerances/', (ctx) => { viewer(ctx, 'radar.manage'); const r = radarOf(ctx); const t = { id: ++r.nextId, is_active: true, ...ctx.body }; r.tolerances.push(t); return { status: 201, body: t }; }],
  ['PATCH', /^radar\/tolerances\/(\d+)\/$/, (ctx) => (viewer(ctx, 'radar.manage'), { body: Object.assign(toleranceFor(ctx), { is_active: ctx.body?.is_active === true }) })],
  ['DELETE', /^radar\/tolerances\/(\d+)\/$/, (ctx) => { viewer(ctx, 'radar.manage'); const r = radarOf(ctx); const t = toleranceFor(ctx); r.tolerances = r.tolerances.filter((x) => x !== t); return { status: 204, body: null }; }],
  ['POST', 'radar/scan/', startScan],
  ['GET', 'radar/scan/', (ctx) => (viewer(ctx), { body: radarOf(ctx).scan })],
  ['GET', 'radar/operations/', operations],
  ['GET', 'radar/operations/summary/', operationsSummary],
];
/** The control API moves a scan on: {state, result?, error?}. */
module.exports.setScan = (ctx, change) => Object.assign(radarOf(ctx).scan, change);
module.exports.radarOf = radarOf;
