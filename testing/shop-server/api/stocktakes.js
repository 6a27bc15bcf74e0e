'use strict';

const { HttpError, uploadedText } = require('../http-util');
const { storeOf, bodyOf } = require('./jobs');
const inv = require('./inventory');
const { codesOf } = require('./catalog');

// Stocktakes counted by a team: each user's count per product and location
// is one contribution; ops from the pulse or an offline op log are applied
// once (by client uuid, or by writer and sequence number) and in order.
// Quick counts post one product's count with the reasons of its difference.

const { can, str, q3, round3 } = inv;
const MODES = { full: 'جرد شامل', partial: 'جرد جزئي' };
const LOCATION_MAX = 60;
const ACTIVITY_KEPT = 50;
// A counter is present while their pulse is this recent.
const PRESENT_MS = 30_000;

function session(ctx) {
  const s = storeOf(ctx).find('stocktakes', ctx.params[0]);
  if (!s) throw new HttpError(404, { detail: 'Not found.' });
  s.counts ??= {};
  s.notes ??= {};
  s.applied ??= {};
  s.uuids ??= [];
  s.versions ??= {};
  s.recounts ??= {};
  s.assignments ??= {};
  s.version ??= 0;
  s.presence ??= {};
  s.activity ??= [];
  return s;
}

const draftOnly = (s) => {
  if (s.status !== 'draft') throw new HttpError(409, { code: 'NOT_DRAFT', detail: s.status === 'committed' ? 'اعتُمد هذا الجرد — الورقة صارت للقراءة فقط.' : 'أُلغيت جلسة الجرد هذه.' });
};

function sessionView(ctx, s, user) {
  const seeSystem = !s.blind || can(user, 'inventory.stocktake_commit');
  return { id: s.id, name: s.name, serial: s.serial, warehouse: s.warehouse, warehouse_name: inv.warehouseName(ctx, s.warehouse), mode: s.mode, mode_label: MODES[s.mode],
    status: s.status, blind: !!s.blind, can_view_system: seeSystem, can_manage: can(user, 'inventory.stocktake_commit'), lines_count: Object.keys(s.counts ?? {}).length,
    note: s.note ?? '', created_at: s.created_at, posted: s.posted ?? null, zeroed: s.zeroed ?? null,
    assignments: Object.entries(s.assignments ?? {}).map(([u, a]) => ({ user: Number(u) || u, user_name: ctx.shop.userById(u)?.full_name ?? ctx.shop.userById(u)?.username ?? '', ...a })) };
}

function counted(s, product) {
  const list = s.counts[product] ?? [];
  return list.length ? round3(list.reduce((a, c) => a + c.quantity, 0)) : null;
}

function lineOf(ctx, s, p, user, stock) {
  const key = String(p.id);
  const seeSystem = !s.blind || can(user, 'inventory.stocktake_commit');
  const c = counted(s, key);
  return { product: p.id, product_name: p.product_name, barcode: p.barcode ?? '', unit: p.unit ?? 'حبة', unit_ladder: inv.ladderOf(p), category: p.category ?? null,
    is_group: p.is_variant_parent === true, group: isMember(p) ? p.parent_product : null,
    current_quantity: seeSystem ? q3(stock(p.id, s.warehouse)) : null, counted_quantity: c === null ? null : q3(c), line: p.id, note: s.notes[key] ?? '',
    recount_requested: key in (s.recounts ?? {}), recount_note: s.recounts?.[key] ?? '', scan_count: 0,
    contributions: (s.counts[key] ?? []).map((x) => ({ user: x.user, user_name: x.user_name, location: x.location, quantity: q3(x.quantity), mine: String(x.user) === String(user.id) })) };
}

function sheetProducts(ctx) {
  return storeOf(ctx).list('products').filter((p) => inv.tracked(p) && p.is_active !== false);
}

// A variant group on the sheet: its parent is a row of its own, counted by
// the group's total, and its variants point to it through `group`. A group
// is counted by its total or by each variant, never both.
const isMember = (p) => p.parent_product !== null && p.parent_product !== undefined && p.parent_product !== '';

function groupsOf(ctx) {
  const members = sheetProducts(ctx).filter(isMember);
  return storeOf(ctx).list('products').filter((p) => p.is_variant_parent === true && p.is_active !== false)
    .map((parent) => ({ parent, members: members.filter((m) => String(m.parent_product) === String(parent.id))
      .sort((a, b) => (Number(a.variant_sort_order) || 0) - (Number(b.variant_sort_order) || 0) || Number(a.id) - Number(b.id)) }))
    .filter((g) => g.members.length > 0);
}

/** The sheet's rows in order, each group's row just before its first variant. */
function sheetRows(ctx) {
  const groups = new Map(groupsOf(ctx).map((g) => [String(g.parent.id), g.parent]));
  const rows = [];
  for (const p of sheetProducts(ctx)) {
    const parent = isMember(p) ? groups.get(String(p.parent_product)) : undefined;
    if (parent && !rows.includes(parent)) rows.push(parent);
    rows.push(p);
  }
  return rows;
}

/** Stock per product in the session's warehouse, a group's being the sum of its variants'. */
function sheetStock(ctx) {
  const stock = inv.stockByWarehouse(ctx);
  const members = new Map(groupsOf(ctx).map((g) => [String(g.parent.id), g.members]));
  return (id, warehouse) => {
    const list = members.get(String(id));
    return list ? round3(list.reduce((sum, m) => sum + stock(m.id, warehouse), 0)) : stock(id, warehouse);
  };
}

function list(ctx) {
  const user = ctx.user();
  const status = ctx.url.searchParams.get('status');
  const rows = storeOf(ctx).list('stocktakes').filter((s) => !status || s.status === status).map((s) => sessionView(ctx, s, user)).reverse();
  return { body: inv.page(ctx, rows, 20) };
}

function create(ctx) {
  const user = ctx.user();
  const b = bodyOf(ctx) ?? {};
  const w = inv.warehousesOf(ctx).find((x) => String(x.id) === String(b.warehouse));
  if (!w) throw new HttpError(400, { warehouse: ['الرجاء اختيار المخزن المراد جرده.'] });
  const store = storeOf(ctx);
  const open = store.list('stocktakes').find((s) => s.status === 'draft' && String(s.warehouse) === String(w.id));
  if (open) throw new HttpError(409, { code: 'OPEN_SESSION', detail: `توجد جلسة جرد مفتوحة على «${w.name}».`, session: sessionView(ctx, open, user) });
  const serial = `STK-${String(store.list('stocktakes').length + 1).padStart(4, '0')}`;
  const day = new Date(ctx.server.clock.now()).toISOString().slice(0, 10);
  const s = store.insert('stocktakes', { name: str(b.name) || `جرد ${w.name} ${day}`, serial, warehouse: w.id, mode: b.mode === 'full' ? 'full' : 'partial', status: 'draft',
    blind: b.blind === true, note: str(b.note), counts: {}, notes: {}, applied: {}, uuids: [], versions: {}, version: 0, created_by: user.id,
    client_uuid: b.client_uuid ?? ctx.req.headers['x-offline-mutation-id'] ?? null });
  return { status: 201, body: sessionView(ctx, s, user) };
}

function one(ctx) {
  return { body: sessionView(ctx, session(ctx), ctx.user()) };
}

function sheet(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  const stock = sheetStock(ctx);
  return { body: { session: sessionView(ctx, s, user), cursor: s.version, lines: sheetRows(ctx).map((p) => lineOf(ctx, s, p, user, stock)) } };
}

/** One op on the session; false when it was already applied. */
function applyOp(ctx, s, user, op) {
  const product = String(op.product ?? '');
  if (!storeOf(ctx).find('products', product)) throw new HttpError(400, { product: [`الصنف ${product} غير موجود.`] });
  const location = str(op.location);
  if ([...location].length > LOCATION_MAX) throw new HttpError(400, { location: [`اسم الموقع أطول من ${LOCATION_MAX} حرفاً.`] });
  const value = Number(op.value ?? op.quantity ?? 0);
  if (op.op !== 'note' && op.op !== 'clear' && !Number.isFinite(value)) throw new HttpError(400, { value: ['كمية غير صالحة.'] });
  const list = (s.counts[product] ??= []);
  const mine = list.find((c) => String(c.user) === String(user.id) && c.location === location);
  const put = (q) => {
    if (mine) mine.quantity = q;
    else list.push({ user: user.id, user_name: user.full_name ?? user.username, location, quantity: q });
  };
  switch (op.op) {
    case 'add': put(Math.max(0, round3((mine?.quantity ?? 0) + value))); break;
    case 'set': put(Math.max(0, round3(value))); break;
    case 'override':
      if (!can(user, 'inventory.stocktake_commit')) throw new HttpError(403, { detail: 'استبدال عدّ الفريق لمدير الجرد وحده.' });
      s.counts[product] = [{ user: user.id, user_name: user.full_name ?? user.username, location, quantity: Math.max(0, round3(value)) }];
      break;
    case 'clear': s.counts[product] = list.filter((c) => c !== mine); break;
    // A note explains a difference; the count stays as it is (an uncounted line stays uncounted).
    case 'note': s.notes[product] = str(op.note ?? op.text); break;
    default: throw new HttpError(400, { op: [`عملية غير معروفة: ${op.op}`] });
  }
  if (!s.counts[product]?.length) delete s.counts[product];
  s.version += 1;
  s.versions[product] = s.version;
  const p = storeOf(ctx).find('products', product);
  s.activity.push({ id: s.version, user: user.id, user_name: user.full_name ?? user.username, op: op.op, product: p.id, product_name: p.product_name,
    value: op.op === 'note' || op.op === 'clear' ? null : q3(value), location, at: new Date(ctx.server.clock.now()).toISOString() });
  if (s.activity.length > ACTIVITY_KEPT) s.activity.splice(0, s.activity.length - ACTIVITY_KEPT);
  return product;
}

function ops(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  draftOnly(s);
  const writer = str(ctx.body?.writer);
  const list = Array.isArray(ctx.body?.ops) ? [...ctx.body.ops] : [];
  list.sort((a, b) => (Number(a.seq) || 0) - (Number(b.seq) || 0));
  const touched = new Set();
  let applied = 0;
  for (const op of list) {
    const seq = Number(op.seq);
    if (writer && Number.isFinite(seq) && seq <= (s.applied[writer] ?? 0)) continue;
    if (op.client_uuid && s.uuids.includes(op.client_uuid)) continue;
    touched.add(applyOp(ctx, s, user, op));
    applied += 1;
    if (writer && Number.isFinite(seq)) s.applied[writer] = seq;
    if (op.client_uuid) s.uuids.push(op.client_uuid);
  }
  storeOf(ctx).update(s, {});
  const stock = sheetStock(ctx);
  const products = sheetRows(ctx).filter((p) => touched.has(String(p.id)));
  return { body: { applied, last_seq: writer ? s.applied[writer] ?? 0 : null, cursor: s.version, lines: products.map((p) => lineOf(ctx, s, p, user, stock)),
    cleared: [...touched].filter((id) => !s.counts[id]) } };
}

/**
 * A count sheet from a file: a line per product, its barcode (a unit's
 * barcode counts that many base units) or exact name, then the quantity.
 * With apply "0" only the matching is answered; with "1" each matched line
 * sets the importer's count at the location.
 */
function importCounts(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  draftOnly(s);
  const field = (name) => ctx.form?.parts.find((p) => p.name === name && p.filename === undefined)?.data.toString('utf8') ?? '';
  const text = uploadedText(ctx.form);
  if (text === null) throw new HttpError(400, { file: ['لم يُرفق ملف.'] });
  if (text === undefined) throw new HttpError(400, { file: ['الملف ليس بترميز UTF-8.'] });
  const location = str(field('location'));
  if ([...location].length > LOCATION_MAX) throw new HttpError(400, { location: [`اسم الموقع أطول من ${LOCATION_MAX} حرفاً.`] });
  const products = sheetProducts(ctx);
  const rows = [];
  text.split(/\r?\n/).forEach((raw, i) => {
    const cells = raw.split(/[,;\t]/).map((c) => c.trim());
    if (cells.every((c) => c === '')) return;
    const code = cells[0];
    const quantity = Number(String(cells[1] ?? '').replace(/[٠-٩]/g, (d) => String(d.charCodeAt(0) - 0x660)));
    // A first line whose quantity is not a number is the header.
    if (i === 0 && !Number.isFinite(quantity)) return;
    const row = { line: i + 1, code, quantity: cells[1] ?? '' };
    if (!Number.isFinite(quantity) || quantity < 0) return rows.push({ ...row, status: 'bad_quantity' });
    const unit = products.flatMap((x) => (x.units ?? []).map((u) => ({ x, u }))).find(({ u }) => u.barcode && u.barcode === code);
    const p = unit?.x ?? products.find((x) => codesOf(x).includes(code)) ?? products.find((x) => x.product_name === code);
    const factor = unit ? Number(unit.u.conversion_factor) || 1 : 1;
    if (!p) return rows.push({ ...row, status: 'unknown' });
    rows.push({ ...row, status: 'matched', product: p.id, product_name: p.product_name, base_quantity: q3(round3(quantity * factor)) });
  });
  const matched = rows.filter((r) => r.status === 'matched');
  const apply = field('apply') === '1';
  if (apply) {
    for (const r of matched) applyOp(ctx, s, user, { op: 'set', product: r.product, location, value: Number(r.base_quantity) });
    storeOf(ctx).update(s, {});
  }
  const stock = inv.stockByWarehouse(ctx);
  const touched = new Set(matched.map((r) => String(r.product)));
  return { body: { applied: apply, matched: matched.length, unknown: rows.filter((r) => r.status !== 'matched').length, rows, cursor: s.version,
    lines: apply ? products.filter((p) => touched.has(String(p.id))).map((p) => lineOf(ctx, s, p, user, stock)) : [] } };
}

/**
 * Lines counted out of the lines to count, as the sheet shows it: a group's
 * row is no line of its own, and a group counted by its total counts its
 * variants as counted.
 */
function progressOf(ctx, s) {
  const lines = sheetProducts(ctx);
  const done = (id) => counted(s, String(id)) !== null;
  const countedLines = lines.filter((p) => done(p.id) || (isMember(p) && done(p.parent_product))).length;
  return { counted: countedLines, total: lines.length, recount: Object.keys(s.recounts ?? {}).length };
}

function pulse(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  const since = Number(ctx.body?.since) || 0;
  const stock = sheetStock(ctx);
  const changed = sheetRows(ctx).filter((p) => (s.versions[String(p.id)] ?? 0) > since);
  const now = ctx.server.clock.now();
  const at = storeOf(ctx).find('products', ctx.body?.product);
  s.presence[String(user.id)] = { user: user.id, user_name: user.full_name ?? user.username, location: str(ctx.body?.location), product: at?.id ?? null,
    product_name: at?.product_name ?? '', device: str(ctx.body?.device) || 'web', seen: now };
  const presence = Object.values(s.presence).filter((x) => now - x.seen <= PRESENT_MS).map(({ seen, ...x }) => ({ ...x, last_seen: new Date(seen).toISOString() }));
  return { body: { session: sessionView(ctx, s, user), cursor: s.version, progress: progressOf(ctx, s), presence, activity: s.activity.slice(-15).reverse(),
    lines: changed.map((p) => lineOf(ctx, s, p, user, stock)), cleared: changed.filter((p) => !s.counts[String(p.id)]).map((p) => p.id) } };
}

/** Who can count with the team: the shop's active users. */
function teamCandidates(ctx) {
  ctx.user();
  session(ctx);
  return { body: ctx.shop.users.filter((u) => u.is_active !== false).map((u) => ({ id: u.id, name: u.full_name ?? u.username, username: u.username })) };
}

/** A manager gives a team member categories and products to count (both empty: the assignment is removed). */
function assign(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  if (!can(user, 'inventory.stocktake_commit')) throw new HttpError(403, { detail: 'توزيع العمل لمدير الجرد فقط.' });
  const member = ctx.shop.userById(ctx.body?.user);
  if (!member || member.is_active === false) throw new HttpError(400, { user: ['اختر عضواً من الفريق.'] });
  const list = (v) => (Array.isArray(v) ? v.map((x) => Number(x) || x) : []);
  const categories = list(ctx.body?.categories);
  const products = list(ctx.body?.products);
  if (!categories.length && !products.length) delete s.assignments[String(member.id)];
  else s.assignments[String(member.id)] = { categories, products };
  s.version += 1;
  storeOf(ctx).update(s, {});
  return { body: sessionView(ctx, s, user) };
}

/** A manager asks for a line to be counted again (with a note), or withdraws the request. */
function recount(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  if (!can(user, 'inventory.stocktake_commit')) throw new HttpError(403, { detail: 'طلب إعادة العدّ لمدير الجرد فقط.' });
  if (s.status !== 'draft') throw new HttpError(400, { error: 'الجرد مغلق.' });
  const p = sheetProducts(ctx).find((x) => String(x.id) === String(ctx.body?.product));
  if (!p) throw new HttpError(400, { product: ['الصنف ليس في ورقة الجرد.'] });
  const key = String(p.id);
  if (ctx.body?.cancel === true) delete s.recounts[key];
  else s.recounts[key] = str(ctx.body?.note);
  s.version += 1;
  s.versions[key] = s.version;
  storeOf(ctx).update(s, {});
  return { body: { cursor: s.version, line: lineOf(ctx, s, p, user, inv.stockByWarehouse(ctx)) } };
}

function scan(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  const code = str(ctx.body?.code);
  for (const p of sheetProducts(ctx)) {
    if (str(p.barcode) === code) return { body: { line: lineOf(ctx, s, p, user, inv.stockByWarehouse(ctx)), unit: { unit_name: p.unit ?? 'حبة', factor: 1 } } };
    const u = (p.units ?? []).find((x) => str(x.barcode) === code);
    if (u) return { body: { line: lineOf(ctx, s, p, user, inv.stockByWarehouse(ctx)), unit: { unit_name: u.unit_name, factor: Number(u.conversion_factor) } } };
  }
  throw new HttpError(404, { detail: `باركود غير معروف: ${code}` });
}

/**
 * What a group counted by its total posts: a shortage taken from the
 * variants holding the most stock first (none below zero while stock lasts),
 * a surplus added to the first variant.
 */
function groupMovements(members, stockOf, difference) {
  if (difference > 0) return [{ product: members[0].id, quantity_delta: q3(difference) }];
  const moves = [];
  let left = -difference;
  const held = members.map((m) => ({ m, q: stockOf(m.id) })).filter((x) => x.q > 0).sort((a, b) => b.q - a.q);
  for (const { m, q } of held) {
    if (left <= 0) break;
    const take = round3(Math.min(q, left));
    moves.push({ product: m.id, quantity_delta: q3(-take) });
    left = round3(left - take);
  }
  if (left > 0) moves.push({ product: members[0].id, quantity_delta: q3(-left) });
  return moves;
}

function differences(ctx, s) {
  const stock = inv.stockByWarehouse(ctx);
  const rows = [];
  const zeroed = [];
  const doubleCounted = [];
  const byTotal = new Set();
  for (const { parent, members } of groupsOf(ctx)) {
    const total = counted(s, String(parent.id));
    if (total === null) continue;
    if (members.some((m) => counted(s, String(m.id)) !== null)) {
      doubleCounted.push(parent.product_name);
      continue;
    }
    for (const m of members) byTotal.add(String(m.id));
    const current = round3(members.reduce((sum, m) => sum + stock(m.id, s.warehouse), 0));
    const difference = round3(total - current);
    if (difference !== 0) {
      rows.push({ product: parent.id, product_name: parent.product_name, is_group: true, current_quantity: q3(current), counted_quantity: q3(total), difference: q3(difference),
        movements: groupMovements(members, (id) => stock(id, s.warehouse), difference) });
    }
  }
  for (const p of sheetProducts(ctx)) {
    if (byTotal.has(String(p.id))) continue;
    const c = counted(s, String(p.id));
    const current = stock(p.id, s.warehouse);
    if (c === null) {
      if (s.mode === 'full' && current !== 0) zeroed.push({ product: p.id, product_name: p.product_name, current_quantity: q3(current), difference: q3(-current) });
      continue;
    }
    if (round3(c - current) !== 0) rows.push({ product: p.id, product_name: p.product_name, current_quantity: q3(current), counted_quantity: q3(c), difference: q3(c - current) });
  }
  return { rows, zeroed, doubleCounted };
}

const doubleCountText = (names) => `مجموعة معدودة بإجماليها وبمتغيّراتها معاً: ${names.map((n) => `«${n}»`).join('، ')} — امسح أحد العدّين قبل الاعتماد.`;

function preview(ctx) {
  ctx.user();
  const { rows, zeroed, doubleCounted } = differences(ctx, session(ctx));
  return { body: { differences: rows, zeroed, double_counted: doubleCounted } };
}

function commit(ctx) {
  const user = ctx.user();
  if (!can(user, 'inventory.stocktake_commit')) throw new HttpError(403, { detail: 'اعتماد الجرد بصلاحية مدير المحل وحده.' });
  const s = session(ctx);
  draftOnly(s);
  const { rows, zeroed, doubleCounted } = differences(ctx, s);
  if (doubleCounted.length) throw new HttpError(400, { code: 'GROUP_COUNTED_TWICE', detail: doubleCountText(doubleCounted) });
  const store = storeOf(ctx);
  const moves = [...rows, ...zeroed].flatMap((r) => r.movements ?? [{ product: r.product, quantity_delta: r.difference }]);
  for (const m of moves) {
    store.insert('stock_movements', { ...m, movement_type: 'adjustment', warehouse: s.warehouse, note: s.name, source_type: 'stocktake', source_id: s.id, created_by: user.id });
  }
  store.update(s, { status: 'committed', posted: moves.length, zeroed: zeroed.length });
  return { body: { ...sessionView(ctx, s, user), posted: moves.length, zeroed: zeroed.length } };
}

function cancel(ctx) {
  const user = ctx.user();
  const s = session(ctx);
  draftOnly(s);
  storeOf(ctx).update(s, { status: 'cancelled' });
  return { body: sessionView(ctx, s, user) };
}

// Quick counts.
function quickFigures(ctx, source) {
  const product = storeOf(ctx).find('products', source.product);
  if (!product) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  const warehouse = source.warehouse || inv.defaultWarehouse(ctx).id;
  const recorded = inv.stockByWarehouse(ctx)(product.id, warehouse);
  const countedQ = round3(Number(source.quantity));
  if (!Number.isFinite(countedQ) || countedQ < 0) throw new HttpError(400, { quantity: ['الكمية المعدودة لا تكون سالبة.'] });
  return { product, warehouse, recorded, counted: countedQ, difference: round3(countedQ - recorded) };
}

const reasonList = () => Object.entries(inv.REASONS).map(([id, [label, direction]]) => ({ id, label, direction }));

function quickPreview(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const f = quickFigures(ctx, { product: q.get('product'), warehouse: q.get('warehouse'), quantity: q.get('quantity') });
  const proposal = f.difference < 0 ? [{ reason: 'unitemized_sale', quantity: q3(-f.difference) }] : f.difference > 0 ? [{ reason: 'unrecorded_purchase', quantity: q3(f.difference) }] : [];
  return { body: { recorded: q3(f.recorded), counted: q3(f.counted), difference: q3(f.difference), proposal, reasons: reasonList() } };
}

function quickCount(ctx) {
  const user = ctx.user();
  const b = ctx.body ?? {};
  const f = quickFigures(ctx, b);
  const reasons = Array.isArray(b.reasons) ? b.reasons.map((r) => ({ reason: r.reason, quantity: round3(Number(r.quantity)) })) : [];
  if (reasons.some((r) => !inv.REASONS[r.reason] || !(r.quantity > 0))) throw new HttpError(400, { reasons: ['سبب أو كمية غير صالحة.'] });
  if (round3(reasons.reduce((a, r) => a + r.quantity, 0)) > Math.abs(f.difference)) throw new HttpError(400, { reasons: ['مجموع الأسباب أكبر من الفرق.'] });
  const parts = [];
  if (f.difference !== 0) {
    storeOf(ctx).insert('stock_movements', { product: f.product.id, quantity_delta: q3(f.difference), movement_type: 'adjustment', warehouse: f.warehouse, note: str(b.note) || 'جرد وقت الفراغ', source_type: 'quick_count', created_by: user.id,
      reasons: reasons.map((r) => ({ reason: r.reason, quantity: q3(r.quantity) })) });
    const left = round3(Math.abs(f.difference) - reasons.reduce((a, r) => a + r.quantity, 0));
    for (const r of reasons) parts.push({ reason: r.reason, label: inv.REASONS[r.reason][0], quantity: q3(r.quantity) });
    if (left > 0) parts.push({ reason: null, label: '', quantity: q3(left) });
  }
  return { status: 201, body: { product: f.product.id, warehouse: f.warehouse, recorded: q3(f.recorded), counted: q3(f.counted), difference: q3(f.difference), parts } };
}

function suggestions(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const text = str(q.get('q')).toLowerCase();
  const limit = Math.min(Math.max(Number(q.get('limit')) || 60, 1), 200);
  const warehouse = q.get('warehouse') || inv.defaultWarehouse(ctx).id;
  const stock = inv.stockByWarehouse(ctx);
  const rows = sheetProducts(ctx).filter((p) => text === '' || String(p.product_name).toLowerCase().includes(text) || str(p.barcode) === text)
    .slice(0, limit).map((p) => ({ product: p.id, product_name: p.product_name, barcode: p.barcode ?? '', unit: p.unit ?? 'حبة', units: p.units ?? [], quantity: q3(stock(p.id, warehouse)) }));
  return { body: { results: rows, unmatched_retail: 0 } };
}

const byId = (suffix) => new RegExp(`^inventory\\/stocktakes\\/([^/]+)/${suffix ? `${suffix}/` : ''}$`);

module.exports = [
  ['GET', 'inventory/stocktakes/', list],
  ['POST', 'inventory/stocktakes/', create],
  ['GET', byId(''), one],
  ['POST', byId('recount'), recount],
  ['GET', byId('team-candidates'), teamCandidates],
  ['POST', byId('assignments'), assign],
  ['GET', byId('sheet'), sheet],
  ['POST', byId('ops'), ops],
  ['POST', byId('pulse'), pulse],
  ['POST', byId('scan'), scan],
  ['POST', byId('import'), importCounts],
  ['GET', byId('preview'), preview],
  ['POST', byId('commit'), commit],
  ['POST', byId('cancel'), cancel],
  ['GET', 'inventory/quick-count/preview/', quickPreview],
  ['POST', 'inventory/quick-count/', quickCount],
  ['GET', 'inventory/count-suggestions/', suggestions],
];
