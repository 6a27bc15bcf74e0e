'use strict';

const { HttpError } = require('../http-util');
const { shopDay } = require('../fund-ledger');
const { holds } = require('./users');

// The audit log: who did what and when, with its risk; pages of the log,
// a summary and the filter choices over the same filters, in the shop's
// days. Seeded on first use relative to the server's clock.

const can = holds;
const ACTIONS = { invoice_cancel: 'إلغاء فاتورة', price_change: 'تعديل سعر', product_delete: 'حذف صنف', balance_fix: 'تصحيح رصيد', shift_cash: 'نقدية وردية', permission_change: 'تغيير صلاحيات', login: 'تسجيل دخول' };
const RISK = { invoice_cancel: 'high', product_delete: 'high', permission_change: 'high', balance_fix: 'medium', price_change: 'medium', shift_cash: 'low', login: 'low' };

function log(ctx) {
  if (!ctx.shop.activity) {
    const at = (minutes) => new Date(ctx.server.clock.now() - minutes * 60_000).toISOString();
    const rows = [['invoice_cancel', 'admin', 'QuickSale', 41, 'إلغاء الفاتورة INV-0041', 5], ['price_change', 'admin', 'Product', 3, 'سعر حليب كامل الدسم من 6.50 إلى 7.00', 50],
      ['login', 'cashier', null, null, 'دخول من جهاز الكاشير 1', 200], ['shift_cash', 'cashier', 'Shift', 7, 'سحب نقدي 200.00', 60 * 20],
      ['product_delete', 'admin', 'Product', 12, 'حذف صنف بسكويت بالتمر', 60 * 26], ['balance_fix', 'admin', 'Client', 1, 'تصحيح رصيد محمد العلي', 60 * 24 * 3],
      ['permission_change', 'admin', 'User', 2, 'منح صلاحية الخصم للكاشير', 60 * 24 * 10], ['price_change', null, 'Product', 3, 'تحديث سعر تلقائي', 60 * 24 * 40]];
    ctx.shop.activity = rows.map(([action, user, entity_type, entity_id, description, ago], i) => ({
      id: i + 1, action, action_label: ACTIONS[action], risk: RISK[action], user_name: user, entity_type, entity_id, description, created_at: at(ago),
    }));
  }
  return ctx.shop.activity;
}

function allowed(ctx) {
  if (!can(ctx.user(), 'audit.view')) throw new HttpError(403, { detail: 'ليست لديك صلاحية «عرض سجل التدقيق». اطلبها من مدير المحل.' });
}

const dayOf = (ctx, iso) => shopDay(iso, ctx.shop.settings.timezone || 'UTC');

function filtered(ctx) {
  const q = ctx.url.searchParams;
  const search = (q.get('search') ?? '').trim();
  return [...log(ctx)].reverse().filter((r) => (!search || r.description.includes(search)) && (!q.get('risk') || r.risk === q.get('risk'))
    && (!q.get('action') || r.action === q.get('action')) && (!q.get('entity_id') || String(r.entity_id) === q.get('entity_id'))
    && (!q.get('user') || (q.get('user') === 'system' ? r.user_name === null : r.user_name === q.get('user')))
    && (!q.get('date_from') || dayOf(ctx, r.created_at) >= q.get('date_from')) && (!q.get('date_to') || dayOf(ctx, r.created_at) <= q.get('date_to')))
    .sort((a, b) => b.created_at.localeCompare(a.created_at));
}

function page(ctx) {
  allowed(ctx);
  const q = ctx.url.searchParams;
  const rows = filtered(ctx);
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 50, 1), 100);
  const n = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  if (q.get('export')) return { headers: { 'Content-Type': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }, body: Buffer.from('PK activity') };
  return { body: { count: rows.length, next: n * size < rows.length ? `?page=${n + 1}` : null, results: rows.slice((n - 1) * size, n * size) } };
}

function summary(ctx) {
  allowed(ctx);
  const rows = filtered(ctx);
  const today = dayOf(ctx, new Date(ctx.server.clock.now()).toISOString());
  const top = (key) => Object.entries(rows.reduce((m, r) => ({ ...m, [r[key] ?? 'system']: (m[r[key] ?? 'system'] ?? 0) + 1 }), {})).map(([name, count]) => ({ name, count })).sort((a, b) => b.count - a.count);
  return { body: { high_risk: rows.filter((r) => r.risk === 'high').length, medium_risk: rows.filter((r) => r.risk === 'medium').length,
    today: rows.filter((r) => dayOf(ctx, r.created_at) === today).length, top_users: top('user_name'), top_actions: top('action') } };
}

function options(ctx) {
  allowed(ctx);
  return { body: { actions: Object.entries(ACTIONS).map(([key, label]) => ({ key, label })), entity_types: ['QuickSale', 'Product', 'Client', 'Shift', 'User'],
    users: [...new Set(log(ctx).map((r) => r.user_name).filter(Boolean))] } };
}

module.exports = [
  ['GET', 'activity/log/', page],
  ['GET', 'activity/summary/', summary],
  ['GET', 'activity/options/', options],
];
