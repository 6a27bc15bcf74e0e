'use strict';

const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { shopDay } = require('../fund-ledger');

// Reading one document of each previewed kind, marking sales printed, the
// proforma print log and invoice timelines. The first call of any of these
// seeds one document of each preview kind (with a sale that has two versions
// and a rich timeline), so that lists elsewhere keep their own counts.

const DOCUMENTS = [
  ['sales/returns/', 'sale_returns'],
  ['sales/', 'sales'],
  ['purchases/returns/', 'purchase_returns'],
  ['purchases/', 'purchases'],
  ['payments/supplier-payments/', 'supplier_payments'],
  ['payments/', 'payments'],
  ['expenses/', 'expenses'],
  ['accounting/entries/', 'journal_entries'],
];

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');

function storeOf(ctx) {
  const store = jobs.storeOf(ctx);
  if (!store.printingSeed) store.printingSeed = seed(store, ctx.server.clock.now(), ctx.shop.settings.timezone || 'UTC');
  return store;
}

// The preview documents lie over the last SPAN minutes before now.
const SPAN = 130;

/**
 * `at(minutes)`: that long before `now`, squeezed into the shop's day so far
 * when the day is younger than SPAN minutes, so that the documents of today
 * stay on the shop's today at any hour (00:15 included).
 */
function todayClock(now, zone) {
  const [h, m, sec] = new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' })
    .format(now).split(':').map(Number);
  const sinceMidnight = ((h * 60 + m) * 60 + sec) * 1000 + (now % 1000);
  const scale = Math.min(1, sinceMidnight / ((SPAN + 1) * 60_000));
  return (minutes) => new Date(now - minutes * 60_000 * scale).toISOString();
}

function seed(store, now, zone) {
  const at = todayClock(now, zone);
  const items = [
    { product: 1, product_name: 'شاي أخضر', quantity: 2, unit_name: 'علبة', price: '12.50', total_price: '25.00' },
    { product: 2, product_name: 'سكر أبيض ١ كغ', quantity: 3, price: '6.00', total_price: '18.00' },
  ];
  const first = store.insert('sales', {
    serial: 'S-1001', client: 1, client_name: 'أحمد الخليلي', payment_type: 'cash', fund: 1, fund_name: 'الصندوق الرئيسي',
    amount: '37.00', discount: '0', rounding: '0', items: items.slice(0, 1).concat([{ ...items[1], quantity: 2, total_price: '12.00' }]),
    sale_date: at(90), opened_at: at(95), created_by_name: 'سمر', is_cancelled: true, seeded_preview: true,
  });
  const sale = store.insert('sales', {
    serial: 'S-1002', client: 1, client_name: 'أحمد الخليلي', payment_type: 'mixed', fund: 1, fund_name: 'الصندوق الرئيسي',
    amount: '43.00', discount: '0', rounding: '0', items, edited_from: first.id, sale_date: at(60), opened_at: at(64), created_by_name: 'سمر',
    payments: [{ payment_method: 'cash', amount: '30.00', fund_name: 'الصندوق الرئيسي', return_amount: '2.00' }, { payment_method: 'card', amount: '13.00', fund_name: 'فيزا' }],
    print_count: 1, first_printed_at: at(59), last_printed_at: at(59), note: 'تسليم مع الطلبية القادمة', seeded_preview: true,
  });
  const other = store.insert('sales', { serial: 'S-1003', client: 2, client_name: 'سارة النابلسي', payment_type: 'credit', amount: '12.50', items: [items[0]], sale_date: at(30), seeded_preview: true });
  const ret = store.insert('sale_returns', {
    serial: 'R-201', client: 1, client_name: 'أحمد الخليلي', refund_method: 'cash', fund: 1, fund_name: 'الصندوق الرئيسي', total_amount: '18.50',
    items: [{ ...items[0], quantity: 1, total_price: '12.50', sale_serial: 'S-1002', sale_id: sale.id }, { ...items[1], quantity: 1, total_price: '6.00', sale_serial: 'S-1003', sale_id: other.id }],
    return_date: at(20), reason: 'تغليف تالف', created_by_name: 'سمر', seeded_preview: true,
  });
  const purchase = store.insert('purchases', {
    serial: 'PU-301', supplier: 1, supplier_name: 'شركة الأمل للتوريد', payment_type: 'credit', amount: '250.00', paid_amount: '100.00', remaining_amount: '150.00',
    items: [{ product: 3, product_name: 'أرز بسمتي', quantity: 20, price: '12.50', total_price: '250.00' }], purchase_date: shopDay(at(120), zone), opened_at: at(130), created_by_name: 'خالد', seeded_preview: true,
  });
  const purchaseReturn = store.insert('purchase_returns', { serial: 'PR-11', supplier: 1, supplier_name: 'شركة الأمل للتوريد', purchase: purchase.id, purchase_serial: 'PU-301', total_amount: '25.00', items: [{ product: 3, product_name: 'أرز بسمتي', quantity: 2, price: '12.50', total_price: '25.00' }], return_date: at(10), seeded_preview: true });
  const voucher = store.insert('payments', { transaction_type: 'receipt', fund: 1, fund_name: 'الصندوق الرئيسي', amount: '40.00', payment_method: 'cash', payment_date: at(15), created_by_name: 'سمر', notes: 'دفعة بلا زبون', seeded_preview: true });
  const supplierVoucher = store.insert('supplier_payments', { serial: 'PAY-0001', supplier: 1, supplier_name: 'شركة الأمل للتوريد', fund: 1, fund_name: 'الصندوق الرئيسي', amount: '100.00', payment_method: 'check', check_number: 'CH-778', bank_name: 'بنك فلسطين', due_date: '2026-04-01T00:00:00Z', payment_date: at(12), seeded_preview: true });
  const expense = store.insert('expenses', { fund: 1, fund_name: 'الصندوق الرئيسي', amount: '15.00', category_name: 'ضيافة', description: 'قهوة للضيوف', shift_number: 4, expense_date: at(8), seeded_preview: true });
  const entry = store.insert('journal_entries', {
    entry_number: 'JE-55', status: 'posted', entry_date: at(60), source_type: 'sales.QuickSale', source_id: sale.id, reference_number: 'S-1002', period_code: '2026-03',
    created_by_name: 'النظام', total_debit: '43.00', total_credit: '43.00', description: 'قيد فاتورة البيع S-1002',
    lines: [{ account_id: 12, account_code: '1101', account_name: 'الصندوق الرئيسي', debit: '43.00', credit: '0' }, { account_id: 41, account_code: '4101', account_name: 'المبيعات', debit: '0', credit: '43.00' }],
    seeded_preview: true,
  });
  return { sale: sale.id, first: first.id, other: other.id, ret: ret.id, purchase: purchase.id, purchaseReturn: purchaseReturn.id, voucher: voucher.id, supplierVoucher: supplierVoucher.id, expense: expense.id, entry: entry.id };
}

function found(ctx, collection) {
  const doc = storeOf(ctx).find(collection, ctx.params[0]);
  if (!doc || doc.is_deleted) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

function version(doc, n, current) {
  return { version: n, id: String(doc.id), serial: doc.serial ?? '', amount: doc.amount ?? '0.00', is_cancelled: !!doc.is_cancelled, is_current: current,
    sale_date: doc.sale_date ?? null, purchase_date: doc.purchase_date ?? null, created_at: doc.created_at, created_by_name: doc.created_by_name ?? '' };
}

/** The timeline of a sale or purchase: its versions along `edited_from`, and the events of each. */
function timeline(ctx, type) {
  const collection = type === 'sale' ? 'sales' : 'purchases';
  const doc = found(ctx, collection);
  const store = storeOf(ctx);
  const chain = [doc];
  for (let d = doc; d.edited_from && store.find(collection, d.edited_from);) chain.unshift((d = store.find(collection, d.edited_from)));
  for (const later of store.list(collection).filter((d) => String(d.edited_from) === String(doc.id))) chain.push(later);
  const latest = [...chain].reverse().find((d) => !d.is_cancelled) ?? chain[chain.length - 1];
  const events = [];
  const user = doc.created_by_name ?? '';
  if (doc.opened_at) {
    events.push({ id: `${doc.id}-opened`, phase: 'pre_approval', category: 'handoff', event: 'opened', label: 'فُتحت الفاتورة', tone: 'neutral', timestamp: doc.opened_at, user_name: user, device: 'web-0123456789abcdef0123456789', summary: 'بداية تجهيز الفاتورة في نقطة البيع' });
    events.push({ id: `${doc.id}-proforma`, phase: 'pre_approval', category: 'print', event: 'proforma_printed', label: 'طُبعت ورقة مبدئية', tone: 'info', timestamp: doc.opened_at, user_name: user, device: 'كاشير ١', matches_approved: true, summary: 'ورقة مبدئية P-12' });
  }
  events.push({ id: `${doc.id}-approved`, phase: 'post_approval', category: 'approval', event: 'approved', label: `حُفظت الفاتورة ${doc.serial ?? ''}`.trim(), tone: 'brand',
    timestamp: doc.sale_date ?? doc.created_at, user_name: user, amount: doc.amount ?? '0.00', summary: `القيمة: ${doc.amount ?? '0.00'}` });
  const previous = chain[chain.indexOf(doc) - 1];
  if (previous) {
    events.push({ id: `${doc.id}-edited`, phase: 'post_approval', category: `${type}_edit`, event: 'edited', label: 'عُدّلت بعد الاعتماد', tone: 'warning', timestamp: doc.created_at, user_name: user,
      amount: doc.amount, amount_before: previous.amount, amount_delta: (Number(doc.amount) - Number(previous.amount)).toFixed(2), printed_before_edit: true,
      diff: { header_changes: [{ field: 'payment_type', label: 'طريقة الدفع', before: previous.payment_type, after: doc.payment_type }],
        item_changes: { added: [], removed: [], modified: [{ product_name: 'سكر أبيض ١ كغ', unit_name: 'حبة', before_total: '12.00', after_total: '18.00', changes: [{ field: 'quantity', label: 'الكمية', before: 2, after: 3 }, { field: 'total_price', label: 'الإجمالي', before: '12.00', after: '18.00' }] }] },
        payment_changes: [] } });
  }
  if (doc.print_count > 0) events.push({ id: `${doc.id}-printed`, phase: 'post_approval', category: 'print', event: 'printed', label: 'طُبعت الفاتورة', tone: 'info', timestamp: doc.first_printed_at, user_name: user, summary: `عدد مرّات الطباعة: ${doc.print_count}` });
  const returns = type === 'sale' ? store.list('sale_returns').filter((r) => (r.items ?? []).some((i) => String(i.sale_id) === String(doc.id))) : [];
  for (const r of returns) events.push({ id: `${doc.id}-return-${r.id}`, phase: 'post_approval', category: 'return', event: 'returned', label: 'مرتجع', tone: 'warning', timestamp: r.return_date, user_name: r.created_by_name ?? '', summary: '-1 صنف', related_document: { type: 'sale_return', id: String(r.id), serial: r.serial } });
  if (doc.is_cancelled) events.push({ id: `${doc.id}-cancelled`, phase: 'post_approval', category: 'cancel', event: 'cancelled', label: 'ملغاة', tone: 'danger', timestamp: doc.updated_at, user_name: user, summary: 'الفاتورة ملغاة' });
  const approved = doc.sale_date ?? doc.created_at;
  const opened = doc.opened_at ?? null;
  return { body: {
    document_type: type, current_id: String(doc.id), current_serial: doc.serial ?? '', latest_active_id: String(latest.id), latest_active_serial: latest.serial ?? '',
    is_viewing_older_version: latest !== doc, offline_fallback: false,
    summary: {
      opened_at: opened, approved_at: approved, sale_date: doc.sale_date ?? null, purchase_date: doc.purchase_date ?? null,
      duration_to_approve_seconds: opened ? Math.max(0, Math.round((Date.parse(approved) - Date.parse(opened)) / 1000)) : null,
      came_from_draft: false, draft_number: null, draft_kind: null, draft_revisions_count: 0, proforma_prints_count: opened ? 1 : 0,
      post_approval_edits_count: chain.indexOf(doc), returns_count: returns.length, payments_count: 0, print_count: doc.print_count ?? 0,
      first_printed_at: doc.first_printed_at ?? null, last_printed_at: doc.last_printed_at ?? null,
      status: doc.is_cancelled ? 'cancelled' : returns.length ? 'returned' : 'active', current_version: chain.indexOf(doc) + 1, total_versions: chain.length,
    },
    permissions: { can_view_pre_approval: true, can_view_sensitive_audit: false },
    versions: chain.map((d, i) => version(d, i + 1, d === doc)),
    events,
  } };
}

function markPrinted(ctx) {
  ctx.user();
  const doc = found(ctx, 'sales');
  const at = new Date(ctx.server.clock.now()).toISOString();
  storeOf(ctx).update(doc, { print_count: (doc.print_count ?? 0) + 1, first_printed_at: doc.first_printed_at ?? at, last_printed_at: at });
  return { body: { id: doc.id, print_count: doc.print_count } };
}

function proformaLog(ctx) {
  ctx.shop.proformaPrints ??= [];
  return ctx.shop.proformaPrints;
}

function postProforma(ctx) {
  ctx.user();
  const log = proformaLog(ctx);
  const body = ctx.body ?? {};
  if (!body.client_uuid) throw new HttpError(400, { client_uuid: ['هذا الحقل مطلوب.'] });
  if (log.some((r) => r.client_uuid === body.client_uuid)) throw new HttpError(409, { detail: 'مسجّلة من قبل.' });
  const record = { ...body, id: log.length + 1, reference: `P-${log.length + 1}`, provisional_reference: String(body.client_uuid).slice(0, 6).toUpperCase(), user_name: ctx.user().full_name ?? '' };
  log.push(record);
  return { status: 201, body: record };
}

function listProformas(ctx) {
  ctx.user();
  const q = (ctx.url.searchParams.get('q') ?? '').trim().toUpperCase();
  const rows = proformaLog(ctx).filter((r) => !q || r.reference.toUpperCase().includes(q) || r.provisional_reference.startsWith(q) || String(r.client_name ?? '').toUpperCase().includes(q));
  return { body: [...rows].reverse() };
}

function oneProforma(ctx) {
  ctx.user();
  const record = proformaLog(ctx).find((r) => String(r.id) === ctx.params[0]);
  if (!record) throw new HttpError(404, { detail: 'Not found.' });
  return { body: record };
}

const byId = (prefix, suffix = '') => new RegExp(`^${escape(prefix)}([^/]+)/${suffix ? escape(suffix) + '/' : ''}$`);

module.exports = [
  ...DOCUMENTS.map(([prefix, collection]) => ['GET', byId(prefix), (ctx) => {
    ctx.user();
    return { body: storeOf(ctx).withBalance(collection, found(ctx, collection)) };
  }]),
  ['POST', byId('sales/', 'mark-printed'), markPrinted],
  ['GET', byId('sales/', 'timeline'), (ctx) => (ctx.user(), timeline(ctx, 'sale'))],
  ['GET', byId('purchases/', 'timeline'), (ctx) => (ctx.user(), timeline(ctx, 'purchase'))],
  ['POST', 'sales/proforma-prints/', postProforma],
  ['GET', 'sales/proforma-prints/', listProformas],
  ['GET', byId('sales/proforma-prints/'), oneProforma],
  ['GET', 'printing/seeded/', (ctx) => (ctx.user(), { body: storeOf(ctx).printingSeed })],
];
