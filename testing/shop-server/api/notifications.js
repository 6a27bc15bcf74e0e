'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('../http-util');

// The notification inbox per user, read flags, and push to browsers: the
// configuration with the server's public key (a P-256 key made per server)
// and the subscriptions registered per user. Seeded on first use.

function inbox(ctx) {
  const user = ctx.user();
  ctx.shop.inbox ??= new Map();
  if (!ctx.shop.inbox.has(user.id)) {
    const at = (h) => new Date(ctx.server.clock.now() - h * 3_600_000).toISOString();
    ctx.shop.inbox.set(user.id, [
      { id: 1, category: 'announcement', title: 'تقرير الأرباح الشهري جاهز', body: 'افتح قائمة الدخل لمراجعة أرباح الشهر.', action: 'open_route', action_value: '/accounting/reports?tab=income-statement', action_label: '', is_read: false, created_at: at(2) },
      { id: 2, category: 'update', title: 'إصدار جديد من كستو', body: 'تحسينات في سرعة نقطة البيع.', action: 'download_update', action_value: 'https://downloads.kesto.app/kesto-latest.exe', action_label: '', is_read: false, created_at: at(5) },
      { id: 3, category: 'tip', title: 'نصيحة: اختصارات لوحة المفاتيح', body: 'اضغط F1 للعودة إلى نقطة البيع.', action: 'open_url', action_value: 'http://help.kesto.example/shortcuts', action_label: 'اقرأ النصيحة', is_read: false, created_at: at(30) },
      { id: 4, category: 'maintenance', title: 'صيانة مجدولة للخادم', body: 'توقف قصير ليلة الجمعة.', action: 'open_route', action_value: '//evil.example/phish', action_label: '', is_read: true, created_at: at(50) },
      { id: 5, category: 'general', title: 'رسالة من الإدارة', body: 'اجتماع الفريق يوم السبت.', action: 'call_manager', action_value: '', action_label: '', is_read: false, created_at: at(70) },
    ]);
  }
  return ctx.shop.inbox.get(user.id);
}

function list(ctx) {
  const rows = inbox(ctx);
  return { body: { results: rows, unread_count: rows.filter((r) => !r.is_read).length, flavor: ctx.url.searchParams.get('flavor') ?? 'web' } };
}

function read(ctx) {
  const row = inbox(ctx).find((r) => String(r.id) === ctx.params[0]);
  if (!row) throw new HttpError(404, { detail: 'Not found.' });
  row.is_read = true;
  return { body: row };
}

function readAll(ctx) {
  for (const r of inbox(ctx)) r.is_read = true;
  return { body: { ok: true } };
}

/** The push configuration; the public key is the uncompressed point, base64url. */
function pushConfig(ctx) {
  ctx.user();
  ctx.server.vapidPublicKey ??= crypto.createECDH('prime256v1').generateKeys().toString('base64url');
  return { body: { webpush_enabled: true, vapid_public_key: ctx.server.vapidPublicKey } };
}

const tokensOf = (ctx, user) => {
  ctx.shop.pushTokens ??= new Map();
  if (!ctx.shop.pushTokens.has(user.id)) ctx.shop.pushTokens.set(user.id, []);
  return ctx.shop.pushTokens.get(user.id);
};

function registerToken(ctx) {
  const user = ctx.user();
  const b = ctx.body ?? {};
  if (b.channel !== 'webpush') throw new HttpError(400, { channel: ['قناة غير معروفة.'] });
  const sub = b.subscription ?? {};
  if (!/^https:\/\//.test(String(sub.endpoint ?? '')) || !sub.keys?.p256dh || !sub.keys?.auth) throw new HttpError(400, { subscription: ['اشتراك غير صالح.'] });
  const list = tokensOf(ctx, user);
  const kept = list.filter((t) => t.endpoint !== sub.endpoint);
  kept.push({ endpoint: sub.endpoint, keys: sub.keys, device_id: b.device_id ?? '', flavor: b.flavor ?? 'web', device_label: b.device_label ?? '' });
  ctx.shop.pushTokens.set(user.id, kept);
  return { status: 201, body: { ok: true, count: kept.length } };
}

function unregisterToken(ctx) {
  const user = ctx.user();
  const endpoint = String(ctx.body?.endpoint ?? '');
  if (ctx.body?.channel !== 'webpush' || !endpoint) throw new HttpError(400, { endpoint: ['حدّد الاشتراك.'] });
  const list = tokensOf(ctx, user);
  ctx.shop.pushTokens.set(user.id, list.filter((t) => t.endpoint !== endpoint));
  return { body: { ok: true, removed: list.length - ctx.shop.pushTokens.get(user.id).length } };
}

module.exports = [
  ['GET', 'notifications/inbox/', list],
  ['POST', /^notifications\/inbox\/(\d+)\/read\/$/, read],
  ['POST', 'notifications/inbox/read-all/', readAll],
  ['GET', 'notifications/config/', pushConfig],
  ['POST', 'notifications/register-token/', registerToken],
  ['POST', 'notifications/unregister-token/', unregisterToken],
];
