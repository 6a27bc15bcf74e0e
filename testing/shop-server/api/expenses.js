'use strict';

const { HttpError, paginate } = require('../http-util');
const jobs = require('./jobs');
const { checkFund } = require('./payments');
const { toMilli, text } = require('../party-ledger');
const { shopDay } = require('../fund-ledger');

// Expenses and their categories around the outbox's job endpoints: the
// checks of a write, a fund that lacks the money refused (or fed with
// `auto_feed`), serials, a cancel that leaves a reversing entry, the list
// with its filters and the summary in the shop's days, the export, and
// recurring obligations with their instalments. The first call seeds the
// demo categories; the demo's funds, expenses and obligations come with
// `POST /__control/seed-funds`.

const { storeOf } = jobs;
const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && String(p) === String(path))[2];
const createExpenseJob = jobRoute('POST', 'expenses/');
const createCategoryJob = jobRoute('POST', 'expenses/categories/');

const SAFE = 4;
const CATEGORIES = [
  { id: 1, name: 'إيجار المحل', icon: 'building', color: '#2563eb', sort_order: 1, account: 2, account_code: '5210', account_name: 'إيجارات' },
  { id: 2, name: 'كهرباء ومياه', icon: 'bolt', color: '#d97706', sort_order: 2, account: 3, account_code: '5220', account_name: 'كهرباء ومياه' },
  { id: 3, name: 'أجور عمال يومية', icon: 'users', color: '#16a34a', sort_order: 3, account: 1, account_code: '5299', account_name: 'مصاريف متنوعة' },
  { id: 4, name: 'نظافة وتعقيم', icon: 'eraser', color: '#0d9488', sort_order: 4, account: 1, account_code: '5299', account_name: 'مصاريف متنوعة' },
  { id: 5, name: 'ضيافة', icon: 'utensils', color: '#db2777', sort_order: 5, account: 1, account_code: '5299', account_name: 'مصاريف متنوعة' },
];
const ACCOUNTS = [
  { id: 1, code: '5299', name: 'مصاريف متنوعة', account_type: 'expense', is_postable: true, is_active: true },
  { id: 2, code: '5210', name: 'إيجارات', account_type: 'expense', is_postable: true, is_active: true },
  { id: 3, code: '5220', name: 'كهرباء ومياه', account_type: 'expense', is_postable: true, is_active: true },
  { id: 4, code: '5200', name: 'المصاريف التشغيلية', account_type: 'expense', is_postable: false, is_active: true },
];

const zoneOf = (ctx) => ctx.shop.settings.timezone || 'UTC';
const nowIso = (ctx) => new Date(ctx.server.clock.now()).toISOString();
const todayOf = (ctx) => shopDay(nowIso(ctx), zoneOf(ctx));
const isMoney = (v) => /^\d+(\.\d+)?$/.test(String(v ?? '').trim());

/** The demo categories, once per shop (they move no money). */
function seeded(ctx) {
  const store = storeOf(ctx);
  if (!ctx.shop.expenseCategoriesSeeded) {
    ctx.shop.expenseCategoriesSeeded = true;
    store.seed('expense_categories', CATEGORIES.map((c) => ({ ...c, is_active: true })));
  }
  ctx.shop.recurring ??= [];
  ctx.shop.skipped ??= new Map();
  return store;
}

const DEMO_FUNDS = [
  { id: 4, fund_name: 'الخزنة الرئيسية', fund_type: 'cash', currency_code: 'ILS', opening_balance: '5000.00', sort_order: 1 },
  { id: 5, fund_name: 'البنك الإسلامي العربي — الحساب الجاري', fund_type: 'bank', currency_code: 'ILS', opening_balance: '12000.00', sort_order: 2, iban: 'PS92PALS000000000400123456702' },
  { id: 6, fund_name: 'جوال باي (محفظة)', fund_type: 'bank', currency_code: 'ILS', opening_balance: '300.00', sort_order: 3 },
];

/**
 * The demo's funds and expenses (`POST /__control/seed-funds`, which the
 * demo calls): a safe, a bank account and a wallet, expenses out of the
 * safe and two obligations. Kept out of the shop until asked, so that the
 * other tests' balances and liquidity stay as they were.
 */
function seedFunds(ctx) {
  const store = seeded(ctx);
  if (ctx.shop.expensesSeeded) return { funds: DEMO_FUNDS.map((f) => f.id) };
  ctx.shop.expensesSeeded = true;
  store.seed('funds', DEMO_FUNDS.filter((f) => !store.find('funds', f.id)));
  const day = (n) => new Date(ctx.server.clock.now() - n * 86_400_000).toISOString();
  const rows = [[2, 120, 'فاتورة كهرباء الشهر', 1], [3, 80, 'عامل تحميل وتنزيل', 0], [4, 35.5, 'مواد تنظيف', 3], [1, 1500, 'إيجار الشهر', 12]];
  store.seed('expenses', rows.map(([category, amount, description, ago], i) => expenseFields(ctx, {
    id: 900 + i, category, amount: String(amount), description, fund: SAFE, expense_date: day(ago), serial: nextSerial(ctx), created_by_name: 'مدير المتجر',
  })));
  ctx.shop.recurring = [
    { id: 1, name: 'إيجار المحل', category: 1, fund: SAFE, amount_type: 'fixed', amount: '1500.00', frequency: 'monthly', interval: 1,
      start_date: shopDay(day(70), zoneOf(ctx)), end_date: null, remind_days_before: 3, auto_record: false, is_active: true, notes: '' },
    { id: 2, name: 'اشتراك الإنترنت', category: 2, fund: null, amount_type: 'fixed', amount: '120.00', frequency: 'weekly', interval: 2,
      start_date: shopDay(day(45), zoneOf(ctx)), end_date: null, remind_days_before: 3, auto_record: false, is_active: true, notes: 'الفاتورة باسم المحل' },
  ];
  return { funds: DEMO_FUNDS.map((f) => f.id) };
}

function nextSerial(ctx) {
  ctx.shop.expenseSerial = (ctx.shop.expenseSerial ?? 0) + 1;
  return `EXP-${String(ctx.shop.expenseSerial).padStart(4, '0')}`;
}

/** The names the list shows with the expense (category, fund). */
/**
 * The currency an expense is paid in (its fund's), the rate it was paid at
 * (the one sent, else the currency's latest) and its value in the shop's
 * currency, which the totals add up.
 */
function currencyOf(ctx, body, fund) {
  const shopCode = String(ctx.shop.settings.currency_code ?? '').toUpperCase();
  const code = String(fund?.currency_code || body.currency_code || shopCode).toUpperCase();
  if (!code || code === shopCode) return { currency_code: shopCode || null, exchange_rate: '1.000000', base_amount: text(toMilli(body.amount)) };
  const known = (ctx.shop.currencies ?? []).find((c) => c.currency_code === code)?.latest_rate;
  const rate = Number(body.exchange_rate) > 0 ? Number(body.exchange_rate) : Number(known);
  if (!(rate > 0)) throw new HttpError(400, { exchange_rate: [`لا يوجد سعر صرف معروف لعملة ${code}.`] });
  return { currency_code: code, exchange_rate: rate.toFixed(6), base_amount: text(Math.round(toMilli(body.amount) * rate)) };
}

function expenseFields(ctx, body) {
  const store = storeOf(ctx);
  const category = store.find('expense_categories', body.category);
  const fund = store.find('funds', body.fund);
  return {
    ...body, amount: text(toMilli(body.amount)), category_name: category?.name ?? body.category_name ?? null, category_icon: category?.icon ?? null,
    category_color: category?.color ?? null, fund_name: fund?.fund_name ?? body.fund_name ?? null, ...currencyOf(ctx, body, fund),
  };
}

/** An expense's value in the shop's currency, in thousandths. */
const baseOf = (e) => toMilli(e.base_amount ?? e.amount);

const given = (v) => v !== undefined && v !== null && v !== '';

/** The write's checks: an amount above zero, and a category or fund that it names must exist (older jobs may name neither). */
function checkWrite(ctx, body, create) {
  const store = storeOf(ctx);
  if (given(body.category) && !store.find('expense_categories', body.category)) throw new HttpError(400, { category: ['اختر بند المصروف.'] });
  if (create || 'amount' in body) if (!isMoney(body.amount) || toMilli(body.amount) <= 0) throw new HttpError(400, { amount: ['أدخل مبلغاً أكبر من الصفر.'] });
  if (given(body.fund) && !store.find('funds', body.fund)) throw new HttpError(400, { fund: ['الصندوق غير موجود.'] });
  if (body.expense_date && shopDay(String(body.expense_date), zoneOf(ctx)) > todayOf(ctx)) throw new HttpError(400, { expense_date: ['التاريخ لا يمكن أن يكون في المستقبل.'] });
}

function create(ctx) {
  const user = ctx.user();
  const store = seeded(ctx);
  if (ctx.form) {
    // A job with files: its text fields are checked, the job endpoint reads the form.
    checkWrite(ctx, Object.fromEntries(Object.entries(ctx.form.fields)), true);
    return createExpenseJob(ctx);
  }
  const body = ctx.body ?? {};
  checkWrite(ctx, body, true);
  const repeat = body.client_uuid && store.list('expenses').find((e) => e.client_uuid === body.client_uuid);
  if (repeat) return { status: 201, body: repeat };
  checkFund({ ...ctx, collection: 'expenses' }, { ...body, expense_date: body.expense_date ?? nowIso(ctx) }, toMilli(body.amount));
  const reply = createExpenseJob({ ...ctx, body: expenseFields(ctx, {
    ...body, description: String(body.description ?? '').trim(), expense_date: body.expense_date || nowIso(ctx), serial: nextSerial(ctx),
    created_by: user.id, created_by_name: user.full_name ?? user.username, is_cancelled: false,
  }) });
  return { status: 201, body: reply.body };
}

function target(ctx) {
  const doc = seeded(ctx).find('expenses', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

function edit(ctx) {
  ctx.user();
  const doc = target(ctx);
  if (doc.is_cancelled || doc.reversed_expense) throw new HttpError(400, { error: 'لا يمكن تعديل مصروف ملغى.' });
  const expected = ctx.req.headers['x-expected-updated-at'];
  if (expected && expected.trim() !== doc.updated_at) throw new HttpError(409, { code: 'STALE_VERSION', detail: 'تم تعديل هذا المستند من جهاز آخر.', current: doc });
  const { entity_id: _e, ...patch } = ctx.body ?? {};
  checkWrite(ctx, patch, false);
  const fund = patch.fund ?? doc.fund;
  const amount = toMilli(patch.amount ?? doc.amount);
  // What leaves the fund anew: all of it on another fund, else only the growth.
  const extra = String(fund) === String(doc.fund) ? amount - toMilli(doc.amount) : amount;
  if (extra > 0) checkFund({ ...ctx, collection: 'expenses' }, { ...patch, fund }, extra);
  storeOf(ctx).update(doc, expenseFields(ctx, { ...doc, ...patch }));
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action: 'updated', model: 'Expense', id: String(doc.id) });
  return { body: doc };
}

function cancel(ctx) {
  ctx.user();
  const doc = target(ctx);
  if (doc.is_cancelled) throw new HttpError(400, { error: 'المصروف ملغى من قبل.' });
  if (doc.reversed_expense) throw new HttpError(400, { error: 'لا يمكن إلغاء قيد عكسي.' });
  const store = storeOf(ctx);
  store.update(doc, { is_cancelled: true });
  // The reversing entry names the fund but moves nothing: the cancelled expense no longer counts.
  store.insert('expenses', { ...doc, id: undefined, fund: null, fund_name: doc.fund_name, reversal_fund: doc.fund, amount: text(-toMilli(doc.amount)), base_amount: text(-baseOf(doc)), reversed_expense: doc.id,
    is_cancelled: false, serial: `${doc.serial}-R`, expense_date: nowIso(ctx), client_uuid: null, description: `إلغاء: ${doc.description ?? ''}`.trim() });
  ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action: 'updated', model: 'Expense', id: String(doc.id) });
  return { body: doc };
}

// ---- list, summary, export ----

const dayOf = (ctx, e) => shopDay(String(e.expense_date ?? e.created_at), zoneOf(ctx));
const isLive = (e) => !e.is_cancelled && !e.reversed_expense && toMilli(e.amount) > 0;

function filtered(ctx, { withCategory = true } = {}) {
  const q = ctx.url.searchParams;
  const search = String(q.get('search') ?? '').trim().toLowerCase();
  return seeded(ctx).list('expenses').filter((e) => {
    const day = dayOf(ctx, e);
    if (q.get('start_date') && day < q.get('start_date')) return false;
    if (q.get('end_date') && day > q.get('end_date')) return false;
    if (withCategory && q.get('category') && q.get('category') !== 'all' && String(e.category) !== q.get('category')) return false;
    if (q.get('fund') && String(e.fund ?? e.reversal_fund) !== q.get('fund')) return false;
    if (q.get('status') === 'active' && (e.is_cancelled || e.reversed_expense)) return false;
    if (q.get('status') === 'cancelled' && !(e.is_cancelled || e.reversed_expense)) return false;
    if (search && ![e.description, e.category_name, e.fund_name, e.serial].some((v) => String(v ?? '').toLowerCase().includes(search))) return false;
    return true;
  }).sort((a, b) => String(b.expense_date ?? b.created_at).localeCompare(String(a.expense_date ?? a.created_at)) || b.id - a.id);
}

function list(ctx) {
  ctx.user();
  return { body: paginate(filtered(ctx), ctx.url, ctx.req.headers.host) };
}

function byCategory(rows) {
  const map = new Map();
  for (const e of rows) {
    const key = e.category === undefined || e.category === null ? 'other' : String(e.category);
    const entry = map.get(key) ?? { category: key, name: e.category_name ?? 'بدون تصنيف', icon: e.category_icon ?? 'receipt', color: e.category_color ?? null, total: 0, count: 0 };
    entry.total += baseOf(e);
    entry.count += 1;
    map.set(key, entry);
  }
  return [...map.values()].sort((a, b) => b.total - a.total).map((e) => ({ ...e, total: text(e.total) }));
}

/** The first day of the largest total, none when nothing was spent. */
function peakOf(series) {
  const top = series.reduce((best, b) => (!best || toMilli(b.total) > toMilli(best.total) ? b : best), null);
  return top && toMilli(top.total) > 0 ? top : null;
}

function summary(ctx) {
  ctx.user();
  const all = seeded(ctx).list('expenses').filter(isLive);
  const today = todayOf(ctx);
  const rows = filtered(ctx).filter(isLive);
  const sum = (list) => list.reduce((s, e) => s + baseOf(e), 0);
  const todays = all.filter((e) => dayOf(ctx, e) === today);
  const month = all.filter((e) => dayOf(ctx, e).slice(0, 7) === today.slice(0, 7));
  const days = new Set(rows.map((e) => dayOf(ctx, e)));
  const daysInMonth = new Date(Date.UTC(Number(today.slice(0, 4)), Number(today.slice(5, 7)), 0)).getUTCDate();
  const elapsed = Number(today.slice(8, 10));
  const series = [...days].sort().map((d) => ({ date: d, total: text(sum(rows.filter((e) => dayOf(ctx, e) === d))), count: rows.filter((e) => dayOf(ctx, e) === d).length }));
  return { body: {
    today: { total: text(sum(todays)), count: todays.length },
    month: { total: text(sum(month)), year: Number(today.slice(0, 4)), month: Number(today.slice(5, 7)), days_elapsed: elapsed, days_in_month: daysInMonth,
      per_day: text(Math.round(sum(month) / Math.max(1, elapsed))), forecast: text(Math.round(sum(month) / Math.max(1, elapsed) * daysInMonth)) },
    filtered: { total: text(sum(rows)), count: rows.length, largest: text(Math.max(0, ...rows.map(baseOf))), days: days.size },
    by_category: byCategory(filtered(ctx, { withCategory: false }).filter(isLive)),
    period_by_category: byCategory(filtered(ctx, { withCategory: false }).filter(isLive)),
    analytics: { per_day: text(Math.round(sum(rows) / Math.max(1, days.size))), days: days.size, granularity: 'day', series, peak: peakOf(series),
      top_expenses: rows.slice().sort((a, b) => baseOf(b) - baseOf(a)).slice(0, 5) },
  } };
}

function exportFile(ctx) {
  ctx.user();
  const fmt = ctx.url.searchParams.get('fmt') === 'pdf' ? 'pdf' : 'excel';
  const rows = filtered(ctx);
  return { headers: { 'Content-Type': fmt === 'pdf' ? 'application/pdf' : 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' },
    body: Buffer.from(`%${fmt} ${rows.length}\n${rows.map((e) => `${e.serial}\t${e.amount}`).join('\n')}`) };
}

// ---- categories and accounts ----

function categories(ctx) {
  ctx.user();
  const store = seeded(ctx);
  const counts = (id) => store.list('expenses').filter((e) => String(e.category) === String(id) && !e.reversed_expense).length;
  return { body: store.list('expense_categories').slice().sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0)).map((c) => ({ ...c, expenses_count: counts(c.id) })) };
}

function categoryFields(ctx, body) {
  if (!String(body.name ?? '').trim()) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
  const duplicate = seeded(ctx).list('expense_categories').find((c) => c.name === String(body.name).trim() && String(c.id) !== String(ctx.params[0] ?? ''));
  if (duplicate) throw new HttpError(400, { name: ['يوجد بند مصروف بهذا الاسم.'] });
  const { create_account: made, ...rest } = body;
  let account = ACCOUNTS.find((a) => String(a.id) === String(rest.account ?? 1)) ?? ACCOUNTS[0];
  if (made === true) {
    ctx.shop.madeAccounts = (ctx.shop.madeAccounts ?? 0) + 1;
    account = { id: 100 + ctx.shop.madeAccounts, code: `52${String(10 + ctx.shop.madeAccounts).padStart(2, '0')}`, name: String(body.name).trim() };
  } else if (!account.is_postable) throw new HttpError(400, { account: ['اختر حساباً يقبل الترحيل.'] });
  return { ...rest, name: String(body.name).trim(), account: account.id, account_code: account.code, account_name: account.name };
}

function createCategory(ctx) {
  ctx.user();
  seeded(ctx);
  return createCategoryJob({ ...ctx, body: categoryFields(ctx, ctx.body ?? {}) });
}

function editCategory(ctx) {
  ctx.user();
  const doc = seeded(ctx).find('expense_categories', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  const { entity_id: _e, ...patch } = ctx.body ?? {};
  return { body: storeOf(ctx).update(doc, categoryFields(ctx, { ...doc, ...patch })) };
}

function deleteCategory(ctx) {
  ctx.user();
  const store = seeded(ctx);
  const doc = store.find('expense_categories', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  store.update(doc, { is_deleted: true });
  return { status: 204, body: null };
}

// ---- recurring obligations ----

const FREQUENCY_DAYS = { weekly: 7 };

/** The due dates of an obligation from its start, to its end or a year past today. */
function dueDates(ob, today) {
  const out = [];
  const [y, m, d] = ob.start_date.split('-').map(Number);
  const limit = ob.end_date || `${Number(today.slice(0, 4)) + 1}${today.slice(4)}`;
  for (let i = 0; i < 400; i++) {
    let date;
    if (ob.frequency === 'weekly') date = new Date(Date.UTC(y, m - 1, d + i * FREQUENCY_DAYS.weekly * ob.interval));
    else if (ob.frequency === 'yearly') date = new Date(Date.UTC(y + i * ob.interval, m - 1, d));
    else {
      const first = new Date(Date.UTC(y, m - 1 + i * ob.interval, 1));
      const last = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth() + 1, 0)).getUTCDate();
      date = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth(), Math.min(d, last)));
    }
    const text = date.toISOString().slice(0, 10);
    if (text > limit) break;
    out.push(text);
  }
  return out;
}

const daysBetween = (a, b) => Math.round((Date.parse(`${b}T00:00:00Z`) - Date.parse(`${a}T00:00:00Z`)) / 86_400_000);

function installments(ctx, ob) {
  const store = seeded(ctx);
  const today = todayOf(ctx);
  return dueDates(ob, today).map((due, i) => {
    const id = `${ob.id}-${i + 1}`;
    const paid = store.list('expenses').find((e) => String(e.recurring_installment) === id && !e.is_cancelled && !e.reversed_expense);
    const skipped = ctx.shop.skipped.get(id);
    const left = daysBetween(today, due);
    const status = paid ? 'paid' : skipped !== undefined ? 'skipped' : left < 0 ? 'overdue' : left <= ob.remind_days_before ? 'due' : 'upcoming';
    return { id, recurring: ob.id, recurring_name: ob.name, period_label: due.slice(0, 7), due_date: due, category: ob.category, fund: ob.fund,
      estimate: ob.amount, is_estimate: ob.amount_type === 'variable', status, expense: paid?.id ?? null };
  });
}

function obligationView(ctx, ob) {
  const list = installments(ctx, ob);
  const today = todayOf(ctx);
  const finished = !!ob.end_date && ob.end_date < today && list.every((i) => i.status === 'paid' || i.status === 'skipped');
  return { ...ob, stats: { is_finished: finished, total_periods: list.length, paid_count: list.filter((i) => i.status === 'paid').length,
    skipped_count: list.filter((i) => i.status === 'skipped').length, estimate: ob.amount } };
}

function obligation(ctx) {
  seeded(ctx);
  const ob = ctx.shop.recurring.find((o) => String(o.id) === ctx.params[0]);
  if (!ob) throw new HttpError(404, { detail: 'Not found.' });
  return ob;
}

function recurringFields(body) {
  const errors = {};
  if (!String(body.name ?? '').trim()) errors.name = ['اكتب اسم الالتزام.'];
  if (!body.category) errors.category = ['اختر البند.'];
  if (!/^\d{4}-\d{2}-\d{2}$/.test(String(body.start_date ?? ''))) errors.start_date = ['حدّد أوّل استحقاق.'];
  if (!['weekly', 'monthly', 'yearly'].includes(body.frequency)) errors.frequency = ['تكرار غير معروف.'];
  if (body.interval !== undefined && !(Number(body.interval) >= 1 && Number(body.interval) <= 24)) errors.interval = ['التكرار بين 1 و 24.'];
  if (body.remind_days_before !== undefined && !(Number(body.remind_days_before) >= 0 && Number(body.remind_days_before) <= 60)) errors.remind_days_before = ['بين 0 و 60 يوماً.'];
  if (Object.keys(errors).length) throw new HttpError(400, errors);
  const { stats: _s, ...rest } = body;
  return { ...rest, interval: Number(body.interval ?? 1), remind_days_before: Number(body.remind_days_before ?? 3) };
}

function recurringList(ctx) {
  ctx.user();
  seeded(ctx);
  return { body: ctx.shop.recurring.map((o) => obligationView(ctx, o)) };
}

function recurringCreate(ctx) {
  ctx.user();
  seeded(ctx);
  const ob = { id: Math.max(0, ...ctx.shop.recurring.map((o) => o.id)) + 1, is_active: true, ...recurringFields(ctx.body ?? {}) };
  ctx.shop.recurring.push(ob);
  return { status: 201, body: obligationView(ctx, ob) };
}

function recurringEdit(ctx) {
  ctx.user();
  const ob = obligation(ctx);
  Object.assign(ob, recurringFields({ ...ob, ...(ctx.body ?? {}) }), { id: ob.id });
  return { body: obligationView(ctx, ob) };
}

function recurringDelete(ctx) {
  ctx.user();
  const ob = obligation(ctx);
  ctx.shop.recurring = ctx.shop.recurring.filter((o) => o !== ob);
  return { status: 204, body: null };
}

function schedule(ctx) {
  ctx.user();
  return { body: installments(ctx, obligation(ctx)) };
}

function due(ctx) {
  ctx.user();
  seeded(ctx);
  const rows = ctx.shop.recurring.filter((o) => o.is_active !== false).flatMap((o) => installments(ctx, o)).filter((i) => i.status === 'overdue' || i.status === 'due');
  return { body: { installments: rows } };
}

function skip(ctx, on) {
  ctx.user();
  seeded(ctx);
  const id = ctx.params[0];
  const ob = ctx.shop.recurring.find((o) => id.startsWith(`${o.id}-`));
  const inst = ob && installments(ctx, ob).find((i) => i.id === id);
  if (!inst) throw new HttpError(404, { detail: 'Not found.' });
  if (on) {
    if (inst.status === 'paid') throw new HttpError(400, { error: 'القسط مدفوع.' });
    ctx.shop.skipped.set(id, String(ctx.body?.reason ?? ''));
  } else ctx.shop.skipped.delete(id);
  return { body: installments(ctx, ob).find((i) => i.id === id) };
}

module.exports = [
  ['GET', 'expenses/', list],
  ['POST', 'expenses/', create],
  ['GET', 'expenses/summary/', summary],
  ['GET', 'expenses/export/', exportFile],
  ['GET', 'expenses/categories/', categories],
  ['POST', 'expenses/categories/', createCategory],
  ['PUT', /^expenses\/categories\/([^/]+)\/$/, editCategory],
  ['PATCH', /^expenses\/categories\/([^/]+)\/$/, editCategory],
  ['DELETE', /^expenses\/categories\/([^/]+)\/$/, deleteCategory],
  ['GET', 'expenses/recurring/', recurringList],
  ['POST', 'expenses/recurring/', recurringCreate],
  ['GET', 'expenses/recurring/due/', due],
  ['PATCH', /^expenses\/recurring\/([^/]+)\/$/, recurringEdit],
  ['DELETE', /^expenses\/recurring\/([^/]+)\/$/, recurringDelete],
  ['GET', /^expenses\/recurring\/([^/]+)\/installments\/$/, schedule],
  ['POST', /^expenses\/recurring-installments\/([^/]+)\/skip\/$/, (ctx) => skip(ctx, true)],
  ['POST', /^expenses\/recurring-installments\/([^/]+)\/unskip\/$/, (ctx) => skip(ctx, false)],
  ['PATCH', /^expenses\/([^/]+)\/$/, edit],
  ['PUT', /^expenses\/([^/]+)\/$/, edit],
  ['POST', /^expenses\/([^/]+)\/cancel\/$/, cancel],
];
module.exports.seedFunds = seedFunds;
