'use strict';

const { HttpError } = require('../http-util');
const { keepMedia } = require('../media');
const { storeOf } = require('./jobs');
const { holds } = require('./users');

// The shop's page on the online mall: its settings, delivery zones, and the
// listing of each till product (shown or not, texts, gallery).

const P = (rest) => new RegExp(`^storefront\\/${rest}$`);
const ID = '(\\d+)';
const GALLERY_LIMIT = 10;
const str = (v) => (v === null || v === undefined ? '' : String(v));
const can = (user, code) => user?.is_superuser === true || holds(user, code);

function needs(ctx, code) {
  const user = ctx.user();
  if (!can(user, code) && !(code === 'online_orders.view' && can(user, 'online_orders.manage'))) throw new HttpError(403, { detail: 'ليس لديك صلاحية للقيام بهذا الإجراء.' });
  return user;
}

function stateOf(ctx) {
  ctx.shop.storefront ??= {
    settings: {
      is_enabled: true, accepts_orders: true, display_name: '', tagline: 'كل ما يلزم بيتك', about: '', primary_color: '#0f766e', accent_color: '#f59e0b', logo: null, cover: null,
      whatsapp_number: '0599123456', contact_phone: '', address: 'الخليل — وسط البلد', instagram_url: '', facebook_url: '', tiktok_url: '', min_order_amount: '20.00',
      cod_enabled: true, bank_transfer_enabled: false, bank_transfer_details: '', shipping_policy: '', return_policy: '', seo_title: '', seo_description: '',
      latitude: '31.532600', longitude: '35.099800', google_maps_url: '',
    },
    zones: [
      { id: 1, name: 'الخليل — وسط البلد', fee: '10.00', free_over: '150.00', is_active: true, sort_order: 0 },
      { id: 2, name: 'حلحول', fee: '15.00', free_over: null, is_active: true, sort_order: 1 },
    ],
    listings: new Map(),
    images: [],
    seq: { zone: 2, image: 0 },
  };
  return ctx.shop.storefront;
}

function settingsOut(ctx) {
  return { ...stateOf(ctx).settings, shop_name: ctx.shop.settings.name, public_url: `https://mall.kesto.app/s/${ctx.shop.slug}` };
}

function settings(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'GET') {
    needs(ctx, 'online_orders.view');
    return { body: settingsOut(ctx) };
  }
  needs(ctx, 'online_orders.manage');
  if (ctx.form) {
    const part = ctx.form.parts.find((p) => p.filename !== undefined && ['logo', 'cover'].includes(p.name));
    if (!part) throw new HttpError(400, { error: 'لا صورة في الطلب.' });
    if (!/^image\//.test(part.type ?? '')) throw new HttpError(400, { [part.name]: ['الملف ليس صورة.'] });
    st.settings[part.name] = keepMedia(ctx.shop, 'storefront', `${part.name}-${Date.now()}.png`, part);
    return { body: settingsOut(ctx) };
  }
  const b = ctx.body ?? {};
  for (const k of ['latitude', 'longitude']) {
    if (b[k] === undefined || b[k] === null || b[k] === '') continue;
    const n = Number(b[k]);
    if (!Number.isFinite(n) || Math.abs(n) > (k === 'latitude' ? 90 : 180)) throw new HttpError(400, { [k]: ['إحداثية غير صالحة.'] });
  }
  for (const k of Object.keys(st.settings)) if (b[k] !== undefined && !['logo', 'cover'].includes(k)) st.settings[k] = b[k];
  return { body: settingsOut(ctx) };
}

function zones(ctx) {
  const st = stateOf(ctx);
  if (ctx.req.method === 'GET') {
    needs(ctx, 'online_orders.view');
    return { body: st.zones };
  }
  needs(ctx, 'online_orders.manage');
  const z = { id: ++st.seq.zone, ...zoneFields(ctx.body) };
  st.zones.push(z);
  return { status: 201, body: z };
}

function zoneFields(b) {
  if (!str(b?.name).trim()) throw new HttpError(400, { name: ['اسم المنطقة مطلوب.'] });
  if (!/^\d+(\.\d+)?$/.test(str(b?.fee ?? '0'))) throw new HttpError(400, { fee: ['رسم غير صالح.'] });
  return { name: str(b.name).trim(), fee: str(b.fee ?? '0'), free_over: b.free_over === '' ? null : b.free_over ?? null, is_active: b.is_active !== false, sort_order: Number(b.sort_order) || 0 };
}

function zone(ctx) {
  needs(ctx, 'online_orders.manage');
  const st = stateOf(ctx);
  const z = st.zones.find((x) => str(x.id) === ctx.params[0]);
  if (!z) throw new HttpError(404, { detail: 'Not found.' });
  if (ctx.req.method === 'DELETE') {
    st.zones.splice(st.zones.indexOf(z), 1);
    return { status: 204, body: null };
  }
  Object.assign(z, zoneFields({ ...z, ...ctx.body }));
  return { body: z };
}

function listingOf(ctx, p) {
  const st = stateOf(ctx);
  const l = st.listings.get(p.id) ?? {};
  const images = st.images.filter((i) => i.product === p.id).sort((a, b) => a.order - b.order);
  const row = {
    id: p.id, product_name: p.product_name, display_name: l.title || p.product_name, web_image: images[0]?.image ?? p.image ?? null, is_active: p.is_active !== false,
    is_variant_parent: p.is_variant_parent === true, category_name: p.category_name ?? '', sale_price: p.sale_price, compare_at_price: l.compare_at_price ?? null,
    images_count: images.length, is_listed: l.is_listed === true && p.is_active !== false, is_featured: l.is_featured === true,
    title: l.title ?? '', short_description: l.short_description ?? '', description: l.description ?? '', highlights: l.highlights ?? [], specs: l.specs ?? [],
    sort_order: l.sort_order ?? 0, handle: l.handle ?? '', seo_title: l.seo_title ?? '', seo_description: l.seo_description ?? '', image: p.image ?? null,
    images: images.map(({ id, image, alt_text }) => ({ id, image, alt_text })), variants: [],
  };
  const checks = [row.images_count > 0 || !!row.image, row.images_count >= 3, row.description.length >= 80, row.highlights.some((h) => h.trim()), !!(row.seo_description || row.short_description)];
  return { ...row, quality: { score: Math.round((100 * checks.filter(Boolean).length) / 5) } };
}

function products(ctx) {
  return storeOf(ctx).list('products').filter((p) => !p.variant_parent);
}

function listings(ctx) {
  needs(ctx, 'online_orders.view');
  const q = ctx.url.searchParams;
  let rows = products(ctx).map((p) => listingOf(ctx, p));
  const text = (q.get('q') ?? '').trim();
  if (text) rows = rows.filter((r) => r.product_name.includes(text) || r.display_name.includes(text) || products(ctx).find((p) => p.id === r.id)?.barcode === text);
  if (q.get('listed') === '1') rows = rows.filter((r) => r.is_listed);
  if (q.get('listed') === '0') rows = rows.filter((r) => !r.is_listed);
  if (q.get('needs') === 'image') rows = rows.filter((r) => !r.web_image);
  if (q.get('needs') === 'description') rows = rows.filter((r) => !r.description);
  const size = Math.min(100, Number(q.get('page_size')) || 25);
  const page = Math.max(1, Number(q.get('page')) || 1);
  return { body: { count: rows.length, results: rows.slice((page - 1) * size, page * size) } };
}

const LIMITS = { title: 200, short_description: 300, description: 5000, seo_title: 120, seo_description: 300, handle: 120 };

function listing(ctx) {
  const p = storeOf(ctx).find('products', ctx.params[0]);
  if (!p) throw new HttpError(404, { detail: 'Not found.' });
  if (ctx.req.method === 'GET') {
    needs(ctx, 'online_orders.view');
    return { body: listingOf(ctx, p) };
  }
  needs(ctx, 'online_orders.manage');
  const b = ctx.body ?? {};
  const errors = {};
  for (const [k, max] of Object.entries(LIMITS)) if (str(b[k]).length > max) errors[k] = [`الحد الأقصى ${max} حرفاً.`];
  if (Array.isArray(b.specs) && b.specs.some((s) => !str(s.label).trim() || !str(s.value).trim())) errors.specs = ['كل خاصيةٍ تحتاج اسماً وقيمة'];
  if (Array.isArray(b.highlights) && b.highlights.length > 10) errors.highlights = ['عشر نقاط على الأكثر.'];
  if (Object.keys(errors).length) throw new HttpError(400, errors);
  if (b.is_listed === true && p.is_active === false) throw new HttpError(400, { error: 'غير نشط في الكاشير — لا يظهر في المتجر' });
  const st = stateOf(ctx);
  st.listings.set(p.id, { ...(st.listings.get(p.id) ?? {}), ...b });
  return { body: listingOf(ctx, p) };
}

function bulk(ctx) {
  needs(ctx, 'online_orders.manage');
  const st = stateOf(ctx);
  const shown = ctx.body?.is_listed === true;
  const all = ctx.body?.all === true;
  const ids = (Array.isArray(ctx.body?.products) ? ctx.body.products : []).map(str);
  let updated = 0;
  let skipped = 0;
  for (const p of products(ctx)) {
    if (!all && !ids.includes(str(p.id))) continue;
    if (shown && p.is_active === false) {
      skipped += 1;
      continue;
    }
    const l = st.listings.get(p.id) ?? {};
    if ((l.is_listed === true) !== shown) updated += 1;
    st.listings.set(p.id, { ...l, is_listed: shown });
  }
  const totalListed = products(ctx).filter((p) => st.listings.get(p.id)?.is_listed === true).length;
  return { body: all ? { updated, total_listed: totalListed, skipped_inactive: skipped } : { updated } };
}

function images(ctx) {
  needs(ctx, 'online_orders.manage');
  const st = stateOf(ctx);
  const fields = ctx.form ? ctx.form.fields : ctx.body ?? {};
  const p = storeOf(ctx).find('products', fields.product);
  if (!p) throw new HttpError(400, { product: ['الصنف غير موجود.'] });
  const mine = st.images.filter((i) => i.product === p.id);
  if (mine.length >= GALLERY_LIMIT) throw new HttpError(400, { image: ['المعرض يتّسع لـ10 صور'] });
  let image;
  if (ctx.form) {
    const part = ctx.form.parts.find((x) => x.name === 'image' && x.filename !== undefined);
    if (!part || !/^image\//.test(part.type ?? '')) throw new HttpError(400, { image: ['الملف ليس صورة.'] });
    image = keepMedia(ctx.shop, 'listings', `${p.id}-${st.seq.image + 1}.png`, part);
  } else {
    const from = storeOf(ctx).find('products', fields.from_product);
    if (!from?.image) throw new HttpError(400, { from_product: ['لا صورة لهذا الصنف.'] });
    image = from.image;
  }
  const row = { id: ++st.seq.image, product: p.id, image, alt_text: str(fields.alt_text), order: mine.length };
  st.images.push(row);
  return { status: 201, body: { id: row.id, image: row.image, alt_text: row.alt_text } };
}

function image(ctx) {
  needs(ctx, 'online_orders.manage');
  const st = stateOf(ctx);
  const row = st.images.find((i) => str(i.id) === ctx.params[0]);
  if (!row) throw new HttpError(404, { detail: 'Not found.' });
  if (ctx.req.method === 'DELETE') {
    st.images.splice(st.images.indexOf(row), 1);
    return { status: 204, body: null };
  }
  if (ctx.body?.alt_text !== undefined) row.alt_text = str(ctx.body.alt_text);
  return { body: { id: row.id, image: row.image, alt_text: row.alt_text } };
}

// One 256-pixel map tile (plain land with a faint grid line) for every address: the map
// under test loads its tiles here instead of an outside tile server.
const TILE = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAQAAAAEACAIAAADTED8xAAACDklEQVR42u3TQQ0AMAgAMfwrQgAPNEzAHlOBgTmgSRVcctGVsFZ05bsHdjIABhACA4ABwABgADAAGAAMAAYAA4ABwABg' +
  'ADAAGAAMAAYAA4ABwABgADAAGAAMAAYAA4ABwABgADAAGAAMAAYAA4ABwABgADAAGAAMAAYAA4ABwABgADAAGAAMAAYAA4ABMIABMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAA' +
  'MAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAyAAVTAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAY' +
  'AAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAADGAADCAEBgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAY' +
  'AAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADgAHAAGAAMAAYAAwABgADYAADYAAwABgADAAGAAOAAcAAYAAwABgADAAGAAOAAcAAYAAwABgADAAGAAOAAcAAYAAwABgA' +
  'DAAGAAOAAcAAYAAwABgADAAGAAOAAcAAYAAwABgADAAGAAPAzwDVOlxO9izB8wAAAABJRU5ErkJggg==',
  'base64',
);

function mapTile(ctx) {
  const [z, x, y] = ctx.params.map(Number);
  if (!(z >= 0 && z <= 19) || !(x >= 0 && x < 2 ** z) || !(y >= 0 && y < 2 ** z)) throw new HttpError(404, { detail: 'Not found.' });
  return { headers: { 'Content-Type': 'image/png', 'Cache-Control': 'max-age=86400' }, body: TILE };
}

function reorder(ctx) {
  needs(ctx, 'online_orders.manage');
  const st = stateOf(ctx);
  const ids = (Array.isArray(ctx.body?.images) ? ctx.body.images : []).map(str);
  st.images.filter((i) => str(i.product) === str(ctx.body?.product)).forEach((i) => { i.order = ids.indexOf(str(i.id)); });
  return { body: { ok: true } };
}

module.exports = [
  ['GET', 'storefront/settings/', settings],
  ['PATCH', 'storefront/settings/', settings],
  ['GET', 'storefront/delivery-zones/', zones],
  ['POST', 'storefront/delivery-zones/', zones],
  ['PATCH', P(`delivery-zones\\/${ID}\\/`), zone],
  ['DELETE', P(`delivery-zones\\/${ID}\\/`), zone],
  ['GET', 'storefront/listings/', listings],
  ['POST', 'storefront/listings/bulk/', bulk],
  ['GET', P(`listings\\/${ID}\\/`), listing],
  ['PATCH', P(`listings\\/${ID}\\/`), listing],
  ['POST', 'storefront/listing-images/', images],
  ['POST', 'storefront/listing-images/reorder/', reorder],
  ['GET', /^storefront\/map-tiles\/(\d+)\/(\d+)\/(\d+)\.png$/, mapTile],
  ['PATCH', P(`listing-images\\/${ID}\\/`), image],
  ['DELETE', P(`listing-images\\/${ID}\\/`), image],
];
