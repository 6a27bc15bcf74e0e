'use strict';

const { HttpError } = require('../http-util');

/** Exact decimals for the fake server: BigInt units at six decimals. */
const SCALE = 10n ** 6n;
function units(text) {
  const m = /^(-?)(\d+)(?:\.(\d+))?$/.exec(String(text ?? '').trim());
  if (!m) return null;
  const frac = (m[3] ?? '').padEnd(6, '0').slice(0, 6);
  const v = BigInt(m[2]) * SCALE + BigInt(frac);
  return m[1] ? -v : v;
}
function text(u, places = 6) {
  const neg = u < 0n;
  const abs = neg ? -u : u;
  const whole = abs / SCALE;
  const frac = (abs % SCALE).toString().padStart(6, '0').slice(0, places);
  return `${neg ? '-' : ''}${whole}${places ? '.' + frac : ''}`;
}

function positiveRate(value, field) {
  const u = units(value);
  if (u === null || u <= 0n) throw new HttpError(400, { [field]: ['سعر الصرف يجب أن يكون أكبر من صفر.'] });
  return text(u);
}

function byId(shop, id) {
  const c = shop.currencies.find((x) => String(x.id) === String(id));
  if (!c) throw new HttpError(404, { detail: 'Not found.' });
  return c;
}

function list(ctx) {
  ctx.user();
  return { body: structuredClone(ctx.shop.currencies) };
}

function add(ctx) {
  const user = ctx.user();
  const b = ctx.body ?? {};
  const code = String(b.currency_code ?? '').trim().toUpperCase();
  if (!/^[A-Z]{3}$/.test(code)) throw new HttpError(400, { currency_code: ['رمز عملة غير صالح.'] });
  if (ctx.shop.currencies.some((c) => c.currency_code === code)) throw new HttpError(400, { currency_code: ['العملة مضافة مسبقاً.'] });
  const rate = positiveRate(b.initial_rate, 'initial_rate');
  const buy = b.buy_rate ? positiveRate(b.buy_rate, 'buy_rate') : null;
  const sell = b.sell_rate ? positiveRate(b.sell_rate, 'sell_rate') : null;
  const at = new Date(ctx.server.clock.now()).toISOString();
  const record = { id: ctx.shop.nextId++, currency_code: code, is_base: false, is_active: true, sort_order: ctx.shop.currencies.length,
    decimal_places: b.decimal_places ?? 2, currency_meta: { name_ar: code }, latest_rate: rate, latest_buy_rate: buy, latest_sell_rate: sell, latest_rate_at: at };
  ctx.shop.currencies.push(record);
  ctx.shop.rateHistory.unshift({ id: ctx.shop.nextId++, currency_code: code, rate, buy_rate: buy, sell_rate: sell, effective_at: at, note: b.rate_note ?? '', created_by_name: user.full_name });
  return { status: 201, body: structuredClone(record) };
}

function patch(ctx) {
  ctx.user();
  const c = byId(ctx.shop, ctx.params[0]);
  const changes = {};
  if ('is_active' in (ctx.body ?? {})) changes.is_active = ctx.body.is_active === true;
  Object.assign(c, changes);
  return { body: changes };
}

function remove(ctx) {
  ctx.user();
  const c = byId(ctx.shop, ctx.params[0]);
  if (c.is_base) throw new HttpError(400, { detail: 'لا يمكن إزالة العملة الأساسية.' });
  ctx.shop.currencies = ctx.shop.currencies.filter((x) => x !== c);
  return { body: { ok: true } };
}

function latestMap(shop) {
  const rates = {};
  for (const e of shop.rateHistory) if (!rates[e.currency_code]) rates[e.currency_code] = e;
  return rates;
}

function latest(ctx) {
  ctx.user();
  return { body: { rates: latestMap(ctx.shop) } };
}

function history(ctx) {
  ctx.user();
  const code = (ctx.url.searchParams.get('currency_code') ?? '').toUpperCase();
  return { body: ctx.shop.rateHistory.filter((e) => e.currency_code === code) };
}

function record(ctx) {
  const user = ctx.user();
  const b = ctx.body ?? {};
  const code = String(b.currency_code ?? '').trim().toUpperCase();
  const c = ctx.shop.currencies.find((x) => x.currency_code === code && !x.is_base);
  if (!c) throw new HttpError(400, { currency_code: ['العملة غير مضافة للمحل.'] });
  const entry = { id: ctx.shop.nextId++, currency_code: code, rate: positiveRate(b.rate, 'rate'), buy_rate: b.buy_rate ? positiveRate(b.buy_rate, 'buy_rate') : null,
    sell_rate: b.sell_rate ? positiveRate(b.sell_rate, 'sell_rate') : null, effective_at: new Date(ctx.server.clock.now()).toISOString(), note: b.note ?? '', created_by_name: user.full_name };
  ctx.shop.rateHistory.unshift(entry);
  Object.assign(c, { latest_rate: entry.rate, latest_buy_rate: entry.buy_rate, latest_sell_rate: entry.sell_rate, latest_rate_at: entry.effective_at });
  return { status: 201, body: entry };
}

/** amount × from-rate ÷ to-rate against the base; enough for the screens that show it. */
function convert(ctx) {
  ctx.user();
  const b = ctx.body ?? {};
  const base = ctx.shop.settings.currency_code;
  const rates = latestMap(ctx.shop);
  const rateOf = (code) => (code === base ? SCALE : units(rates[code]?.rate));
  const from = String(b.from_currency ?? '').toUpperCase();
  const to = String(b.to_currency ?? '').toUpperCase();
  const fr = rateOf(from);
  const tr = rateOf(to);
  const amount = units(b.amount);
  if (fr === null || tr === null || !fr || !tr) throw new HttpError(400, { detail: 'لا يوجد سعر صرف لهذه العملة.' });
  if (amount === null) throw new HttpError(400, { amount: ['مبلغ غير صالح.'] });
  const converted = (amount * fr) / tr;
  return { body: { from_currency: from, to_currency: to, amount: text(amount), converted_amount: text(converted), effective_rate: text((fr * SCALE) / tr) } };
}

module.exports = [
  ['GET', 'currencies/', list],
  ['POST', 'currencies/', add],
  ['PATCH', /^currencies\/(\d+)\/$/, patch],
  ['DELETE', /^currencies\/(\d+)\/$/, remove],
  ['GET', 'currencies/rates/latest/', latest],
  ['GET', 'currencies/rates/', history],
  ['POST', 'currencies/rates/', record],
  ['POST', 'currencies/convert/', convert],
];
