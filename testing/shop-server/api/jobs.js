'use strict';

const { HttpError } = require('../http-util');
const { DocumentStore } = require('../documents');
const { mirrorDocuments } = require('../mirror/documents');
const { toMilli, text } = require('../party-ledger');

// Every write the outbox can queue, over the shop's document store:
// [path prefix, collection, {edit: 'PATCH' or an action name, cancel, actions}].
const RESOURCES = [
  ['sales/returns/', 'sale_returns', { edit: 'PATCH', cancel: true }],
  ['sales/', 'sales', { edit: 'edit_sale', cancel: true, notes: 'update_note' }],
  ['payments/supplier-payments/mixed/', 'supplier_payments', { mixed: true }],
  ['payments/supplier-payments/', 'supplier_payments', { edit: 'PATCH', cancel: true }],
  ['payments/mixed/', 'payments', { mixed: true }],
  ['payments/', 'payments', { edit: 'PATCH', cancel: true, notes: 'update_note' }],
  ['expenses/categories/', 'expense_categories', { edit: 'PATCH' }],
  ['expenses/', 'expenses', { edit: 'PATCH', cancel: true }],
  ['clients/', 'clients', { edit: 'PATCH', actions: ['prices/set', 'prices/delete'] }],
  ['suppliers/', 'suppliers', { edit: 'PATCH' }],
  ['products/categories/', 'product_categories', { edit: 'PATCH' }],
  ['products/', 'products', { edit: 'PATCH' }],
  ['funds/transfers/', 'fund_transfers', { cancel: true }],
  ['funds/deposits/', 'fund_deposits', { cancel: true }],
  ['funds/', 'funds', { edit: 'PATCH' }],
  ['purchases/returns/', 'purchase_returns', { edit: 'PATCH', cancel: true }],
  ['purchases/', 'purchases', { edit: 'PATCH', cancel: true }],
  ['inventory/movements/', 'stock_movements', {}],
  ['inventory/transfers/', 'stock_transfers', { cancel: true }],
  ['inventory/stocktakes/', 'stocktakes', {}],
  ['accounting/entries/', 'journal_entries', {}],
  ['cheques/', 'cheques', { edit: 'PATCH', actions: ['clear', 'bounce', 'endorse'] }],
  ['accounting/periods/', 'accounting_periods', { readOnly: true }],
];

const PERIOD_TEXTS = {
  PERIOD_LOCKED: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مقفلة نهائياً لهذا التاريخ.',
  PERIOD_CLOSED: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ.',
};
const DATE_FIELDS = ['sale_date', 'purchase_date', 'return_date', 'payment_date', 'expense_date', 'date'];
const PERIOD_FREE = new Set(['clients', 'suppliers', 'products', 'funds', 'expense_categories', 'product_categories', 'stocktakes']);

// The live feed's model name of each collection, for the change events of writes.
const FEED_MODELS = {
  sales: 'QuickSale', sale_returns: 'SaleReturn', payments: 'ClientPayment', supplier_payments: 'SupplierPayment', expenses: 'Expense',
  clients: 'Client', suppliers: 'Supplier', products: 'Product', funds: 'Fund', purchases: 'QuickPurchase', purchase_returns: 'PurchaseReturn',
};

/** Tells the shop's feed sockets that a document was written. */
function announce(ctx, collection, doc, action) {
  const model = FEED_MODELS[collection];
  if (model && doc?.id !== undefined) ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action, model, id: String(doc.id) });
  return doc;
}

/**
 * The shop's document store, made on first use (a reset makes the shop, and
 * so the store, anew), on the server's clock at that moment; what it holds
 * enters the shop's mirror, its seed first.
 */
function storeOf(ctx) {
  ctx.shop.documents ??= new DocumentStore(() => ctx.server.clock.now(), mirrorDocuments(ctx.shop.mirror));
  return ctx.shop.documents;
}

/**
 * The job's fields: the JSON body, or the text fields of a multipart form
 * (lists and objects come as their JSON text) with what is known of its files.
 */
function bodyOf(ctx) {
  if (!ctx.form) return ctx.body;
  const body = {};
  for (const [name, value] of Object.entries(ctx.form.fields)) {
    body[name] = value;
    if (/^[[{]/.test(value)) {
      try {
        body[name] = JSON.parse(value);
      } catch {
        // Kept as the text it is.
      }
    }
  }
  body.attachments = ctx.form.parts
    .filter((p) => p.filename !== undefined)
    .map((p) => ({ field: p.name, filename: p.filename, content_type: p.type, size: p.data.length }));
  return body;
}

/** A new document's body with the client uuid of the job that made it (the mutation id when the body has none). */
function created(ctx) {
  const body = bodyOf(ctx) ?? {};
  const uuid = body.client_uuid ?? ctx.req.headers['x-offline-mutation-id'] ?? null;
  return uuid === null ? body : { ...body, client_uuid: uuid };
}

/** The document's date in the shop's zone. */
function shopDate(ctx, doc) {
  const raw = DATE_FIELDS.map((f) => doc?.[f]).find((v) => typeof v === 'string' && v !== '');
  if (raw && /^\d{4}-\d{2}-\d{2}$/.test(raw)) return raw;
  const ms = raw ? Date.parse(raw) : ctx.server.clock.now();
  const zone = ctx.shop.settings.timezone || 'UTC';
  return new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(Number.isFinite(ms) ? ms : ctx.server.clock.now());
}

function checkPeriod(ctx, collection, doc) {
  if (PERIOD_FREE.has(collection)) return;
  const date = shopDate(ctx, doc);
  let code = null;
  for (const p of storeOf(ctx).list('accounting_periods')) {
    if (!p.state || p.state === 'open' || date < p.start_date || date > p.end_date) continue;
    if (p.state === 'locked') code = 'PERIOD_LOCKED';
    else code ??= 'PERIOD_CLOSED';
  }
  if (code) throw new HttpError(409, { code, detail: PERIOD_TEXTS[code] });
}

function checkShift(ctx, collection) {
  if (collection !== 'sales' || !ctx.shop.requireShift) return;
  const user = ctx.user();
  if (!storeOf(ctx).list('shifts').some((s) => s.status === 'open' && String(s.user) === String(user.id))) {
    throw new HttpError(409, { code: 'SHIFT_REQUIRED', detail: 'يجب فتح وردية قبل تسجيل المبيعات.' });
  }
}

function target(ctx, collection) {
  const doc = storeOf(ctx).find(collection, ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

/** A stale edit: the document changed since the user opened it. */
function checkVersion(ctx, doc) {
  const expected = ctx.req.headers['x-expected-updated-at'];
  if (expected && expected.trim() !== doc.updated_at) {
    throw new HttpError(409, { code: 'STALE_VERSION', detail: 'تم تعديل هذا المستند من جهاز آخر.', current: storeOf(ctx).withBalance(ctx.collection, doc) });
  }
}

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');

function routesFor([prefix, collection, ops]) {
  const withCollection = (handler) => (ctx) => handler({ ...ctx, collection });
  const byId = (suffix) => new RegExp(`^${escape(prefix)}([^/]+)/${suffix ? escape(suffix) + '/' : ''}$`);
  const routes = [['GET', prefix, withCollection((ctx) => {
    ctx.user();
    return { body: storeOf(ctx).list(collection).map((d) => storeOf(ctx).withBalance(collection, d)) };
  })]];
  if (ops.readOnly) return routes;
  routes.push(['POST', prefix, withCollection((ctx) => {
    ctx.user();
    const store = storeOf(ctx);
    const body = created(ctx);
    checkPeriod(ctx, collection, body);
    checkShift(ctx, collection);
    if (ops.mixed) {
      const lines = Array.isArray(body.lines) ? body.lines : Array.isArray(body.payments) ? body.payments : [];
      const { lines: _l, payments: _p, discount, ...common } = body;
      // One voucher per line; the discount counts once, on the last; a client's lines are receipts.
      const kind = collection === 'payments' ? { transaction_type: 'receipt' } : {};
      const made = lines.map((line, i) => store.insert(collection, {
        ...kind, ...common, ...line, discount: i === lines.length - 1 ? discount ?? '0' : '0', group_id: body.client_uuid ?? null,
      }));
      const total = made.reduce((sum, d) => sum + toMilli(d.amount), 0);
      return { status: 201, body: { id: made[0]?.id ?? null, payments: made, total: text(total), discount: discount ?? '0' } };
    }
    return { status: 201, body: store.withBalance(collection, announce(ctx, collection, store.insert(collection, body), 'created')) };
  })]);
  if (ops.edit === 'PATCH') {
    const edit = withCollection((ctx) => {
      ctx.user();
      const doc = target(ctx, collection);
      checkVersion(ctx, doc);
      const { entity_id: _e, ...patch } = bodyOf(ctx) ?? {};
      checkPeriod(ctx, collection, { ...doc, ...patch });
      return { body: storeOf(ctx).withBalance(collection, announce(ctx, collection, storeOf(ctx).update(doc, patch), 'updated')) };
    });
    routes.push(['PATCH', byId(''), edit], ['PUT', byId(''), edit]);
  }
  for (const action of [ops.edit !== 'PATCH' ? ops.edit : null, ops.notes, ...(ops.actions ?? [])].filter(Boolean)) {
    routes.push(['POST', byId(action), withCollection((ctx) => {
      ctx.user();
      const doc = target(ctx, collection);
      if (action === ops.edit) checkVersion(ctx, doc);
      const { entity_id: _e, edit_client_uuid: _u, ...patch } = bodyOf(ctx) ?? {};
      return { body: storeOf(ctx).update(doc, action === ops.edit || action === ops.notes ? patch : { last_action: action, ...patch }) };
    })]);
  }
  if (ops.cancel) {
    routes.push(['POST', byId('cancel'), withCollection((ctx) => {
      ctx.user();
      const doc = target(ctx, collection);
      checkPeriod(ctx, collection, doc);
      return { body: storeOf(ctx).update(doc, { is_cancelled: true }) };
    })]);
  }
  return routes;
}

module.exports = [
  ...RESOURCES.flatMap(routesFor),
];
module.exports.storeOf = storeOf;
module.exports.bodyOf = bodyOf;
module.exports.checkVersion = checkVersion;
module.exports.announce = announce;
