'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');
const { toMilli, text } = require('../party-ledger');
const { shopDay } = require('../fund-ledger');

// The shop's banking: change given back by bank transfer on cash sales
// (bank returns), bank and wallet notifications forwarded from the owner's
// phone to a per-device ingest link and linked to the books, the channels
// clients pay through and the payments they report. Seeded on first use
// with Arabic demo rows; a linked notification or an approved request is a
// real deposit or client receipt, so fund balances move with them.

const zoneOf = (ctx) => ctx.shop.settings.timezone || 'UTC';
const now = (ctx) => new Date(ctx.server.clock.now()).toISOString();
const agoIso = (ctx, days, hours = 0) => new Date(ctx.server.clock.now() - days * 86_400_000 - hours * 3_600_000).toISOString();
const route = (file, method, path) => require(file).find(([m, p]) => m === method && String(p) === String(path))[2];
const createReceipt = (ctx, body) => route('./payments', 'POST', 'payments/')({ ...ctx, body, form: null });
const createDeposit = (ctx, body) => route('./funds', 'POST', 'funds/deposits/')({ ...ctx, body });

function bankOf(ctx) {
  if (ctx.shop.banking) return ctx.shop.banking;
  const b = (ctx.shop.banking = { returns: [], notifications: [], sources: [], channels: [], requests: [], next: 100, lastRejectedAt: null });
  b.returns = [
    { id: 1, sale_id: 501, sale_serial: 'INV-0501', sale_date: agoIso(ctx, 0, 1), cashier_name: 'مدير المتجر', shift_id: 1, shift_number: 12, client_id: 1, client_name: 'محمد العلي',
      client_phone: '0599111222', amount: '200.00', sale_amount: '145.50', return_amount: '54.50', return_fund: 3, reference_number: 'PS92PALS000000000400123456702', is_transferred: false, notes: '' },
    { id: 2, sale_id: 502, sale_serial: '', sale_date: agoIso(ctx, 3), cashier_name: 'مدير المتجر', shift_id: null, shift_number: null, client_id: 2, client_name: 'سارة النابلسي',
      client_phone: '0598333444', amount: '100.00', sale_amount: '80.00', return_amount: '20.00', return_fund: 3, reference_number: '0598333444', is_transferred: true,
      transfer_reference: 'TRX-7781', transferred_at: agoIso(ctx, 2), transferred_by_name: 'مدير المتجر', notes: 'حوالة جوال' },
  ];
  b.notifications = [
    { id: 1, title: 'بنك فلسطين', text: 'تم إيداع مبلغ 250.00 شيكل في حسابكم من أحمد الخطيب', package_name: 'ps.bop.mobile', app_label: 'بنك فلسطين', direction: 'in',
      amount: '250.00', currency: 'ILS', counterparty: 'أحمد الخطيب', effective_at: agoIso(ctx, 0, 2), is_read: false, status: 'new' },
    { id: 2, title: 'جوال باي', text: 'حوالة صادرة بقيمة 40.00 شيكل', package_name: 'ps.jawwal.pay', app_label: 'جوال باي', direction: 'out', amount: '40.00', currency: 'ILS',
      counterparty: '', effective_at: agoIso(ctx, 1), is_read: true, status: 'ignored' },
  ];
  b.channels = [{ id: 1, kind: 'bank', provider_name: 'بنك فلسطين', account_holder: 'متجر كستو', phone: '', account_number: '400123456', iban: 'PS92PALS000000000400123456702',
    instructions: 'اكتب رقم هاتفك في خانة البيان', fund: 3, is_visible: true, sort_order: 1 }];
  b.requests = [
    { id: 1, client: 1, amount: '120.00', channel_label: 'بنك فلسطين', sender_name: 'محمد العلي', transfer_date: shopDay(agoIso(ctx, 1), zoneOf(ctx)), reference: 'BOP-55120',
      note: 'دفعة من الحساب', has_receipt: true, suggested_fund: 3, status: 'pending', created_at: agoIso(ctx, 1) },
    { id: 2, client: 2, amount: '60.00', channel_label: 'جوال باي', sender_name: 'سارة', transfer_date: shopDay(agoIso(ctx, 0), zoneOf(ctx)), reference: '', note: '',
      has_receipt: false, suggested_fund: null, status: 'pending', created_at: agoIso(ctx, 0, 3) },
  ];
  return b;
}

/**
 * The bank returns, with the sales they came from stored the first time they
 * are read (so that their numbers open a preview and a timeline); reading the
 * shop's other banking rows adds no sale.
 */
function returnsOf(ctx) {
  const b = bankOf(ctx);
  if (!b.returnSalesSeeded) {
    b.returnSalesSeeded = true;
    const store = storeOf(ctx);
    store.seed('sales', b.returns.filter((r) => !store.find('sales', r.sale_id)).map((r) => ({ id: r.sale_id, serial: r.sale_serial || `INV-0${r.sale_id}`, client: r.client_id,
      amount: r.sale_amount, final_total: r.sale_amount, payment_type: 'cash', sale_date: r.sale_date, created_by_name: r.cashier_name, items: [] })));
  }
  return b.returns;
}

const q = (ctx, k) => ctx.url.searchParams.get(k);
const fundName = (ctx, id) => storeOf(ctx).find('funds', id)?.fund_name ?? '';
const clientOf = (ctx, id) => storeOf(ctx).find('clients', id);
const byId = (rows, id) => {
  const row = rows.find((r) => String(r.id) === String(id));
  if (!row) throw new HttpError(404, { detail: 'Not found.' });
  return row;
};
const page = (ctx, rows, size) => {
  const n = Math.max(1, Number(q(ctx, 'page')) || 1);
  const s = Math.max(1, Number(q(ctx, 'page_size')) || size);
  return { count: rows.length, total_pages: Math.max(1, Math.ceil(rows.length / s)), next: n * s < rows.length ? `?page=${n + 1}` : null, results: rows.slice((n - 1) * s, n * s) };
};

// ---- bank returns ----

const returnView = (ctx, r) => ({ ...r, client_name: clientOf(ctx, r.client_id)?.client_name ?? r.client_name, created_at: r.sale_date, sale_is_cancelled: r.sale_is_cancelled === true, return_fund_name: fundName(ctx, r.return_fund),
  transfer_reference: r.transfer_reference ?? '', transferred_at: r.transferred_at ?? null, transferred_by_name: r.transferred_by_name ?? '' });

function filteredReturns(ctx) {
  ctx.user();
  let rows = returnsOf(ctx).map((r) => returnView(ctx, r));
  const done = q(ctx, 'is_transferred');
  if (done === 'true' || done === 'false') rows = rows.filter((r) => r.is_transferred === (done === 'true'));
  if (q(ctx, 'fund')) rows = rows.filter((r) => String(r.return_fund) === q(ctx, 'fund'));
  if (q(ctx, 'shift')) rows = rows.filter((r) => String(r.shift_id) === q(ctx, 'shift'));
  const day = (r) => shopDay(r.sale_date, zoneOf(ctx));
  if (q(ctx, 'start_date')) rows = rows.filter((r) => day(r) >= q(ctx, 'start_date'));
  if (q(ctx, 'end_date')) rows = rows.filter((r) => day(r) <= q(ctx, 'end_date'));
  const s = (q(ctx, 'search') ?? '').trim().toLowerCase();
  if (s) rows = rows.filter((r) => [r.sale_serial, r.client_name, r.client_phone, r.reference_number, r.transfer_reference].some((v) => String(v ?? '').toLowerCase().includes(s)));
  return rows.sort((a, b) => String(b.sale_date).localeCompare(String(a.sale_date)));
}

function returnsSummary(ctx) {
  const rows = filteredReturns(ctx);
  const sum = (list) => text(list.reduce((t, r) => t + toMilli(r.return_amount), 0));
  const pending = rows.filter((r) => !r.is_transferred);
  const funds = [...new Set(rows.map((r) => String(r.return_fund)))].map((id) => ({ fund_id: Number(id), fund_name: fundName(ctx, id), total_amount: sum(rows.filter((r) => String(r.return_fund) === id)) }));
  return { body: { total_count: rows.length, total_amount: sum(rows), pending_count: pending.length, pending_amount: sum(pending), funds } };
}

function confirmReturn(ctx) {
  const user = ctx.user();
  const r = byId(returnsOf(ctx), ctx.params[0]);
  const ref = String(ctx.body?.transfer_reference ?? '').trim();
  if (!ref) throw new HttpError(400, { transfer_reference: ['أدخل مرجع التحويل.'] });
  Object.assign(r, { is_transferred: true, transfer_reference: ref, transferred_at: now(ctx), transferred_by_name: user.full_name ?? user.username,
    ...(ctx.body?.notes ? { notes: String(ctx.body.notes) } : {}) });
  return { body: returnView(ctx, r) };
}

function unconfirmReturn(ctx) {
  ctx.user();
  const r = byId(returnsOf(ctx), ctx.params[0]);
  Object.assign(r, { is_transferred: false, transferred_at: null, transferred_by_name: '' });
  return { body: returnView(ctx, r) };
}

const file = (type, body) => ({ headers: { 'Content-Type': type }, body: Buffer.from(body) });

// ---- notifications and their sources ----

const DIRECTIONS = { in: 'وارد', out: 'صادر' };
const noteView = (n) => ({ ...n, summary: n.summary ?? n.text.slice(0, 80), direction_label: DIRECTIONS[n.direction] ?? 'غير معروف', linked_type: n.linked_type ?? null, linked_id: n.linked_id ?? null });

function notifications(ctx) {
  ctx.user();
  let rows = bankOf(ctx).notifications.slice().sort((a, b) => b.id - a.id);
  if (q(ctx, 'status')) rows = rows.filter((n) => n.status === q(ctx, 'status'));
  if (q(ctx, 'unread') === '1') rows = rows.filter((n) => !n.is_read);
  if (q(ctx, 'package_name')) rows = rows.filter((n) => n.package_name === q(ctx, 'package_name'));
  return { body: page(ctx, rows.map(noteView), 20) };
}

function notificationsSummary(ctx) {
  ctx.user();
  const rows = bankOf(ctx).notifications;
  const last = rows.map((n) => n.effective_at).sort().pop() ?? null;
  return { body: { unread: rows.filter((n) => !n.is_read).length, awaiting_link: rows.filter((n) => n.status === 'new').length, last_received_at: last } };
}

const noteOf = (ctx) => byId(bankOf(ctx).notifications, ctx.params[0]);

function markRead(ctx) {
  ctx.user();
  return { body: noteView(Object.assign(noteOf(ctx), { is_read: true })) };
}

function markAllRead(ctx) {
  ctx.user();
  const rows = bankOf(ctx).notifications.filter((n) => !n.is_read);
  for (const n of rows) n.is_read = true;
  return { body: { updated: rows.length } };
}

function ignore(ctx) {
  ctx.user();
  const n = noteOf(ctx);
  if (n.status === 'linked') throw new HttpError(400, { detail: 'الإشعار مربوط بقيد ولا يمكن تجاهله.' });
  return { body: noteView(Object.assign(n, { status: 'ignored', is_read: true })) };
}

function link(ctx) {
  ctx.user();
  const n = noteOf(ctx);
  if (n.status === 'linked') throw new HttpError(400, { detail: 'الإشعار مربوط مسبقاً.' });
  const body = ctx.body ?? {};
  const fund = storeOf(ctx).find('funds', body.fund);
  if (!fund) throw new HttpError(400, { detail: 'اختر الصندوق أولاً.' });
  if (!/^\d+(\.\d+)?$/.test(String(body.amount ?? '').trim()) || toMilli(body.amount) <= 0) throw new HttpError(400, { detail: 'أدخل المبلغ.' });
  let linked;
  if (body.target === 'deposit') {
    if (fund.fund_type !== 'bank') throw new HttpError(400, { detail: 'الإيداع يكون في صندوق بنكي.' });
    linked = createDeposit(ctx, { fund: fund.id, amount: String(body.amount), notes: body.note || n.title, counter_account: 'other_income', client_uuid: crypto.randomUUID() }).body;
  } else if (body.target === 'client_payment') {
    if (!clientOf(ctx, body.client)) throw new HttpError(400, { detail: 'اختر الزبون أولاً.' });
    linked = createReceipt(ctx, { client: body.client, fund: fund.id, amount: String(body.amount), payment_method: fund.fund_type === 'bank' ? 'bank' : 'cash',
      transaction_type: 'receipt', notes: body.note || n.title, client_uuid: crypto.randomUUID() }).body;
  } else throw new HttpError(400, { detail: 'نوع الربط غير معروف.' });
  return { body: noteView(Object.assign(n, { status: 'linked', is_read: true, linked_type: body.target, linked_id: linked.id })) };
}

const sourceView = (s) => ({ id: s.id, label: s.label, is_active: !s.revoked_at, last_seen_at: s.last_seen_at ?? null, last_rejected_at: s.last_rejected_at ?? null, revoked_at: s.revoked_at ?? null });

function setup(ctx) {
  ctx.user();
  const b = bankOf(ctx);
  const last = b.notifications.map((n) => n.received_at ?? n.effective_at).sort().pop() ?? null;
  return { body: { sources: b.sources.map(sourceView), notifications: { last_received_at: last, awaiting_link: b.notifications.filter((n) => n.status === 'new').length },
    last_rejected_at: b.lastRejectedAt } };
}

function sources(ctx) {
  ctx.user();
  return { body: bankOf(ctx).sources.map(sourceView) };
}

function createSource(ctx) {
  ctx.user();
  const label = String(ctx.body?.label ?? '').trim();
  if (!label) throw new HttpError(400, { detail: 'سمِّ الجهاز أولاً.' });
  const b = bankOf(ctx);
  const token = crypto.randomBytes(18).toString('base64url');
  const s = { id: ++b.next, label, token, created_at: now(ctx) };
  b.sources.push(s);
  const origin = `http://${ctx.req.headers.host}`;
  return { status: 201, body: { ...sourceView(s), token_once: token, ingest_url_once: `${origin}/api/banking/ingest/${token}/` } };
}

function revoke(ctx) {
  ctx.user();
  const s = byId(bankOf(ctx).sources, ctx.params[0]);
  s.revoked_at ??= now(ctx);
  return { body: sourceView(s) };
}

/** A small picture of the source's ingest link (a stand-in for the QR code: the real server draws one). */
function qr(ctx) {
  ctx.user();
  const s = byId(bankOf(ctx).sources, ctx.params[0]);
  const bits = crypto.createHash('sha256').update(s.token).digest();
  const cells = [];
  for (let i = 0; i < 21 * 21; i++) if ((bits[i % 32] >> (i % 8)) & 1) cells.push(`<rect x="${i % 21}" y="${Math.floor(i / 21)}" width="1" height="1"/>`);
  return file('image/svg+xml', `<svg xmlns="http://www.w3.org/2000/svg" viewBox="-2 -2 25 25" width="200" height="200"><rect x="-2" y="-2" width="25" height="25" fill="#fff"/>${cells.join('')}</svg>`);
}

const AMOUNT = /(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d+))?/;

/** A notification posted by the phone with its source's token: only writes, never reads. */
function ingest(ctx) {
  const b = bankOf(ctx);
  const s = b.sources.find((x) => x.token === ctx.params[0] && !x.revoked_at);
  if (!s) {
    b.lastRejectedAt = now(ctx);
    const known = b.sources.find((x) => x.token === ctx.params[0]);
    if (known) known.last_rejected_at = b.lastRejectedAt;
    throw new HttpError(401, { detail: 'رمز غير صالح.' });
  }
  const body = ctx.body ?? {};
  const all = `${body.title ?? ''} ${body.text ?? ''}`;
  const m = AMOUNT.exec(all);
  const n = {
    id: ++b.next, title: String(body.title ?? ''), text: String(body.text ?? ''), package_name: String(body.package_name ?? ''), app_label: String(body.app_label ?? body.package_name ?? ''),
    direction: /صادر|خصم|سحب|debit/i.test(all) ? 'out' : /وارد|إيداع|ايداع|credit/i.test(all) ? 'in' : 'unknown',
    amount: m ? text(toMilli(`${m[1].replace(/,/g, '')}.${m[2] ?? '0'}`)) : null, currency: /\$|USD|دولار/.test(all) ? 'USD' : 'ILS', counterparty: '',
    effective_at: now(ctx), received_at: now(ctx), is_read: false, status: 'new',
  };
  b.notifications.push(n);
  s.last_seen_at = n.received_at;
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action: 'created', model: 'BankNotification', id: String(n.id) });
  return { status: 201, body: { id: n.id } };
}

// ---- payment channels ----

const KIND_LABELS = { wallet: 'محفظة إلكترونية', bank: 'حساب بنكي' };
const channelView = (ctx, c) => ({ ...c, kind_label: KIND_LABELS[c.kind] ?? c.kind, fund_name: c.fund ? fundName(ctx, c.fund) : null });
const IBAN = /^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/;

function checkChannel(c) {
  const errors = {};
  if (!['wallet', 'bank'].includes(c.kind)) errors.kind = ['اختر النوع.'];
  if (!String(c.provider_name ?? '').trim()) errors.provider_name = ['اكتب اسم المحفظة أو البنك.'];
  const iban = String(c.iban ?? '').replace(/\s+/g, '').toUpperCase();
  if (iban && !IBAN.test(iban)) errors.iban = ['رقم الإيبان غير صالح.'];
  if (Object.keys(errors).length) throw new HttpError(400, errors);
  return iban;
}

function channels(ctx) {
  ctx.user();
  return { body: bankOf(ctx).channels.slice().sort((a, b) => a.sort_order - b.sort_order).map((c) => channelView(ctx, c)) };
}

const CHANNEL_FIELDS = ['kind', 'provider_name', 'account_holder', 'phone', 'account_number', 'iban', 'instructions', 'fund', 'is_visible', 'sort_order'];
const pick = (body) => Object.fromEntries(CHANNEL_FIELDS.filter((k) => body[k] !== undefined).map((k) => [k, body[k]]));

function createChannel(ctx) {
  ctx.user();
  const b = bankOf(ctx);
  const c = { account_holder: '', phone: '', account_number: '', iban: '', instructions: '', fund: null, is_visible: true, ...pick(ctx.body ?? {}) };
  c.iban = checkChannel(c);
  c.id = ++b.next;
  c.sort_order ??= Math.max(0, ...b.channels.map((x) => x.sort_order)) + 1;
  b.channels.push(c);
  return { status: 201, body: channelView(ctx, c) };
}

function editChannel(ctx) {
  ctx.user();
  const c = byId(bankOf(ctx).channels, ctx.params[0]);
  const next = { ...c, ...pick(ctx.body ?? {}) };
  next.iban = checkChannel(next);
  Object.assign(c, next);
  return { body: channelView(ctx, c) };
}

function deleteChannel(ctx) {
  ctx.user();
  const b = bankOf(ctx);
  const c = byId(b.channels, ctx.params[0]);
  b.channels.splice(b.channels.indexOf(c), 1);
  return { status: 204, body: null };
}

// ---- payment requests ----

function requestView(ctx, r) {
  const client = clientOf(ctx, r.client);
  return { ...r, client_name: client?.client_name ?? '', client_phone: client?.phone ?? '', client_balance: client ? storeOf(ctx).balances().clients[String(client.id)] : '0.00',
    review_note: r.review_note ?? '', reviewed_at: r.reviewed_at ?? null, reviewed_by_name: r.reviewed_by_name ?? '', payment_serial: r.payment_serial ?? null, payment_id: r.payment_id ?? null };
}

function requests(ctx) {
  ctx.user();
  let rows = bankOf(ctx).requests.slice().sort((a, b) => b.id - a.id);
  if (q(ctx, 'status')) rows = rows.filter((r) => r.status === q(ctx, 'status'));
  if (q(ctx, 'client')) rows = rows.filter((r) => String(r.client) === q(ctx, 'client'));
  return { body: page(ctx, rows.map((r) => requestView(ctx, r)), 20) };
}

function requestsSummary(ctx) {
  ctx.user();
  const pending = bankOf(ctx).requests.filter((r) => r.status === 'pending');
  const byClient = {};
  for (const r of pending) byClient[r.client] = (byClient[r.client] ?? 0) + 1;
  return { body: { pending_count: pending.length, pending_by_client: byClient } };
}

const requestOf = (ctx) => byId(bankOf(ctx).requests, ctx.params[0]);

function receipt(ctx) {
  ctx.user();
  const r = requestOf(ctx);
  if (!r.has_receipt) throw new HttpError(404, { detail: 'Not found.' });
  return file('image/svg+xml', `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="160"><rect width="320" height="160" fill="#eef6ff"/><text x="160" y="70" font-size="20" text-anchor="middle">إشعار تحويل</text><text x="160" y="110" font-size="24" text-anchor="middle">${r.amount}</text></svg>`);
}

function approve(ctx) {
  const user = ctx.user();
  const r = requestOf(ctx);
  if (r.status !== 'pending') throw new HttpError(400, { error: 'تمت مراجعة هذا الطلب من قبل.' });
  const body = ctx.body ?? {};
  const fund = storeOf(ctx).find('funds', body.fund);
  if (!fund) throw new HttpError(400, { fund: ['اختر الصندوق الذي وصل إليه المبلغ.'] });
  if (!['cash', 'bank'].includes(body.payment_method)) throw new HttpError(400, { payment_method: ['طريقة الدفع غير معروفة.'] });
  const made = createReceipt(ctx, { client: r.client, fund: fund.id, amount: String(body.amount ?? ''), payment_method: body.payment_method, transaction_type: 'receipt',
    notes: body.notes ?? '', reference_number: body.reference_number ?? '', client_uuid: `request-${r.id}` }).body;
  Object.assign(r, { status: 'approved', reviewed_at: now(ctx), reviewed_by_name: user.full_name ?? user.username, payment_serial: made.serial, payment_id: made.id, approved_method: body.payment_method });
  return { body: { ...requestView(ctx, r), payment_serial: made.serial, client_name: requestView(ctx, r).client_name } };
}

function reject(ctx) {
  const user = ctx.user();
  const r = requestOf(ctx);
  if (r.status !== 'pending') throw new HttpError(400, { error: 'تمت مراجعة هذا الطلب من قبل.' });
  const note = String(ctx.body?.review_note ?? '').trim();
  if (!note) throw new HttpError(400, { review_note: ['اكتب سبب الرفض.'] });
  Object.assign(r, { status: 'rejected', review_note: note, reviewed_at: now(ctx), reviewed_by_name: user.full_name ?? user.username });
  return { body: requestView(ctx, r) };
}

const id = (prefix, suffix = '') => new RegExp(`^${prefix.replace(/\//g, '\\/')}([^/]+)\\/${suffix ? suffix.replace(/\//g, '\\/') + '\\/' : ''}$`);

module.exports = [
  ['GET', 'sales/bank-returns/', (ctx) => ({ body: page(ctx, filteredReturns(ctx), 25) })],
  ['GET', 'sales/bank-returns/summary/', returnsSummary],
  ['GET', 'sales/bank-returns/export_excel/', (ctx) => (filteredReturns(ctx), file('application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'PK\u0003\u0004 bank returns'))],
  ['POST', id('sales/bank-returns/', 'confirm'), confirmReturn],
  ['POST', id('sales/bank-returns/', 'unconfirm'), unconfirmReturn],
  ['GET', id('sales/bank-returns/', 'pdf'), (ctx) => (ctx.user(), byId(returnsOf(ctx), ctx.params[0]), file('application/pdf', '%PDF-1.4\n% bank return\n'))],
  ['GET', 'banking/notifications/', notifications],
  ['GET', 'banking/notifications/summary/', notificationsSummary],
  ['POST', 'banking/notifications/mark-all-read/', markAllRead],
  ['GET', id('banking/notifications/'), (ctx) => (ctx.user(), { body: noteView(noteOf(ctx)) })],
  ['POST', id('banking/notifications/', 'mark-read'), markRead],
  ['POST', id('banking/notifications/', 'ignore'), ignore],
  ['POST', id('banking/notifications/', 'link'), link],
  ['GET', 'banking/setup/', setup],
  ['GET', 'banking/sources/', sources],
  ['POST', 'banking/sources/', createSource],
  ['GET', id('banking/sources/', 'qr'), qr],
  ['POST', id('banking/sources/', 'revoke'), revoke],
  ['POST', id('banking/ingest/'), ingest],
  ['GET', 'portal-staff/channels/', channels],
  ['POST', 'portal-staff/channels/', createChannel],
  ['PATCH', id('portal-staff/channels/'), editChannel],
  ['DELETE', id('portal-staff/channels/'), deleteChannel],
  ['GET', 'portal-staff/payment-requests/', requests],
  ['GET', 'portal-staff/payment-requests/summary/', requestsSummary],
  ['GET', id('portal-staff/payment-requests/'), (ctx) => (ctx.user(), { body: requestView(ctx, requestOf(ctx)) })],
  ['GET', id('portal-staff/payment-requests/', 'receipt'), receipt],
  ['POST', id('portal-staff/payment-requests/', 'approve'), approve],
  ['POST', id('portal-staff/payment-requests/', 'reject'), reject],
];
