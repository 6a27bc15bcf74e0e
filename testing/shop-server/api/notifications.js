'use strict';

const { HttpError } = require('../http-util');

// The notification inbox per user, read flags, and the push configuration
// (web push is not configured on this server). Seeded on first use.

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

module.exports = [
  ['GET', 'notifications/inbox/', list],
  ['POST', /^notifications\/inbox\/(\d+)\/read\/$/, read],
  ['POST', 'notifications/inbox/read-all/', readAll],
  ['GET', 'notifications/config/', (ctx) => (ctx.user(), { body: { webpush_enabled: false, vapid_public_key: '' } })],
];
