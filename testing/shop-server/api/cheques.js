'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');
const { toMilli, text } = require('../party-ledger');

// Incoming and outgoing cheques through their life: a new cheque keeps the
// id the device made for it; collect, bounce and endorse move its status
// only from the states that allow them, and a refused action leaves it as it
// was. Seeded on first use with a cheque in every state.

const LABELS = { received: 'مستلم', under_collection: 'برسم التحصيل', cleared: 'تم التحصيل', bounced: 'مرتد', endorsed: 'مُظهَّر لمورّد', cancelled: 'ملغي' };
const OPEN = new Set(['received', 'under_collection']);
const day = (ctx, n) => new Date(ctx.server.clock.now() + n * 86_400_000).toISOString().slice(0, 10);

function seeded(ctx) {
  const store = storeOf(ctx);
  if (ctx.shop.chequesSeeded) return store;
  ctx.shop.chequesSeeded = true;
  const c = (id, type, number, bank, amount, due, status, extra = {}) => ({
    id, type, cheque_number: number, bank_name: bank, amount, due_date: day(ctx, due), status, status_label: LABELS[status], notes: '',
    drawer_name: type === 'incoming' ? store.find('clients', 1)?.client_name ?? 'زبون' : 'المتجر', beneficiary_name: type === 'incoming' ? 'المتجر' : 'شركة الأمل للتوريد',
    client: type === 'incoming' ? 1 : null, client_name: '', supplier: type === 'outgoing' ? 1 : null,
    supplier_name: type === 'outgoing' ? 'شركة الأمل للتوريد' : '', fund: null, fund_name: '', cleared_at: null, bounced_at: null, ...extra,
  });
  store.seed('cheques', [
    c('chq-1001', 'incoming', '100231', 'بنك فلسطين', '1250.00', 3, 'under_collection'),
    c('chq-1002', 'incoming', '100232', 'البنك الإسلامي العربي', '480.50', 20, 'received'),
    c('chq-1003', 'incoming', '100198', 'بنك القدس', '300.00', -6, 'bounced', { bounced_at: new Date(ctx.server.clock.now() - 2 * 86_400_000).toISOString() }),
    c('chq-1004', 'incoming', '100150', 'بنك فلسطين', '900.00', -15, 'cleared', { fund: 3, fund_name: 'بنك فلسطين — شبكة البطاقات', cleared_at: new Date(ctx.server.clock.now() - 14 * 86_400_000).toISOString() }),
    c('chq-1005', 'incoming', '100170', 'البنك العربي', '200.00', 9, 'endorsed', { supplier: 1, supplier_name: 'شركة الأمل للتوريد' }),
    c('chq-2001', 'outgoing', '500011', 'بنك فلسطين', '760.00', 2, 'under_collection'),
    c('chq-2002', 'outgoing', '500009', 'بنك فلسطين', '150.00', -4, 'cancelled'),
  ]);
  return store;
}

const view = (ctx, ch) => {
  const store = storeOf(ctx);
  const fund = ch.fund ? store.find('funds', ch.fund) : null;
  const client = ch.client ? store.find('clients', ch.client) : null;
  const supplier = ch.supplier ? store.find('suppliers', ch.supplier) : null;
  return { ...ch, client_id: ch.client ?? null, supplier_id: ch.supplier ?? null, fund_name: fund?.fund_name ?? ch.fund_name ?? '',
    client_name: client?.client_name ?? ch.client_name ?? '', supplier_name: supplier?.supplier_name ?? ch.supplier_name ?? '' };
};

function chequeOr404(ctx) {
  const ch = seeded(ctx).find('cheques', ctx.params[0]);
  if (!ch) throw new HttpError(404, { detail: 'Not found.' });
  return ch;
}

const isAmount = (v) => /^\d+(\.\d+)?$/.test(String(v ?? '').trim()) && toMilli(v) > 0;

function list(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  let rows = seeded(ctx).list('cheques');
  if (q.get('type')) rows = rows.filter((c) => c.type === q.get('type'));
  if (q.get('status')) rows = rows.filter((c) => c.status === q.get('status'));
  const s = (q.get('search') ?? '').trim().toLowerCase();
  if (s) rows = rows.filter((c) => ['cheque_number', 'bank_name', 'drawer_name', 'beneficiary_name'].some((k) => String(c[k] ?? '').toLowerCase().includes(s)));
  return { body: rows.slice().sort((a, b) => String(b.created_at).localeCompare(String(a.created_at))).map((c) => view(ctx, c)) };
}

function create(ctx) {
  ctx.user();
  const store = seeded(ctx);
  const body = ctx.body ?? {};
  if (!String(body.cheque_number ?? '').trim()) throw new HttpError(400, { cheque_number: ['يرجى إدخال رقم الشيك'] });
  if (!isAmount(body.amount)) throw new HttpError(400, { amount: ['يرجى إدخال مبلغ صحيح للشيك'] });
  if (body.type !== undefined && !['incoming', 'outgoing'].includes(body.type)) throw new HttpError(400, { type: ['نوع الشيك غير معروف.'] });
  if (body.id && store.find('cheques', body.id)) return { status: 201, body: view(ctx, store.find('cheques', body.id)) };
  const { entity_id: _e, ...fields } = body;
  const doc = store.insert('cheques', { ...fields, type: fields.type ?? 'incoming', amount: text(toMilli(body.amount)), status: fields.status ?? 'under_collection' }, { keepId: true });
  return { status: 201, body: view(ctx, doc) };
}

function edit(ctx) {
  ctx.user();
  const ch = chequeOr404(ctx);
  const { entity_id: _e, id: _i, ...patch } = ctx.body ?? {};
  if ('amount' in patch && !isAmount(patch.amount)) throw new HttpError(400, { amount: ['يرجى إدخال مبلغ صحيح للشيك'] });
  if ('cheque_number' in patch && !String(patch.cheque_number).trim()) throw new HttpError(400, { cheque_number: ['يرجى إدخال رقم الشيك'] });
  if (patch.status === 'cancelled' && (ch.status === 'cleared' || ch.type !== 'outgoing')) throw new HttpError(400, { error: 'لا يمكن إلغاء هذا الشيك.' });
  const expected = ctx.req.headers['x-expected-updated-at'];
  if (expected && expected.trim() !== ch.updated_at) throw new HttpError(409, { code: 'STALE_VERSION', detail: 'تم تعديل هذا المستند من جهاز آخر.', current: view(ctx, ch) });
  if (patch.amount !== undefined) patch.amount = text(toMilli(patch.amount));
  return { body: view(ctx, storeOf(ctx).update(ch, patch)) };
}

function action(name) {
  return (ctx) => {
    ctx.user();
    const ch = chequeOr404(ctx);
    const body = ctx.body ?? {};
    const at = new Date(ctx.server.clock.now()).toISOString();
    if (name === 'clear') {
      if (!OPEN.has(ch.status)) throw new HttpError(400, { error: 'لا يمكن تحصيل شيك بهذه الحالة.' });
      const fund = body.fund_id ?? (ch.type === 'incoming' ? storeOf(ctx).list('funds').find((f) => f.fund_type === 'bank')?.id : null) ?? null;
      return { body: view(ctx, storeOf(ctx).update(ch, { status: 'cleared', status_label: ch.type === 'outgoing' ? 'مصروف' : LABELS.cleared, cleared_at: at, fund })) };
    }
    if (name === 'bounce') {
      if (ch.type !== 'incoming' || ch.status === 'bounced' || ch.status === 'cancelled') throw new HttpError(400, { error: 'لا يمكن تسجيل ارتداد هذا الشيك.' });
      return { body: view(ctx, storeOf(ctx).update(ch, { status: 'bounced', status_label: LABELS.bounced, bounced_at: at })) };
    }
    if (ch.type !== 'incoming' || !OPEN.has(ch.status)) throw new HttpError(400, { error: 'لا يمكن تظهير شيك بهذه الحالة.' });
    const supplier = storeOf(ctx).find('suppliers', body.supplier_id ?? storeOf(ctx).list('suppliers')[0]?.id);
    if (!supplier) throw new HttpError(400, { error: 'لا مورّد لتظهير الشيك له.' });
    return { body: view(ctx, storeOf(ctx).update(ch, { status: 'endorsed', status_label: LABELS.endorsed, supplier: supplier.id, supplier_name: supplier.supplier_name })) };
  };
}

function remove(ctx) {
  ctx.user();
  storeOf(ctx).update(chequeOr404(ctx), { is_deleted: true });
  return { status: 204, body: null };
}

// The same paths as the outbox's generic job routes, so these replace them.
const byId = (suffix) => new RegExp(`^cheques\\/([^/]+)\\/${suffix ? suffix + '\\/' : ''}$`);

module.exports = [
  ['GET', 'cheques/', list],
  ['POST', 'cheques/', create],
  ['PATCH', byId(''), edit],
  ['PUT', byId(''), edit],
  ['DELETE', byId(''), remove],
  ['POST', byId('clear'), action('clear')],
  ['POST', byId('bounce'), action('bounce')],
  ['POST', byId('endorse'), action('endorse')],
];
module.exports.chequesStore = seeded;
