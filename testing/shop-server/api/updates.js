'use strict';

const { HttpError } = require('../http-util');

// Release notes and the users' messages to the team with the replies; a
// message is a multipart form whose context is kept as it arrived.

function state(ctx) {
  if (!ctx.shop.updates) {
    const at = (d) => new Date(ctx.server.clock.now() - d * 86_400_000).toISOString();
    ctx.shop.updates = {
      feed: [
        { id: 3, kind: 'new', title: 'شاشات المحاسبة والأصول والشركاء', body: 'دليل الحسابات ودفتر اليومية والفترات والأصول الثابتة.', published_at: at(1) },
        { id: 2, kind: 'improved', title: 'بحث أسرع في نقطة البيع', body: 'نتائج البحث تظهر فور الكتابة.', published_at: at(8) },
        { id: 1, kind: 'fixed', title: 'إصلاح طباعة الإيصال الحراري', body: 'لم تعد الأسطر الطويلة تُقطع.', published_at: at(20) },
      ],
      feedback: [{ id: 1, ref: 'FB-0001', kind: 'idea', message: 'أقترح تقريراً لأرباح كل صنف.', status: 'answered', reply: 'شكراً، مدرج في الخطة.', has_unread_reply: true, created_at: at(3), user: 1 }],
      next: 2,
    };
  }
  return ctx.shop.updates;
}

const page = (ctx, rows) => {
  const q = ctx.url.searchParams;
  const size = 10;
  const n = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  return { count: rows.length, next: n * size < rows.length ? `?page=${n + 1}` : null, results: rows.slice((n - 1) * size, n * size) };
};

function summary(ctx) {
  ctx.user();
  const s = state(ctx);
  return { body: { latest_published_at: s.feed[0].published_at, unread_replies: s.feedback.filter((f) => f.has_unread_reply).length, highlight: s.highlight ?? null } };
}

/** The newest release marked for the what's-new popup (the demo shop's; the test shops have none). */
function seedHighlight(ctx) {
  const s = state(ctx);
  const newest = s.feed[0];
  s.highlight = { id: newest.id, title: newest.title, summary: newest.body, published_at: newest.published_at,
    entries: s.feed.map((f) => ({ kind: f.kind, title: f.title })) };
  return { ok: true, highlight: s.highlight };
}

function feed(ctx) {
  ctx.user();
  return { body: page(ctx, state(ctx).feed) };
}

function feedback(ctx) {
  const user = ctx.user();
  return { body: page(ctx, [...state(ctx).feedback].filter((f) => f.user === user.id).reverse()) };
}

function markRead(ctx) {
  ctx.user();
  const ids = Array.isArray(ctx.body?.ids) ? ctx.body.ids.map(String) : [];
  for (const f of state(ctx).feedback) if (ids.includes(String(f.id))) f.has_unread_reply = false;
  return { body: { ok: true } };
}

/** A JPEG's width and height from its frame header. */
function jpegSize(data) {
  for (let i = 2; i + 9 < data.length;) {
    if (data[i] !== 0xff) return {};
    const marker = data[i + 1];
    if (marker >= 0xc0 && marker <= 0xc3) return { height: data.readUInt16BE(i + 5), width: data.readUInt16BE(i + 7) };
    i += 2 + data.readUInt16BE(i + 2);
  }
  return {};
}

function send(ctx) {
  const user = ctx.user();
  const s = state(ctx);
  const fields = ctx.form?.fields ?? ctx.body ?? {};
  const message = String(fields.message ?? '').trim();
  if (!['bug', 'idea', 'question'].includes(fields.kind)) throw new HttpError(400, { kind: ['نوع الرسالة غير معروف.'] });
  if ([...message].length < 5) throw new HttpError(400, { message: ['الرسالة قصيرة جداً.'] });
  let context = {};
  try {
    context = JSON.parse(fields.context ?? '{}');
  } catch {
    throw new HttpError(400, { context: ['سياق غير صالح.'] });
  }
  const shot = ctx.form?.parts?.find((p) => p.name === 'screenshot' && p.filename !== undefined);
  const row = { id: s.next++, ref: `FB-${String(s.next).padStart(4, '0')}`, kind: fields.kind, message, status: 'new', reply: '', has_unread_reply: false,
    created_at: new Date(ctx.server.clock.now()).toISOString(), user: user.id, context,
    screenshot: shot ? { filename: shot.filename, content_type: shot.type, size: shot.data.length, jpeg: shot.data[0] === 0xff && shot.data[1] === 0xd8, ...jpegSize(shot.data) } : null };
  s.feedback.push(row);
  return { status: 201, body: row };
}

module.exports = [
  ['GET', 'updates/summary/', summary],
  ['GET', 'updates/feed/', feed],
  ['GET', 'updates/feedback/', feedback],
  ['POST', 'updates/feedback/', send],
  ['POST', 'updates/feedback/mark-read/', markRead],
];

module.exports.seedHighlight = seedHighlight;
