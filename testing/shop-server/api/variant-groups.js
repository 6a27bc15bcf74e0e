'use strict';

const { HttpError } = require('../http-util');
const { storeOf, announce } = require('./jobs');
const { requireAny } = require('./users');

// Variant groups: grouping independent products under a new parent, adding
// variants by new axis values, detaching one, dissolving the group, moving
// stock between variants, and the server's grouping suggestions.

const str = (v) => String(v ?? '').trim();
const GROUPABLE = new Set(['standard', 'weighted']);
const CONFIG_KEYS = ['variant_sale_mode', 'variant_allocation_strategy', 'variant_split_quantity', 'variant_price_policy', 'variant_auto_correct',
  'variant_receipt_style', 'variant_low_stock_scope', 'group_min_stock_alert'];

const isChild = (p) => p.parent_product !== null && p.parent_product !== undefined && p.parent_product !== '';
const childrenOf = (store, parent) => store.list('products').filter((p) => String(p.parent_product) === String(parent.id))
  .sort((a, b) => (Number(a.variant_sort_order) || 0) - (Number(b.variant_sort_order) || 0) || Number(a.id) - Number(b.id));
const stockOf = (store) => store.balances().stock;
const withStock = (store, p, stock = stockOf(store)) => ({ ...p, stock_quantity: stock[String(p.id)] ?? 0 });

function parentOf(ctx) {
  const store = storeOf(ctx);
  const doc = store.find('products', ctx.params.id);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

/** A group's parent with its children and their total stock, as the group page reads it. */
function groupView(store, parent) {
  const stock = stockOf(store);
  const children = childrenOf(store, parent).map((c) => withStock(store, c, stock));
  return { ...parent, variants: children, variants_stock_total: children.reduce((s, c) => s + Number(c.stock_quantity || 0), 0) };
}

/** What a grouping would make: refused when the products cannot be grouped or the labels are not one each. */
function groupPlan(store, body, policy) {
  const ids = Array.isArray(body.product_ids) ? body.product_ids.map(String) : [];
  const products = ids.map((id) => store.find('products', id)).filter(Boolean);
  if (products.length < 2 || products.length !== ids.length) throw new HttpError(400, { product_ids: ['اختر صنفين على الأقل'] });
  if (products.some((p) => p.is_variant_parent || isChild(p) || !GROUPABLE.has(p.product_type ?? 'standard'))) {
    throw new HttpError(400, { product_ids: ['التجميع كمجموعة متاح للأصناف المستقلة العادية والوزنية فقط'] });
  }
  const name = str(body.parent_name);
  if (name === '') throw new HttpError(400, { parent_name: ['هذا الحقل مطلوب.'] });
  const labels = ids.map((id) => str(body.labels?.[id]));
  if (labels.some((l) => l === '') || new Set(labels).size !== labels.length) throw new HttpError(400, { labels: ['لكل متغيّر عنوانٌ غير فارغ ولا مكرّر.'] });
  const axis = str(body.axis_name) || 'النوع';
  const order = Array.isArray(body.sort_order) ? body.sort_order.map(String) : ids;
  const prices = new Set(products.map((p) => Number(p.sale_price ?? 0)));
  const imageFrom = products.find((p) => String(p.id) === String(body.image_from));
  const price = body.unify_price ? products.find((p) => String(p.id) === order[0])?.sale_price ?? products[0].sale_price : products[0].sale_price;
  const variants = products.map((p, i) => ({ id: p.id, product_name: p.product_name, variant_label: labels[i], variant_sort_order: Math.max(order.indexOf(String(p.id)), 0) + 1,
    sale_price: body.unify_price ? price : p.sale_price }));
  // One price for the whole group unless the shop (or this group) sells the parent's price on a press.
  const samePrice = (body.config?.variant_price_policy ?? policy ?? 'require_same') === 'require_same';
  const differ = !body.unify_price && prices.size > 1;
  const blockers = differ && samePrice ? ['أسعار المتغيّرات مختلفة: وحّد السعر، أو اجعل سياسة السعر «سعر المجموعة».'] : [];
  const warnings = differ && !samePrice ? ['أسعار المتغيّرات مختلفة: يبيع الكاشير كل متغيّر بسعره عند المسح.'] : [];
  return { products, axis, name, price, variants: variants.sort((a, b) => a.variant_sort_order - b.variant_sort_order), warnings, blockers, image: imageFrom?.image ?? null };
}

function group(ctx) {
  requireAny(ctx, 'products.group');
  const store = storeOf(ctx);
  const body = ctx.body ?? {};
  const plan = groupPlan(store, body, ctx.shop.settings.variant_price_policy);
  const config = Object.fromEntries(CONFIG_KEYS.filter((k) => body.config?.[k] !== undefined).map((k) => [k, body.config[k]]));
  const preview = { parent: { product_name: plan.name, variant_axes: [{ name: plan.axis, values: plan.variants.map((v) => v.variant_label) }], sale_price: plan.price, ...config },
    variants: plan.variants, warnings: plan.warnings, blockers: plan.blockers };
  if (body.dry_run) return { body: { dry_run: true, ...preview } };
  if (plan.blockers.length) throw new HttpError(400, { error: plan.blockers[0], blockers: plan.blockers });
  const first = plan.products[0];
  const category = body.category !== undefined && body.category !== '' ? body.category : first.category ?? null;
  const parent = store.insert('products', {
    product_name: plan.name, product_type: first.product_type ?? 'standard', unit: first.unit ?? 'حبة', sale_price: plan.price, purchase_price: first.purchase_price ?? '0',
    category, category_name: store.find('product_categories', category)?.name ?? (String(category) === String(first.category) ? first.category_name : ''),
    is_variant_parent: true, variant_axes: preview.parent.variant_axes, image: plan.image, is_active: true, is_pos_visible: true, track_stock: true, ...config,
  });
  delete parent.local_id;
  for (const v of plan.variants) {
    const p = plan.products.find((x) => String(x.id) === String(v.id));
    store.update(p, { parent_product: parent.id, variant_label: v.variant_label, variant_attributes: { [plan.axis]: v.variant_label }, variant_sort_order: v.variant_sort_order, sale_price: v.sale_price });
    announce(ctx, 'products', p, 'updated');
  }
  announce(ctx, 'products', parent, 'created');
  return { status: 201, body: groupView(store, parent) };
}

/** New variants for axis values the group does not have yet; each is a new product copying the parent. */
function generate(ctx) {
  requireAny(ctx, 'products.group');
  const store = storeOf(ctx);
  const parent = parentOf(ctx);
  const [axis] = Array.isArray(ctx.body?.axes) ? ctx.body.axes : [];
  const name = str(axis?.name) || parent.variant_axes?.[0]?.name || 'النوع';
  const existing = new Set(childrenOf(store, parent).map((c) => str(c.variant_label)));
  const values = [...new Set((axis?.values ?? []).map(str).filter((v) => v !== '' && !existing.has(v)))];
  if (!values.length) throw new HttpError(400, { axes: ['لا قيم جديدة لإضافتها.'] });
  const prefix = str(ctx.body?.barcode_prefix);
  let order = childrenOf(store, parent).reduce((m, c) => Math.max(m, Number(c.variant_sort_order) || 0), 0);
  const made = values.map((value, i) => {
    const child = store.insert('products', {
      product_name: `${parent.product_name} ${value}`, product_type: parent.product_type ?? 'standard', unit: parent.unit ?? 'حبة', sale_price: parent.sale_price, purchase_price: parent.purchase_price ?? '0',
      category: parent.category ?? null, category_name: parent.category_name ?? '', barcode: prefix ? `${prefix}${String(i + 1).padStart(2, '0')}` : null,
      parent_product: parent.id, variant_label: value, variant_attributes: { [name]: value }, variant_sort_order: ++order, is_active: true, is_pos_visible: true, track_stock: true,
    });
    delete child.local_id;
    return announce(ctx, 'products', child, 'created');
  });
  const axes = [{ name, values: [...(parent.variant_axes?.[0]?.values ?? [...existing]), ...values] }];
  announce(ctx, 'products', store.update(parent, { variant_axes: axes }), 'updated');
  return { status: 201, body: { created: made.map((c) => withStock(store, c)), group: groupView(store, parent) } };
}

/** A stock left on a variant asks for a count first unless the caller insists. */
function refuseWithStock(store, products, force) {
  const stock = stockOf(store);
  const held = products.filter((p) => Number(stock[String(p.id)] ?? 0) !== 0);
  if (held.length && !force) {
    throw new HttpError(409, { code: 'HAS_STOCK', detail: `لدى ${held.map((p) => `«${p.product_name}»`).join('، ')} رصيد؛ أكّد لإتمام العملية.`, products: held.map((p) => p.id) });
  }
}

function release(ctx, store, child) {
  store.update(child, { parent_product: null, variant_label: null, variant_attributes: null, variant_sort_order: null, exclude_from_auto: false });
  announce(ctx, 'products', child, 'updated');
}

function detach(ctx) {
  requireAny(ctx, 'products.group');
  const store = storeOf(ctx);
  const child = parentOf(ctx);
  if (!isChild(child)) throw new HttpError(400, { detail: 'الصنف ليس ضمن مجموعة.' });
  refuseWithStock(store, [child], ctx.body?.force === true);
  const parent = store.find('products', child.parent_product);
  release(ctx, store, child);
  if (parent) announce(ctx, 'products', parent, 'updated');
  return { body: { product: withStock(store, child), group: parent ? groupView(store, parent) : null } };
}

function ungroup(ctx) {
  requireAny(ctx, 'products.group');
  const store = storeOf(ctx);
  const parent = parentOf(ctx);
  if (!parent.is_variant_parent) throw new HttpError(400, { detail: 'الصنف ليس رأس مجموعة.' });
  const children = childrenOf(store, parent);
  refuseWithStock(store, children, ctx.body?.force === true);
  for (const c of children) release(ctx, store, c);
  store.update(parent, { is_deleted: true, deleted_at: new Date(ctx.server.clock.now()).toISOString() });
  announce(ctx, 'products', parent, 'deleted');
  return { body: { released: children.map((c) => c.id) } };
}

/** Stock moved from one variant to another of the same group, as two movements. */
function reallocate(ctx) {
  requireAny(ctx, 'products.group');
  const store = storeOf(ctx);
  const from = parentOf(ctx);
  const to = store.find('products', ctx.body?.to);
  const quantity = Number(ctx.body?.quantity);
  if (!to || !(quantity > 0) || String(to.id) === String(from.id)) throw new HttpError(400, { quantity: ['اختر المتغيّر وكميةً أكبر من صفر.'] });
  if (!isChild(from) || String(to.parent_product) !== String(from.parent_product)) throw new HttpError(400, { to: ['المتغيّران ليسا من مجموعة واحدة.'] });
  const have = Number(stockOf(store)[String(from.id)] ?? 0);
  if (quantity > have) throw new HttpError(400, { quantity: [`رصيد «${from.product_name}» ${have} فقط.`] });
  const note = str(ctx.body?.note);
  const out = store.insert('stock_movements', { product: from.id, quantity_delta: String(-quantity), movement_type: 'variant_reallocation', warehouse: 1, note, source_type: 'reallocation', source_id: to.id });
  store.insert('stock_movements', { product: to.id, quantity_delta: String(quantity), movement_type: 'variant_reallocation', warehouse: 1, note, source_type: 'reallocation', source_id: from.id });
  const log = (ctx.shop.variantReallocations ??= []);
  const record = { id: log.length + 1, from_product: from.id, from_label: from.variant_label, to_product: to.id, to_label: to.variant_label, quantity: String(quantity), note,
    movement: out.id, user: ctx.user().username, created_at: new Date(ctx.server.clock.now()).toISOString() };
  log.push(record);
  for (const p of [from, to]) announce(ctx, 'products', p, 'updated');
  return { status: 201, body: record };
}

function reallocations(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const product = parentOf(ctx);
  const ids = new Set((product.is_variant_parent ? childrenOf(store, product) : [product]).map((p) => String(p.id)));
  return { body: (ctx.shop.variantReallocations ?? []).filter((r) => ids.has(String(r.from_product)) || ids.has(String(r.to_product))).slice().reverse() };
}

/**
 * Independent products whose names differ only in their last word, when that
 * word is a size, a number or a taught variant word: one suggestion per stem.
 */
function suggestions(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const words = new Set([...(ctx.shop.settings.variant_words ?? []), 'صغير', 'وسط', 'كبير', 'S', 'M', 'L', 'XL']);
  const dismissed = new Set(ctx.shop.dismissedGroupSuggestions ?? []);
  const stems = new Map();
  for (const p of store.list('products')) {
    if (p.is_variant_parent || isChild(p) || !GROUPABLE.has(p.product_type ?? 'standard') || p.is_active === false) continue;
    const parts = str(p.product_name).split(/\s+/);
    const last = parts.pop();
    if (!parts.length || !(words.has(last) || /^\d+([.,]\d+)?\D{0,3}$/.test(last))) continue;
    const stem = parts.join(' ');
    stems.set(stem, [...(stems.get(stem) ?? []), { id: p.id, product_name: p.product_name, label: last }]);
  }
  const body = [...stems].filter(([stem, ps]) => ps.length >= 2 && !dismissed.has(stem)).map(([stem, ps]) => ({ key: stem, parent_name: stem, axis_name: 'النوع', products: ps }));
  return { body };
}

function dismiss(ctx) {
  requireAny(ctx, 'products.group');
  const key = str(ctx.body?.key);
  if (key === '') throw new HttpError(400, { key: ['هذا الحقل مطلوب.'] });
  ctx.shop.dismissedGroupSuggestions = [...new Set([...(ctx.shop.dismissedGroupSuggestions ?? []), key])];
  return { body: { dismissed: key } };
}

function teachWord(ctx) {
  requireAny(ctx, 'products.group');
  const word = str(ctx.body?.word);
  if (word === '' || /\s/.test(word)) throw new HttpError(400, { word: ['اكتب كلمة واحدة.'] });
  const words = ctx.shop.settings.variant_words ?? [];
  if (!words.includes(word)) ctx.shop.settings.variant_words = [...words, word];
  return { body: { variant_words: ctx.shop.settings.variant_words } };
}

module.exports = [
  ['POST', 'products/group/', group],
  ['GET', 'products/group-suggestions/', suggestions],
  ['POST', 'products/group-suggestions/dismiss/', dismiss],
  ['POST', 'products/variant-words/', teachWord],
  ['POST', 'products/:id/generate-variants/', generate],
  ['POST', 'products/:id/ungroup/', ungroup],
  ['POST', 'products/:id/detach/', detach],
  ['POST', 'products/:id/reallocate/', reallocate],
  ['GET', 'products/:id/reallocations/', reallocations],
];
