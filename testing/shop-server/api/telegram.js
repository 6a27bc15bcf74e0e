'use strict';

const { HttpError } = require('../http-util');
const { holds } = require('./users');

// The shop's Telegram bot: settings (the token is kept and never answered
// back), the connection test that registers the webhook, linked accounts and
// pairing codes, speech keys (answered masked), voice orders.

const can = holds;

function bot(ctx) {
  if (!can(ctx.user(), 'telegram.manage')) throw new HttpError(403, { detail: 'ليست لديك صلاحية إدارة بوت تلغرام.' });
  ctx.shop.telegram ??= {
    token: '', is_enabled: false, username: '', webhook_set_at: null, notify_new_orders: true, notify_order_status: false, notify_sensitive_actions: false, auto_feed_payments: false,
    accounts: [{ id: 1, telegram_name: 'سامر (تلغرام)', user_name: 'admin', is_active: true, linked_at: new Date(ctx.server.clock.now() - 86_400_000 * 3).toISOString() }],
    pairing: [], keys: [], orders: [{ id: 1, status: 'awaiting_confirmation', kind: 'expense', transcript: 'سجّل مصروف كهرباء مئة وعشرين', summary: 'مصروف 120.00 كهرباء', user_name: 'admin', error: '', created_at: new Date(ctx.server.clock.now()).toISOString() }],
    next: 10,
  };
  return ctx.shop.telegram;
}

const SETTINGS = ['is_enabled', 'notify_new_orders', 'notify_order_status', 'notify_sensitive_actions', 'auto_feed_payments'];

function settingsOf(ctx, b) {
  const host = ctx.req.headers.host;
  return { has_token: !!b.token, ...Object.fromEntries(SETTINGS.map((k) => [k, b[k]])), webhook_url: `http://${host}/api/telegram/webhook/${ctx.shop.slug}/` };
}

function putSettings(ctx) {
  const b = bot(ctx);
  const body = ctx.body ?? {};
  if ('bot_token' in body) {
    const token = String(body.bot_token ?? '').trim();
    if (!/^\d+:[A-Za-z0-9_-]{20,}$/.test(token)) throw new HttpError(400, { detail: 'رمز البوت غير صالح.' });
    Object.assign(b, { token, username: '', webhook_set_at: null });
  }
  for (const k of SETTINGS) if (k in body) b[k] = body[k] === true;
  return { body: settingsOf(ctx, b) };
}

function status(ctx) {
  const b = bot(ctx);
  return { body: { has_token: !!b.token, has_gemini_key: b.keys.some((k) => k.is_active), is_enabled: b.is_enabled, bot_username: b.username, webhook_set_at: b.webhook_set_at,
    stats: { active_accounts: b.accounts.filter((a) => a.is_active).length } } };
}

function test(ctx) {
  const b = bot(ctx);
  if (!b.token) return { body: { ok: false, detail: 'لم يُضبط رمز البوت بعد.' } };
  Object.assign(b, { username: 'kesto_demo_bot', webhook_set_at: new Date(ctx.server.clock.now()).toISOString() });
  return { body: { ok: true, webhook: true, username: b.username } };
}

const byId = (list, id) => {
  const row = list.find((x) => String(x.id) === id);
  if (!row) throw new HttpError(404, { detail: 'Not found.' });
  return row;
};
const mask = (k) => `${k.slice(0, 4)}…${k.slice(-4)}`;

function addKeys(ctx) {
  const b = bot(ctx);
  const keys = String(ctx.body?.bulk_keys ?? '').split(/\s+/).map((k) => k.trim()).filter(Boolean);
  if (!keys.length) throw new HttpError(400, { detail: 'الصق مفتاحاً واحداً على الأقل.' });
  for (const k of keys) b.keys.push({ id: b.next++, secret: k, masked_key: mask(k), label: String(ctx.body?.label ?? ''), is_active: true });
  return { status: 201, body: { count: keys.length } };
}

const shownKey = ({ secret: _s, ...k }) => k;

function testKeys(ctx) {
  const b = bot(ctx);
  const list = ctx.body?.test_all ? b.keys : b.keys.filter((k) => String(k.id) === String(ctx.body?.key_id));
  const ok = list.filter((k) => k.secret.startsWith('AIza')).length;
  return { body: ctx.body?.test_all ? { total: list.length, ok } : { ok: ok === 1, message: ok === 1 ? 'المفتاح يعمل.' : 'المفتاح مرفوض من المزوّد.' } };
}

module.exports = [
  ['GET', 'telegram/settings/', (ctx) => ({ body: settingsOf(ctx, bot(ctx)) })],
  ['PUT', 'telegram/settings/', putSettings],
  ['GET', 'telegram/status/', status],
  ['POST', 'telegram/test-connection/', test],
  ['GET', 'telegram/accounts/', (ctx) => ({ body: bot(ctx).accounts })],
  ['PATCH', /^telegram\/accounts\/(\d+)\/$/, (ctx) => ({ body: Object.assign(byId(bot(ctx).accounts, ctx.params[0]), { is_active: ctx.body?.is_active === true }) })],
  ['DELETE', /^telegram\/accounts\/(\d+)\/$/, (ctx) => { const b = bot(ctx); byId(b.accounts, ctx.params[0]); b.accounts = b.accounts.filter((a) => String(a.id) !== ctx.params[0]); return { body: { ok: true } }; }],
  ['GET', 'telegram/pairing/', (ctx) => ({ body: bot(ctx).pairing })],
  ['POST', 'telegram/pairing/', (ctx) => { const b = bot(ctx); const p = { id: b.next++, code: String(100000 + b.next * 7919).slice(0, 6), expires_at: new Date(ctx.server.clock.now() + (Number(ctx.body?.ttl_minutes) || 10) * 60_000).toISOString() }; b.pairing.push(p); return { status: 201, body: p }; }],
  ['DELETE', /^telegram\/pairing\/(\d+)\/$/, (ctx) => { const b = bot(ctx); b.pairing = b.pairing.filter((p) => String(p.id) !== ctx.params[0]); return { body: { ok: true } }; }],
  ['GET', 'telegram/orders/', (ctx) => { const rows = bot(ctx).orders.filter((o) => !ctx.url.searchParams.get('status') || o.status === ctx.url.searchParams.get('status')); return { body: { count: rows.length, next: null, results: rows } }; }],
  ['GET', 'telegram/gemini-keys/', (ctx) => ({ body: bot(ctx).keys.map(shownKey) })],
  ['POST', 'telegram/gemini-keys/', addKeys],
  ['POST', 'telegram/gemini-keys/test/', testKeys],
  ['PATCH', /^telegram\/gemini-keys\/(\d+)\/$/, (ctx) => ({ body: shownKey(Object.assign(byId(bot(ctx).keys, ctx.params[0]), { is_active: ctx.body?.is_active === true })) })],
  ['DELETE', /^telegram\/gemini-keys\/(\d+)\/$/, (ctx) => { const b = bot(ctx); byId(b.keys, ctx.params[0]); b.keys = b.keys.filter((k) => String(k.id) !== ctx.params[0]); return { body: { ok: true } }; }],
];
