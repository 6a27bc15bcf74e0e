'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('../http-util');
const { secretsEqual } = require('../shops');
const { storeOf } = require('./jobs');
const { shiftsStore } = require('./shifts');
const { text: moneyText } = require('../shift-figures');
const { seedRestaurant } = require('./restaurant-seed');
const { holds } = require('./users');

// The dining room: areas and tables, orders with their items and rounds,
// the kitchen's tickets per station, settling a bill as a sale of the
// waiter's or cashier's open shift, the guests' menu behind a table's QR
// token, and the menu setup. Every change is announced on the live feed.

const PATH = (rest) => new RegExp(`^restaurant\\/${rest}$`);
const ID = '([^/]+)';

const milli = (v) => {
  const n = Math.round(Number(v ?? 0) * 1000);
  return Number.isFinite(n) ? n : 0;
};
const decimalsOf = (ctx) => Number(ctx.shop.settings.currency_decimal_places ?? 2);
const money = (ctx, m) => moneyText(m, decimalsOf(ctx));
const str = (v) => (v === null || v === undefined ? '' : String(v));
const nowIso = (ctx) => new Date(ctx.server.clock.now()).toISOString();

function stateOf(ctx) {
  if (!ctx.shop.restaurant) ctx.shop.restaurant = seedRestaurant(storeOf(ctx).list('products'), nowIso(ctx), ctx.server.clock.now());
  return ctx.shop.restaurant;
}

const can = (user, code) => user?.is_superuser === true || holds(user, code);

function needs(ctx, ...codes) {
  const user = ctx.user();
  if (!codes.some((c) => can(user, c))) throw new HttpError(403, { detail: 'ليس لديك صلاحية للقيام بهذا الإجراء.' });
  return user;
}

function announce(ctx, model, id, action = 'updated') {
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action, model, id: String(id) });
}

function nextId(st, kind) {
  st.seq[kind] = (st.seq[kind] ?? 0) + 1;
  return st.seq[kind];
}

function find(list, id, what = 'Not found.') {
  const row = list.find((r) => str(r.id) === str(id));
  if (!row) throw new HttpError(404, { detail: what });
  return row;
}

// ---- Orders: totals and their summary on the table ----

function liveItems(order) {
  return order.items.filter((i) => i.status !== 'void');
}

function orderOut(ctx, order) {
  const st = stateOf(ctx);
  const subtotal = liveItems(order).reduce((s, i) => s + milli(i.total_price), 0);
  const percent = Number(st.settings.service_charge_percent) || 0;
  const service = Math.round((subtotal * percent) / 100);
  const gross = subtotal + service;
  const discount = Math.min(milli(order.discount_amount), gross);
  const table = order.table === null ? null : st.tables.find((t) => t.id === order.table);
  const area = table ? st.areas.find((a) => a.id === table.area) : null;
  return {
    ...order, table_label: table?.label ?? '', area_name: area?.name ?? '',
    waiter_name: ctx.shop.userById(order.waiter)?.full_name ?? '',
    subtotal: money(ctx, subtotal), service_charge_percent: str(st.settings.service_charge_percent), service_charge_amount: money(ctx, service),
    discount_amount: money(ctx, discount), total_amount: money(ctx, gross - discount),
    items: [...order.items].map((i) => ({ ...i })),
  };
}

function openOrderOf(st, tableId) {
  return st.orders.find((o) => o.table === tableId && ['open', 'closing'].includes(o.status)) ?? null;
}

function tableOut(ctx, table) {
  const st = stateOf(ctx);
  const order = openOrderOf(st, table.id);
  const area = st.areas.find((a) => a.id === table.area);
  let open_order = null;
  if (order) {
    const o = orderOut(ctx, order);
    open_order = {
      id: o.id, order_code: o.order_code, status: o.status, waiter_id: o.waiter, waiter_name: o.waiter_name, guests_count: o.guests_count,
      total_amount: o.total_amount, opened_at: o.opened_at, ready_count: order.items.filter((i) => i.status === 'ready').length,
    };
  }
  return { ...table, area_name: area?.name ?? '', state: order ? 'occupied' : table.state, open_order };
}

// ---- Areas and tables ----

function areas(ctx) {
  ctx.user();
  const st = stateOf(ctx);
  if (ctx.req.method === 'POST') {
    needs(ctx, 'restaurant.manage_tables');
    const name = str(ctx.body?.name).trim();
    if (!name) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
    if (st.areas.some((a) => a.name === name)) throw new HttpError(400, { name: ['يوجد قسم بهذا الاسم.'] });
    const area = { id: nextId(st, 'area'), name, floor: Number(ctx.body?.floor) || 0, is_active: ctx.body?.is_active !== false, sort_order: Number(ctx.body?.sort_order) || st.areas.length };
    st.areas.push(area);
    announce(ctx, 'Table', `area-${area.id}`, 'created');
    return { status: 201, body: areaOut(st, area) };
  }
  return { body: st.areas.map((a) => areaOut(st, a)) };
}

const areaOut = (st, a) => ({ ...a, tables_count: st.tables.filter((t) => t.area === a.id).length });

function area(ctx) {
  needs(ctx, 'restaurant.manage_tables');
  const st = stateOf(ctx);
  const row = find(st.areas, ctx.params[0]);
  if (ctx.req.method === 'DELETE') {
    const count = st.tables.filter((t) => t.area === row.id).length;
    if (count) throw new HttpError(400, { error: `في «${row.name}» ${count} طاولة — انقلها أو احذفها أوّلاً.` });
    st.areas.splice(st.areas.indexOf(row), 1);
    announce(ctx, 'Table', `area-${row.id}`, 'deleted');
    return { status: 204, body: null };
  }
  for (const k of ['name', 'floor', 'is_active', 'sort_order']) if (ctx.body?.[k] !== undefined) row[k] = ctx.body[k];
  announce(ctx, 'Table', `area-${row.id}`);
  return { body: areaOut(st, row) };
}

function tables(ctx) {
  ctx.user();
  const st = stateOf(ctx);
  if (ctx.req.method === 'POST') {
    needs(ctx, 'restaurant.manage_tables');
    const label = str(ctx.body?.label).trim();
    if (!label) throw new HttpError(400, { label: ['رقم الطاولة مطلوب.'] });
    const areaId = Number(ctx.body?.area);
    if (!st.areas.some((a) => a.id === areaId)) throw new HttpError(400, { area: ['القسم غير موجود.'] });
    if (st.tables.some((t) => t.area === areaId && t.label === label)) throw new HttpError(400, { label: ['يوجد طاولة بهذا الرقم في القسم.'] });
    const table = {
      id: nextId(st, 'table'), label, area: areaId, seats: Number(ctx.body?.seats) || 4, note: str(ctx.body?.note), state: 'free',
      is_active: ctx.body?.is_active !== false, qr_token: crypto.randomBytes(9).toString('base64url'),
    };
    st.tables.push(table);
    announce(ctx, 'Table', table.id, 'created');
    return { status: 201, body: tableOut(ctx, table) };
  }
  const q = ctx.url.searchParams;
  let rows = st.tables.map((t) => tableOut(ctx, t));
  if (q.get('area')) rows = rows.filter((t) => str(t.area) === q.get('area'));
  if (q.get('state')) rows = rows.filter((t) => t.state === q.get('state'));
  return { body: rows };
}

function table(ctx) {
  needs(ctx, 'restaurant.manage_tables');
  const st = stateOf(ctx);
  const row = find(st.tables, ctx.params[0]);
  if (ctx.req.method === 'DELETE') {
    if (openOrderOf(st, row.id)) throw new HttpError(400, { error: 'على الطاولة طلبٌ مفتوح.' });
    st.tables.splice(st.tables.indexOf(row), 1);
    announce(ctx, 'Table', row.id, 'deleted');
    return { status: 204, body: null };
  }
  for (const k of ['label', 'area', 'seats', 'note', 'is_active']) if (ctx.body?.[k] !== undefined) row[k] = ctx.body[k];
  announce(ctx, 'Table', row.id);
  return { body: tableOut(ctx, row) };
}

const TABLE_STATES = ['free', 'reserved', 'cleaning', 'out_of_service'];

function tableState(ctx) {
  const user = needs(ctx, 'restaurant.change_table_state', 'restaurant.manage_tables');
  const st = stateOf(ctx);
  const row = find(st.tables, ctx.params[0]);
  const state = str(ctx.body?.state);
  if (!TABLE_STATES.includes(state)) throw new HttpError(400, { error: 'حالة غير معروفة.' });
  if (state === 'out_of_service' && !can(user, 'restaurant.manage_tables')) throw new HttpError(403, { detail: 'تعطيل الطاولة لمن يدير الطاولات.' });
  if (openOrderOf(st, row.id)) throw new HttpError(400, { error: 'على الطاولة طلبٌ مفتوح.' });
  row.state = state;
  announce(ctx, 'Table', row.id);
  return { body: tableOut(ctx, row) };
}

function tableQr(ctx) {
  ctx.user();
  const st = stateOf(ctx);
  const row = find(st.tables, ctx.params[0]);
  if (ctx.req.method === 'POST') {
    needs(ctx, 'restaurant.manage_tables');
    row.qr_token = crypto.randomBytes(9).toString('base64url');
    announce(ctx, 'Table', row.id);
  }
  return { body: { qr_token: row.qr_token } };
}

// ---- Orders ----

function mayWrite(ctx, user, order) {
  if (!can(user, 'restaurant.take_orders')) throw new HttpError(403, { detail: 'تعديل الطلبات يحتاج صلاحية «استقبال طلبات الطاولات».' });
  if (str(order.waiter) !== str(user.id) && !can(user, 'restaurant.transfer_tables')) {
    const name = ctx.shop.userById(order.waiter)?.full_name ?? 'قرسونٌ آخر';
    throw new HttpError(403, { detail: `هذه الطاولة يعمل عليها ${name}` });
  }
  if (!['open', 'closing'].includes(order.status)) throw new HttpError(400, { error: 'الطلب ليس مفتوحاً.' });
}

function orderFor(ctx, user, { write = true } = {}) {
  const order = find(stateOf(ctx).orders, ctx.params[0]);
  if (write) mayWrite(ctx, user, order);
  return order;
}

function changed(ctx, order, model = 'TableOrder') {
  announce(ctx, model, order.id);
  return { body: orderOut(ctx, order) };
}

function orders(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'POST') {
    const user = needs(ctx, 'restaurant.take_orders');
    const takeaway = ctx.body?.order_type === 'takeaway';
    let tableId = null;
    if (!takeaway) {
      const t = find(st.tables, ctx.body?.table, 'الطاولة غير موجودة.');
      if (t.state === 'out_of_service') throw new HttpError(400, { error: 'هذه الطاولة خارج الخدمة' });
      if (openOrderOf(st, t.id)) throw new HttpError(400, { error: 'على الطاولة طلبٌ مفتوح بالفعل.' });
      tableId = t.id;
    } else if (st.settings.takeaway_enabled === false) {
      throw new HttpError(400, { error: 'الطلبات السفري معطّلة في إعدادات المطعم' });
    }
    const order = newOrder(ctx, { table: tableId, order_type: takeaway ? 'takeaway' : 'dine_in', waiter: user.id, guests_count: Math.max(1, Math.floor(Number(ctx.body?.guests_count) || 1)) });
    if (tableId !== null) announce(ctx, 'Table', tableId);
    announce(ctx, 'TableOrder', order.id, 'created');
    return { status: 201, body: orderOut(ctx, order) };
  }
  ctx.user();
  const q = ctx.url.searchParams;
  let rows = st.orders;
  const statuses = (q.get('status') ?? '').split(',').filter(Boolean);
  if (statuses.length) rows = rows.filter((o) => statuses.includes(o.status));
  if (q.get('table')) rows = rows.filter((o) => str(o.table) === q.get('table'));
  if (q.get('table__isnull') === 'true') rows = rows.filter((o) => o.table === null);
  return { body: { results: rows.map((o) => orderOut(ctx, o)) } };
}

function newOrder(ctx, fields) {
  const st = stateOf(ctx);
  const id = nextId(st, 'order');
  const order = {
    id, order_code: `R-${String(id).padStart(4, '0')}`, status: 'open', guests_count: 1, opened_at: nowIso(ctx), items: [],
    discount_amount: '0', round: 0, ...fields,
  };
  st.orders.push(order);
  return order;
}

function myOrders(ctx) {
  const user = needs(ctx, 'restaurant.take_orders');
  const rows = stateOf(ctx).orders.filter((o) => str(o.waiter) === str(user.id) && ['open', 'closing'].includes(o.status));
  return { body: { results: rows.map((o) => orderOut(ctx, o)) } };
}

function waiters(ctx) {
  ctx.user();
  const rows = ctx.shop.users.filter((u) => u.is_active !== false && can(u, 'restaurant.take_orders'));
  return { body: rows.map((u) => ({ id: u.id, full_name: u.full_name })) };
}

function order(ctx) {
  const user = ctx.user();
  const st = stateOf(ctx);
  if (ctx.req.method === 'GET') return { body: orderOut(ctx, orderFor(ctx, user, { write: false })) };
  const o = orderFor(ctx, user);
  if (ctx.req.method === 'PATCH') {
    if (ctx.body?.guests_count !== undefined) o.guests_count = Math.max(1, Math.floor(Number(ctx.body.guests_count) || 1));
    return changed(ctx, o);
  }
  // DELETE cancels with a reason.
  const reason = str(ctx.body?.reason).trim();
  if (!reason) throw new HttpError(400, { reason: ['سبب الإلغاء مطلوب.'] });
  if (o.items.some((i) => i.status !== 'draft' && i.status !== 'void') && !can(user, 'restaurant.void_items')) {
    throw new HttpError(403, { detail: 'في الطلب بنودٌ أُرسلت للمطبخ؛ الإلغاء يحتاج صلاحية الشطب' });
  }
  Object.assign(o, { status: 'cancelled', cancel_reason: reason, closed_at: nowIso(ctx) });
  if (o.table !== null) announce(ctx, 'Table', o.table);
  return changed(ctx, o);
}

function modifierChoice(ctx, product, ids) {
  const st = stateOf(ctx);
  const chosen = (Array.isArray(ids) ? ids : []).map((id) => find(st.modifiers, id, 'خيار غير موجود.'));
  for (const g of groupsFor(st, product)) {
    const n = chosen.filter((m) => m.group === g.id).length;
    const min = Math.max(g.min_select, g.is_required ? 1 : 0);
    if (n < min) throw new HttpError(400, { error: `يرجى اختيار ${min} على الأقل من «${g.name}»` });
    if (g.max_select > 0 && n > g.max_select) throw new HttpError(400, { error: `الحد الأقصى للخيارات في «${g.name}» هو ${g.max_select}` });
  }
  return chosen;
}

function groupsFor(st, product) {
  return st.groups.filter((g) => g.products.includes(product.id) || g.categories.includes(product.category));
}

function items(ctx) {
  const user = ctx.user();
  const o = orderFor(ctx, user);
  const product = storeOf(ctx).find('products', ctx.body?.product);
  if (!product) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  const quantity = Number(ctx.body?.quantity);
  if (!(quantity > 0)) throw new HttpError(400, { quantity: ['كمية غير صالحة.'] });
  const mods = modifierChoice(ctx, product, ctx.body?.modifier_ids);
  const unit = milli(product.sale_price) + mods.reduce((s, m) => s + milli(m.price_delta), 0);
  const item = {
    id: nextId(stateOf(ctx), 'item'), product: product.id, product_name: product.product_name, category: product.category, quantity,
    unit_price: money(ctx, unit), modifier_ids: mods.map((m) => m.id), modifiers: mods.map((m) => m.name), note: '', status: 'draft',
    total_price: money(ctx, Math.round(unit * quantity)), void_reason: '', served_by_name: '', round: null,
  };
  o.items.push(item);
  announce(ctx, 'TableOrderItem', item.id, 'created');
  return { ...changed(ctx, o), status: 201 };
}

function item(ctx) {
  const user = ctx.user();
  const o = orderFor(ctx, user);
  const it = find(o.items, ctx.params[1]);
  if (ctx.req.method === 'DELETE') {
    if (it.status !== 'draft') throw new HttpError(400, { error: 'البند وصل للمطبخ: ألغِه بسبب.' });
    o.items.splice(o.items.indexOf(it), 1);
    announce(ctx, 'TableOrderItem', it.id, 'deleted');
    return changed(ctx, o);
  }
  if (ctx.body?.quantity !== undefined) {
    if (it.status !== 'draft' && !(stateOf(ctx).settings.allow_item_edit_after_send && can(user, 'restaurant.void_items'))) {
      throw new HttpError(400, { error: 'لا تتغيّر كمية بندٍ وصل للمطبخ.' });
    }
    const quantity = Number(ctx.body.quantity);
    if (!(quantity > 0)) throw new HttpError(400, { quantity: ['كمية غير صالحة.'] });
    it.quantity = quantity;
    it.total_price = money(ctx, Math.round(milli(it.unit_price) * quantity));
  }
  if (ctx.body?.note !== undefined) it.note = str(ctx.body.note);
  announce(ctx, 'TableOrderItem', it.id);
  return changed(ctx, o);
}

function itemServed(ctx) {
  const user = needs(ctx, 'restaurant.take_orders');
  const o = orderFor(ctx, user, { write: false });
  const it = find(o.items, ctx.params[1]);
  if (it.status !== 'ready') throw new HttpError(400, { error: 'البند ليس جاهزاً بعد.' });
  Object.assign(it, { status: 'served', served_by_name: user.full_name });
  announce(ctx, 'TableOrderItem', it.id);
  return changed(ctx, o);
}

/** With the shop's setting on, a prepared item is voided only with the quick code of an active user who may void. */
function managerForVoid(ctx, item) {
  if (stateOf(ctx).settings.require_manager_pin_for_void !== true || !['preparing', 'ready', 'served'].includes(item.status)) return null;
  const code = str(ctx.body?.manager_pin);
  if (!code) throw new HttpError(400, { error: 'إلغاء بندٍ حُضّر يحتاج رمز مدير.' });
  const manager = ctx.shop.users.find((u) => u.is_active && can(u, 'restaurant.void_items') && secretsEqual(u.quick_pin, code));
  if (!manager) throw new HttpError(403, { error: 'رمز المدير غير صحيح.' });
  return manager;
}

function voidItem(ctx) {
  const user = ctx.user();
  const o = orderFor(ctx, user);
  const it = find(o.items, ctx.body?.item);
  if (!can(user, 'restaurant.void_items')) throw new HttpError(403, { detail: 'إلغاء بندٍ وصل للمطبخ يحتاج صلاحية الشطب' });
  const reason = str(ctx.body?.reason).trim();
  if (!reason) throw new HttpError(400, { reason: ['سبب الإلغاء مطلوب.'] });
  const approver = managerForVoid(ctx, it);
  Object.assign(it, { status: 'void', void_reason: reason, total_price: money(ctx, 0), ...(approver ? { void_approved_by: approver.id } : {}) });
  announce(ctx, 'TableOrderItem', it.id);
  return changed(ctx, o);
}

function sendToKitchen(ctx) {
  const user = ctx.user();
  const st = stateOf(ctx);
  const o = orderFor(ctx, user);
  const drafts = o.items.filter((i) => i.status === 'draft');
  if (!drafts.length) throw new HttpError(400, { error: 'لا بنود جديدة لإرسالها.' });
  o.round += 1;
  const created = [];
  for (const station of st.stations.filter((s) => s.is_active)) {
    const mine = drafts.filter((i) => station.categories.includes(i.category));
    if (!mine.length) continue;
    const ticket = {
      id: nextId(st, 'ticket'), order: o.id, status: 'new', station: station.id, station_name: station.name, round_number: o.round, sent_at: nowIso(ctx),
      item_ids: mine.map((i) => i.id),
    };
    st.tickets.push(ticket);
    created.push(ticket);
    announce(ctx, 'KitchenTicket', ticket.id, 'created');
  }
  for (const i of drafts) Object.assign(i, { status: 'sent', round: o.round });
  announce(ctx, 'TableOrder', o.id);
  return { body: { order: orderOut(ctx, o), tickets: created.map((t) => ticketOut(ctx, t)) } };
}

function prebill(ctx) {
  const user = needs(ctx, 'restaurant.take_orders', 'restaurant.settle');
  const o = orderFor(ctx, user, { write: false });
  return { body: { order: orderOut(ctx, o), footer: stateOf(ctx).settings.prebill_footer } };
}

function discount(ctx) {
  const user = needs(ctx, 'restaurant.settle');
  if (!can(user, 'restaurant.discount')) throw new HttpError(403, { detail: 'منح الخصم يحتاج صلاحية «منح خصم على حساب الطاولة»' });
  const o = orderFor(ctx, user, { write: false });
  const value = milli(ctx.body?.discount);
  if (value < 0) throw new HttpError(400, { discount: ['خصم غير صالح.'] });
  const out = orderOut(ctx, o);
  if (value > milli(out.subtotal) + milli(out.service_charge_amount)) throw new HttpError(400, { discount: ['الخصم أكبر من الحساب.'] });
  o.discount_amount = money(ctx, value);
  return changed(ctx, o);
}

function requestBill(ctx) {
  const user = ctx.user();
  const o = orderFor(ctx, user, { write: false });
  if (!can(user, 'restaurant.take_orders') && !can(user, 'restaurant.settle')) throw new HttpError(403, { detail: 'ليس لديك صلاحية.' });
  if (o.status !== 'open') throw new HttpError(400, { error: 'طُلب الحساب من قبل.' });
  o.status = 'closing';
  if (o.table !== null) announce(ctx, 'Table', o.table);
  return changed(ctx, o);
}

function settle(ctx) {
  const user = needs(ctx, 'restaurant.settle');
  const st = stateOf(ctx);
  const o = find(st.orders, ctx.params[0]);
  if (o.status === 'settled') throw new HttpError(400, { error: 'أُقفل هذا الحساب من قبل.' });
  if (o.status === 'cancelled') throw new HttpError(400, { error: 'الطلب ملغى.' });
  const body = ctx.body ?? {};
  if (body.discount !== undefined && body.discount !== null && body.discount !== '') {
    if (milli(body.discount) > 0 && !can(user, 'restaurant.discount')) throw new HttpError(403, { detail: 'منح الخصم يحتاج صلاحية «منح خصم على حساب الطاولة»' });
    o.discount_amount = money(ctx, Math.max(0, milli(body.discount)));
  }
  const out = orderOut(ctx, o);
  const total = milli(out.total_amount);
  if (!liveItems(o).length || total <= 0) throw new HttpError(400, { error: 'لا يمكن إقفال حسابٍ بقيمة صفر — راجع البنود أو الخصم' });
  const type = str(body.payment_type) || 'cash';
  if (type === 'credit' && !body.client) throw new HttpError(400, { error: 'البيع الآجل يتطلب اختيار زبون أولاً' });
  const payments = Array.isArray(body.payments) && body.payments.length ? body.payments : [{ method: type, amount: out.total_amount, fund: body.fund ?? null }];
  const paid = payments.reduce((s, p) => s + milli(p.amount) - (['', 'cash'].includes(str(p.return_method)) ? milli(p.return_amount) : 0), 0);
  if (paid !== total) throw new HttpError(400, { payments: [`مجموع الدفعات (${money(ctx, paid)}) لا يساوي المطلوب (${out.total_amount}).`] });
  const shift = shiftsStore(ctx).list('shifts').find((s) => s.status === 'open' && str(s.user) === str(user.id));
  if (ctx.shop.settings.enable_shifts === true && !shift && type !== 'clearing') throw new HttpError(400, { error: 'لا توجد وردية مفتوحة — افتح وردية أولاً.' });
  const store = storeOf(ctx);
  const lines = liveItems(o).map((i) => ({
    product: i.product, product_name: [i.product_name, ...i.modifiers].join(' + '), quantity: i.quantity, price: Number(i.unit_price), total_price: Number(i.total_price),
    unit_name: 'قطعة', conversion_factor: 1,
  }));
  ctx.shop.saleSerial = (ctx.shop.saleSerial ?? 0) + 1;
  const serial = `INV-${new Date(ctx.server.clock.now()).getUTCFullYear()}-${String(ctx.shop.saleSerial).padStart(5, '0')}`;
  const sale = store.insert('sales', {
    items: lines, amount: out.total_amount, final_total: out.total_amount, discount: out.discount_amount, payment_type: type, payments,
    fund: body.fund ?? null, client: body.client ?? null, purchaser: str(body.purchaser), notes: str(body.note), internal_note: str(body.internal_note),
    shift: shift?.id ?? null, sale_date: nowIso(ctx), created_by: user.id, serial, invoice_number: serial, sale_number: ctx.shop.saleSerial,
    restaurant_order: o.id, client_uuid: `restaurant-order-${o.id}`,
  });
  Object.assign(o, { status: 'settled', sale: sale.id, closed_at: nowIso(ctx) });
  if (o.table !== null) {
    find(st.tables, o.table).state = 'cleaning';
    announce(ctx, 'Table', o.table);
  }
  announce(ctx, 'TableOrder', o.id);
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action: 'created', model: 'QuickSale', id: String(sale.id) });
  return { body: { sale: store.withBalance('sales', sale) } };
}

function transfer(ctx) {
  const user = ctx.user();
  const st = stateOf(ctx);
  const o = orderFor(ctx, user);
  if (ctx.body?.table !== undefined) {
    const t = find(st.tables, ctx.body.table, 'الطاولة غير موجودة.');
    if (openOrderOf(st, t.id) || t.state === 'out_of_service') throw new HttpError(400, { error: 'الطاولة الهدف غير متاحة.' });
    const from = o.table;
    o.table = t.id;
    if (from !== null) {
      find(st.tables, from).state = 'cleaning';
      announce(ctx, 'Table', from);
    }
    announce(ctx, 'Table', t.id);
  } else if (ctx.body?.waiter !== undefined) {
    const w = ctx.shop.userById(Number(ctx.body.waiter));
    if (!w || !can(w, 'restaurant.take_orders')) throw new HttpError(400, { error: 'القرسون غير موجود.' });
    if (str(w.id) !== str(user.id) && str(o.waiter) !== str(user.id) && !can(user, 'restaurant.transfer_tables')) throw new HttpError(403, { detail: 'ليس لديك صلاحية نقل الطاولات.' });
    o.waiter = w.id;
  } else {
    throw new HttpError(400, { error: 'اختر الطاولة أو القرسون.' });
  }
  return changed(ctx, o);
}

function merge(ctx) {
  const user = ctx.user();
  const st = stateOf(ctx);
  const o = orderFor(ctx, user);
  const source = find(st.orders, ctx.body?.source);
  if (source === o || !['open', 'closing'].includes(source.status)) throw new HttpError(400, { error: 'لا يُدمج هذا الطلب.' });
  o.items.push(...source.items);
  Object.assign(source, { items: [], status: 'cancelled', cancel_reason: `دُمج في ${o.order_code}`, closed_at: nowIso(ctx) });
  if (source.table !== null) announce(ctx, 'Table', source.table);
  announce(ctx, 'TableOrder', source.id);
  return changed(ctx, o);
}

function split(ctx) {
  const user = ctx.user();
  const o = orderFor(ctx, user);
  const ids = (Array.isArray(ctx.body?.items) ? ctx.body.items : []).map(str);
  const moving = o.items.filter((i) => ids.includes(str(i.id)) && i.status !== 'void');
  if (!moving.length) throw new HttpError(400, { error: 'اختر بنداً واحداً على الأقل.' });
  if (moving.length === liveItems(o).length) throw new HttpError(400, { error: 'لا يُفصل الطلب كلّه.' });
  o.items = o.items.filter((i) => !moving.includes(i));
  const part = newOrder(ctx, { table: null, order_type: 'split', waiter: o.waiter, guests_count: 1, items: moving, split_from: o.id });
  announce(ctx, 'TableOrder', o.id);
  announce(ctx, 'TableOrder', part.id, 'created');
  return { status: 201, body: orderOut(ctx, part) };
}

// ---- Kitchen ----

function ticketOut(ctx, t) {
  const st = stateOf(ctx);
  const o = st.orders.find((x) => x.id === t.order);
  const table = o?.table === null || !o ? null : st.tables.find((x) => x.id === o.table);
  const its = (o?.items ?? []).filter((i) => t.item_ids.includes(i.id));
  return {
    ...t, order_code: o?.order_code ?? '', table_label: table?.label ?? 'سفري', waiter_name: ctx.shop.userById(o?.waiter)?.full_name ?? '',
    items: its.map((i) => ({ product_name: i.product_name, modifiers: i.modifiers, note: i.note, quantity: i.quantity, status: i.status })),
  };
}

function tickets(ctx) {
  needs(ctx, 'restaurant.kitchen', 'restaurant.take_orders');
  const q = ctx.url.searchParams;
  const statuses = (q.get('status') ?? '').split(',').filter(Boolean);
  let rows = stateOf(ctx).tickets;
  if (statuses.length) rows = rows.filter((t) => statuses.includes(t.status));
  if (q.get('station')) rows = rows.filter((t) => str(t.station) === q.get('station'));
  return { body: rows.map((t) => ticketOut(ctx, t)) };
}

function ticketStats(ctx) {
  needs(ctx, 'restaurant.kitchen', 'restaurant.take_orders');
  const st = stateOf(ctx);
  const late = Number(st.settings.late_ticket_warning_minutes) || 15;
  const now = ctx.server.clock.now();
  const count = (s) => st.tickets.filter((t) => t.status === s).length;
  return {
    body: {
      new: count('new'), preparing: count('preparing'), ready: count('ready'), late_after_minutes: late,
      late: st.tickets.filter((t) => ['new', 'preparing'].includes(t.status) && now - Date.parse(t.sent_at) >= late * 60000).length,
    },
  };
}

const TICKET_STEPS = { start: ['new', 'preparing'], ready: ['preparing', 'ready'], served: ['ready', 'served'] };

function ticketMove(step) {
  return (ctx) => {
    needs(ctx, 'restaurant.kitchen', 'restaurant.take_orders');
    const st = stateOf(ctx);
    const t = find(st.tickets, ctx.params[0]);
    if (step === 'reprint') return { body: ticketOut(ctx, t) };
    const [from, to] = TICKET_STEPS[step];
    if (t.status !== from) throw new HttpError(400, { error: `لا ينتقل بونٌ حالته «${t.status}» إلى «${to}».` });
    t.status = to;
    const o = st.orders.find((x) => x.id === t.order);
    for (const i of o?.items ?? []) if (t.item_ids.includes(i.id) && i.status !== 'void') i.status = to;
    announce(ctx, 'KitchenTicket', t.id);
    if (o) announce(ctx, 'TableOrder', o.id);
    return { body: ticketOut(ctx, t) };
  };
}

// ---- Menu setup ----

function stations(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'POST') {
    needs(ctx, 'restaurant.manage_tables');
    const name = str(ctx.body?.name).trim();
    if (!name) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
    if (st.stations.some((s) => s.name === name)) throw new HttpError(400, { name: ['يوجد محطة بهذا الاسم.'] });
    const row = { id: nextId(st, 'station'), name, is_active: ctx.body?.is_active !== false, categories: (ctx.body?.categories ?? []).map(Number), sort_order: Number(ctx.body?.sort_order) || st.stations.length };
    st.stations.push(row);
    return { status: 201, body: row };
  }
  ctx.user();
  return { body: st.stations };
}

function station(ctx) {
  needs(ctx, 'restaurant.manage_tables');
  const st = stateOf(ctx);
  const row = find(st.stations, ctx.params[0]);
  if (ctx.req.method === 'DELETE') {
    st.stations.splice(st.stations.indexOf(row), 1);
    return { status: 204, body: null };
  }
  for (const k of ['name', 'is_active', 'categories', 'sort_order']) if (ctx.body?.[k] !== undefined) row[k] = ctx.body[k];
  return { body: row };
}

function seedStations(ctx) {
  needs(ctx, 'restaurant.manage_tables');
  const st = stateOf(ctx);
  for (const name of ['المطبخ', 'البار', 'الحلويات']) {
    if (!st.stations.some((s) => s.name === name)) st.stations.push({ id: nextId(st, 'station'), name, is_active: true, categories: [], sort_order: st.stations.length });
  }
  return { body: { message: 'تم تجهيز المحطات الأساسية بنجاح' } };
}

const groupOut = (st, g) => ({ ...g, modifiers: st.modifiers.filter((m) => m.group === g.id) });

function groups(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'POST') {
    needs(ctx, 'restaurant.manage_tables');
    const name = str(ctx.body?.name).trim();
    if (!name) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
    const b = ctx.body;
    const g = {
      id: nextId(st, 'group'), name, min_select: Number(b.min_select) || 0, max_select: Number(b.max_select ?? 1) || 0, is_required: b.is_required === true,
      categories: (b.categories ?? []).map(Number), products: (b.products ?? []).map(Number), sort_order: Number(b.sort_order) || st.groups.length,
    };
    st.groups.push(g);
    return { status: 201, body: groupOut(st, g) };
  }
  ctx.user();
  return { body: st.groups.map((g) => groupOut(st, g)) };
}

function modifiers(ctx) {
  needs(ctx, 'restaurant.manage_tables');
  const st = stateOf(ctx);
  const g = find(st.groups, ctx.body?.group, 'المجموعة غير موجودة.');
  const name = str(ctx.body?.name).trim();
  if (!name) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
  if (!/^-?\d+(\.\d+)?$/.test(str(ctx.body?.price_delta ?? '0'))) throw new HttpError(400, { price_delta: ['مبلغ غير صالح.'] });
  const m = { id: nextId(st, 'modifier'), group: g.id, name, price_delta: money(ctx, milli(ctx.body?.price_delta ?? 0)), is_default: ctx.body?.is_default === true };
  st.modifiers.push(m);
  return { status: 201, body: m };
}

function modifier(ctx) {
  needs(ctx, 'restaurant.manage_tables');
  const st = stateOf(ctx);
  const m = find(st.modifiers, ctx.params[0]);
  st.modifiers.splice(st.modifiers.indexOf(m), 1);
  return { status: 204, body: null };
}

function settings(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'PUT') {
    needs(ctx, 'restaurant.manage_tables');
    const b = ctx.body ?? {};
    if (b.service_charge_percent !== undefined && !(Number(b.service_charge_percent) >= 0 && Number(b.service_charge_percent) <= 100)) {
      throw new HttpError(400, { service_charge_percent: ['نسبة غير صالحة.'] });
    }
    for (const k of Object.keys(st.settings)) if (b[k] !== undefined) st.settings[k] = b[k];
  } else {
    ctx.user();
  }
  return { body: st.settings };
}

// ---- Guests' orders ----

function selfOrders(ctx) {
  needs(ctx, 'restaurant.take_orders');
  const st = stateOf(ctx);
  return { body: st.selfOrders.filter((r) => r.status === 'waiting').map((r) => selfOrderOut(ctx, r)) };
}

function selfOrderOut(ctx, r) {
  const st = stateOf(ctx);
  const t = st.tables.find((x) => x.id === r.table);
  return { ...r, table_label: t?.label ?? '', area_name: st.areas.find((a) => a.id === t?.area)?.name ?? '' };
}

function acceptSelfOrder(ctx) {
  const user = needs(ctx, 'restaurant.take_orders');
  const st = stateOf(ctx);
  const r = find(st.selfOrders, ctx.params[0]);
  if (r.status !== 'waiting') throw new HttpError(400, { error: 'عولج هذا الطلب من قبل.' });
  let o = openOrderOf(st, r.table);
  if (o && str(o.waiter) !== str(user.id) && !can(user, 'restaurant.transfer_tables')) throw new HttpError(403, { detail: `هذه الطاولة يعمل عليها ${ctx.shop.userById(o.waiter)?.full_name ?? 'قرسونٌ آخر'}` });
  o ??= newOrder(ctx, { table: r.table, order_type: 'dine_in', waiter: user.id, guests_count: 1 });
  for (const line of r.items) {
    const product = storeOf(ctx).find('products', line.product);
    if (!product) continue;
    o.items.push({
      id: nextId(st, 'item'), product: product.id, product_name: product.product_name, category: product.category, quantity: line.quantity,
      unit_price: money(ctx, milli(product.sale_price)), modifier_ids: [], modifiers: [], note: r.guest_name ? `طلب ${r.guest_name}` : '', status: 'draft',
      total_price: money(ctx, Math.round(milli(product.sale_price) * line.quantity)), void_reason: '', served_by_name: '', round: null,
    });
  }
  r.status = 'accepted';
  announce(ctx, 'SelfOrderRequest', r.id);
  announce(ctx, 'TableOrder', o.id);
  announce(ctx, 'Table', r.table);
  return { body: { table: r.table, order: orderOut(ctx, o) } };
}

function rejectSelfOrder(ctx) {
  needs(ctx, 'restaurant.take_orders');
  const r = find(stateOf(ctx).selfOrders, ctx.params[0]);
  if (r.status !== 'waiting') throw new HttpError(400, { error: 'عولج هذا الطلب من قبل.' });
  Object.assign(r, { status: 'rejected', reason: str(ctx.body?.reason) });
  announce(ctx, 'SelfOrderRequest', r.id);
  return { body: selfOrderOut(ctx, r) };
}

function tableByToken(ctx) {
  const st = stateOf(ctx);
  const t = st.tables.find((x) => x.qr_token === ctx.params[0] && x.is_active);
  if (!t) throw new HttpError(404, { error: 'الرابط غير صالح أو انتهت صلاحيته.' });
  return t;
}

function menuItems(ctx) {
  const st = stateOf(ctx);
  const cats = new Set(st.menuCategories);
  return storeOf(ctx).list('products').filter((p) => cats.has(p.category) && p.is_active !== false && p.is_pos_visible !== false);
}

function publicMenu(ctx) {
  const st = stateOf(ctx);
  const t = tableByToken(ctx);
  const products = menuItems(ctx);
  const categories = [...new Map(products.map((p) => [p.category, p.category_name])).entries()].map(([id, name]) => ({ id, name }));
  return {
    body: {
      store: { name: ctx.shop.settings.name, logo: ctx.shop.settings.logo ?? null },
      table: { area_name: st.areas.find((a) => a.id === t.area)?.name ?? '', label: t.label },
      categories,
      items: products.map((p) => ({ id: p.id, product_name: p.product_name, sale_price: p.sale_price, unit: p.unit ?? 'قطعة', image: p.image ?? null, category_id: p.category })),
      ordering_enabled: st.settings.allow_self_order === true,
    },
  };
}

function publicOrder(ctx) {
  const st = stateOf(ctx);
  const t = tableByToken(ctx);
  if (st.settings.allow_self_order !== true) throw new HttpError(400, { error: 'الطلب من الباركود غير مفعّل.' });
  const allowed = new Map(menuItems(ctx).map((p) => [str(p.id), p]));
  const lines = Array.isArray(ctx.body?.items) ? ctx.body.items : [];
  const items = [];
  for (const l of lines) {
    const p = allowed.get(str(l.product));
    const q = Math.floor(Number(l.quantity));
    if (!p || !(q > 0) || q > 99) throw new HttpError(400, { error: 'في الطلب صنفٌ غير صالح.' });
    items.push({ product: p.id, product_name: p.product_name, quantity: q });
  }
  if (!items.length) throw new HttpError(400, { error: 'الطلب فارغ.' });
  const r = { id: nextId(st, 'self'), table: t.id, guest_name: str(ctx.body?.guest_name).trim().slice(0, 60), items, status: 'waiting', created_at: nowIso(ctx) };
  st.selfOrders.push(r);
  announce(ctx, 'SelfOrderRequest', r.id, 'created');
  return { status: 201, body: { message: 'وصل طلبك' } };
}

// ---- The waiters' report ----

function waiterReport(ctx) {
  needs(ctx, 'reports.view');
  const st = stateOf(ctx);
  const q = ctx.url.searchParams;
  const zone = ctx.shop.settings.timezone || 'UTC';
  const day = (iso) => new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(Date.parse(iso));
  const start = q.get('start_date') ?? '0000-00-00';
  const end = q.get('end_date') ?? '9999-99-99';
  const settled = st.orders.filter((o) => o.status === 'settled' && day(o.closed_at) >= start && day(o.closed_at) <= end);
  const by = new Map();
  for (const o of settled) {
    const row = by.get(o.waiter) ?? { waiter_id: o.waiter, waiter_name: ctx.shop.userById(o.waiter)?.full_name ?? '', orders_count: 0, guests: 0, total: 0 };
    row.orders_count += 1;
    row.guests += o.guests_count;
    row.total += milli(orderOut(ctx, o).total_amount);
    by.set(o.waiter, row);
  }
  const waitersOut = [...by.values()].map(({ total, ...r }) => ({ ...r, total_sales: money(ctx, total) }));
  return { body: { waiters: waitersOut, avg_prep_seconds: settled.length ? 754 : 0 } };
}

module.exports = [
  ['GET', 'restaurant/areas/', areas],
  ['POST', 'restaurant/areas/', areas],
  ['PATCH', PATH(`areas\\/${ID}\\/`), area],
  ['DELETE', PATH(`areas\\/${ID}\\/`), area],
  ['GET', 'restaurant/tables/', tables],
  ['POST', 'restaurant/tables/', tables],
  ['PATCH', PATH(`tables\\/${ID}\\/`), table],
  ['DELETE', PATH(`tables\\/${ID}\\/`), table],
  ['POST', PATH(`tables\\/${ID}\\/state\\/`), tableState],
  ['GET', PATH(`tables\\/${ID}\\/qr\\/`), tableQr],
  ['POST', PATH(`tables\\/${ID}\\/rotate-qr\\/`), tableQr],
  ['GET', 'restaurant/orders/', orders],
  ['POST', 'restaurant/orders/', orders],
  ['GET', 'restaurant/orders/my/', myOrders],
  ['GET', 'restaurant/orders/waiters/', waiters],
  ['GET', PATH(`orders\\/(\\d+)\\/`), order],
  ['PATCH', PATH(`orders\\/(\\d+)\\/`), order],
  ['DELETE', PATH(`orders\\/(\\d+)\\/`), order],
  ['POST', PATH(`orders\\/${ID}\\/items\\/`), items],
  ['PATCH', PATH(`orders\\/${ID}\\/items\\/${ID}\\/`), item],
  ['DELETE', PATH(`orders\\/${ID}\\/items\\/${ID}\\/`), item],
  ['POST', PATH(`orders\\/${ID}\\/items\\/${ID}\\/served\\/`), itemServed],
  ['POST', PATH(`orders\\/${ID}\\/void-item\\/`), voidItem],
  ['POST', PATH(`orders\\/${ID}\\/send-to-kitchen\\/`), sendToKitchen],
  ['GET', PATH(`orders\\/${ID}\\/prebill\\/`), prebill],
  ['POST', PATH(`orders\\/${ID}\\/discount\\/`), discount],
  ['POST', PATH(`orders\\/${ID}\\/request-bill\\/`), requestBill],
  ['POST', PATH(`orders\\/${ID}\\/settle\\/`), settle],
  ['POST', PATH(`orders\\/${ID}\\/transfer\\/`), transfer],
  ['POST', PATH(`orders\\/${ID}\\/merge\\/`), merge],
  ['POST', PATH(`orders\\/${ID}\\/split\\/`), split],
  ['GET', 'restaurant/tickets/', tickets],
  ['GET', 'restaurant/tickets/stats/', ticketStats],
  ...['start', 'ready', 'served', 'reprint'].map((step) => ['POST', PATH(`tickets\\/${ID}\\/${step}\\/`), ticketMove(step)]),
  ['GET', 'restaurant/stations/', stations],
  ['POST', 'restaurant/stations/', stations],
  ['POST', 'restaurant/stations/seed-defaults/', seedStations],
  ['PATCH', PATH(`stations\\/(\\d+)\\/`), station],
  ['DELETE', PATH(`stations\\/(\\d+)\\/`), station],
  ['GET', 'restaurant/modifier-groups/', groups],
  ['POST', 'restaurant/modifier-groups/', groups],
  ['POST', 'restaurant/modifiers/', modifiers],
  ['DELETE', PATH(`modifiers\\/${ID}\\/`), modifier],
  ['GET', 'restaurant/settings/', settings],
  ['PUT', 'restaurant/settings/', settings],
  ['GET', 'restaurant/self-orders/', selfOrders],
  ['POST', PATH(`self-orders\\/${ID}\\/accept\\/`), acceptSelfOrder],
  ['POST', PATH(`self-orders\\/${ID}\\/reject\\/`), rejectSelfOrder],
  ['GET', 'restaurant/reports/waiters/', waiterReport],
  ['GET', PATH(`public\\/menu\\/${ID}\\/`), publicMenu],
  ['POST', PATH(`public\\/order\\/${ID}\\/`), publicOrder],
];
