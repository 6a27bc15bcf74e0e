'use strict';

const { HttpError } = require('../http-util');
const { isAdministrator } = require('./users');

// Connections of outside AI assistants: the server's MCP address and tool
// catalogue, the user's (or, for managers, the shop's) connections with their
// revocation, and the call log.

function state(ctx) {
  const user = ctx.user();
  ctx.shop.assistant ??= {
    connections: [
      { id: 1, client_label: 'Claude', user_full_name: 'سامر الإداري', user: 1, scopes: ['mcp:read', 'mcp:write'], status: 'active', last_used_at: new Date(ctx.server.clock.now() - 3_600_000).toISOString() },
      { id: 2, client_label: 'ChatGPT', user_full_name: 'ريم الكاشير', user: 2, scopes: ['mcp:read'], status: 'active', last_used_at: null },
    ],
    logs: [
      { id: 1, tool: 'sales_summary', kind: 'read', status: 'success', user_full_name: 'سامر الإداري', created_at: new Date(ctx.server.clock.now() - 3_500_000).toISOString() },
      { id: 2, tool: 'record_expense', kind: 'write', status: 'refused', user_full_name: 'سامر الإداري', created_at: new Date(ctx.server.clock.now() - 3_400_000).toISOString() },
    ],
  };
  return { s: ctx.shop.assistant, user, manager: isAdministrator(user) };
}

function info(ctx) {
  const { manager } = state(ctx);
  const tools = [
    { name: 'sales_summary', label: 'ملخص المبيعات', tier: 'user', category: 'sales', category_label: 'المبيعات', unlocked: true, is_write: false },
    { name: 'record_expense', label: 'تسجيل مصروف', tier: 'user', category: 'expenses', category_label: 'المصروفات', unlocked: true, is_write: true },
    { name: 'audit_report', label: 'تقرير التدقيق', tier: 'admin', category: 'audit', category_label: 'التدقيق', unlocked: manager, is_write: false },
  ];
  return { body: { mcp_url: '', shop_slug: ctx.shop.slug, tools, unlocked_tools: tools.filter((x) => x.unlocked).length, total_catalog_tools: tools.length,
    categories: [{ key: 'sales', label: 'المبيعات', total_count: 1, unlocked_count: 1 }, { key: 'expenses', label: 'المصروفات', total_count: 1, unlocked_count: 1 },
      { key: 'audit', label: 'التدقيق', total_count: 1, unlocked_count: manager ? 1 : 0 }], can_view_all_connections: manager } };
}

function connections(ctx) {
  const { s, user, manager } = state(ctx);
  const all = ctx.url.searchParams.get('scope') === 'all' && manager;
  const rows = s.connections.filter((c) => (all || c.user === user.id) && (!ctx.url.searchParams.get('status') || c.status === ctx.url.searchParams.get('status')));
  return { body: { count: rows.length, next: null, results: rows } };
}

function revoke(ctx) {
  const { s, user, manager } = state(ctx);
  const c = s.connections.find((x) => String(x.id) === ctx.params[0]);
  if (!c || (!manager && c.user !== user.id)) throw new HttpError(404, { detail: 'Not found.' });
  c.status = 'revoked';
  return { body: c };
}

function logs(ctx) {
  const { s } = state(ctx);
  const q = ctx.url.searchParams;
  const rows = s.logs.filter((l) => (!q.get('status') || l.status === q.get('status')) && (!q.get('search') || l.tool.includes(q.get('search'))));
  return { body: { count: rows.length, next: null, results: rows } };
}

module.exports = [
  ['GET', 'ai-assistant/info/', info],
  ['GET', 'ai-assistant/connections/', connections],
  ['POST', /^ai-assistant\/connections\/(\d+)\/revoke\/$/, revoke],
  ['GET', 'ai-assistant/logs/', logs],
];
