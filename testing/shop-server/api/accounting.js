'use strict';

const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { shopDay } = require('../fund-ledger');
const { holds } = require('./users');

// The shop's general ledger: the chart of accounts, journal entries (the
// job endpoint's store, seeded with entries of demo documents and a manual
// one), periods (the store the document writes check), the reports computed
// from the stored entries, and the integrity checks. Every call checks its
// permission and answers 403 with `detail`. The first call seeds the shop.

const { storeOf } = jobs;

const can = holds;

/** The signed-in user, refused with `text` without one of `codes`. */
function allowed(ctx, codes, text = 'ليست لديك صلاحية لهذا الإجراء.') {
  const user = ctx.user();
  if (![codes].flat().some((c) => can(user, c))) throw new HttpError(403, { detail: text });
  return user;
}

// ---- exact amounts in thousandths (BigInt-free: amounts stay far below 2^53) ----

const MONEY = /^\d+(\.\d{1,3})?$/;

/** An amount's thousandths, or null for anything that is not a plain non-negative decimal. */
function milli(v) {
  const t = String(v ?? '').trim();
  if (t === '') return 0;
  if (!MONEY.test(t)) return null;
  const [whole, frac = ''] = t.split('.');
  return Number(whole) * 1000 + Number(frac.padEnd(3, '0'));
}

const decimalsOf = (ctx) => Number(ctx.shop.settings.currency_decimal_places ?? 2);

/** Thousandths as the shop's text ("-12.50"). */
function money(ctx, m) {
  const d = decimalsOf(ctx);
  const sign = m < 0 ? '-' : '';
  const a = Math.abs(m);
  const whole = Math.floor(a / 1000);
  const frac = String(a % 1000).padStart(3, '0').slice(0, d);
  return d ? `${sign}${whole}.${frac}` : `${sign}${whole}`;
}

// ---- seed ----

const A = (id, code, name, account_type, parent, is_postable = true, extra = {}) => ({
  id, code, name, account_type, parent, is_postable, is_active: true, is_system: !is_postable, is_control: false, ...extra,
});

// Ids 1 to 4 are the expense accounts the expense categories name.
const CHART = [
  A(10, '1', 'الأصول', 'asset', null, false),
  A(11, '11', 'الأصول المتداولة', 'asset', 10, false),
  A(12, '1101', 'الصندوق الرئيسي', 'asset', 11),
  A(13, '1102', 'البنك', 'asset', 11),
  A(14, '1103', 'نقد غير مثبت المصدر', 'asset', 11),
  A(19, '1105', 'صناديق العملات الأجنبية', 'asset', 11),
  A(15, '1120', 'ذمم الزبائن', 'asset', 11, true, { is_control: true }),
  A(16, '1130', 'المخزون', 'asset', 11),
  A(17, '12', 'الأصول الثابتة', 'asset', 10, false),
  A(18, '1210', 'الأثاث والمعدات', 'asset', 17),
  A(20, '2', 'الخصوم', 'liability', null, false),
  A(21, '2101', 'ذمم الموردين', 'liability', 20, true, { is_control: true }),
  A(22, '2102', 'شيكات صادرة', 'liability', 20),
  A(30, '3', 'حقوق الملكية', 'equity', null, false),
  A(31, '3101', 'رأس مال الشركاء', 'equity', 30),
  A(32, '3102', 'جاري الشركاء', 'equity', 30),
  A(40, '4', 'الإيرادات', 'revenue', null, false),
  A(41, '4101', 'المبيعات', 'revenue', 40),
  A(42, '4102', 'إيرادات أخرى', 'revenue', 40),
  A(43, '4103', 'أرباح فروق العملة', 'revenue', 40),
  A(50, '5', 'المصروفات', 'expense', null, false),
  A(51, '5100', 'تكلفة البضاعة المباعة', 'expense', 50),
  A(52, '5300', 'خسائر فروق العملة', 'expense', 50),
  A(4, '5200', 'المصاريف التشغيلية', 'expense', 50, false),
  A(2, '5210', 'إيجارات', 'expense', 4),
  A(3, '5220', 'كهرباء ومياه', 'expense', 4),
  A(1, '5299', 'مصاريف متنوعة', 'expense', 4),
];

// [days ago, source type, description, [[code, debit, credit]]]
const DEMO_ENTRIES = [
  [40, 'ledger.OpeningEntry', 'القيد الافتتاحي لأرصدة المحل', [['1101', '5000', 0], ['1102', '12000', 0], ['1130', '8000', 0], ['3101', 0, '25000']]],
  [9, 'purchases.QuickPurchase', 'فاتورة شراء بضاعة من المورد', [['1130', '1200', 0], ['2101', 0, '1200']]],
  [6, 'sales.QuickSale', 'فاتورة بيع نقدي في الصالة', [['1101', '350', 0], ['4101', 0, '350']]],
  [6, 'sales.QuickSale', 'فاتورة بيع آجل لزبون', [['1120', '215.50', 0], ['4101', 0, '215.50']]],
  [4, 'expenses.Expense', 'مصروف كهرباء الشهر', [['5220', '120', 0], ['1101', 0, '120']]],
  [2, 'ledger.ManualEntry', 'تسوية عهدة نثرية للصالة', [['5299', '45.50', 0], ['1101', 0, '45.50']]],
];

const byCode = (code) => CHART.find((a) => a.code === code);

/** Noon of a day `ago` days back, in UTC (the shop's day for the zones the tests use). */
const dayAgo = (ctx, ago) => {
  const d = new Date(ctx.server.clock.now() - ago * 86_400_000);
  d.setUTCHours(12, 0, 0, 0);
  return d.toISOString();
};

const monthBounds = (y, m) => {
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate();
  const mm = String(m).padStart(2, '0');
  return [`${y}-${mm}-01`, `${y}-${mm}-${String(last).padStart(2, '0')}`];
};

/** The shop's ledger, seeded on first use. */
function ledgerOf(ctx) {
  const store = storeOf(ctx);
  if (!ctx.shop.accounting) {
    ctx.shop.accounting = { accounts: structuredClone(CHART), nextAccount: 100, nextEntry: 1, reversals: new Map(),
      drifts: [{ party_type: 'client', party_id: 1, party_name: 'محمد العلي', stored_balance: '180.00', ledger_balance: '215.50', difference: '-35.50' }] };
    store.seed('journal_entries', DEMO_ENTRIES.map(([ago, source, description, lines]) => entryFields(ctx, {
      id: 9700 + ctx.shop.accounting.nextEntry, entry_date: dayAgo(ctx, ago), description, source_type: source, status: 'posted',
      reference_number: '', lines: lines.map(([code, debit, credit]) => ({ account_id: byCode(code).id, debit: String(debit), credit: String(credit) })),
    })));
    // A closed month a year back (no other test writes there) and the open current month.
    const today = shopDay(new Date(ctx.server.clock.now()).toISOString(), zoneOf(ctx));
    const [y, m] = today.split('-').map(Number);
    const [cs, ce] = monthBounds(y - 1, m);
    const [os, oe] = monthBounds(y, m);
    store.seed('accounting_periods', [
      { id: 1, start_date: cs, end_date: ce, state: 'closed', closed_at: dayAgo(ctx, 330), closed_by: 'مدير المتجر' },
      { id: 2, start_date: os, end_date: oe, state: 'open', closed_at: null, closed_by: null },
    ]);
  }
  return ctx.shop.accounting;
}

const zoneOf = (ctx) => ctx.shop.settings.timezone || 'UTC';

/** A stored entry's fields: line names and codes, totals at the shop's decimals, number and reference type. */
function entryFields(ctx, body) {
  const led = ctx.shop.accounting;
  const lines = body.lines.map((l) => {
    const a = led.accounts.find((x) => String(x.id) === String(l.account_id ?? l.account));
    return { account_id: a.id, account_code: a.code, account_name: a.name, debit: money(ctx, milli(l.debit)), credit: money(ctx, milli(l.credit)),
      description: l.description || body.description, warehouse_id: l.warehouse_id ?? null };
  });
  const sum = (side) => lines.reduce((s, l) => s + milli(l[side]), 0);
  const number = led.nextEntry++;
  return {
    ...body, entry_number: `JE-${String(number).padStart(4, '0')}`, lines,
    total_debit: money(ctx, sum('debit')), total_credit: money(ctx, sum('credit')),
    reference_type: body.reference_type ?? (body.source_type === 'ledger.ManualEntry' ? 'manual' : null), status: body.status ?? 'posted',
  };
}

// ---- accounts ----

function accountsList(ctx) {
  allowed(ctx, ['accounting.view', 'expenses.view', 'expenses.create', 'funds.view', 'cheques.view']);
  const q = ctx.url.searchParams;
  const on = (k) => q.get(k) === 'true' || q.get(k) === '1';
  const rows = ledgerOf(ctx).accounts.filter((a) => (!on('postable_only') || a.is_postable) && (!q.has('is_active') || String(a.is_active) === q.get('is_active'))
    && (!q.get('account_type') || a.account_type === q.get('account_type')));
  return { body: rows.map((a) => withBalance(ctx, a)) };
}

const DEBIT_NORMAL = new Set(['asset', 'expense']);

function withBalance(ctx, a) {
  const [d, c] = movedOn(ctx, a.id);
  const balance = DEBIT_NORMAL.has(a.account_type) ? d - c : c - d;
  return { ...a, normal_balance: DEBIT_NORMAL.has(a.account_type) ? 'debit' : 'credit', current_balance: money(ctx, balance), level: levelOf(ctx, a) };
}

function levelOf(ctx, a) {
  let n = 0;
  for (let p = a; p?.parent != null; p = ctx.shop.accounting.accounts.find((x) => x.id === p.parent)) n++;
  return n;
}

/** Debit and credit thousandths posted to an account and its children. */
function movedOn(ctx, id) {
  const ids = new Set([id]);
  for (let grown = true; grown;) {
    grown = false;
    for (const a of ctx.shop.accounting.accounts) if (a.parent != null && ids.has(a.parent) && !ids.has(a.id)) (ids.add(a.id), (grown = true));
  }
  let d = 0;
  let c = 0;
  for (const e of posted(ctx)) for (const l of e.lines) if (ids.has(l.account_id)) (d += milli(l.debit), c += milli(l.credit));
  return [d, c];
}

const posted = (ctx, { from, to } = {}) => storeOf(ctx).list('journal_entries')
  .filter((e) => Array.isArray(e.lines) && (e.status ?? 'posted') !== 'draft')
  .filter((e) => { const day = shopDay(e.entry_date ?? e.created_at, zoneOf(ctx)); return (!from || day >= from) && (!to || day <= to); });

function accountTree(ctx) {
  allowed(ctx, 'accounting.view');
  const all = ledgerOf(ctx).accounts.map((a) => withBalance(ctx, a));
  const node = (a) => ({ ...a, children: all.filter((c) => c.parent === a.id).sort((x, y) => x.code.localeCompare(y.code)).map(node) });
  return { body: all.filter((a) => a.parent == null).sort((x, y) => x.code.localeCompare(y.code)).map(node) };
}

function accountOne(ctx) {
  allowed(ctx, 'accounting.view');
  const a = ledgerOf(ctx).accounts.find((x) => String(x.id) === ctx.params[0]);
  if (!a) throw new HttpError(404, { detail: 'Not found.' });
  return { body: withBalance(ctx, a) };
}

const TYPES = new Set(['asset', 'liability', 'equity', 'revenue', 'expense']);

function createAccount(ctx) {
  allowed(ctx, 'accounting.manage_accounts', 'ليست لديك صلاحية إضافة الحسابات.');
  const led = ledgerOf(ctx);
  const b = ctx.body ?? {};
  const code = String(b.code ?? '').trim();
  const name = String(b.name ?? '').trim();
  if (!code) throw new HttpError(400, { code: ['رمز الحساب مطلوب.'] });
  if (!name) throw new HttpError(400, { name: ['اسم الحساب مطلوب.'] });
  if (led.accounts.some((a) => a.code === code)) throw new HttpError(400, { code: ['يوجد حساب بهذا الرمز.'] });
  if (!TYPES.has(b.account_type ?? 'asset')) throw new HttpError(400, { account_type: ['نوع الحساب غير معروف.'] });
  const parent = b.parent == null || b.parent === '' ? null : led.accounts.find((a) => String(a.id) === String(b.parent));
  if (parent === undefined || (parent && parent.is_postable)) throw new HttpError(400, { parent: ['الحساب الأب يجب أن يكون حساباً تجميعياً.'] });
  const a = A(led.nextAccount++, code, name, b.account_type ?? 'asset', parent?.id ?? null, b.is_postable !== false, { is_system: false });
  led.accounts.push(a);
  return { status: 201, body: withBalance(ctx, a) };
}

// ---- entries ----

const SOURCE_REFERENCE = {
  'sales.QuickSale': 'sale', 'sales.SaleReturn': 'sale_return', 'purchases.QuickPurchase': 'purchase', 'purchases.PurchaseReturn': 'purchase_return',
  'payments.ClientPayment': 'client_receipt', 'payments.SupplierPayment': 'supplier_payment', 'expenses.Expense': 'expense',
  'ledger.ManualEntry': 'manual', 'ledger.OpeningEntry': 'opening',
};
const referenceOf = (e) => e.reference_type || (e.reverses ? 'reversal' : SOURCE_REFERENCE[e.source_type] ?? e.source_type ?? '');

const listJobEntries = jobs.find(([m, p]) => m === 'GET' && p === 'accounting/entries/')[2];

function entriesList(ctx) {
  const q = ctx.url.searchParams;
  // The outbox reads the plain list.
  if ([...q.keys()].length === 0) return listJobEntries(ctx);
  allowed(ctx, 'accounting.view', 'ليست لديك صلاحية عرض القيود.');
  ledgerOf(ctx);
  const search = (q.get('search') ?? '').trim().toLowerCase();
  const from = q.get('from') ?? q.get('from_date');
  const to = q.get('to') ?? q.get('to_date');
  const rows = [...storeOf(ctx).list('journal_entries')].reverse().filter((e) => {
    const day = shopDay(e.entry_date ?? e.date ?? e.created_at, zoneOf(ctx));
    return (!search || [e.entry_number, e.description, e.reference_number].some((f) => f != null && String(f).toLowerCase().includes(search)))
      && (!q.get('status') || (e.status ?? 'posted') === q.get('status'))
      && (!q.get('reference_type') || referenceOf(e) === q.get('reference_type'))
      && (!from || day >= from) && (!to || day <= to);
  });
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 20, 1), 200);
  const page = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  const next = page * size < rows.length ? page + 1 : null;
  return { body: { count: rows.length, next: next && `?page=${next}`, previous: page > 1 ? `?page=${page - 1}` : null, results: rows.slice((page - 1) * size, page * size) } };
}

function entryOne(ctx) {
  allowed(ctx, 'accounting.view');
  ledgerOf(ctx);
  const e = storeOf(ctx).find('journal_entries', ctx.params[0]);
  if (!e) throw new HttpError(404, { detail: 'Not found.' });
  return { body: e };
}

const PERIOD_TEXTS = {
  locked: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مقفلة نهائياً لهذا التاريخ.',
  closed: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ.',
};

function checkPeriodOf(ctx, day) {
  const p = storeOf(ctx).list('accounting_periods').find((x) => x.state !== 'open' && day >= x.start_date && day <= x.end_date);
  if (p) throw new HttpError(409, { code: p.state === 'locked' ? 'PERIOD_LOCKED' : 'PERIOD_CLOSED', detail: PERIOD_TEXTS[p.state] });
}

/** A manual entry: balanced to the thousandth with debit above 0, each line on one side of a postable account. */
function createEntry(ctx) {
  allowed(ctx, 'accounting.manual_entry', 'ليست لديك صلاحية إنشاء قيود يدوية.');
  const led = ledgerOf(ctx);
  const store = storeOf(ctx);
  const b = ctx.body ?? {};
  const uuid = b.client_uuid ?? ctx.req.headers['x-offline-mutation-id'] ?? null;
  const again = uuid && store.list('journal_entries').find((e) => e.client_uuid === uuid);
  if (again) return { status: 201, body: again };
  if (!String(b.description ?? '').trim()) throw new HttpError(400, { description: ['البيان مطلوب.'] });
  const lines = Array.isArray(b.lines) ? b.lines : [];
  if (lines.length < 2) throw new HttpError(400, { lines: 'القيد يحتاج سطرين على الأقل.' });
  let debit = 0;
  let credit = 0;
  for (const [i, l] of lines.entries()) {
    const a = led.accounts.find((x) => String(x.id) === String(l.account_id ?? l.account));
    if (!a || !a.is_postable || !a.is_active) throw new HttpError(400, { lines: `السطر ${i + 1}: اختر حساباً تفصيلياً نشطاً.` });
    const [d, c] = [milli(l.debit), milli(l.credit)];
    if (d === null || c === null) throw new HttpError(400, { lines: `السطر ${i + 1}: مبلغ غير صالح.` });
    if ((d > 0) === (c > 0)) throw new HttpError(400, { lines: `السطر ${i + 1}: يجب أن يكون المبلغ في جانب واحد فقط.` });
    debit += d;
    credit += c;
  }
  if (debit === 0 || debit !== credit) throw new HttpError(400, { lines: 'القيد غير متوازن: مجموع المدين لا يساوي مجموع الدائن.' });
  const date = typeof b.entry_date === 'string' && b.entry_date ? b.entry_date : new Date(ctx.server.clock.now()).toISOString();
  checkPeriodOf(ctx, shopDay(date, zoneOf(ctx)));
  const status = b.status === 'draft' ? 'draft' : 'posted';
  const doc = store.insert('journal_entries', entryFields(ctx, {
    entry_date: date, description: String(b.description).trim(), reference_number: b.reference_number ?? '', status,
    source_type: 'ledger.ManualEntry', reference_type: 'manual', client_uuid: uuid, lines,
  }));
  return { status: 201, body: doc };
}

function reverseEntry(ctx) {
  allowed(ctx, 'accounting.manual_entry', 'ليست لديك صلاحية عكس القيود.');
  const led = ledgerOf(ctx);
  const store = storeOf(ctx);
  const e = store.find('journal_entries', ctx.params[0]);
  if (!e) throw new HttpError(404, { detail: 'Not found.' });
  const reason = String(ctx.body?.reason ?? '').trim();
  if (!reason) throw new HttpError(400, { reason: ['سبب العكس مطلوب.'] });
  const manual = e.source_type === 'ledger.ManualEntry' || (e.reference_type === 'manual' && !e.source_type);
  if (!manual || e.reverses || (e.status ?? 'posted') !== 'posted') throw new HttpError(400, { detail: 'يمكن عكس القيود اليدوية المرحّلة فقط.' });
  if (led.reversals.has(e.id)) throw new HttpError(400, { detail: 'هذا القيد معكوس من قبل.' });
  const today = new Date(ctx.server.clock.now()).toISOString();
  checkPeriodOf(ctx, shopDay(today, zoneOf(ctx)));
  const rev = store.insert('journal_entries', entryFields(ctx, {
    entry_date: today, description: `عكس القيد ${e.entry_number}: ${reason}`, reference_number: e.entry_number, status: 'posted', source_type: null,
    reference_type: 'reversal', reverses: e.id, lines: e.lines.map((l) => ({ account_id: l.account_id, debit: l.credit, credit: l.debit, description: reason })),
  }));
  led.reversals.set(e.id, rev.id);
  store.update(e, { status: 'reversed', reversed_by: rev.id });
  return { status: 201, body: rev };
}

function exportEntries(ctx) {
  allowed(ctx, 'accounting.view');
  return fileOf(ctx, 'journal');
}

function voucher(ctx) {
  allowed(ctx, 'accounting.view');
  ledgerOf(ctx);
  if (!storeOf(ctx).find('journal_entries', ctx.params[0])) throw new HttpError(404, { detail: 'Not found.' });
  return { headers: { 'Content-Type': 'application/pdf' }, body: Buffer.from('%PDF-1.4\n% voucher\n') };
}

/** An export's bytes: a small PDF or spreadsheet stand-in, by the `export` query. */
function fileOf(ctx, what) {
  const kind = ctx.url.searchParams.get('export');
  if (kind === 'pdf') return { headers: { 'Content-Type': 'application/pdf' }, body: Buffer.from(`%PDF-1.4\n% ${what}\n`) };
  return { headers: { 'Content-Type': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }, body: Buffer.from(`PK ${what}`) };
}

// ---- periods ----

const DAY = /^\d{4}-\d{2}-\d{2}$/;

function periodsList(ctx) {
  allowed(ctx, 'accounting.view');
  ledgerOf(ctx);
  return { body: storeOf(ctx).list('accounting_periods') };
}

function checkBounds(b) {
  if (!DAY.test(b.start_date ?? '') || !DAY.test(b.end_date ?? '')) throw new HttpError(400, { start_date: ['حدّد تاريخ البداية وتاريخ النهاية.'] });
  if (b.end_date < b.start_date) throw new HttpError(400, { end_date: ['تاريخ النهاية يجب ألا يسبق تاريخ البداية.'] });
}

function overlapping(ctx, b, except) {
  return storeOf(ctx).list('accounting_periods').some((p) => p.id !== except && !(b.end_date < p.start_date || b.start_date > p.end_date));
}

function createPeriod(ctx) {
  allowed(ctx, 'accounting.manage_periods', 'ليست لديك صلاحية إدارة الفترات المحاسبية.');
  ledgerOf(ctx);
  const b = ctx.body ?? {};
  checkBounds(b);
  if (overlapping(ctx, b)) throw new HttpError(400, { detail: 'الفترة تتداخل مع فترة قائمة.' });
  return { status: 201, body: storeOf(ctx).insert('accounting_periods', { start_date: b.start_date, end_date: b.end_date, state: 'open', closed_at: null, closed_by: null }) };
}

function periodOf(ctx) {
  allowed(ctx, 'accounting.manage_periods', 'ليست لديك صلاحية إدارة الفترات المحاسبية.');
  ledgerOf(ctx);
  const p = storeOf(ctx).find('accounting_periods', ctx.params[0]);
  if (!p) throw new HttpError(404, { detail: 'Not found.' });
  return p;
}

function editPeriod(ctx) {
  const p = periodOf(ctx);
  if (p.state !== 'open') throw new HttpError(400, { detail: 'لا تُعدَّل حدود فترة مقفلة.' });
  const b = { start_date: ctx.body?.start_date ?? p.start_date, end_date: ctx.body?.end_date ?? p.end_date };
  checkBounds(b);
  if (overlapping(ctx, b, p.id)) throw new HttpError(400, { detail: 'الفترة تتداخل مع فترة قائمة.' });
  return { body: storeOf(ctx).update(p, b) };
}

function closePeriod(ctx) {
  const p = periodOf(ctx);
  if (p.state === 'locked') throw new HttpError(400, { detail: 'الفترة مقفلة نهائياً.' });
  const final = ctx.body?.final === true;
  if (!final && p.state === 'closed') throw new HttpError(400, { detail: 'الفترة مقفلة من قبل.' });
  return { body: storeOf(ctx).update(p, { state: final ? 'locked' : 'closed', closed_at: new Date(ctx.server.clock.now()).toISOString(), closed_by: ctx.user().username }) };
}

function reopenPeriod(ctx) {
  const p = periodOf(ctx);
  if (p.state === 'locked') throw new HttpError(400, { detail: 'لا يمكن إعادة فتح فترة مقفلة نهائياً.' });
  if (p.state === 'open') throw new HttpError(400, { detail: 'الفترة مفتوحة.' });
  return { body: storeOf(ctx).update(p, { state: 'open', closed_at: null, closed_by: null, reopen_reason: ctx.body?.reason ?? '' }) };
}

// ---- reports ----

function report(codes, build) {
  return (ctx) => {
    allowed(ctx, codes, 'ليست لديك صلاحية عرض التقارير المالية.');
    ledgerOf(ctx);
    if (ctx.url.searchParams.get('export')) return fileOf(ctx, 'report');
    return { body: build(ctx, Object.fromEntries(ctx.url.searchParams)) };
  };
}

/** Per postable account: debit and credit thousandths over the entries in the dates. */
function sums(ctx, range) {
  const out = new Map();
  for (const e of posted(ctx, range)) {
    for (const l of e.lines) {
      const s = out.get(l.account_id) ?? { d: 0, c: 0 };
      s.d += milli(l.debit);
      s.c += milli(l.credit);
      out.set(l.account_id, s);
    }
  }
  return out;
}

function trialBalance(ctx, q) {
  const s = sums(ctx, { from: q.from_date, to: q.to_date });
  const lines = ctx.shop.accounting.accounts.filter((a) => s.has(a.id)).sort((x, y) => x.code.localeCompare(y.code)).map((a) => {
    const { d, c } = s.get(a.id);
    return { account_id: a.id, account_code: a.code, account_name: a.name, account_type: a.account_type, debit: money(ctx, d), credit: money(ctx, c),
      balance_debit: money(ctx, Math.max(d - c, 0)), balance_credit: money(ctx, Math.max(c - d, 0)) };
  });
  const d = [...s.values()].reduce((t, x) => t + x.d, 0);
  const c = [...s.values()].reduce((t, x) => t + x.c, 0);
  return { lines, total_debit: money(ctx, d), total_credit: money(ctx, c), difference: money(ctx, Math.abs(d - c)), balanced: d === c };
}

function incomeStatement(ctx, q) {
  const s = sums(ctx, { from: q.from_date, to: q.to_date });
  const part = (type) => ctx.shop.accounting.accounts.filter((a) => a.account_type === type && s.has(a.id)).map((a) => {
    const { d, c } = s.get(a.id);
    return { account_code: a.code, account_name: a.name, amount: type === 'revenue' ? c - d : d - c };
  });
  const revenue = part('revenue');
  const expenses = part('expense');
  const total = (rows) => rows.reduce((t, r) => t + r.amount, 0);
  const show = (rows) => rows.map((r) => ({ ...r, amount: money(ctx, r.amount) }));
  return { revenue: show(revenue), expenses: show(expenses), total_revenue: money(ctx, total(revenue)), total_expenses: money(ctx, total(expenses)),
    net_income: money(ctx, total(revenue) - total(expenses)) };
}

function balanceSheet(ctx, q) {
  const s = sums(ctx, { to: q.as_of });
  const rows = (type) => ctx.shop.accounting.accounts.filter((a) => a.account_type === type && a.is_postable && s.has(a.id)).map((a) => {
    const { d, c } = s.get(a.id);
    return { account_code: a.code, account_name: a.name, balance: money(ctx, DEBIT_NORMAL.has(type) ? d - c : c - d) };
  });
  return { as_of: q.as_of ?? null, assets: rows('asset'), liabilities: rows('liability'), equity: rows('equity') };
}

// What a balance-sheet account stands for in the capital report's charts.
const CAPITAL_KEYS = { 1101: 'cash', 1102: 'bank', 1103: 'cash', 1105: 'cash', 1120: 'receivables', 1130: 'inventory', 2101: 'payables', 2102: 'outgoing_cheques' };
const capitalKey = (code, type) => CAPITAL_KEYS[code] ?? (code.startsWith('12') ? 'fixed_assets' : type === 'liability' ? 'other_liabilities' : 'cash');

/**
 * The capital report: assets less liabilities from the ledger, with the
 * series its charts draw; the parties' debts and the expenses come from the
 * shop's documents (the reports from documents live in ledger-reports.js).
 */
function capital(ctx, q) {
  const { partyCharts, expenseCharts } = require('./ledger-reports');
  const sheet = balanceSheet(ctx, { as_of: q.to_date });
  const signedMilli = (t) => milli(t.replace('-', '')) * (t.startsWith('-') ? -1 : 1);
  const total = (rows) => rows.reduce((t, r) => t + signedMilli(r.balance), 0);
  const assets = total(sheet.assets);
  const liabilities = total(sheet.liabilities);
  const type = (code) => ctx.shop.accounting.accounts.find((a) => a.code === code)?.account_type;
  const part = (rows) => rows.map((r) => ({ key: capitalKey(r.account_code, type(r.account_code)), label: r.account_name, value: r.balance }));
  const waterfall = [{ key: 'assets', label: 'الأصول', value: money(ctx, assets) }, { key: 'liabilities', label: 'الخصوم', value: money(ctx, -liabilities) },
    { key: 'net_capital', label: 'صافي رأس المال', value: money(ctx, assets - liabilities) }];
  const inventory = sheet.assets.find((r) => r.account_code === '1130')?.balance ?? money(ctx, 0);
  return { generated_at: shopDay(new Date(ctx.server.clock.now()).toISOString(), zoneOf(ctx)), net_capital: money(ctx, assets - liabilities), ...sheet, charts: {
    waterfall_cost: waterfall, waterfall_retail: waterfall, assets_breakdown_cost: part(sheet.assets), assets_breakdown_retail: part(sheet.assets),
    liabilities_breakdown: part(sheet.liabilities), stock_by_category: [{ key: 'inventory', label: 'كل التصنيفات', value: inventory }],
    stock_by_warehouse: [{ key: 'inventory', label: 'المستودع الرئيسي', value: inventory }],
    ...partyCharts(ctx, q.to_date), ...expenseCharts(ctx, q),
  } };
}

const SOURCE_LINE = (e) => e.source_type ?? null;

function generalLedger(ctx, q) {
  const a = ctx.shop.accounting.accounts.find((x) => String(x.id) === String(q.account) || x.code === String(q.account ?? ''));
  if (!a) throw new HttpError(400, { account: ['اختر حساباً.'] });
  const debitNormal = DEBIT_NORMAL.has(a.account_type);
  let opening = 0;
  for (const e of posted(ctx)) {
    const day = shopDay(e.entry_date ?? e.created_at, zoneOf(ctx));
    if (q.from_date && day < q.from_date) for (const l of e.lines) if (l.account_id === a.id) opening += debitNormal ? milli(l.debit) - milli(l.credit) : milli(l.credit) - milli(l.debit);
  }
  let running = opening;
  const lines = [];
  for (const e of [...posted(ctx, { from: q.from_date, to: q.to_date })].sort((x, y) => String(x.entry_date).localeCompare(String(y.entry_date)))) {
    for (const l of e.lines.filter((x) => x.account_id === a.id)) {
      running += debitNormal ? milli(l.debit) - milli(l.credit) : milli(l.credit) - milli(l.debit);
      lines.push({ entry_id: e.id, entry_number: e.entry_number, date: e.entry_date, description: l.description ?? e.description, debit: l.debit, credit: l.credit,
        balance: money(ctx, running), source_type: SOURCE_LINE(e), source_id: e.source_id ?? null });
    }
  }
  return { account: withBalance(ctx, a), opening_balance: money(ctx, opening), closing_balance: money(ctx, running), lines };
}

// ---- integrity ----

function audit(ctx) {
  allowed(ctx, 'audit.view', 'لا تملك صلاحية عرض الفحص الرقابي المحاسبي.');
  const led = ledgerOf(ctx);
  const tb = trialBalance(ctx, {});
  const heads = posted(ctx).every((e) => milli(e.total_debit) === e.lines.reduce((t, l) => t + milli(l.debit), 0));
  const [d14, c14] = movedOn(ctx, 14);
  const drifts = led.drifts;
  const clean = tb.balanced && heads && drifts.length === 0 && d14 === c14;
  return { body: {
    status: clean ? 'clean' : 'issues',
    trial_balance: { balanced: tb.balanced, heads_match_lines: heads, total_debit: tb.total_debit, total_credit: tb.total_credit, difference: tb.difference },
    party_drifts: drifts, control_mismatches: [], unsourced_cash: { clear: d14 === c14, balance: money(ctx, d14 - c14), pending_claims: 0 }, unposted_documents: [],
    plain: { verdict: { severity: clean ? 'ok' : 'warning', title: clean ? 'الدفاتر سليمة' : 'توجد ملاحظات تستحق المراجعة' }, findings: drifts.map((x) => `فرق في رصيد ${x.party_name}`) },
  } };
}

/** The shop's manager only: these reports show every party's balance together. */
function manager(ctx, text) {
  const user = allowed(ctx, 'audit.view', text);
  if (user.role !== 'admin' && user.role !== 'manager') throw new HttpError(403, { detail: text });
}

function ledgerReconciliation(ctx) {
  manager(ctx, 'تقرير المطابقة لمدير المحل — فهو يكشف أرصدة كل الأطراف مجتمعةً.');
  const led = ledgerOf(ctx);
  return { body: { verdict: led.drifts.length ? 'warning' : 'ok', parties: led.drifts.map((x) => ({ kind: x.party_type, name: x.party_name, book: x.stored_balance, ledger: x.ledger_balance,
    difference: x.difference, verdict: 'warning' })), unposted_documents: [], skip_unposted: ctx.url.searchParams.get('skip_unposted') === '1' } };
}

function balanceCheck(ctx) {
  manager(ctx, 'فحص الأرصدة لمدير المحل — فهو يكشف أرصدة كل الأطراف مجتمعةً.');
  const led = ledgerOf(ctx);
  const clients = led.drifts.filter((x) => x.party_type === 'client');
  return { body: { clients: { checked: 3, mismatches: clients.map((x) => ({ name: x.party_name, stored: x.stored_balance, computed: x.ledger_balance })) },
    suppliers: { checked: 2, mismatches: [] }, funds: { checked: 3, mismatches: [] } } };
}

function auditSummary(ctx) {
  manager(ctx, 'فحص الأرصدة لمدير المحل — فهو يكشف أرصدة كل الأطراف مجتمعةً.');
  ledgerOf(ctx);
  return { body: { unsourced_cash: { count: 0 }, negative_balances: { clients: 0, suppliers: 0 } } };
}

const id = (path) => new RegExp(`^accounting/${path.replace(/\//g, '\\/')}$`);
const READ_REPORTS = ['accounting.reports'];

module.exports = [
  ['GET', 'accounting/accounts/', accountsList],
  ['POST', 'accounting/accounts/', createAccount],
  ['GET', 'accounting/accounts/tree/', accountTree],
  ['GET', id('accounts/(\\d+)/'), accountOne],
  ['GET', 'accounting/entries/', entriesList],
  ['POST', 'accounting/entries/', createEntry],
  ['GET', 'accounting/entries/export/', exportEntries],
  ['GET', id('entries/(\\d+)/'), entryOne],
  ['POST', id('entries/(\\d+)/reverse/'), reverseEntry],
  ['GET', id('entries/(\\d+)/voucher_pdf/'), voucher],
  ['GET', 'accounting/periods/', periodsList],
  ['POST', 'accounting/periods/', createPeriod],
  ['PATCH', id('periods/(\\d+)/'), editPeriod],
  ['POST', id('periods/(\\d+)/close/'), closePeriod],
  ['POST', id('periods/(\\d+)/reopen/'), reopenPeriod],
  ['GET', 'accounting/reports/trial-balance/', report(READ_REPORTS, trialBalance)],
  ['GET', 'accounting/reports/income-statement/', report(READ_REPORTS, incomeStatement)],
  ['GET', 'accounting/reports/balance-sheet/', report(READ_REPORTS, balanceSheet)],
  ['GET', 'accounting/reports/general-ledger/', report([...READ_REPORTS, 'accounting.view', 'expenses.view', 'funds.view'], generalLedger)],
  ['GET', 'accounting/reports/capital/', report(READ_REPORTS, capital)],
  ['GET', 'accounting/audit/', audit],
  ['GET', 'ledger/reconciliation/', ledgerReconciliation],
  ['GET', 'audit/balance-check/', balanceCheck],
  ['GET', 'audit/summary/', auditSummary],
];
module.exports.milli = milli;
// What the ledger's other files (the revaluation, the reports from documents) build on.
module.exports.ledger = { allowed, ledgerOf, entryFields, checkPeriodOf, posted, report, money, milli, zoneOf, byCode, READ_REPORTS };
