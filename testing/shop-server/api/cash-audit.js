'use strict';

const { HttpError } = require('../http-util');
const { money, text } = require('../shift-figures');
const { shiftsStore, shopDate } = require('./shifts');

const str = (v) => (v === null || v === undefined ? '' : String(v));
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const WEEKDAYS = ['الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'];
const CATEGORIES = ['ضيافة', 'مواصلات', 'صيانة', 'قرطاسية', 'كهرباء'];

/** Twenty cash expenses of yesterday, kept beside the documents (they move no fund the other tests read). */
function history(ctx) {
  const store = shiftsStore(ctx);
  if (!store.auditHistory) {
    const yesterday = shopDate(ctx, new Date(ctx.server.clock.now() - 86_400_000).toISOString());
    store.auditHistory = ctx.shop.slug !== 'demo' ? [] : Array.from({ length: 20 }, (_, i) => ({
      expense_date: yesterday, amount: (5 + i * 2.5).toFixed(2), payment_method: 'cash', fund: 1,
      category_name: CATEGORIES[i % CATEGORIES.length], description: `مصروف نقدي رقم ${i + 1}`, notes: i % 4 === 0 ? 'بإيصال' : '',
    }));
  }
  return store.auditHistory;
}

const dateOf = (ctx, d, fields) => {
  const raw = fields.map((f) => d[f]).find((v) => typeof v === 'string' && v !== '');
  return raw && DATE.test(raw) ? raw : shopDate(ctx, raw ?? d.created_at);
};
const isBank = (ctx, d) => ['bank', 'card', 'bank_transfer'].includes(str(d.payment_method ?? d.method).toLowerCase())
  || ctx.shop.documents?.find('funds', d.fund)?.fund_type === 'bank';

/** The cash audit of a period: what came in and went out in cash and through the bank, from the stored documents. */
function cashAudit(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const from = q.get('from') ?? '';
  const to = q.get('to') ?? '';
  if ((from && !DATE.test(from)) || (to && !DATE.test(to))) throw new HttpError(400, { detail: 'صيغة التاريخ غير صالحة (YYYY-MM-DD).' });
  const store = shiftsStore(ctx);
  const d = Number(ctx.shop.settings.currency_decimal_places ?? 2);
  const within = (day) => (!from || day >= from) && (!to || day <= to);
  const live = (name, fields) => store.list(name).filter((x) => !x.is_cancelled && within(dateOf(ctx, x, fields)));

  const sales = { cash: 0, bank: 0, credit: 0, clearing: 0 };
  const byCurrency = new Map();
  for (const s of live('sales', ['sale_date'])) {
    const lines = Array.isArray(s.payments) && s.payments.length ? s.payments : [{ method: s.payment_type || 'cash', amount: s.amount }];
    for (const l of lines) {
      const m = str(l.method ?? l.payment_method).toLowerCase() || 'cash';
      const amount = money(l.amount) - (m === 'cash' ? money(l.return_amount) : 0);
      if (m === 'cash') sales.cash += amount;
      else if (['card', 'bank', 'bank_transfer'].includes(m)) sales.bank += amount;
      else if (m === 'credit') sales.credit += amount;
      else if (m === 'clearing') sales.clearing += amount;
      if (m === 'cash' && money(l.foreign_amount) > 0 && l.currency_code) {
        const row = byCurrency.get(l.currency_code) ?? { currency_code: l.currency_code, cash: 0 };
        row.cash += money(l.foreign_amount);
        byCurrency.set(l.currency_code, row);
      }
    }
  }
  const refunds = live('sale_returns', ['return_date']).reduce((n, r) => n + money(r.total_amount ?? r.amount), 0);
  const expenseDocs = [...live('expenses', ['expense_date']), ...history(ctx).filter((e) => within(e.expense_date))];
  const cashExpenses = expenseDocs.filter((e) => !isBank(ctx, e));
  const bankExpenses = expenseDocs.filter((e) => isBank(ctx, e));
  const supplierDocs = live('supplier_payments', ['payment_date']);
  const receipts = live('payments', ['payment_date']).filter((p) => (p.transaction_type ?? 'receipt') !== 'payment' && !['clearing', 'offset'].includes(p.payment_method));
  const sum = (docs) => docs.reduce((n, x) => n + money(x.amount), 0);
  const split = (docs) => ({ cash: sum(docs.filter((x) => !isBank(ctx, x))), bank: sum(docs.filter((x) => isBank(ctx, x))) });
  const suppliers = split(supplierDocs);
  const collections = split(receipts);
  const expenses = { cash: sum(cashExpenses), bank: sum(bankExpenses) };
  const remaining = {
    cash: sales.cash + collections.cash - expenses.cash - suppliers.cash,
    bank: sales.bank + collections.bank - expenses.bank - suppliers.bank,
  };
  const t = (m) => text(m, d);
  const supplierName = (id) => store.find('suppliers', id)?.supplier_name ?? '';
  const day = to || from || shopDate(ctx, new Date(ctx.server.clock.now()).toISOString());
  const [y, mo, da] = day.split('-').map(Number);
  return {
    body: {
      sales: { cash: t(sales.cash), bank: t(sales.bank), credit: t(sales.credit), clearing: t(sales.clearing), net: t(sales.cash + sales.bank + sales.credit + sales.clearing - refunds), exchange_in: t(0), exchange_out: t(0) },
      expenses: { cash: t(expenses.cash), bank: t(expenses.bank) },
      payroll: { cash: t(0) },
      suppliers: { cash: t(suppliers.cash), bank: t(suppliers.bank) },
      collections: { cash: t(collections.cash), bank: t(collections.bank) },
      remaining: { cash: t(remaining.cash), bank: t(remaining.bank) },
      meta: {
        store_name: ctx.shop.settings.name, period: from === to ? from : `${from} — ${to}`, day_name: WEEKDAYS[new Date(Date.UTC(y, mo - 1, da)).getUTCDay()],
        audit_number: `CA-${day.replace(/-/g, '')}`, approver: 'سامر الإداري', extracted_at: new Date(ctx.server.clock.now()).toISOString(),
        regional: { currency_code: ctx.shop.settings.currency_code, currency_decimal_places: d }, shops: [], shift_note: '',
      },
      details: {
        cash_expenses: cashExpenses.map((e) => ({ shop_name: '', category: str(e.category_name), statement: str(e.description ?? e.notes), note: str(e.notes), amount: t(money(e.amount)) })),
        bank_expenses: bankExpenses.map((e) => ({ shop_name: '', bank: 'البنك', statement: str(e.description ?? e.notes), amount: t(money(e.amount)) })),
        payroll: [],
        suppliers: supplierDocs.map((p) => ({ shop_name: '', supplier: supplierName(p.supplier), reference: str(p.reference ?? p.id), payment_method: str(p.payment_method || 'cash'), amount: t(money(p.amount)) })),
      },
      by_currency: [...byCurrency.values()].map((r) => ({ currency_code: r.currency_code, remaining_cash: text(r.cash, 2), remaining_bank: text(0, 2), sales_net: text(r.cash, 2) })),
    },
  };
}

module.exports = [['GET', 'reports/cash-audit/', cashAudit]];
