'use strict';

const { HttpError } = require('../http-util');
const { milli } = require('./accounting');
const { shopDay } = require('../fund-ledger');
const { holds } = require('./users');

// Fixed assets: categories, the register with book values, transfers of
// custody, maintenance, and audit sessions by scanning. Seeded on first use
// with assets in three categories.

const can = holds;

function allowed(ctx, code) {
  const user = ctx.user();
  if (!can(user, code)) throw new HttpError(403, { detail: code === 'assets.view' ? 'ليست لديك صلاحية عرض الأصول.' : 'ليست لديك صلاحية إدارة الأصول.' });
  return user;
}

const text = (m) => `${m < 0 ? '-' : ''}${Math.floor(Math.abs(m) / 1000)}.${String(Math.abs(m) % 1000).padStart(3, '0').slice(0, 2)}`;
const today = (ctx) => shopDay(new Date(ctx.server.clock.now()).toISOString(), ctx.shop.settings.timezone || 'UTC');
const STATUSES = new Set(['available', 'in_use', 'maintenance', 'damaged', 'disposed']);
const TYPES = { preventive: 'وقائية دورية', corrective: 'إصلاح علاجي / طارئ', inspection: 'فحص ومعايرة' };

function register(ctx) {
  if (!ctx.shop.assets) {
    const r = (ctx.shop.assets = { next: 10, categories: [], items: [], maintenance: [], audits: [] });
    r.categories.push(
      { id: 1, name: 'أجهزة إلكترونية وحواسيب', code: 'IT', description: '', depreciation_rate_percent: '33.00', default_lifespan_months: 36, is_active: true },
      { id: 2, name: 'معدات تبريد وثلاجات', code: 'COOL', description: '', depreciation_rate_percent: '20.00', default_lifespan_months: 60, is_active: true },
      { id: 3, name: 'أثاث ومفروشات', code: 'FUR', description: '', depreciation_rate_percent: '10.00', default_lifespan_months: 120, is_active: true },
    );
    for (const a of [
      { name: 'حاسوب نقطة البيع', category: 1, asset_code: 'AST-IT-01', serial_number: 'SN-77821', brand: 'Dell', model_number: 'OptiPlex 3000', purchase_price: '3200.00', current_value: '2400.00', department: 'الصالة', location_details: 'الكاشير 1' },
      { name: 'ثلاجة عرض المشروبات', category: 2, asset_code: 'AST-CL-01', serial_number: 'FR-5521', brand: 'Frigoglass', purchase_price: '5500.00', current_value: '4950.00', department: 'الصالة', location_details: 'الممر الثاني' },
      { name: 'طابعة ملصقات الباركود', category: 1, asset_code: '', serial_number: '', brand: 'Zebra', purchase_price: '950.00', current_value: '700.00', status: 'maintenance', department: 'المخزن' },
      { name: 'رفوف العرض المعدنية', category: 3, asset_code: 'AST-FU-01', serial_number: '', purchase_price: '2800.00', current_value: '2660.00', status: 'available', department: 'الصالة' },
    ]) r.items.push(asset(ctx, { id: r.next++, purchase_date: '2025-06-01', lifespan_months: 60, salvage_value: '0.00', status: 'in_use', ...a }));
    r.maintenance.push({ id: r.next++, asset: r.items[2].id, asset_name: r.items[2].name, maintenance_type: 'corrective', maintenance_type_display: TYPES.corrective,
      maintenance_date: today(ctx), description: 'تبديل رأس الطباعة', cost: '180.00', is_capitalized: false, service_provider: '', technician: 'مركز الصيانة', invoice_number: '',
      next_maintenance_date: null, status: 'in_progress' });
  }
  return ctx.shop.assets;
}

/** An asset's stored fields with its names and depreciation. */
function asset(ctx, a) {
  const cat = ctx.shop.assets.categories.find((c) => String(c.id) === String(a.category));
  const price = milli(a.purchase_price) ?? 0;
  const book = milli(a.current_value ?? a.purchase_price) ?? price;
  return { barcode: '', model_number: '', branch: null, branch_name: null, assigned_to: null, custodian: null, assigned_to_name: null, supplier_name: null,
    warranty_expiry_date: null, notes: '', qr_data: '', movement_logs: [], ...a, category_name: cat?.name ?? null, purchase_price: text(price), current_value: text(book),
    accumulated_depreciation: text(price - book) };
}

const withRecords = (ctx, a) => ({ ...a, maintenance_records: ctx.shop.assets.maintenance.filter((m) => m.asset === a.id) });

function itemOf(ctx) {
  const a = register(ctx).items.find((x) => String(x.id) === ctx.params[0]);
  if (!a) throw new HttpError(404, { detail: 'Not found.' });
  return a;
}

function stats(ctx) {
  allowed(ctx, 'assets.view');
  const r = register(ctx);
  const sum = (k) => text(r.items.reduce((s, a) => s + milli(a[k]), 0));
  const soon = r.maintenance.filter((m) => m.status === 'scheduled').length;
  return { body: { total_assets: r.items.length, total_purchase_value: sum('purchase_price'), total_current_value: sum('current_value'),
    total_accumulated_depreciation: sum('accumulated_depreciation'), in_use_count: r.items.filter((a) => a.status === 'in_use').length,
    maintenance_count: r.items.filter((a) => a.status === 'maintenance').length, upcoming_maintenance_count: soon } };
}

function items(ctx) {
  allowed(ctx, 'assets.view');
  return { body: register(ctx).items };
}

/** The checked fields of an asset's form. */
function assetFields(ctx, b) {
  const name = String(b.name ?? '').trim();
  if (!name) throw new HttpError(400, { name: ['اسم الأصل مطلوب.'] });
  for (const k of ['purchase_price', 'current_value', 'salvage_value']) {
    if (b[k] !== undefined && milli(b[k]) === null) throw new HttpError(400, { [k]: ['قيمة غير صالحة.'] });
  }
  if (b.status !== undefined && !STATUSES.has(b.status)) throw new HttpError(400, { status: ['حالة غير معروفة.'] });
  if (b.category != null && !ctx.shop.assets.categories.some((c) => String(c.id) === String(b.category))) throw new HttpError(400, { category: ['تصنيف غير معروف.'] });
  return { ...b, name };
}

function createItem(ctx) {
  allowed(ctx, 'assets.manage');
  const r = register(ctx);
  const a = asset(ctx, { status: 'in_use', lifespan_months: 60, salvage_value: '0', ...assetFields(ctx, ctx.body ?? {}), id: r.next++ });
  r.items.push(a);
  return { status: 201, body: a };
}

function updateItem(ctx) {
  allowed(ctx, 'assets.manage');
  const a = itemOf(ctx);
  Object.assign(a, asset(ctx, { ...a, ...assetFields(ctx, { ...a, ...(ctx.body ?? {}) }), id: a.id }));
  return { body: a };
}

function deleteItem(ctx) {
  allowed(ctx, 'assets.manage');
  const a = itemOf(ctx);
  ctx.shop.assets.items = ctx.shop.assets.items.filter((x) => x !== a);
  return { body: { deleted: true } };
}

function transfer(ctx) {
  allowed(ctx, 'assets.manage');
  const a = itemOf(ctx);
  const b = ctx.body ?? {};
  const log = { reason: b.reason ?? '', moved_at: new Date(ctx.server.clock.now()).toISOString(), from_location: a.location_details ?? '', to_location: b.to_location ?? a.location_details,
    from_custodian_name: a.assigned_to_name, to_custodian_name: b.to_employee ? `موظف ${b.to_employee}` : b.to_user ? `مستخدم ${b.to_user}` : a.assigned_to_name };
  Object.assign(a, { branch: b.to_branch ?? a.branch, location_details: b.to_location ?? a.location_details, custodian: b.to_employee ?? a.custodian,
    assigned_to: b.to_user ?? a.assigned_to, assigned_to_name: log.to_custodian_name, movement_logs: [...a.movement_logs, log] });
  return { body: a };
}

// ---- categories ----

function categories(ctx) {
  allowed(ctx, 'assets.view');
  const r = register(ctx);
  return { body: r.categories.map((c) => ({ ...c, assets_count: r.items.filter((a) => a.category === c.id).length })) };
}

function categoryFields(b) {
  const name = String(b.name ?? '').trim();
  if (!name) throw new HttpError(400, { name: ['يجب إدخال اسم التصنيف'] });
  return { name, code: b.code ?? '', description: b.description ?? '', depreciation_rate_percent: b.depreciation_rate_percent ?? '20', default_lifespan_months: Number(b.default_lifespan_months ?? 60), is_active: b.is_active !== false };
}

function createCategory(ctx) {
  allowed(ctx, 'assets.manage');
  const r = register(ctx);
  const c = { id: r.next++, ...categoryFields(ctx.body ?? {}) };
  r.categories.push(c);
  return { status: 201, body: c };
}

function categoryOf(ctx) {
  const c = register(ctx).categories.find((x) => String(x.id) === ctx.params[0]);
  if (!c) throw new HttpError(404, { detail: 'Not found.' });
  return c;
}

function updateCategory(ctx) {
  allowed(ctx, 'assets.manage');
  return { body: Object.assign(categoryOf(ctx), categoryFields(ctx.body ?? {})) };
}

function deleteCategory(ctx) {
  allowed(ctx, 'assets.manage');
  const c = categoryOf(ctx);
  if (ctx.shop.assets.items.some((a) => a.category === c.id)) throw new HttpError(400, { detail: 'التصنيف مستخدم في أصول حالية.' });
  ctx.shop.assets.categories = ctx.shop.assets.categories.filter((x) => x !== c);
  return { body: { deleted: true } };
}

// ---- maintenance ----

function maintenance(ctx) {
  allowed(ctx, 'assets.view');
  const asset = ctx.url.searchParams.get('asset');
  return { body: register(ctx).maintenance.filter((m) => !asset || String(m.asset) === asset) };
}

function upcoming(ctx) {
  allowed(ctx, 'assets.view');
  return { body: register(ctx).maintenance.filter((m) => m.status === 'scheduled' || (m.next_maintenance_date && m.next_maintenance_date >= today(ctx))) };
}

function createMaintenance(ctx) {
  allowed(ctx, 'assets.manage');
  const r = register(ctx);
  const b = ctx.body ?? {};
  const a = r.items.find((x) => String(x.id) === String(b.asset));
  if (!a) throw new HttpError(400, { asset: ['يجب اختيار الأصل'] });
  if (!String(b.description ?? '').trim()) throw new HttpError(400, { description: ['يجب إدخال وصف الصيانة'] });
  if (milli(b.cost ?? 0) === null) throw new HttpError(400, { cost: ['تكلفة غير صالحة.'] });
  const m = { id: r.next++, ...b, asset: a.id, asset_name: a.name, maintenance_type: b.maintenance_type ?? 'preventive', maintenance_type_display: TYPES[b.maintenance_type ?? 'preventive'],
    status: b.status ?? 'completed', cost: text(milli(b.cost ?? 0)) };
  r.maintenance.push(m);
  if (m.status !== 'completed') a.status = 'maintenance';
  return { status: 201, body: m };
}

function maintenanceOf(ctx) {
  const m = register(ctx).maintenance.find((x) => String(x.id) === ctx.params[0]);
  if (!m) throw new HttpError(404, { detail: 'Not found.' });
  return m;
}

function patchMaintenance(ctx) {
  allowed(ctx, 'assets.manage');
  const m = Object.assign(maintenanceOf(ctx), ctx.body ?? {});
  const a = ctx.shop.assets.items.find((x) => x.id === m.asset);
  if (a && m.status === 'completed' && a.status === 'maintenance') a.status = 'in_use';
  return { body: m };
}

function deleteMaintenance(ctx) {
  allowed(ctx, 'assets.manage');
  const m = maintenanceOf(ctx);
  ctx.shop.assets.maintenance = ctx.shop.assets.maintenance.filter((x) => x !== m);
  return { body: { deleted: true } };
}

// ---- audits ----

const auditShown = (s) => {
  const count = (st) => s.items.filter((i) => i.status === st).length;
  return { ...s, total_expected: s.items.length, total_matched: count('matched'), total_relocated: count('relocated'), total_missing: count('missing') };
};
const ITEM_STATUS = { matched: 'مطابقة وموجودة', relocated: 'في غير موقعها', missing: 'مفقودة / معلقة', pending: 'بانتظار المسح' };

function audits(ctx) {
  allowed(ctx, 'assets.view');
  return { body: register(ctx).audits.map(auditShown) };
}

function auditOf(ctx) {
  const s = register(ctx).audits.find((x) => String(x.id) === ctx.params[0]);
  if (!s) throw new HttpError(404, { detail: 'Not found.' });
  return s;
}

function createAudit(ctx) {
  allowed(ctx, 'assets.manage');
  const r = register(ctx);
  const b = ctx.body ?? {};
  if (!String(b.title ?? '').trim()) throw new HttpError(400, { title: ['يجب إدخال عنوان جلسة الجرد'] });
  const s = { id: r.next++, title: b.title.trim(), status: 'open', warehouse: b.warehouse ?? null, department: b.department ?? '', notes: b.notes ?? '',
    items: r.items.filter((a) => a.status !== 'disposed' && (!b.department || a.department === b.department)).map((a) => ({
      asset: a.id, asset_code: a.asset_code || `AST-${a.id}`, asset_name: a.name, serial_number: a.serial_number, barcode: a.barcode, current_location: a.location_details ?? '',
      status: 'pending', status_display: ITEM_STATUS.pending, scanned_at: null })) };
  r.audits.push(s);
  return { status: 201, body: auditShown(s) };
}

function readAudit(ctx) {
  allowed(ctx, 'assets.view');
  return { body: auditShown(auditOf(ctx)) };
}

/** A scan: an asset code, serial, barcode or QR text naming an expected asset. */
function scan(ctx) {
  allowed(ctx, 'assets.manage');
  const s = auditOf(ctx);
  if (s.status === 'completed') throw new HttpError(400, { error: 'الجلسة مقفلة.' });
  const raw = String(ctx.body?.code ?? '').trim();
  const code = /^ASSET:/.test(raw) ? raw.slice(6).split('|')[0] : raw;
  ctx.shop.assets.scans = (ctx.shop.assets.scans ?? 0) + 1;
  const item = s.items.find((i) => code && [i.asset_code, i.serial_number, i.barcode, String(i.asset)].includes(code));
  if (!item) throw new HttpError(400, { error: 'رمز الأصل غير معروف أو غير مطابق' });
  const where = String(ctx.body?.scanned_location ?? '').trim();
  item.status = where && where !== item.current_location ? 'relocated' : 'matched';
  item.status_display = ITEM_STATUS[item.status];
  item.scanned_at = new Date(ctx.server.clock.now()).toISOString();
  return { body: { message: `${item.status === 'matched' ? 'تمت مطابقة' : 'وُجد في غير موقعه'}: ${item.asset_name}` } };
}

function complete(ctx) {
  allowed(ctx, 'assets.manage');
  const s = auditOf(ctx);
  for (const i of s.items) if (i.status === 'pending') Object.assign(i, { status: 'missing', status_display: ITEM_STATUS.missing });
  s.status = 'completed';
  return { body: auditShown(s) };
}

const id = (p) => new RegExp(`^assets/${p}$`);

module.exports = [
  ['GET', 'assets/items/stats/', stats],
  ['GET', 'assets/items/', items],
  ['POST', 'assets/items/', createItem],
  ['GET', id('items/(\\d+)/'), (ctx) => (allowed(ctx, 'assets.view'), { body: withRecords(ctx, itemOf(ctx)) })],
  ['PUT', id('items/(\\d+)/'), updateItem],
  ['DELETE', id('items/(\\d+)/'), deleteItem],
  ['POST', id('items/(\\d+)/transfer/'), transfer],
  ['GET', 'assets/categories/', categories],
  ['POST', 'assets/categories/', createCategory],
  ['PUT', id('categories/(\\d+)/'), updateCategory],
  ['DELETE', id('categories/(\\d+)/'), deleteCategory],
  ['GET', 'assets/maintenance/', maintenance],
  ['GET', 'assets/maintenance/upcoming/', upcoming],
  ['POST', 'assets/maintenance/', createMaintenance],
  ['PATCH', id('maintenance/(\\d+)/'), patchMaintenance],
  ['DELETE', id('maintenance/(\\d+)/'), deleteMaintenance],
  ['GET', 'assets/audits/', audits],
  ['POST', 'assets/audits/', createAudit],
  ['GET', id('audits/(\\d+)/'), readAudit],
  ['POST', id('audits/(\\d+)/scan/'), scan],
  ['POST', id('audits/(\\d+)/complete/'), complete],
];
