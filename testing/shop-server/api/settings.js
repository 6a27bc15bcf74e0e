'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('../http-util');
const { normaliseHeldPolicy } = require('./held-policy');

const PAYMENT_METHODS = new Set(['cash', 'card', 'bank_transfer', 'bank', 'credit', 'clearing', 'mixed']);
const NUMBER_FIELDS = new Set(['expiry_alert_days', 'near_expiry_alert_days', 'portal_link_ttl_days', 'portal_history_months', 'hijri_offset_days',
  'currency_decimal_places', 'scale_price_divisor']);
const CURRENCY_CODES = new Set(['ILS', 'JOD', 'SAR', 'YER', 'AED', 'EGP', 'KWD', 'QAR', 'BHD', 'OMR', 'IQD', 'LBP', 'SYP', 'MAD', 'DZD', 'TND', 'LYD',
  'SDG', 'MRU', 'SOS', 'DJF', 'KMF', 'USD', 'EUR', 'GBP', 'TRY']);

/** A multipart field as the record's value: "true"/"false" as booleans, lists as JSON, days as numbers. */
function fieldValue(name, text) {
  if (text === 'true') return true;
  if (text === 'false') return false;
  if (name === 'enabled_payment_methods') {
    try {
      return JSON.parse(text);
    } catch {
      throw new HttpError(400, { enabled_payment_methods: ['قائمة غير صالحة.'] });
    }
  }
  if (NUMBER_FIELDS.has(name) && text.trim() !== '' && Number.isFinite(Number(text))) return Number(text);
  return text;
}

function validZone(zone) {
  try {
    new Intl.DateTimeFormat('en', { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/** Field errors of a change, as the real server words them. */
function check(settings, changes) {
  const errors = {};
  if ('name' in changes && (typeof changes.name !== 'string' || changes.name.trim() === '')) errors.name = ['هذا الحقل مطلوب.'];
  if ('expiry_alert_days' in changes) {
    const n = changes.expiry_alert_days;
    if (typeof n !== 'number' || n < 0 || n > 365 || !Number.isInteger(n)) errors.expiry_alert_days = ['أدخل عدداً صحيحاً من 0 إلى 365.'];
  }
  if ('enabled_payment_methods' in changes) {
    const list = changes.enabled_payment_methods;
    if (!Array.isArray(list) || list.length === 0) errors.enabled_payment_methods = ['اختر طريقة دفع واحدة على الأقل.'];
    else {
      const unknown = list.filter((m) => !PAYMENT_METHODS.has(m));
      if (unknown.length) errors.enabled_payment_methods = [`طريقة دفع غير معروفة: ${unknown.join('، ')}`];
    }
  }
  if ('currency_code' in changes && changes.currency_code !== settings.currency_code) {
    if (settings.is_currency_locked) errors.currency_code = ['لا يمكن تغيير العملة الأساسية بعد أول حركة مالية.'];
    else if (!CURRENCY_CODES.has(changes.currency_code)) errors.currency_code = ['عملة غير معروفة.'];
  }
  if ('currency_decimal_places' in changes && settings.is_currency_locked && changes.currency_decimal_places !== settings.currency_decimal_places) {
    errors.currency_decimal_places = ['لا يمكن تغيير عدد الخانات العشرية بعد أول حركة مالية.'];
  }
  if ('timezone' in changes && (typeof changes.timezone !== 'string' || !validZone(changes.timezone))) errors.timezone = ['منطقة زمنية غير معروفة.'];
  if (Object.keys(errors).length) throw new HttpError(400, errors);
}

/** PUT store-settings/: multipart from the settings form (only the set fields, a logo file), or a JSON subset. */
function putStoreSettings(ctx) {
  ctx.user();
  const changes = {};
  if (ctx.form) {
    for (const [name, text] of Object.entries(ctx.form.fields)) changes[name] = fieldValue(name, text);
    const logo = ctx.form.files.logo;
    if (logo) changes.logo = `data:${logo.type};base64,${logo.data.toString('base64')}`;
  } else {
    if (typeof ctx.body !== 'object' || ctx.body === null || Array.isArray(ctx.body)) throw new HttpError(400, { detail: 'JSON object expected.' });
    Object.assign(changes, ctx.body);
    if ('held_policy' in changes) changes.held_policy = normaliseHeldPolicy(changes.held_policy);
  }
  const settings = ctx.shop.settings;
  check(settings, changes);
  const closingShifts = settings.enable_shifts === true && changes.enable_shifts === false && ctx.shop.openShifts > 0;
  Object.assign(settings, changes);
  const reply = structuredClone(settings);
  if (closingShifts) reply.open_shifts_warning = `توجد ${ctx.shop.openShifts} وردية مفتوحة حالياً — تبقى مفتوحة حتى يغلقها الكاشير.`;
  return { body: reply };
}

function printAssets(ctx) {
  ctx.user();
  const logo = ctx.shop.settings.logo ?? null;
  const version = logo ? crypto.createHash('sha256').update(logo).digest('hex').slice(0, 12) : '';
  return { body: { version, logo, logo_thermal: logo } };
}

module.exports = [
  ['PUT', 'store-settings/', putStoreSettings],
  ['GET', 'store-settings/print-assets/', printAssets],
];
