'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');
const { shiftsStore } = require('./shifts');
const { text: moneyText } = require('../shift-figures');
const { seedOnlineOrders } = require('./online-orders-seed');
const { holds } = require('./users');

// Delivery orders: the board's orders and figures, their transitions
// (packed, with a driver, postponed, returned, collected as a sale of the
// open shift), the customer look-up by phone, pick lists and packing slips,
// packages, drivers with their cash, the notification settings and log, and
// the inbound webhook that outside tools post orders to with X-API-Key.

const P = (rest) => new RegExp(`^online-orders\\/${rest}$`);
const ID = '(\\d+)';
const FINAL = ['sold', 'partially_delivered', 'returned'];
const STATUS_DISPLAY = {
  pending: 'قيد التجهيز', ready: 'جاهز للشحن', with_driver: 'مع السائق', postponed: 'مؤجل', sold: 'تم التسليم والبيع', partially_delivered: 'تسليم جزئي', returned: 'مرتجع / ملغي',
};

const milli = (v) => {
  const n = Math.round(Number(v ?? 0) * 1000);
  return Number.isFinite(n) ? n : 0;
};
const money = (ctx, m) => moneyText(m, Number(ctx.shop.settings.currency_decimal_places ?? 2));
const str = (v) => (v === null || v === undefined ? '' : String(v));
const nowIso = (ctx) => new Date(ctx.server.clock.now()).toISOString();
const can = (user, code) => user?.is_superuser === true || holds(user, code);

function stateOf(ctx) {
  if (!ctx.shop.onlineOrders) ctx.shop.onlineOrders = seedOnlineOrders(storeOf(ctx).list('products'), ctx.server.clock.now());
  return ctx.shop.onlineOrders;
}

function needs(ctx, ...codes) {
  const user = ctx.user();
  if (!codes.some((c) => can(user, c))) throw new HttpError(403, { detail: 'ليس لديك صلاحية للقيام بهذا الإجراء.' });
  return user;
}

function announce(ctx, id, action = 'updated') {
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action, model: 'OnlineOrder', id: String(id) });
}

function find(list, id) {
  const row = list.find((r) => str(r.id) === str(id));
  if (!row) throw new HttpError(404, { detail: 'Not found.' });
  return row;
}

function orderOut(ctx, o) {
  const st = stateOf(ctx);
  const driver = o.driver === null ? null : st.drivers.find((d) => d.id === o.driver);
  return { ...o, status_display: STATUS_DISPLAY[o.status] ?? o.status, driver_name: driver?.name ?? '', driver_phone: driver?.phone ?? '', payment_status_display: o.payment_status === 'paid' ? 'مدفوع' : o.payment_status === 'on_account' ? 'على حساب الزبون' : 'غير مدفوع' };
}

function log(ctx, o, text) {
  o.activity_logs.push({ at: nowIso(ctx), text });
}

function transition(o, allowed, to) {
  if (!allowed.includes(o.status)) throw new HttpError(400, { error: `لا ينتقل طلبٌ حالته «${STATUS_DISPLAY[o.status]}» إلى «${STATUS_DISPLAY[to]}».` });
  o.status = to;
}

// ---- Orders ----

function orderFields(ctx, body, { source = 'manual' } = {}) {
  const errors = {};
  const required = { customer_name: 'اسم العميل مطلوب.', primary_phone: 'رقم الهاتف مطلوب.', delivery_address: 'العنوان مطلوب.' };
  for (const [k, m] of Object.entries(required)) if (!str(body?.[k]).trim()) errors[k] = [m];
  const items = Array.isArray(body?.items) ? body.items : [];
  if (!items.length) errors.items = ['الطلب بلا أصناف.'];
  items.forEach((i, n) => {
    if (!str(i.product_name).trim()) errors.items = [`الصنف ${n + 1} بلا اسم.`];
    if (!(Number(i.quantity) > 0)) errors.items = [`كمية الصنف ${n + 1} غير صالحة.`];
  });
  if (Object.keys(errors).length) throw new HttpError(400, errors);
  const lines = items.map((i, n) => {
    const quantity = Number(i.quantity);
    const unit = milli(i.unit_price);
    return {
      id: n + 1, product: i.product ?? null, bundle: i.bundle ?? null, product_name: str(i.product_name).trim(), variant_or_size: str(i.variant_or_size), quantity,
      unit_price: money(ctx, unit), total_price: money(ctx, Math.round(unit * quantity)),
    };
  });
  const subtotal = lines.reduce((s, l) => s + milli(l.total_price), 0);
  const fee = milli(body.delivery_fee ?? 0);
  const discount = milli(body.discount_amount ?? 0);
  return {
    customer_name: str(body.customer_name).trim(), primary_phone: str(body.primary_phone).trim(), secondary_phone: str(body.secondary_phone), category_tag: str(body.category_tag),
    sub_tag: str(body.sub_tag), delivery_zone: str(body.delivery_zone), delivery_address: str(body.delivery_address).trim(), delivery_notes: str(body.delivery_notes),
    delivery_fee: money(ctx, fee), discount_amount: money(ctx, discount), subtotal: money(ctx, subtotal), total_amount: money(ctx, Math.max(0, subtotal + fee - discount)),
    items: lines, source_display: source === 'webhook' ? 'Webhook' : str(body.category_tag) || 'يدوي', external_ref: str(body.external_ref), customer_notes: str(body.customer_notes),
  };
}

function insertOrder(ctx, fields, source) {
  const st = stateOf(ctx);
  st.seq.order += 1;
  const o = {
    id: st.seq.order, order_code: `ON-${String(st.seq.order).padStart(4, '0')}`, order_number: st.seq.order, status: 'pending', driver: null, payment_status: 'unpaid',
    admin_notes: '', activity_logs: [], postponed_reason: '', cancellation_reason: '', created_at: nowIso(ctx), ...fields,
  };
  log(ctx, o, source === 'webhook' ? 'وصل الطلب عبر Webhook وحُجز المخزون' : 'أُنشئ الطلب وحُجز المخزون');
  st.orders.unshift(o);
  announce(ctx, o.id, 'created');
  return o;
}

function orders(ctx) {
  if (ctx.req.method === 'POST') {
    needs(ctx, 'online_orders.manage');
    return { status: 201, body: orderOut(ctx, insertOrder(ctx, orderFields(ctx, ctx.body), 'manual')) };
  }
  needs(ctx, 'online_orders.view', 'online_orders.manage');
  const q = ctx.url.searchParams;
  let rows = stateOf(ctx).orders;
  const search = (q.get('search') ?? '').trim();
  if (search) rows = rows.filter((o) => [o.customer_name, o.order_code, o.primary_phone, o.delivery_address].some((v) => v.includes(search)));
  if (q.get('status')) rows = rows.filter((o) => o.status === q.get('status'));
  if (q.get('driver')) rows = rows.filter((o) => str(o.driver) === q.get('driver'));
  if (q.get('category_tag')) rows = rows.filter((o) => o.category_tag === q.get('category_tag'));
  if (q.get('start_date')) rows = rows.filter((o) => o.created_at.slice(0, 10) >= q.get('start_date'));
  if (q.get('end_date')) rows = rows.filter((o) => o.created_at.slice(0, 10) <= q.get('end_date'));
  return { body: { results: rows.map((o) => orderOut(ctx, o)) } };
}

function stats(ctx) {
  needs(ctx, 'online_orders.view', 'online_orders.manage');
  const rows = stateOf(ctx).orders;
  const n = (s) => rows.filter((o) => o.status === s).length;
  const today = nowIso(ctx).slice(0, 10);
  const pendingCollection = rows.filter((o) => ['pending', 'ready', 'with_driver', 'postponed'].includes(o.status)).reduce((s, o) => s + milli(o.total_amount), 0);
  return {
    body: {
      total_orders: rows.length, today_orders: rows.filter((o) => o.created_at.slice(0, 10) === today).length, pending_count: n('pending'), ready_count: n('ready'),
      with_driver_count: n('with_driver'), sold_count: n('sold') + n('partially_delivered'), pending_collection: money(ctx, pendingCollection),
    },
  };
}

function orderAction(handler) {
  return (ctx) => {
    needs(ctx, 'online_orders.manage');
    const o = find(stateOf(ctx).orders, ctx.params[0]);
    const reply = handler(ctx, o);
    announce(ctx, o.id);
    return reply ?? { body: orderOut(ctx, o) };
  };
}

function activeDriver(ctx, id) {
  const d = stateOf(ctx).drivers.find((x) => str(x.id) === str(id));
  if (!d || !d.is_active) throw new HttpError(400, { error: 'السائق غير موجود أو موقوف.' });
  return d;
}

const assignDriver = orderAction((ctx, o) => {
  const d = activeDriver(ctx, ctx.body?.driver_id);
  if (FINAL.includes(o.status)) throw new HttpError(400, { error: 'الطلب مُقفل.' });
  o.driver = d.id;
  if (['ready', 'postponed'].includes(o.status)) o.status = 'with_driver';
  log(ctx, o, `أُسند للمندوب ${d.name}`);
});

function bulkAssign(ctx) {
  needs(ctx, 'online_orders.manage');
  const d = activeDriver(ctx, ctx.body?.driver_id);
  const ids = (Array.isArray(ctx.body?.order_ids) ? ctx.body.order_ids : []).map(str);
  let updated = 0;
  for (const o of stateOf(ctx).orders) {
    if (!ids.includes(str(o.id)) || FINAL.includes(o.status)) continue;
    o.driver = d.id;
    if (['ready', 'postponed'].includes(o.status)) o.status = 'with_driver';
    log(ctx, o, `أُسند للمندوب ${d.name}`);
    announce(ctx, o.id);
    updated += 1;
  }
  return { body: { updated_count: updated } };
}

const markReady = orderAction((ctx, o) => {
  transition(o, ['pending'], 'ready');
  log(ctx, o, 'غُلّف الطلب');
});

const postpone = orderAction((ctx, o) => {
  transition(o, ['with_driver', 'ready', 'pending'], 'postponed');
  o.postponed_reason = str(ctx.body?.reason) || 'بناءً على طلب العميل';
  o.postpone_until = ctx.body?.postpone_until ?? null;
  log(ctx, o, `أُجّل: ${o.postponed_reason}`);
});

const cancelReturn = orderAction((ctx, o) => {
  transition(o, ['pending', 'ready', 'with_driver', 'postponed'], 'returned');
  o.cancellation_reason = str(ctx.body?.reason);
  log(ctx, o, 'أُلغي وفُكّ حجز المخزون');
});

const convertToSale = orderAction((ctx, o) => {
  const user = ctx.user();
  if (FINAL.includes(o.status)) throw new HttpError(400, { error: 'حُصّل هذا الطلب من قبل.' });
  const b = ctx.body ?? {};
  const delivered = new Map((Array.isArray(b.delivered_items) ? b.delivered_items : []).map((d) => [str(d.item_id), Number(d.delivered_quantity)]));
  for (const i of o.items) {
    const q = delivered.has(str(i.id)) ? delivered.get(str(i.id)) : i.quantity;
    if (!(q >= 0) || q > i.quantity) throw new HttpError(400, { error: `كمية التسليم للصنف «${i.product_name}» غير صالحة.` });
  }
  const type = str(b.payment_type) || 'cash';
  if (type === 'credit' && !b.client_id) throw new HttpError(400, { error: 'البيع الآجل يتطلب اختيار زبون.' });
  const lines = o.items.map((i) => ({ ...i, delivered: delivered.has(str(i.id)) ? delivered.get(str(i.id)) : i.quantity })).filter((i) => i.delivered > 0);
  const subtotal = lines.reduce((s, i) => s + Math.round(milli(i.unit_price) * i.delivered), 0);
  const amount = Math.max(0, subtotal + milli(o.delivery_fee) - milli(o.discount_amount));
  const shift = shiftsStore(ctx).list('shifts').find((s) => s.status === 'open' && str(s.user) === str(user.id));
  const store = storeOf(ctx);
  ctx.shop.saleSerial = (ctx.shop.saleSerial ?? 0) + 1;
  const serial = `INV-${new Date(ctx.server.clock.now()).getUTCFullYear()}-${String(ctx.shop.saleSerial).padStart(5, '0')}`;
  const method = type === 'bank' ? 'bank_transfer' : type;
  store.insert('sales', {
    items: lines.map((i) => ({ product: i.product, product_name: i.product_name, quantity: i.delivered, price: Number(i.unit_price), total_price: Math.round(milli(i.unit_price) * i.delivered) / 1000, unit_name: 'قطعة', conversion_factor: 1 })),
    amount: money(ctx, amount), final_total: money(ctx, amount), payment_type: method, payments: [{ method, amount: money(ctx, amount), fund: type === 'credit' ? null : b.fund_id ?? null }],
    fund: type === 'credit' ? null : b.fund_id ?? null, client: b.client_id ?? null, notes: str(b.note), shift: shift?.id ?? null, sale_date: nowIso(ctx), created_by: user.id, serial, invoice_number: serial,
    sale_number: ctx.shop.saleSerial, online_order: o.id,
  });
  o.status = lines.length === o.items.length && lines.every((i) => i.delivered === i.quantity) ? 'sold' : 'partially_delivered';
  o.payment_status = type === 'credit' ? 'on_account' : 'paid';
  o.sale_serial = serial;
  log(ctx, o, `حُصّل ${money(ctx, amount)} وأُنشئت الفاتورة ${serial}`);
  return { body: { sale_serial: serial, order: orderOut(ctx, o) } };
});

function customerLookup(ctx) {
  needs(ctx, 'online_orders.manage', 'online_orders.view');
  const phone = (ctx.url.searchParams.get('phone') ?? '').trim();
  const previous = stateOf(ctx).orders.filter((o) => phone.length >= 7 && (o.primary_phone === phone || o.secondary_phone === phone));
  if (!previous.length) return { body: { found: false } };
  const last = previous[0];
  return {
    body: {
      found: true, customer_name: last.customer_name, secondary_phone: last.secondary_phone, delivery_zone: last.delivery_zone, delivery_address: last.delivery_address,
      category_tag: last.category_tag, sub_tag: last.sub_tag, delivery_fee: last.delivery_fee, total_previous_orders: previous.length,
    },
  };
}

function pickList(ctx) {
  needs(ctx, 'online_orders.view', 'online_orders.manage');
  const ids = (Array.isArray(ctx.body?.order_ids) ? ctx.body.order_ids : []).map(str);
  const chosen = stateOf(ctx).orders.filter((o) => (ids.length ? ids.includes(str(o.id)) : o.status === 'pending'));
  const by = new Map();
  for (const o of chosen) {
    for (const i of o.items) {
      const key = `${i.product_name}|${i.variant_or_size}`;
      const row = by.get(key) ?? { product_name: i.product_name, variant_or_size: i.variant_or_size, total_quantity: 0, order_codes: [] };
      row.total_quantity += i.quantity;
      if (!row.order_codes.includes(o.order_code)) row.order_codes.push(o.order_code);
      by.set(key, row);
    }
  }
  return { body: { total_orders: chosen.length, unique_items_count: by.size, items: [...by.values()] } };
}

function packingSlip(ctx) {
  needs(ctx, 'online_orders.view', 'online_orders.manage');
  const o = orderOut(ctx, find(stateOf(ctx).orders, ctx.params[0]));
  const keys = ['order_code', 'created_at', 'customer_name', 'primary_phone', 'delivery_address', 'category_tag', 'delivery_notes', 'driver_name', 'driver_phone', 'items', 'delivery_fee', 'total_amount'];
  return { body: Object.fromEntries(keys.map((k) => [k, o[k]])) };
}

// ---- Packages ----

function bundles(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'POST') {
    needs(ctx, 'online_orders.manage');
    const b = bundleFields(ctx.body);
    st.seq.bundle += 1;
    const row = { id: st.seq.bundle, ...b };
    st.bundles.push(row);
    return { status: 201, body: row };
  }
  needs(ctx, 'online_orders.view', 'online_orders.manage');
  const tag = ctx.url.searchParams.get('category_tag');
  return { body: st.bundles.filter((b) => !tag || b.category_tag === tag) };
}

function bundleFields(body) {
  if (!str(body?.name).trim()) throw new HttpError(400, { name: ['اسم الباقة مطلوب.'] });
  if (!(milli(body?.package_price) > 0)) throw new HttpError(400, { package_price: ['سعر الباقة يجب أن يكون أكبر من صفر.'] });
  return {
    name: str(body.name).trim(), code: str(body.code), category_tag: str(body.category_tag), target_audience: str(body.target_audience), package_price: str(body.package_price),
    description: str(body.description), is_active: body.is_active !== false, items: Array.isArray(body.items) ? body.items : [],
  };
}

function bundle(ctx) {
  needs(ctx, 'online_orders.manage');
  const st = stateOf(ctx);
  const row = find(st.bundles, ctx.params[0]);
  if (ctx.req.method === 'DELETE') {
    st.bundles.splice(st.bundles.indexOf(row), 1);
    return { status: 204, body: null };
  }
  Object.assign(row, bundleFields({ ...row, ...ctx.body }));
  return { body: row };
}

/** A package's lines for a number of sets, priced so that they add up to the package's price. */
function bundleLines(ctx) {
  needs(ctx, 'online_orders.view', 'online_orders.manage');
  const b = find(stateOf(ctx).bundles, ctx.params[0]);
  const sets = Math.max(1, Math.floor(Number(ctx.url.searchParams.get('sets')) || 1));
  const products = storeOf(ctx).list('products');
  const raw = b.items.map((i) => ({ ...i, list: milli(products.find((p) => p.id === i.product)?.sale_price) * i.default_quantity }));
  const listTotal = raw.reduce((s, i) => s + i.list, 0) || 1;
  const price = milli(b.package_price);
  let left = price;
  const items = raw.map((i, n) => {
    const share = n === raw.length - 1 ? left : Math.round((price * i.list) / listTotal);
    left -= share;
    const quantity = i.default_quantity * sets;
    return { product: i.product, bundle: b.id, product_name: i.product_name, quantity, unit_price: money(ctx, Math.round(share / i.default_quantity)), total_price: money(ctx, share * sets) };
  });
  return { body: { items } };
}

// ---- Drivers ----

function drivers(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'POST') {
    needs(ctx, 'drivers.manage');
    st.seq.driver += 1;
    const row = { id: st.seq.driver, ...driverFields(ctx.body) };
    st.drivers.push(row);
    return { status: 201, body: driverOut(ctx, row) };
  }
  needs(ctx, 'drivers.manage', 'online_orders.view', 'online_orders.manage');
  const active = ctx.url.searchParams.get('is_active');
  return { body: st.drivers.filter((d) => active === null || String(d.is_active) === active).map((d) => driverOut(ctx, d)) };
}

function driverFields(body) {
  const errors = {};
  if (!str(body?.name).trim()) errors.name = ['اسم السائق مطلوب.'];
  if (!str(body?.phone).trim()) errors.phone = ['رقم الهاتف مطلوب.'];
  if (Object.keys(errors).length) throw new HttpError(400, errors);
  return {
    name: str(body.name).trim(), phone: str(body.phone).trim(), alt_phone: str(body.alt_phone), vehicle_info: str(body.vehicle_info), zone_coverage: str(body.zone_coverage),
    notes: str(body.notes), is_active: body.is_active !== false,
  };
}

function driverOut(ctx, d) {
  const mine = stateOf(ctx).orders.filter((o) => o.driver === d.id);
  return { ...d, active_orders_count: mine.filter((o) => o.status === 'with_driver').length, delivered_orders_count: mine.filter((o) => ['sold', 'partially_delivered'].includes(o.status)).length };
}

function driver(ctx) {
  needs(ctx, 'drivers.manage');
  const st = stateOf(ctx);
  const row = find(st.drivers, ctx.params[0]);
  if (ctx.req.method === 'DELETE') {
    st.drivers.splice(st.drivers.indexOf(row), 1);
    return { status: 204, body: null };
  }
  Object.assign(row, driverFields({ ...row, ...ctx.body }));
  return { body: driverOut(ctx, row) };
}

function reconciliation(ctx) {
  needs(ctx, 'drivers.manage');
  const d = find(stateOf(ctx).drivers, ctx.params[0]);
  const mine = stateOf(ctx).orders.filter((o) => o.driver === d.id);
  const sum = (list) => money(ctx, list.reduce((s, o) => s + milli(o.total_amount), 0));
  const withDriver = mine.filter((o) => o.status === 'with_driver');
  const delivered = mine.filter((o) => ['sold', 'partially_delivered'].includes(o.status));
  return {
    body: {
      with_driver_count: withDriver.length, delivered_count: delivered.length, returned_count: mine.filter((o) => o.status === 'returned').length,
      total_with_driver_cash: sum(withDriver), total_cash_delivered: sum(delivered), total_bank_delivered: money(ctx, 0), total_revenue_collected: sum(delivered),
    },
  };
}

// ---- Notifications and the inbound webhook ----

function settings(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'PUT') {
    needs(ctx, 'online_orders.manage');
    for (const k of Object.keys(st.settings)) if (ctx.body?.[k] !== undefined) st.settings[k] = ctx.body[k];
  } else {
    needs(ctx, 'online_orders.view', 'online_orders.manage');
  }
  return { body: st.settings };
}

function notifications(ctx) {
  needs(ctx, 'online_orders.view', 'online_orders.manage');
  const rows = stateOf(ctx).notifications;
  const page = Math.max(1, Number(ctx.url.searchParams.get('page')) || 1);
  return { body: { count: rows.length, results: rows.slice((page - 1) * 20, page * 20) } };
}

function inbound(ctx) {
  const st = stateOf(ctx);
  const key = str(ctx.req.headers['x-api-key']);
  const secret = str(st.settings.webhook_secret_key);
  if (!secret || key !== secret) throw new HttpError(401, { detail: 'مفتاح الـ API غير صالح.' });
  const o = insertOrder(ctx, orderFields(ctx, ctx.body, { source: 'webhook' }), 'webhook');
  st.seq.notification += 1;
  st.notifications.unshift({ id: st.seq.notification, direction: 'inbound', channel: 'webhook', recipient: '', order_code: o.order_code, payload: JSON.stringify(ctx.body).slice(0, 400), status: 'received', created_at: nowIso(ctx) });
  return { status: 201, body: { id: o.id, order_code: o.order_code } };
}

module.exports = [
  ['GET', 'online-orders/orders/', orders],
  ['POST', 'online-orders/orders/', orders],
  ['GET', 'online-orders/orders/stats/', stats],
  ['GET', 'online-orders/orders/customer-lookup/', customerLookup],
  ['POST', 'online-orders/orders/bulk-assign/', bulkAssign],
  ['POST', 'online-orders/orders/batch-pick-list/', pickList],
  ['POST', P(`orders\\/${ID}\\/assign-driver\\/`), assignDriver],
  ['POST', P(`orders\\/${ID}\\/mark-ready\\/`), markReady],
  ['POST', P(`orders\\/${ID}\\/postpone\\/`), postpone],
  ['POST', P(`orders\\/${ID}\\/cancel-return\\/`), cancelReturn],
  ['POST', P(`orders\\/${ID}\\/convert-to-sale\\/`), convertToSale],
  ['GET', P(`orders\\/${ID}\\/packing-slip\\/`), packingSlip],
  ['GET', 'online-orders/bundles/', bundles],
  ['POST', 'online-orders/bundles/', bundles],
  ['PUT', P(`bundles\\/${ID}\\/`), bundle],
  ['DELETE', P(`bundles\\/${ID}\\/`), bundle],
  ['GET', P(`bundles\\/${ID}\\/lines\\/`), bundleLines],
  ['GET', 'online-orders/drivers/', drivers],
  ['POST', 'online-orders/drivers/', drivers],
  ['PUT', P(`drivers\\/${ID}\\/`), driver],
  ['DELETE', P(`drivers\\/${ID}\\/`), driver],
  ['GET', P(`drivers\\/${ID}\\/reconciliation\\/`), reconciliation],
  ['GET', 'online-orders/settings/', settings],
  ['PUT', 'online-orders/settings/', settings],
  ['GET', 'online-orders/notifications/', notifications],
  ['POST', 'online-orders/webhooks/inbound/', inbound],
];
module.exports.onlineOrdersOf = stateOf;
