'use strict';

const { HttpError, uploadedText } = require('../http-util');
const { keepMedia, safeName } = require('../media');
const { storeOf, bodyOf, checkVersion, announce } = require('./jobs');
const { codesOf } = require('./catalog');
const { xlsx } = require('../xlsx');
const { holds } = require('./users');

// The product screens' writes and lists beyond what the tills read
// (api/catalog.js): create and edit with packing units and barcode checks,
// delete and restore, packing units, production, categories, CSV import and
// merging duplicates.

const CSV_COLUMNS = ['اسم الصنف', 'الباركود', 'كود الميزان', 'القسم', 'نوع الصنف', 'الوحدة', 'سعر الشراء', 'سعر البيع', 'تتبع المخزون', 'حد التنبيه', 'ملاحظات'];
const TYPES = new Set(['standard', 'weighted', 'service', 'raw_material', 'manufactured']);

const str = (v) => String(v ?? '').trim();
let nextUnitId = 50_000;


function withStock(ctx, p) {
  return storeOf(ctx).withBalance('products', p);
}

/** The product's fields as stored: `units_data` becomes `units` (with ids), `recipe_items_data` becomes `recipe_items`. */
function fieldsOf(ctx, body, current) {
  const { units_data: unitsData, recipe_items_data: recipeData, entity_id: _e, attachments, image: _i, ...fields } = body;
  if (fields.product_name !== undefined && str(fields.product_name) === '') throw new HttpError(400, { product_name: ['هذا الحقل مطلوب.'] });
  if (fields.product_type !== undefined && !TYPES.has(fields.product_type)) throw new HttpError(400, { product_type: ['نوع الصنف غير معروف.'] });
  if (Array.isArray(unitsData)) {
    const old = current?.units ?? [];
    fields.units = unitsData.map((u) => {
      const factor = Number(u.conversion_factor);
      if (!Number.isInteger(factor) || factor <= 0) throw new HttpError(400, { units_data: ['معامل التحويل يجب أن يكون عدداً صحيحاً أكبر من صفر.'] });
      const same = old.find((o) => (u.id !== undefined && String(o.id) === String(u.id)) || o.unit_name === u.unit_name);
      return { ...u, id: same?.id ?? nextUnitId++, conversion_factor: String(factor) };
    });
  }
  if (Array.isArray(recipeData)) {
    const products = storeOf(ctx).list('products');
    fields.recipe_items = recipeData.map((r) => {
      const c = products.find((p) => String(p.id) === String(r.component_product));
      return { ...r, component_name: c?.product_name ?? '', component_unit: c?.unit ?? 'حبة', component_purchase_price: c?.purchase_price ?? '0' };
    });
  }
  const image = attachments?.find((a) => a.field === 'image');
  if (image) fields.image = keepMedia(ctx.shop, 'products', `${Date.now()}-${safeName(image.filename)}`, ctx.form?.parts.find((p) => p.name === 'image' && p.filename !== undefined));
  return fields;
}

/** Refuses a barcode another live product already answers to. */
function checkCodes(ctx, fields, self) {
  const mine = [fields.barcode, ...(fields.additional_barcodes ?? []), ...(fields.units ?? []).map((u) => u.barcode)].map((b) => str(typeof b === 'object' ? b?.barcode : b)).filter(Boolean);
  for (const other of storeOf(ctx).list('products')) {
    if (self && other.id === self.id) continue;
    const taken = codesOf(other);
    const clash = mine.find((c) => taken.includes(c));
    if (!clash) continue;
    const field = clash === str(fields.barcode) ? 'barcode' : (fields.additional_barcodes ?? []).map(str).includes(clash) ? 'additional_barcodes' : 'units_data';
    throw new HttpError(400, { [field]: [`الباركود ${clash} مستخدم للصنف «${other.product_name}».`] });
  }
}

function create(ctx) {
  ctx.user();
  const body = bodyOf(ctx) ?? {};
  const fields = fieldsOf(ctx, body, null);
  checkCodes(ctx, fields, null);
  const uuid = body.client_uuid ?? ctx.req.headers['x-offline-mutation-id'] ?? null;
  const doc = storeOf(ctx).insert('products', { product_type: 'standard', unit: 'حبة', track_stock: true, is_active: true, is_pos_visible: true, ...fields, client_uuid: uuid });
  delete doc.local_id;
  return { status: 201, body: withStock(ctx, announce(ctx, 'products', doc, 'created')) };
}

function target(ctx) {
  const doc = storeOf(ctx).find('products', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

function edit(ctx) {
  ctx.user();
  const doc = target(ctx);
  checkVersion({ ...ctx, collection: 'products' }, doc);
  const fields = fieldsOf(ctx, bodyOf(ctx) ?? {}, doc);
  checkCodes(ctx, { ...doc, ...fields }, doc);
  return { body: withStock(ctx, announce(ctx, 'products', storeOf(ctx).update(doc, fields), 'updated')) };
}

function remove(ctx) {
  ctx.user();
  const doc = target(ctx);
  storeOf(ctx).update(doc, { is_deleted: true, deleted_at: new Date(ctx.server.clock.now()).toISOString() });
  announce(ctx, 'products', doc, 'deleted');
  return { status: 204, body: Buffer.alloc(0) };
}

function deleted(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const search = str(q.get('search')).toLowerCase();
  const barcode = str(q.get('barcode'));
  const all = (storeOf(ctx).collections.products ?? []).filter((p) => p.is_deleted)
    .filter((p) => (search === '' || String(p.product_name).toLowerCase().includes(search)) && (barcode === '' || codesOf(p).includes(barcode)));
  const size = Math.min(Math.max(Number(q.get('page_size')) || 50, 1), 200);
  const page = Math.max(Number(q.get('page')) || 1, 1);
  return { body: { count: all.length, next: page * size < all.length ? `?page=${page + 1}` : null, previous: page > 1 ? `?page=${page - 1}` : null, results: all.slice((page - 1) * size, page * size) } };
}

function restore(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = (store.collections.products ?? []).find((p) => String(p.id) === ctx.params[0] && p.is_deleted);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  store.update(doc, { is_deleted: false, deleted_at: null });
  const variants = (store.collections.products ?? []).filter((p) => p.is_deleted && String(p.parent_product) === String(doc.id));
  for (const v of variants) store.update(v, { is_deleted: false });
  announce(ctx, 'products', doc, 'updated');
  return { body: { product: withStock(ctx, doc), restored_variants: variants.length } };
}

function addUnit(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  const product = storeOf(ctx).find('products', body.product);
  if (!product) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  const name = str(body.unit_name);
  const factor = Number(body.conversion_factor);
  if (name === '') throw new HttpError(400, { unit_name: ['هذا الحقل مطلوب.'] });
  if (!Number.isInteger(factor) || factor <= 0) throw new HttpError(400, { conversion_factor: ['معامل التحويل يجب أن يكون عدداً صحيحاً أكبر من صفر.'] });
  if (body.barcode) checkCodes(ctx, { barcode: body.barcode }, product);
  const unit = { id: nextUnitId++, unit_name: name, conversion_factor: String(factor), barcode: str(body.barcode) || null,
    purchase_price: str(body.purchase_price) || '0', sale_price: str(body.sale_price) || '0', is_pos_selectable: body.is_pos_selectable !== false };
  storeOf(ctx).update(product, { units: [...(product.units ?? []).filter((u) => u.unit_name !== name), unit] });
  announce(ctx, 'products', product, 'updated');
  return { status: 201, body: { ...unit, product: product.id } };
}

/** A production order: the materials of the recipe off stock, the product on. */
function produce(ctx) {
  ctx.user();
  const product = target(ctx);
  const quantity = Number(ctx.body?.quantity);
  if (!(quantity > 0)) throw new HttpError(400, { quantity: ['الرجاء إدخال كمية إنتاج صالحة'] });
  if (product.product_type !== 'manufactured') throw new HttpError(400, { error: 'الصنف ليس مصنّعاً.' });
  const store = storeOf(ctx);
  const stock = store.balances().stock;
  const yieldOf = Number(product.recipe_yield) > 0 ? Number(product.recipe_yield) : 1;
  const needs = (product.recipe_items ?? []).map((r) => ({
    product: r.component_product, quantity: Math.round(((Number(r.quantity) || 0) * (1 + (Number(r.waste_percentage) || 0) / 100) * quantity / yieldOf) * 10000) / 10000,
  }));
  const short = needs.find((n) => (stock[String(n.product)] ?? 0) < n.quantity);
  if (short) throw new HttpError(400, { error: `لا يكفي رصيد المادة «${store.find('products', short.product)?.product_name ?? short.product}» للإنتاج.` });
  const note = str(ctx.body?.note);
  for (const n of needs) store.insert('stock_movements', { product: n.product, quantity_delta: String(-n.quantity), movement_type: 'mfg_consumption', warehouse: 1, note, source_type: 'production', source_id: product.id });
  const made = store.insert('stock_movements', { product: product.id, quantity_delta: String(quantity), movement_type: 'mfg_production', warehouse: 1, note, source_type: 'production', source_id: product.id });
  return { status: 201, body: { id: made.id, product: product.id, quantity: String(quantity), consumed: needs } };
}

function removeCategory(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const category = store.find('product_categories', ctx.params[0]);
  if (!category) throw new HttpError(404, { detail: 'Not found.' });
  store.update(category, { is_deleted: true });
  for (const p of store.list('products').filter((x) => String(x.category) === String(category.id))) store.update(p, { category: null, category_name: '' });
  return { status: 204, body: Buffer.alloc(0) };
}

/** A CSV line split on commas, with quoted fields. */
function csvCells(line) {
  const cells = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (quoted) {
      if (ch === '"' && line[i + 1] === '"') (cell += '"'), i++;
      else if (ch === '"') quoted = false;
      else cell += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') cells.push(cell), (cell = '');
    else cell += ch;
  }
  cells.push(cell);
  return cells.map((c) => c.trim());
}

function importCsv(ctx) {
  ctx.user();
  const text = uploadedText(ctx.form);
  if (text === null) throw new HttpError(400, { file: ['لم يُرفق ملف.'] });
  if (text === undefined) throw new HttpError(400, { error: 'الملف ليس بترميز UTF-8.' });
  const lines = text.split(/\r?\n/).filter((l) => l.trim() !== '');
  const header = csvCells(lines.shift() ?? '');
  if (header.length < CSV_COLUMNS.length || CSV_COLUMNS.some((c, i) => header[i] !== c)) throw new HttpError(400, { error: `أعمدة الملف لا تطابق القالب: ${CSV_COLUMNS.join('، ')}` });
  const store = storeOf(ctx);
  const categories = store.list('product_categories');
  const errors = [];
  const rows = [];
  lines.forEach((line, i) => {
    const c = csvCells(line);
    if (c.length < CSV_COLUMNS.length) return errors.push(`السطر ${i + 2}: عدد الأعمدة ${c.length} من ${CSV_COLUMNS.length}`);
    if (c[0] === '') return errors.push(`السطر ${i + 2}: اسم الصنف فارغ`);
    const type = TYPES.has(c[4]) ? c[4] : 'standard';
    rows.push({ product_name: c[0], barcode: c[1], scale_item_code: c[2] || null, category_name: c[3], product_type: type, unit: c[5] || 'حبة',
      purchase_price: c[6] || '0', sale_price: c[7] || '0', track_stock: !['0', 'لا', 'false'].includes(c[8]), min_stock_alert: c[9] || null, notes: c[10] });
  });
  let created = 0;
  let updated = 0;
  for (const r of rows) {
    const category = categories.find((k) => k.name === r.category_name);
    const fields = { ...r, category: category?.id ?? null, category_name: category?.name ?? '' };
    const same = r.barcode && store.list('products').find((p) => str(p.barcode) === r.barcode);
    if (same) store.update(same, fields), updated++;
    else store.insert('products', { is_active: true, is_pos_visible: true, ...fields }), created++;
  }
  return { body: { created_count: created, updated_count: updated, errors } };
}

function template() {
  return { body: Buffer.from(`\uFEFF${CSV_COLUMNS.join(',')}\nحليب طازج ١ لتر,6291000000011,,ألبان وأجبان,standard,حبة,3.50,4.50,1,5,\n`), headers: { 'Content-Type': 'text/csv; charset=utf-8', 'Content-Disposition': 'attachment; filename="products_template.csv"' } };
}

/** The live catalogue as a spreadsheet, a product a row with its computed stock. */
function exportExcel(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const stock = store.balances().stock;
  const rows = [['اسم الصنف', 'الباركود', 'القسم', 'النوع', 'الوحدة', 'سعر الشراء', 'سعر البيع', 'الرصيد']];
  for (const p of store.list('products')) {
    rows.push([p.product_name, p.barcode ?? '', p.category_name ?? '', p.product_type ?? 'standard', p.unit ?? 'حبة', Number(p.purchase_price ?? 0), Number(p.sale_price ?? 0), Number(stock[String(p.id)] ?? 0)]);
  }
  return { body: xlsx(rows, 'الأصناف'), headers: { 'Content-Type': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'Content-Disposition': 'attachment; filename="products_catalog.xlsx"' } };
}

/** Which documents name the sources, and what stops a merge. */
function mergePlan(ctx) {
  const body = ctx.body ?? {};
  const store = storeOf(ctx);
  const target = store.find('products', body.target_id);
  const sources = (Array.isArray(body.source_ids) ? body.source_ids : []).map((id) => store.find('products', id)).filter(Boolean);
  if (!target) throw new HttpError(400, { target_id: ['اختر الصنف الهدف.'] });
  if (!sources.length) throw new HttpError(400, { source_ids: ['اختر صنفاً واحداً على الأقل للدمج فيه.'] });
  const ids = new Set(sources.map((s) => String(s.id)));
  const named = (coll) => store.list(coll).filter((d) => (d.items ?? []).some((i) => ids.has(String(i.product)))).length;
  const blockers = sources.filter((s) => String(s.id) === String(target.id)).map(() => 'لا يُدمج الصنف في نفسه.')
    .concat(sources.filter((s) => s.is_variant_parent).map((s) => `«${s.product_name}» رأس مجموعة متغيّرات.`));
  return { store, target, sources, blockers, counts: { sales: named('sales'), purchases: named('purchases'), movements: store.list('stock_movements').filter((m) => ids.has(String(m.product))).length } };
}

function mergePreview(ctx) {
  ctx.user();
  const { target, sources, blockers, counts } = mergePlan(ctx);
  return { body: { target: { id: target.id, product_name: target.product_name }, sources: sources.map((s) => ({ id: s.id, product_name: s.product_name, barcode: s.barcode })), counts, blockers } };
}

function merge(ctx) {
  const user = ctx.user();
  const can = (code) => holds(user, code);
  if (!can('products.edit') || !can('products.delete')) throw new HttpError(403, { detail: 'ليست لديك صلاحية دمج الأصناف.' });
  if (ctx.body?.confirm !== true) throw new HttpError(400, { confirm: ['أكّد الدمج.'] });
  const { store, target, sources, blockers } = mergePlan(ctx);
  if (blockers.length) throw new HttpError(400, { error: blockers[0], blockers });
  const extra = [...(target.additional_barcodes ?? [])];
  for (const s of sources) {
    if (ctx.body.transfer_barcodes) extra.push(...codesOf(s).filter((c) => !codesOf(target).includes(c) && !extra.includes(c)));
    for (const m of store.list('stock_movements').filter((x) => String(x.product) === String(s.id))) store.update(m, { product: target.id });
    store.update(s, { is_deleted: true, merged_into: target.id, opening_stock: 0 });
    store.insert('stock_movements', { product: target.id, quantity_delta: String(Number(s.opening_stock ?? 0)), movement_type: 'adjustment', warehouse: 1, note: `دمج «${s.product_name}»` });
    announce(ctx, 'products', s, 'deleted');
  }
  store.update(target, { additional_barcodes: extra });
  announce(ctx, 'products', target, 'updated');
  return { body: { target: withStock(ctx, target), merged_ids: sources.map((s) => s.id) } };
}

const byId = (suffix) => new RegExp(`^products\\/([^/]+)/${suffix ? `${suffix}/` : ''}$`);

module.exports = [
  ['POST', 'products/', create],
  ['PUT', byId(''), edit],
  ['PATCH', byId(''), edit],
  ['DELETE', byId(''), remove],
  ['GET', 'products/deleted/', deleted],
  ['POST', byId('restore'), restore],
  ['POST', 'products/units/', addUnit],
  ['POST', byId('produce'), produce],
  ['DELETE', /^products\/categories\/([^/]+)\/$/, removeCategory],
  ['POST', 'products/import_csv/', importCsv],
  ['GET', 'products/download_template/', template],
  ['GET', 'products/export_excel/', exportExcel],
  ['POST', 'products/merge/preview/', mergePreview],
  ['POST', 'products/merge/', merge],
];
module.exports.CSV_COLUMNS = CSV_COLUMNS;
