'use strict';

const { HttpError } = require('../http-util');
const { baseQuantity } = require('../documents');
const { storeOf, bodyOf } = require('./jobs');
const { holds } = require('./users');

// Stock by warehouse and what changes it: warehouses, the movement ledger
// (computed from the shop's documents), adjustments and damages, transfers,
// stocktakes counted by a team (ops merged per user and location) and quick
// counts. Stock of the default warehouse is the shop's stock less what the
// other warehouses hold.

const TYPE_LABELS = {
  opening: 'رصيد افتتاحي / جرد', purchase: 'فاتورة شراء', purchase_reversal: 'إلغاء شراء', purchase_return: 'مرتجع شراء',
  purchase_return_reversal: 'إلغاء مرتجع شراء', sale: 'فاتورة بيع', sale_reversal: 'إلغاء بيع', sale_return: 'مرتجع بيع',
  sale_return_reversal: 'إلغاء مرتجع بيع', mfg_consumption: 'استهلاك خامات للتصنيع', mfg_production: 'توريد إنتاج',
  transfer_out: 'مناقلة صادرة', transfer_in: 'مناقلة واردة', variant_out: 'تصحيح متغيّر صادر', variant_in: 'تصحيح متغيّر وارد',
  reservation: 'حجز لطلب', reservation_release: 'فك حجز', damage: 'تالف / هالك', return: 'مرتجع تالف', adjustment: 'تعديل يدوي',
};
const GROUPS = {
  sales: ['sale', 'sale_reversal'], sale_returns: ['sale_return', 'sale_return_reversal'], purchases: ['purchase', 'purchase_reversal'],
  purchase_returns: ['purchase_return', 'purchase_return_reversal'],
  returns: ['sale_return', 'sale_return_reversal', 'purchase_return', 'purchase_return_reversal', 'return'],
  damage: ['damage', 'return'], manual: ['adjustment', 'opening'], transfers: ['transfer_out', 'transfer_in'], manufacturing: ['mfg_consumption', 'mfg_production'],
};
const REASONS = {
  unitemized_sale: ['بيع غير مفصّل', -1], damage: ['تالف', -1], expired: ['منتهي الصلاحية', -1], loss: ['فقد أو عجز غير مفسَّر', -1],
  internal_use: ['استهلاك المحل', -1], unrecorded_purchase: ['بضاعة بلا فاتورة شراء', 1], unrecorded_return: ['مرتجع زبون غير مسجّل', 1],
  count_error: ['خطأ عدّ أو إدخال سابق', 0],
};

const str = (v) => String(v ?? '').trim();
const round3 = (n) => Math.round(n * 1000) / 1000;
const q3 = (n) => String(round3(n));
const money2 = (n) => (Math.round(n * 100) / 100).toFixed(2);
const can = holds;

function warehousesOf(ctx) {
  ctx.shop.warehouses ??= [
    { id: 1, name: 'المعرض الرئيسي', warehouse_type: 'showroom', is_default: true, is_active: true, note: '', created_at: '2026-01-01T08:00:00Z' },
    { id: 2, name: 'معرض الفرع', warehouse_type: 'showroom', is_default: false, is_active: true, note: '', created_at: '2026-01-01T08:00:00Z' },
    { id: 3, name: 'المستودع الخلفي', warehouse_type: 'warehouse', is_default: false, is_active: true, note: 'مخزن البضاعة الواردة', created_at: '2026-01-01T08:00:00Z' },
  ];
  return ctx.shop.warehouses;
}
const defaultWarehouse = (ctx) => warehousesOf(ctx).find((w) => w.is_default) ?? warehousesOf(ctx)[0];
const warehouseName = (ctx, id) => warehousesOf(ctx).find((w) => String(w.id) === String(id))?.name ?? '';

/** Every movement of the shop's stock, oldest first, from its documents. */
function ledger(ctx) {
  const store = storeOf(ctx);
  const def = defaultWarehouse(ctx).id;
  const rows = [];
  const names = new Map(store.list('products').map((p) => [String(p.id), p]));
  const push = (r) => {
    const p = names.get(String(r.product));
    if (!p) return;
    const type = r.movement_type;
    rows.push({ id: r.id, product: p.id, product_name: p.product_name, unit: p.unit ?? 'حبة', warehouse: r.warehouse ?? def, warehouse_name: warehouseName(ctx, r.warehouse ?? def),
      quantity_delta: q3(r.delta), movement_type: type, movement_type_label: TYPE_LABELS[type] ?? type, unit_cost: r.unit_cost ?? p.purchase_price ?? '0',
      source_type: r.source_type ?? null, source_id: r.source_id ?? null, source_ref: r.source_ref ?? null, note: r.note ?? '', created_by: r.created_by ?? null,
      created_at: r.created_at, document_date: r.created_at, effective_date: r.created_at, reversed_by: r.reversed_by ?? null });
  };
  for (const p of store.list('products')) if (Number(p.opening_stock) > 0) push({ id: `o${p.id}`, product: p.id, delta: Number(p.opening_stock), movement_type: 'opening', created_at: p.created_at, warehouse: def });
  for (const s of store.list('sales')) for (const i of s.items ?? []) {
    push({ id: `s${s.id}-${i.product}`, product: i.product, delta: -baseQuantity(i), movement_type: 'sale', created_at: s.created_at, warehouse: s.warehouse, source_type: 'sale', source_id: s.id });
    if (s.is_cancelled) push({ id: `sr${s.id}-${i.product}`, product: i.product, delta: baseQuantity(i), movement_type: 'sale_reversal', created_at: s.updated_at, warehouse: s.warehouse, source_type: 'sale', source_id: s.id });
  }
  for (const r of store.list('sale_returns').filter((d) => !d.is_cancelled)) for (const i of r.items ?? []) push({ id: `r${r.id}-${i.product}`, product: i.product, delta: baseQuantity(i), movement_type: 'sale_return', created_at: r.created_at, source_type: 'sale_return', source_id: r.id });
  for (const p of store.list('purchases').filter((d) => !d.is_cancelled)) for (const i of p.items ?? []) push({ id: `p${p.id}-${i.product}`, product: i.product, delta: baseQuantity(i), movement_type: 'purchase', created_at: p.created_at, warehouse: i.warehouse ?? p.warehouse, source_type: 'purchase', source_id: p.id });
  for (const r of store.list('purchase_returns').filter((d) => !d.is_cancelled)) for (const i of r.items ?? []) push({ id: `pr${r.id}-${i.product}`, product: i.product, delta: -baseQuantity(i), movement_type: 'purchase_return', created_at: r.created_at, source_type: 'purchase_return', source_id: r.id });
  for (const m of store.list('stock_movements')) {
    const delta = m.quantity_delta !== undefined && m.quantity_delta !== null && m.quantity_delta !== '' ? Number(m.quantity_delta) : baseQuantity(m);
    push({ ...m, delta, movement_type: m.movement_type || 'adjustment' });
  }
  for (const t of store.list('stock_transfers')) for (const [k, i] of (t.items ?? []).entries()) {
    const q = Number(i.quantity) || 0;
    const ref = { kind: 'transfer', id: t.id, serial: t.serial };
    push({ id: `t${t.id}-${k}-out`, product: i.product, delta: -q, movement_type: 'transfer_out', warehouse: t.from_warehouse, created_at: t.created_at, source_type: 'stock_transfer', source_id: t.id, source_ref: ref });
    push({ id: `t${t.id}-${k}-in`, product: i.product, delta: q, movement_type: 'transfer_in', warehouse: t.to_warehouse, created_at: t.created_at, source_type: 'stock_transfer', source_id: t.id, source_ref: ref });
    if (t.is_cancelled) {
      push({ id: `t${t.id}-${k}-back-in`, product: i.product, delta: q, movement_type: 'transfer_in', warehouse: t.from_warehouse, created_at: t.updated_at, source_type: 'stock_transfer', source_id: t.id, source_ref: { ...ref, cancelled: true }, note: 'إلغاء التحويل' });
      push({ id: `t${t.id}-${k}-back-out`, product: i.product, delta: -q, movement_type: 'transfer_out', warehouse: t.to_warehouse, created_at: t.updated_at, source_type: 'stock_transfer', source_id: t.id, source_ref: { ...ref, cancelled: true }, note: 'إلغاء التحويل' });
    }
  }
  return rows.sort((a, b) => String(a.created_at).localeCompare(String(b.created_at)));
}

/** Stock per product and warehouse: the other warehouses from their movements, the default holds the rest. */
function stockByWarehouse(ctx) {
  const total = storeOf(ctx).balances().stock;
  const def = String(defaultWarehouse(ctx).id);
  const per = new Map();
  for (const r of ledger(ctx)) {
    if (String(r.warehouse) === def) continue;
    const key = `${r.product}|${r.warehouse}`;
    per.set(key, (per.get(key) ?? 0) + Number(r.quantity_delta));
  }
  return (product, warehouse) => {
    const p = String(product);
    if (warehouse !== undefined && warehouse !== null && String(warehouse) !== def) return round3(per.get(`${p}|${warehouse}`) ?? 0);
    let others = 0;
    for (const [k, v] of per) if (k.startsWith(`${p}|`)) others += v;
    const all = Number(total[p] ?? 0);
    return warehouse === undefined || warehouse === null ? round3(all) : round3(all - others);
  };
}

const ladderOf = (p) => [{ unit_name: p.unit ?? 'حبة', factor: 1 }, ...(p.units ?? []).map((u) => ({ unit_name: u.unit_name, factor: Number(u.conversion_factor) || 1 })).filter((u) => u.factor >= 1)]
  .sort((a, b) => b.factor - a.factor);

const tracked = (p) => p.track_stock !== false && p.product_type !== 'service' && !p.is_variant_parent;
const costOf = (p) => Number(p.average_cost) > 0 ? Number(p.average_cost) : Number(p.purchase_price) || 0;

function page(ctx, rows, size = 50) {
  const q = ctx.url.searchParams;
  const pageSize = Math.min(Math.max(Number(q.get('page_size')) || size, 1), 500);
  const at = Math.max(Number(q.get('page')) || 1, 1);
  return { count: rows.length, next: at * pageSize < rows.length ? `?page=${at + 1}` : null, previous: at > 1 ? `?page=${at - 1}` : null, results: rows.slice((at - 1) * pageSize, at * pageSize) };
}

// Warehouses.
function listWarehouses(ctx) {
  ctx.user();
  const stock = stockByWarehouse(ctx);
  const products = storeOf(ctx).list('products').filter(tracked);
  const q = ctx.url.searchParams;
  return {
    body: warehousesOf(ctx).filter((w) => (q.get('active') === null || String(w.is_active) === q.get('active')) && (q.get('warehouse_type') === null || w.warehouse_type === q.get('warehouse_type')))
      .map((w) => {
        const held = products.map((p) => [p, stock(p.id, w.id)]).filter(([, n]) => n > 0);
        return { ...w, products_in_stock: held.length, stock_value: money2(held.reduce((s, [p, n]) => s + n * costOf(p), 0)) };
      }),
  };
}

/**
 * The retail floor's balance of a warehouse: walk-in sales entered by amount
 * with no items, what counts with the reason "unitemized sale" matched of them, and
 * (when the shop estimates it) their cost at the floor's average cost ratio.
 */
function retailBalance(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const warehouse = ctx.url.searchParams.get('warehouse') ?? String(defaultWarehouse(ctx).id);
  const inWarehouse = (w) => String(w ?? defaultWarehouse(ctx).id) === warehouse;
  const retail = store.list('sales').filter((s) => !s.is_cancelled && !s.client && !(s.items ?? []).length && inWarehouse(s.warehouse));
  const total = retail.reduce((sum, s) => sum + Math.round(Number(s.amount ?? 0) * 1000), 0);
  const products = new Map(store.list('products').map((p) => [String(p.id), p]));
  let matched = 0;
  for (const m of store.list('stock_movements').filter((x) => inWarehouse(x.warehouse))) {
    for (const r of (m.reasons ?? []).filter((x) => x.reason === 'unitemized_sale')) matched += Math.round(Number(r.quantity) * Number(products.get(String(m.product))?.sale_price ?? 0) * 1000);
  }
  const unmatched = Math.max(0, total - matched);
  const body = { warehouse: Number(warehouse) || warehouse, warehouse_name: warehouseName(ctx, warehouse), retail_sales_total: money2(total / 1000), unmatched_count: retail.length,
    matched_total: money2(Math.min(matched, total) / 1000), unmatched_total: money2(unmatched / 1000) };
  if (ctx.shop.settings.estimate_unitemized_cost === true) body.estimated_cost = money2((unmatched * 0.7) / 1000);
  return { body };
}

function createWarehouse(ctx) {
  const user = ctx.user();
  if (!can(user, 'warehouses.manage')) throw new HttpError(403, { detail: 'ليست لديك صلاحية إدارة المخازن.' });
  const name = str(ctx.body?.name);
  if (name === '') throw new HttpError(400, { name: ['الرجاء إدخال اسم الموقع / المستودع.'] });
  const list = warehousesOf(ctx);
  const w = { id: Math.max(...list.map((x) => x.id)) + 1, name, warehouse_type: ctx.body?.warehouse_type === 'warehouse' ? 'warehouse' : 'showroom', is_default: false, is_active: true,
    note: str(ctx.body?.note), created_at: new Date(ctx.server.clock.now()).toISOString() };
  list.push(w);
  return { status: 201, body: w };
}

function findWarehouse(ctx) {
  const w = warehousesOf(ctx).find((x) => String(x.id) === ctx.params[0]);
  if (!w) throw new HttpError(404, { detail: 'Not found.' });
  return w;
}

function editWarehouse(ctx) {
  ctx.user();
  const w = findWarehouse(ctx);
  const b = ctx.body ?? {};
  if (b.is_active === false && w.is_default) throw new HttpError(400, { error: 'لا يمكن تعطيل المستودع الافتراضي.' });
  if (b.name !== undefined && str(b.name) === '') throw new HttpError(400, { name: ['الرجاء إدخال اسم الموقع / المستودع.'] });
  for (const k of ['name', 'warehouse_type', 'is_active', 'note']) if (b[k] !== undefined) w[k] = b[k];
  return { body: w };
}

function deleteWarehouse(ctx) {
  const user = ctx.user();
  if (!can(user, 'warehouses.delete')) throw new HttpError(403, { detail: 'حذف المستودعات متاح للمدير فقط.' });
  const w = findWarehouse(ctx);
  if (w.is_default) throw new HttpError(400, { error: 'لا يمكن حذف المستودع الافتراضي. غيّر الافتراضي أولاً.' });
  const stock = stockByWarehouse(ctx);
  if (storeOf(ctx).list('products').some((p) => stock(p.id, w.id) !== 0)) throw new HttpError(400, { error: 'لا يمكن حذف مستودع ما زالت فيه بضاعة.' });
  ctx.shop.warehouses = warehousesOf(ctx).filter((x) => x !== w);
  return { status: 204, body: Buffer.alloc(0) };
}

function setDefault(ctx) {
  ctx.user();
  const w = findWarehouse(ctx);
  for (const x of warehousesOf(ctx)) x.is_default = x === w;
  w.is_active = true;
  return { body: w };
}

function stockRows(ctx, warehouse, withZero) {
  const stock = stockByWarehouse(ctx);
  return storeOf(ctx).list('products').filter(tracked).map((p) => {
    const quantity = stock(p.id, warehouse);
    return { product: p.id, product_name: p.product_name, barcode: p.barcode ?? '', additional_barcodes: p.additional_barcodes ?? [], product_type: p.product_type ?? 'standard', unit: p.unit ?? 'حبة', category: p.category ?? null, category_name: p.category_name ?? '',
      warehouse: warehouse ?? null, warehouse_name: warehouse ? warehouseName(ctx, warehouse) : '', quantity: q3(quantity), total_quantity: q3(stock(p.id)),
      purchase_price: p.purchase_price ?? '0', sale_price: p.sale_price ?? '0', average_cost: p.average_cost ?? p.purchase_price ?? '0', min_stock_alert: p.min_stock_alert ?? null,
      stock_value: money2(quantity * costOf(p)), units: p.units ?? [] };
  }).filter((r) => withZero || Number(r.quantity) !== 0);
}

function warehouseStock(ctx) {
  ctx.user();
  findWarehouse(ctx);
  return { body: stockRows(ctx, ctx.params[0], ctx.url.searchParams.get('nonzero') === 'false') };
}

function productWarehouses(ctx) {
  ctx.user();
  const p = storeOf(ctx).find('products', ctx.params[0]);
  if (!p) throw new HttpError(404, { detail: 'Not found.' });
  const stock = stockByWarehouse(ctx);
  return { body: warehousesOf(ctx).map((w) => ({ warehouse: w.id, warehouse_name: w.name, is_default: w.is_default, quantity: q3(stock(p.id, w.id)) })) };
}

function summary(ctx) {
  ctx.user();
  const products = storeOf(ctx).list('products').filter((p) => p.is_active !== false && !p.is_variant_parent);
  const stock = stockByWarehouse(ctx);
  const on = products.filter(tracked);
  return { body: {
    tracked: on.length, untracked: products.length - on.length,
    total_value: money2(on.reduce((s, p) => s + Math.max(0, stock(p.id)) * (Number(p.purchase_price) || 0), 0)),
    low_stock: on.filter((p) => Number(p.min_stock_alert) > 0 && stock(p.id) <= Number(p.min_stock_alert)).length,
    negative: on.filter((p) => stock(p.id) < 0).length,
  } };
}

function lowStock(ctx) {
  ctx.user();
  const stock = stockByWarehouse(ctx);
  return { body: storeOf(ctx).list('products').filter(tracked).filter((p) => Number(p.min_stock_alert) > 0 && stock(p.id) <= Number(p.min_stock_alert))
    .map((p) => ({ product: p.id, product_name: p.product_name, quantity: q3(stock(p.id)), min_stock_alert: p.min_stock_alert })) };
}

// The ledger.
function filteredMovements(ctx) {
  const q = ctx.url.searchParams;
  const group = q.get('movement_group');
  const text = str(q.get('q') ?? q.get('search')).toLowerCase();
  let rows = ledger(ctx).filter((r) => (q.get('product') === null || String(r.product) === q.get('product'))
    && (q.get('warehouse') === null || q.get('warehouse') === '' || String(r.warehouse) === q.get('warehouse'))
    && (q.get('movement_type') === null || r.movement_type === q.get('movement_type'))
    && (group === null || group === '' || (GROUPS[group] ?? []).includes(r.movement_type))
    && (q.get('direction') !== 'in' || Number(r.quantity_delta) > 0) && (q.get('direction') !== 'out' || Number(r.quantity_delta) < 0)
    && (text === '' || `${r.product_name} ${r.warehouse_name} ${r.note}`.toLowerCase().includes(text)));
  if (q.get('product')) {
    let balance = 0;
    rows = rows.map((r) => ({ ...r, balance_after: q3((balance += Number(r.quantity_delta))) }));
  }
  return rows.reverse();
}

function movements(ctx) {
  ctx.user();
  return { body: page(ctx, filteredMovements(ctx)) };
}

function movementSummary(ctx) {
  ctx.user();
  const rows = filteredMovements(ctx);
  const sum = (f) => q3(rows.map((r) => Number(r.quantity_delta)).filter(f).reduce((a, b) => a + Math.abs(b), 0));
  return { body: { count: rows.length, total_in: sum((n) => n > 0), total_out: sum((n) => n < 0) } };
}

function createMovement(ctx) {
  const user = ctx.user();
  const b = bodyOf(ctx) ?? {};
  const product = storeOf(ctx).find('products', b.product);
  if (!product) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  const delta = Number(b.quantity_delta);
  if (!Number.isFinite(delta) || delta === 0) throw new HttpError(400, { quantity_delta: ['الرجاء إدخال كمية تسوية صالحة غير الصفر.'] });
  const type = ['adjustment', 'damage', 'opening'].includes(b.movement_type) ? b.movement_type : 'adjustment';
  if (type === 'damage' && delta > 0) throw new HttpError(400, { quantity_delta: ['الكمية يجب أن تكون أكبر من صفر'] });
  const warehouse = b.warehouse ?? defaultWarehouse(ctx).id;
  if (!warehousesOf(ctx).some((w) => String(w.id) === String(warehouse))) throw new HttpError(400, { warehouse: ['المستودع غير موجود.'] });
  const doc = storeOf(ctx).insert('stock_movements', { product: product.id, quantity_delta: q3(delta), movement_type: type, warehouse: Number(warehouse) || warehouse, note: str(b.note), created_by: user.id });
  return { status: 201, body: ledger(ctx).find((r) => r.id === doc.id) };
}

function reverseMovement(ctx) {
  const user = ctx.user();
  const store = storeOf(ctx);
  const m = store.find('stock_movements', ctx.params[0]);
  if (!m) throw new HttpError(404, { detail: 'Not found.' });
  if (m.movement_type !== 'damage') throw new HttpError(400, { error: 'تُعكس حركات التالف وحدها.' });
  if (m.reversed_by) throw new HttpError(400, { error: 'عُكست هذه الحركة من قبل.' });
  const back = store.insert('stock_movements', { product: m.product, quantity_delta: q3(-Number(m.quantity_delta)), movement_type: 'return', warehouse: m.warehouse, note: str(ctx.body?.note) || 'عكس حركة تالف', created_by: user.id, source_type: 'movement', source_id: m.id });
  store.update(m, { reversed_by: back.id });
  return { status: 201, body: ledger(ctx).find((r) => r.id === back.id) };
}

function openingStock(ctx) {
  const user = ctx.user();
  const b = ctx.body ?? {};
  const lines = Array.isArray(b.lines) ? b.lines : [];
  if (!lines.length) throw new HttpError(400, { lines: ['أضف صنفاً واحداً على الأقل.'] });
  const store = storeOf(ctx);
  const made = lines.map((l) => {
    if (!store.find('products', l.product)) throw new HttpError(400, { lines: [`الصنف ${l.product} غير موجود.`] });
    return store.insert('stock_movements', { product: l.product, quantity_delta: q3(Number(l.quantity) || 0), movement_type: 'opening', unit_cost: str(l.unit_cost) || '0', warehouse: defaultWarehouse(ctx).id, note: str(b.note), created_by: user.id });
  });
  return { status: 201, body: { created: made.length } };
}

// Transfers.
function transferView(ctx, t) {
  return { ...t, from_warehouse_name: warehouseName(ctx, t.from_warehouse), to_warehouse_name: warehouseName(ctx, t.to_warehouse) };
}

function listTransfers(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const rows = storeOf(ctx).list('stock_transfers').filter((t) => (!q.get('warehouse') || [String(t.from_warehouse), String(t.to_warehouse)].includes(q.get('warehouse')))
    && (!q.get('status') || (q.get('status') === 'cancelled') === !!t.is_cancelled)).map((t) => transferView(ctx, t)).reverse();
  return { body: page(ctx, rows) };
}

function oneTransfer(ctx) {
  ctx.user();
  const t = storeOf(ctx).find('stock_transfers', ctx.params[0]);
  if (!t) throw new HttpError(404, { detail: 'Not found.' });
  return { body: transferView(ctx, t) };
}

function createTransfer(ctx) {
  const user = ctx.user();
  const b = bodyOf(ctx) ?? {};
  const active = warehousesOf(ctx).filter((w) => w.is_active);
  const from = active.find((w) => String(w.id) === String(b.from_warehouse));
  const to = active.find((w) => String(w.id) === String(b.to_warehouse));
  if (!from || !to) throw new HttpError(400, { error: 'اختر مستودعين فعّالين.' });
  if (from === to) throw new HttpError(400, { error: 'لا يمكن النقل من وإلى نفس المستودع' });
  const store = storeOf(ctx);
  const items = (Array.isArray(b.items) ? b.items : []).map((i) => ({ product: i.product, quantity: Number(i.quantity) })).filter((i) => i.quantity > 0);
  if (!items.length) throw new HttpError(400, { items: ['الرجاء إضافة صنف واحد على الأقل للمناقلة'] });
  const stock = stockByWarehouse(ctx);
  for (const i of items) {
    const p = store.find('products', i.product);
    if (!p) throw new HttpError(400, { items: [`الصنف ${i.product} غير موجود.`] });
    if (stock(p.id, from.id) < i.quantity) throw new HttpError(400, { error: `رصيد «${p.product_name}» في «${from.name}» ${q3(stock(p.id, from.id))} فقط.` });
  }
  const serial = `TR-${String(store.list('stock_transfers').length + 1).padStart(4, '0')}`;
  const doc = store.insert('stock_transfers', { serial, from_warehouse: from.id, to_warehouse: to.id, note: str(b.note), is_cancelled: false, created_by: user.id,
    client_uuid: b.client_uuid ?? ctx.req.headers['x-offline-mutation-id'] ?? null,
    items: items.map((i) => ({ ...i, quantity: q3(i.quantity), product_name: store.find('products', i.product).product_name, unit: store.find('products', i.product).unit ?? 'حبة' })) });
  return { status: 201, body: transferView(ctx, doc) };
}

function cancelTransfer(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const t = store.find('stock_transfers', ctx.params[0]);
  if (!t) throw new HttpError(404, { detail: 'Not found.' });
  if (t.is_cancelled) throw new HttpError(400, { error: 'أُلغي هذا التحويل من قبل.' });
  return { body: transferView(ctx, store.update(t, { is_cancelled: true })) };
}

function transferPdf(ctx) {
  ctx.user();
  const t = storeOf(ctx).find('stock_transfers', ctx.params[0]);
  if (!t) throw new HttpError(404, { detail: 'Not found.' });
  return { body: Buffer.from(`%PDF-1.4\n% ${t.serial}\n%%EOF\n`), headers: { 'Content-Type': 'application/pdf' } };
}

module.exports = { TYPE_LABELS, REASONS, warehousesOf, defaultWarehouse, warehouseName, ledger, stockByWarehouse, ladderOf, tracked, page, can, str, q3, round3 };
module.exports.routes = [
  ['GET', 'inventory/retail-balance/', retailBalance],
  ['GET', 'inventory/warehouses/', listWarehouses],
  ['POST', 'inventory/warehouses/', createWarehouse],
  ['PATCH', /^inventory\/warehouses\/([^/]+)\/$/, editWarehouse],
  ['DELETE', /^inventory\/warehouses\/([^/]+)\/$/, deleteWarehouse],
  ['POST', /^inventory\/warehouses\/([^/]+)\/set-default\/$/, setDefault],
  ['GET', /^inventory\/warehouses\/([^/]+)\/stock\/$/, warehouseStock],
  ['GET', /^inventory\/product-warehouses\/([^/]+)\/$/, productWarehouses],
  ['GET', 'inventory/summary/', summary],
  ['GET', 'inventory/low-stock/', lowStock],
  ['GET', 'inventory/movements/', movements],
  ['POST', 'inventory/movements/', createMovement],
  ['GET', 'inventory/movements/summary/', movementSummary],
  ['POST', /^inventory\/movements\/([^/]+)\/reverse\/$/, reverseMovement],
  ['POST', 'inventory/opening-stock/', openingStock],
  ['GET', 'inventory/transfers/', listTransfers],
  ['POST', 'inventory/transfers/', createTransfer],
  ['GET', /^inventory\/transfers\/([^/]+)\/$/, oneTransfer],
  ['POST', /^inventory\/transfers\/([^/]+)\/cancel\/$/, cancelTransfer],
  ['GET', /^inventory\/transfers\/([^/]+)\/pdf\/$/, transferPdf],
];
