'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');

// A pharmacy's own data beside its catalogue: the medicine detail of a
// product, batches with their expiry dates per warehouse, the register of
// controlled medicines dispensed on prescription, and the reference drug
// catalogue the product form searches. The demo's medicines, their batches
// (some near expiry, one expired) and register entries are made the first
// time any of it is read, dated from the server's clock in the shop's zone.

const MEDICINES = [
  { id: 3001, product_name: 'باراسيتامول 500 ملغ', barcode: '6253001000011', sale_price: '8.50', purchase_price: '5.00', opening_stock: 120,
    detail: { scientific_name: 'Paracetamol', dosage_form: 'أقراص', strength: '500 mg', manufacturer: 'دار الدواء', is_prescription_required: false, is_controlled: false, requires_refrigeration: false, shelf_location: 'A-1' } },
  { id: 3002, product_name: 'أموكسيسيلين 250 ملغ شراب', barcode: '6253001000028', sale_price: '14.00', purchase_price: '9.50', opening_stock: 30,
    detail: { scientific_name: 'Amoxicillin', dosage_form: 'شراب', strength: '250 mg/5 ml', manufacturer: 'بيرزيت للأدوية', is_prescription_required: true, is_controlled: false, requires_refrigeration: false, shelf_location: 'B-3' } },
  { id: 3003, product_name: 'ترامادول 50 ملغ', barcode: '6253001000035', sale_price: '22.00', purchase_price: '15.00', opening_stock: 40,
    detail: { scientific_name: 'Tramadol', dosage_form: 'كبسولات', strength: '50 mg', manufacturer: 'القدس للأدوية', is_prescription_required: true, is_controlled: true, requires_refrigeration: false, shelf_location: 'خزنة 1' } },
  { id: 3004, product_name: 'أنسولين سريع المفعول', barcode: '6253001000042', sale_price: '65.00', purchase_price: '48.00', opening_stock: 12,
    detail: { scientific_name: 'Insulin aspart', dosage_form: 'حقن', strength: '100 IU/ml', manufacturer: 'نوفو', is_prescription_required: true, is_controlled: false, requires_refrigeration: true, shelf_location: 'ثلاجة' } },
  { id: 3005, product_name: 'ديازيبام 5 ملغ', barcode: '6253001000059', sale_price: '12.00', purchase_price: '7.00', opening_stock: 25,
    detail: { scientific_name: 'Diazepam', dosage_form: 'أقراص', strength: '5 mg', manufacturer: 'جاما', is_prescription_required: true, is_controlled: true, requires_refrigeration: false, shelf_location: 'خزنة 1' } },
  // Substitutes of the paracetamol: the same strength out of stock, another strength on the shelf.
  { id: 3006, product_name: 'بنادول 500 ملغ', barcode: '6253001000066', sale_price: '9.00', purchase_price: '6.00', opening_stock: 0,
    detail: { scientific_name: 'paracetamol ', dosage_form: 'أقراص', strength: '500 mg', manufacturer: 'GSK', is_prescription_required: false, is_controlled: false, requires_refrigeration: false, shelf_location: 'A-2' } },
  { id: 3007, product_name: 'باراسيتامول شراب 120 ملغ', barcode: '6253001000073', sale_price: '7.00', purchase_price: '4.00', opening_stock: 20,
    detail: { scientific_name: 'Paracetamol', dosage_form: 'شراب', strength: '120 mg/5 ml', manufacturer: 'دار الدواء', is_prescription_required: false, is_controlled: false, requires_refrigeration: false, shelf_location: 'A-3' } },
];
// [product, batch number, days from today, quantity, warehouse]
const BATCHES = [
  [3001, 'PCM-2407', 10, '40', 1], [3001, 'PCM-2412', 200, '80', 1], [3002, 'AMX-118', 45, '18', 1], [3002, 'AMX-097', -5, '12', 3],
  [3003, 'TRM-551', 120, '40', 1], [3004, 'INS-031', 0, '4', 1], [3004, 'INS-044', 1, '8', 1], [3005, 'DZP-020', 400, '25', 1],
];
const REGISTER = [
  { product: 3003, patient_name: 'عمر النتشة', patient_national_id: '401234567', patient_phone: '0599123456', doctor_name: 'د. ليلى حداد', doctor_license: 'PMA-2231', prescription_number: 'RX-5512', days_ago: 3, quantity: '10', notes: '' },
  { product: 3005, patient_name: 'نادية قواسمة', patient_national_id: '402345678', patient_phone: '', doctor_name: 'د. سمير عمرو', doctor_license: 'PMA-1187', prescription_number: 'RX-5530', days_ago: 1, quantity: '14', notes: 'صرف جزئي' },
];
const DRUG_CATALOG = [
  ['باراسيتامول 500 ملغ', 'Paracetamol', 'أقراص', '500 mg', 'دار الدواء'], ['بنادول إكسترا', 'Paracetamol + Caffeine', 'أقراص', '500/65 mg', 'GSK'],
  ['أموكسيسيلين 500 ملغ', 'Amoxicillin', 'كبسولات', '500 mg', 'بيرزيت للأدوية'], ['أموكسيسيلين 250 ملغ شراب', 'Amoxicillin', 'شراب', '250 mg/5 ml', 'بيرزيت للأدوية'],
  ['إيبوبروفين 400 ملغ', 'Ibuprofen', 'أقراص', '400 mg', 'القدس للأدوية'], ['أوميبرازول 20 ملغ', 'Omeprazole', 'كبسولات', '20 mg', 'جاما'],
  ['سالبوتامول بخاخ', 'Salbutamol', 'بخاخ استنشاق', '100 mcg', 'دار الدواء'], ['ميتفورمين 850 ملغ', 'Metformin', 'أقراص', '850 mg', 'بيرزيت للأدوية'],
  ['لوراتادين 10 ملغ', 'Loratadine', 'أقراص', '10 mg', 'جاما'], ['فيتامين د 50000', 'Cholecalciferol', 'كبسولات', '50000 IU', 'القدس للأدوية'],
];
const MEDICINE_FIELDS = ['scientific_name', 'dosage_form', 'strength', 'manufacturer', 'is_prescription_required', 'is_controlled', 'requires_refrigeration', 'shelf_location'];
const LOG_REQUIRED = { product: 'الدواء', patient_name: 'اسم المريض', patient_national_id: 'رقم هوية المريض', doctor_name: 'اسم الطبيب', prescription_number: 'رقم الوصفة', prescription_date: 'تاريخ الوصفة', quantity: 'الكمية' };

const str = (v) => String(v ?? '').trim();
const zoneOf = (ctx) => ctx.shop.settings.timezone || 'UTC';
const dayIn = (zone, ms) => new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(ms);
const today = (ctx) => dayIn(zoneOf(ctx), ctx.server.clock.now());
const addDays = (day, n) => new Date(Date.parse(`${day}T00:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
const daysBetween = (from, to) => Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / 86_400_000);

/** The shop's pharmacy data, seeded once (with the demo medicines in its catalogue). */
function stateOf(ctx) {
  if (ctx.shop.pharmacy) return ctx.shop.pharmacy;
  const store = storeOf(ctx);
  const day = today(ctx);
  if (!store.find('products', MEDICINES[0].id)) {
    store.seed('products', MEDICINES.map(({ detail, ...p }) => ({ product_type: 'standard', unit: 'علبة', track_stock: true, is_active: true, is_pos_visible: true, category_name: 'أدوية',
      medicine_detail: detail, ...p })));
  }
  const medicines = MEDICINES.map((m, i) => ({ id: 800 + i, product: m.id, ...m.detail }));
  const batches = BATCHES.map(([product, batch_number, days, quantity, warehouse], i) => ({
    id: 500 + i, product, warehouse, batch_number, expiry_date: addDays(day, days), quantity, purchase_price: store.find('products', product)?.purchase_price ?? '0',
    sale_price: store.find('products', product)?.sale_price ?? '0', is_active: true, notes: '',
  }));
  const logs = REGISTER.map(({ days_ago, ...e }, i) => ({ id: 600 + i, ...e, prescription_date: addDays(day, -days_ago), created_at: `${addDays(day, -days_ago)}T09:30:00Z` }));
  ctx.shop.pharmacy = { medicines, batches, logs, registeredSales: new Set(), nextId: 1000 };
  return ctx.shop.pharmacy;
}

const productName = (ctx, id) => storeOf(ctx).find('products', id)?.product_name ?? '';
const warehouseName = (ctx, id) => (ctx.shop.warehouses ?? []).find((w) => String(w.id) === String(id))?.name ?? (String(id) === '3' ? 'المستودع الخلفي' : 'المعرض الرئيسي');

/** A batch as the lists read it: names joined, expired when its date is today or earlier in the shop's zone. */
function batchView(ctx, b) {
  return { ...b, product_name: productName(ctx, b.product), warehouse_name: warehouseName(ctx, b.warehouse), is_expired: !!b.expiry_date && b.expiry_date <= today(ctx) };
}

function page(ctx, rows) {
  const size = Math.max(1, Math.min(500, Number(ctx.url.searchParams.get('page_size')) || 100));
  return { body: { count: rows.length, next: rows.length > size ? 'more' : null, previous: null, results: rows.slice(0, size) } };
}

function batchesOf(ctx) {
  const q = ctx.url.searchParams;
  return stateOf(ctx).batches
    .filter((b) => b.is_active !== false && (!q.get('product_id') || String(b.product) === q.get('product_id')) && (!q.get('warehouse_id') || String(b.warehouse) === q.get('warehouse_id')))
    .map((b) => batchView(ctx, b))
    .sort((a, b) => a.expiry_date.localeCompare(b.expiry_date) || a.id - b.id);
}

function batches(ctx) {
  ctx.user();
  return page(ctx, batchesOf(ctx));
}

function nearExpiry(ctx) {
  ctx.user();
  const days = Number(ctx.url.searchParams.get('days')) || 90;
  const day = today(ctx);
  return page(ctx, batchesOf(ctx).filter((b) => !b.is_expired && daysBetween(day, b.expiry_date) >= 1 && daysBetween(day, b.expiry_date) <= days));
}

function expired(ctx) {
  ctx.user();
  return page(ctx, batchesOf(ctx).filter((b) => b.is_expired));
}

function createBatch(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const body = ctx.body ?? {};
  const missing = ['product', 'batch_number', 'expiry_date', 'warehouse'].find((f) => str(body[f]) === '');
  if (missing) throw new HttpError(400, { [missing]: ['هذا الحقل مطلوب.'] });
  if (!storeOf(ctx).find('products', body.product)) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  if (!/^\d{4}-\d{2}-\d{2}$/.test(str(body.expiry_date))) throw new HttpError(400, { expiry_date: ['صيغة التاريخ غير صحيحة.'] });
  if (state.batches.some((b) => String(b.product) === String(body.product) && String(b.warehouse) === String(body.warehouse) && b.batch_number === str(body.batch_number))) {
    throw new HttpError(400, { batch_number: ['رقم التشغيلة مسجّل لهذا الصنف في المستودع نفسه.'] });
  }
  const quantity = Number(body.quantity ?? 1);
  if (!Number.isFinite(quantity) || quantity <= 0) throw new HttpError(400, { quantity: ['الكمية يجب أن تكون أكبر من صفر.'] });
  const p = storeOf(ctx).find('products', body.product);
  const batch = {
    id: state.nextId++, product: p.id, warehouse: body.warehouse, batch_number: str(body.batch_number), expiry_date: str(body.expiry_date), quantity: String(quantity),
    purchase_price: str(body.purchase_price) || p.purchase_price || '0', sale_price: str(body.sale_price) || p.sale_price || '0', is_active: body.is_active !== false, notes: str(body.notes),
  };
  state.batches.push(batch);
  return { status: 201, body: batchView(ctx, batch) };
}

function medicineFields(body) {
  const fields = {};
  for (const f of MEDICINE_FIELDS) if (body[f] !== undefined) fields[f] = typeof body[f] === 'string' ? body[f].trim() : body[f];
  return fields;
}

function medicines(ctx) {
  ctx.user();
  const product = ctx.url.searchParams.get('product');
  const rows = stateOf(ctx).medicines.filter((m) => !product || String(m.product) === product).map((m) => ({ ...m, product_name: productName(ctx, m.product) }));
  return { body: { count: rows.length, next: null, previous: null, results: rows } };
}

function medicineTarget(ctx) {
  const m = stateOf(ctx).medicines.find((x) => String(x.id) === String(ctx.params[0]));
  if (!m) throw new HttpError(404, { detail: 'Not found.' });
  return m;
}

function createMedicine(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const body = ctx.body ?? {};
  if (!storeOf(ctx).find('products', body.product)) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  if (state.medicines.some((m) => String(m.product) === String(body.product))) throw new HttpError(400, { product: ['للصنف بيانات دوائية مسجّلة.'] });
  const m = { id: state.nextId++, product: Number(body.product), dosage_form: 'أقراص', is_prescription_required: false, is_controlled: false, requires_refrigeration: false, shelf_location: '', ...medicineFields(body) };
  state.medicines.push(m);
  return { status: 201, body: { ...m, product_name: productName(ctx, m.product) } };
}

function editMedicine(ctx) {
  ctx.user();
  const m = medicineTarget(ctx);
  Object.assign(m, medicineFields(ctx.body ?? {}));
  return { body: { ...m, product_name: productName(ctx, m.product) } };
}

function drugCatalog(ctx) {
  ctx.user();
  const q = str(ctx.url.searchParams.get('q')).toLowerCase();
  const limit = Math.max(1, Math.min(50, Number(ctx.url.searchParams.get('limit')) || 12));
  const products = storeOf(ctx).list('products');
  const rows = q.length < 2 ? [] : DRUG_CATALOG
    .filter(([name, scientific]) => name.toLowerCase().includes(q) || scientific.toLowerCase().includes(q))
    .slice(0, limit)
    .map(([name, scientific_name, dosage_form, strength, manufacturer]) => ({
      name, scientific_name, dosage_form, strength, manufacturer, in_store_product_id: products.find((p) => p.product_name === name)?.id ?? null,
    }));
  return { body: rows };
}

function logView(ctx, e) {
  return { ...e, product_name: productName(ctx, e.product) };
}

const ENTRY_TEXTS = ['patient_name', 'patient_national_id', 'patient_phone', 'doctor_name', 'doctor_license', 'prescription_number', 'prescription_date', 'notes'];

/**
 * The till sends a sale's dispensing record as `controlled_drugs`, one form per
 * controlled product; each becomes a register entry for the quantity the sale
 * gave of that product, in base units. A sale is entered once.
 */
function registerSales(ctx) {
  const state = stateOf(ctx);
  for (const sale of storeOf(ctx).list('sales')) {
    const record = sale.controlled_drugs;
    if (!record || typeof record !== 'object' || state.registeredSales.has(String(sale.id))) continue;
    state.registeredSales.add(String(sale.id));
    for (const [product, form] of Object.entries(record)) {
      const milli = (sale.items ?? []).filter((i) => String(i.product) === product)
        .reduce((sum, i) => sum + Math.round(Number(i.quantity) * (Number(i.conversion_factor) || 1) * 1000), 0);
      if (!(milli > 0) || !form || typeof form !== 'object') continue;
      state.logs.push({
        id: state.nextId++, product: Number(product), quantity: String(milli / 1000), created_at: sale.created_at, sale: sale.id,
        ...Object.fromEntries(ENTRY_TEXTS.map((f) => [f, str(form[f])])),
      });
    }
  }
  return state.logs;
}

function logs(ctx) {
  ctx.user();
  const q = str(ctx.url.searchParams.get('search')).toLowerCase();
  const rows = registerSales(ctx).map((e) => logView(ctx, e))
    .filter((e) => !q || [e.patient_name, e.patient_national_id, e.doctor_name, e.prescription_number, e.product_name].some((v) => str(v).toLowerCase().includes(q)))
    .sort((a, b) => b.created_at.localeCompare(a.created_at) || b.id - a.id);
  return page(ctx, rows);
}

function createLog(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const body = ctx.body ?? {};
  const missing = Object.keys(LOG_REQUIRED).find((f) => str(body[f]) === '');
  if (missing) throw new HttpError(400, { [missing]: [`${LOG_REQUIRED[missing]}: هذا الحقل مطلوب.`] });
  if (!storeOf(ctx).find('products', body.product)) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  const quantity = Number(body.quantity);
  if (!Number.isFinite(quantity) || quantity <= 0) throw new HttpError(400, { quantity: ['الكمية يجب أن تكون أكبر من صفر.'] });
  if (str(body.prescription_date) > today(ctx)) throw new HttpError(400, { prescription_date: ['تاريخ الوصفة بعد اليوم.'] });
  const entry = {
    id: state.nextId++, product: Number(body.product), quantity: String(quantity), created_at: new Date(ctx.server.clock.now()).toISOString(),
    ...Object.fromEntries(ENTRY_TEXTS.map((f) => [f, str(body[f])])),
  };
  state.logs.push(entry);
  return { status: 201, body: logView(ctx, entry) };
}

/** The till's lists of flagged medicines, from their medicine detail. */
function posFlags(ctx) {
  ctx.user();
  const { medicines } = stateOf(ctx);
  const ids = (flag) => medicines.filter((m) => m[flag] === true).map((m) => m.product);
  return { body: { controlled: ids('is_controlled'), prescription: ids('is_prescription_required'), refrigerated: ids('requires_refrigeration') } };
}

/** Live products with the same scientific name: the same strength first, then those in stock, then the cheaper. */
function substitutes(ctx) {
  ctx.user();
  const { medicines } = stateOf(ctx);
  const id = ctx.url.searchParams.get('product_id');
  const mine = medicines.find((m) => String(m.product) === String(id));
  if (!mine) return { body: [] };
  const key = (t) => str(t).toLowerCase();
  const store = storeOf(ctx);
  const stock = store.balances().stock;
  const rows = medicines.filter((m) => String(m.product) !== String(id) && key(m.scientific_name) === key(mine.scientific_name))
    .map((m) => ({ m, p: store.find('products', m.product) })).filter(({ p }) => p && p.is_active !== false)
    .map(({ m, p }) => ({ id: p.id, product_name: p.product_name, barcode: p.barcode ?? '', scientific_name: m.scientific_name, dosage_form: m.dosage_form, strength: m.strength,
      manufacturer: m.manufacturer, shelf_location: m.shelf_location, sale_price: p.sale_price, stock_quantity: stock[String(p.id)] ?? 0, track_stock: p.track_stock !== false }));
  const rank = (r) => [key(r.strength) === key(mine.strength) ? 0 : 1, !r.track_stock || r.stock_quantity > 0 ? 0 : 1, Number(r.sale_price) || 0];
  rows.sort((a, b) => {
    const [x, y] = [rank(a), rank(b)];
    return x[0] - y[0] || x[1] - y[1] || x[2] - y[2];
  });
  return { body: rows };
}

const one = (prefix) => new RegExp(`^pharmacy\\/${prefix}\\/([^/]+)/$`);

module.exports = [
  ['GET', 'pharmacy/batches/', batches],
  ['POST', 'pharmacy/batches/', createBatch],
  ['GET', 'pharmacy/batches/near-expiry/', nearExpiry],
  ['GET', 'pharmacy/batches/expired/', expired],
  ['GET', 'pharmacy/medicines/', medicines],
  ['POST', 'pharmacy/medicines/', createMedicine],
  ['GET', one('medicines'), (ctx) => (ctx.user(), { body: { ...medicineTarget(ctx), product_name: productName(ctx, medicineTarget(ctx).product) } })],
  ['PATCH', one('medicines'), editMedicine],
  ['GET', 'drug-catalog/search/', drugCatalog],
  ['GET', 'pharmacy/controlled-logs/', logs],
  ['GET', 'pharmacy/pos-flags/', posFlags],
  ['GET', 'pharmacy/substitutes/', substitutes],
  ['POST', 'pharmacy/controlled-logs/', createLog],
];
module.exports.seedPharmacy = (ctx) => {
  stateOf(ctx);
  return { medicines: MEDICINES.length, batches: BATCHES.length };
};
