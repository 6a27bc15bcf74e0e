import { Thousandths } from '../../core/money';
import { paymentsOf } from '../effects/effect';
import { OverlayOptions } from '../effects/pending-overlays';
import { OutboxJob } from '../store/job-row';
import {
  PendingContext, Row, addDays, clockOf, flag, hydrateSalesWithPayments, idOf, isRowInactive, m, minus, normalizeDateOnly, plus, shopToday, text,
  timestampOf, times, units,
} from './projection-rows';

export interface DailySalesInput {
  date?: string | null;
  from?: string | null;
  startDate?: string | null;
  to?: string | null;
  endDate?: string | null;
  period?: string | null;
  todayIso?: string | null;
  nowIso?: string | null;
  timeZone?: string | null;
  regional?: { timezone?: string };
  canViewProfits?: boolean;
  storeName?: string | null;
  warehouses?: Row[];
  warehouseId?: string | null;
  branchId?: string | null;
  shifts?: Row[];
  clients?: Row[];
  funds?: Row[];
  sales?: Row[];
  saleItems?: Row[];
  salePayments?: Row[];
  saleReturns?: Row[];
  saleReturnItems?: Row[];
  clientPayments?: Row[];
  pendingJobs?: OutboxJob[];
  overlayOptions?: OverlayOptions;
  method?: string | null;
  opType?: string | null;
}

export const LONGEST_RANGE_DAYS = 366;
const MONDAY_FIRST = ['الإثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت', 'الأحد'];
const MONTHS = ['يناير', 'فبراير', 'مارس', 'أبريل', 'مايو', 'يونيو', 'يوليو', 'أغسطس', 'سبتمبر', 'أكتوبر', 'نوفمبر', 'ديسمبر'];
const ALL_BRANCHES = 'كافة الفروع الموحدة';
const collator = new Intl.Collator('ar');
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const isDate = (v: unknown) => typeof v === 'string' && DATE.test(v.trim().slice(0, 10));

const SALE_METHODS: Record<string, string> = { cash: 'نقدي', bank: 'بنكي', card: 'بطاقة', bank_transfer: 'تحويل بنكي', clearing: 'مقاصة', credit: 'آجل (ذمة)', mixed: 'دفع متعدد' };
const EXCHANGE_METHODS: Record<string, string> = { cash: 'نقدي', bank: 'بنكي', credit: 'على الحساب' };
const RETURN_METHODS: Record<string, string> = { cash: 'استرداد نقدي', bank: 'استرداد بنكي', credit: 'رصيد حساب' };
const COLLECTION_METHODS: Record<string, string> = { cash: 'نقدي', bank: 'بنكي', card: 'بطاقة', bank_transfer: 'حوالة بنكية' };

const dayIndex = (d: string) => (new Date(`${d}T00:00:00Z`).getUTCDay() + 6) % 7;
const span = (a: string, b: string) => Math.round((Date.parse(`${b}T00:00:00Z`) - Date.parse(`${a}T00:00:00Z`)) / 86_400_000) + 1;
const lastOfMonth = (d: string) => { const [y, mo] = d.split('-').map(Number); return new Date(Date.UTC(y, mo, 0)).toISOString().slice(0, 10); };
const pct = (part: Thousandths, whole: Thousandths) => (whole > 0 ? Math.round((part * 1000) / whole) / 10 : 0);
const change = (cur: number | null, prev: number | null) => (cur === null || prev === null || prev === 0 ? null : Math.round(((cur - prev) / Math.abs(prev)) * 1000) / 10);
const round3 = (v: number) => Math.round(v * 1000) / 1000;

function windowLabel(from: string, to: string): string {
  const [fy, fm, fd] = from.split('-').map(Number);
  const [, tm, td] = to.split('-').map(Number);
  if (fd === 1 && to === lastOfMonth(from)) return `${MONTHS[fm - 1]} ${fy}`;
  if (from === to) return `${fd} ${MONTHS[fm - 1]}`;
  if (fm === tm && from.slice(0, 4) === to.slice(0, 4)) return `${fd}–${td} ${MONTHS[fm - 1]}`;
  return `${fd} ${MONTHS[fm - 1]} – ${td} ${MONTHS[tm - 1]}`;
}

function serialOf(d: Row, prefix: string): string {
  for (const k of ['serial', 'invoice_number', 'return_number', 'local_receipt_number', 'receipt_number']) {
    const v = text(d[k]).trim();
    if (v) return /^\d+$/.test(v) ? `${prefix}${v}` : v;
  }
  return '';
}

/** The feed rows a window's report shows. */
const FEED_ROWS = 300;

/**
 * The places of the `count` largest times, largest first and, among equal
 * times, in their order: the first `count` of a stable sort, without sorting
 * the others.
 */
function newestFirst(times: readonly number[], count: number): number[] {
  let places = times.map((_, i) => i);
  if (count < times.length) {
    const cut = Float64Array.from(times).sort()[times.length - count];
    places = places.filter((i) => times[i] >= cut);
  }
  return places.sort((a, b) => times[b] - times[a] || a - b).slice(0, count);
}

/** The sales report of a day or a window, built on the device from the mirror rows and the pending jobs. */
export function buildLocalDailySalesReport(input: DailySalesInput): Row {
  const zone = input.timeZone ?? input.regional?.timezone ?? null;
  const nowIso = input.nowIso ?? new Date().toISOString();
  const today = normalizeDateOnly(input.todayIso) ?? (zone ? shopToday(zone, Date.parse(nowIso) || Date.now()) : normalizeDateOnly(nowIso) ?? shopToday(null));
  const from = input.from ?? input.startDate ?? null;
  const to = input.to ?? input.endDate ?? null;
  let start: string;
  let end: string;
  let period = text(input.period);
  if (!isDate(from) && !isDate(to)) {
    start = end = isDate(input.date) ? text(input.date).slice(0, 10) : today;
    period = 'day';
  } else {
    start = isDate(from) ? text(from).slice(0, 10) : isDate(to) ? text(to).slice(0, 10) : today;
    end = isDate(to) ? text(to).slice(0, 10) : start;
    if (start > end) [start, end] = [end, start];
    if (span(start, end) > LONGEST_RANGE_DAYS) start = addDays(end, -(LONGEST_RANGE_DAYS - 1));
    if (!['day', 'week', 'month', 'custom'].includes(period)) period = start === end ? 'day' : 'custom';
  }
  const range = start !== end || period !== 'day';
  const canProfit = !!input.canViewProfits;

  // Branches.
  const warehouses = (input.warehouses ?? []).filter((w) => !flag(w['is_deleted']))
    .sort((a, b) => Number(flag(b['is_default'])) - Number(flag(a['is_default'])) || collator.compare(text(a['name']), text(b['name'])));
  const defaultWarehouse = warehouses.find((w) => flag(w['is_default'])) ?? null;
  const wanted = idOf(input.warehouseId ?? input.branchId);
  const chosen = wanted && wanted !== 'all' ? warehouses.find((w) => idOf(w['id']) === wanted) ?? null : null;
  const shiftWarehouse = new Map((input.shifts ?? []).map((s) => [idOf(s['id']), idOf(s['warehouse'])]));
  const branchOfSale = (d: Row) => shiftWarehouse.get(idOf(d['shift'])) || idOf(d['warehouse']) || idOf(defaultWarehouse?.['id']);
  const branchOfReturn = (d: Row) => idOf(d['warehouse']) || shiftWarehouse.get(idOf(d['shift'])) || idOf(defaultWarehouse?.['id']);
  const inBranch = (b: string) => !chosen || b === idOf(chosen['id']);
  const warehouseName = new Map(warehouses.map((w) => [idOf(w['id']), text(w['name'])]));
  const branchName = (b: string) => warehouseName.get(b) || (chosen ? text(chosen['name']) : '') || 'الفرع الرئيسي';
  const fundName = new Map((input.funds ?? []).map((f) => [idOf(f['id']), text(f['fund_name'] ?? f['name'])]));
  const clientName = new Map((input.clients ?? []).map((c) => [idOf(c['id']), text(c['client_name'] ?? c['name'])]));

  // Each date text is read in the zone once: the same dates come back for days, hours and the feed.
  const clocks = new Map<string, ReturnType<typeof clockOf>>();
  const clockAt = (v: unknown) => {
    const key = text(v);
    let c = clocks.get(key);
    if (!c) clocks.set(key, (c = clockOf(v, zone)));
    return c;
  };
  // Documents with the queue laid over them.
  const ctx = new PendingContext(input.pendingJobs ?? [], input.overlayOptions);
  const sales = ctx.project('sale', hydrateSalesWithPayments(input.sales ?? [], input.salePayments ?? []), 'sale', 'sale_date');
  const returns = ctx.project('sale_return', input.saleReturns ?? [], 'sale_return', 'return_date');
  const vouchers = ctx.project('payment', input.clientPayments ?? [], 'payment', 'payment_date');
  const dateOf = (d: Row, f: string) => d[f] ?? d['created_at'];
  const dayOf = (d: Row, f: string) => clockAt(dateOf(d, f)).date;
  const validSales = sales.filter((s) => !isRowInactive(s) && !idOf(s['reversed_sale']) && inBranch(branchOfSale(s)));
  const validReturns = returns.filter((r) => !isRowInactive(r) && !idOf(r['reversed_return']) && inBranch(branchOfReturn(r)));
  const validCollections = vouchers.filter((v) => !isRowInactive(v) && !idOf(v['reversed_payment']) && (!v['transaction_type'] || v['transaction_type'] === 'receipt')
    && !['offset', 'clearing'].includes(text(v['payment_method'])) && inBranch(branchOfSale(v)));
  const between = (d: string | null, a: string, b: string) => d !== null && d >= a && d <= b;

  const itemsBySale = new Map<string, Row[]>();
  for (const i of input.saleItems ?? []) if (!flag(i['is_deleted'])) { const k = idOf(i['sale']); itemsBySale.set(k, [...(itemsBySale.get(k) ?? []), i]); }
  const linesOfSale = (s: Row) => itemsBySale.get(idOf(s['id'])) ?? itemsBySale.get(idOf(s['client_uuid'])) ?? (Array.isArray(s['items']) ? (s['items'] as Row[]) : []);
  const itemsByReturn = new Map<string, Row[]>();
  for (const i of input.saleReturnItems ?? []) if (!flag(i['is_deleted'])) { const k = idOf(i['sale_return'] ?? i['return']); itemsByReturn.set(k, [...(itemsByReturn.get(k) ?? []), i]); }
  const linesOfReturn = (r: Row) => itemsByReturn.get(idOf(r['id'])) ?? (Array.isArray(r['items']) ? (r['items'] as Row[]) : []);

  // Per-day totals over every valid sale and return of the branch, one pass each; a window sums its days.
  const perDay = new Map<string, { sales: Thousandths; returns: Thousandths; cost: Thousandths; count: number }>();
  const bucket = (d: string | null) => {
    if (d === null) return null;
    let b = perDay.get(d);
    if (!b) perDay.set(d, (b = { sales: 0, returns: 0, cost: 0, count: 0 }));
    return b;
  };
  // Each document's day, by its place in the list.
  const saleDay = validSales.map((x) => dayOf(x, 'sale_date'));
  for (let i = 0; i < validSales.length; i++) {
    const x = validSales[i];
    const b = bucket(saleDay[i]);
    if (!b) continue;
    b.sales = plus(b.sales, m(x['amount']));
    b.count++;
    if (canProfit) for (const l of linesOfSale(x)) b.cost = plus(b.cost, m(l['total_cost']));
  }
  const returnDay = validReturns.map((x) => dayOf(x, 'return_date'));
  for (let i = 0; i < validReturns.length; i++) {
    const x = validReturns[i];
    const b = bucket(returnDay[i]);
    if (!b) continue;
    b.returns = plus(b.returns, m(x['total_amount'] ?? x['amount']));
    if (canProfit) for (const l of linesOfReturn(x)) b.cost = minus(b.cost, m(l['total_cost']));
  }
  const windowSummary = (a: string, b: string) => {
    let sum = 0, ret = 0, cost = 0, count = 0;
    for (let d = a; d <= b; d = addDays(d, 1)) {
      const x = perDay.get(d);
      if (!x) continue;
      sum = plus(sum, x.sales); ret = plus(ret, x.returns); cost = plus(cost, x.cost); count += x.count;
    }
    const net = minus(sum, ret);
    return { from: a, to: b, net_sales: units(net), invoices_count: count, net_profit: canProfit ? units(minus(net, cost)) : null };
  };

  // The window's sales.
  const inSales = validSales.filter((_, i) => between(saleDay[i], start, end));
  let salesTotal = 0, discount = 0, rounding = 0, cost = 0, uncosted = 0, estimated = 0, noLines = 0, creditSales = 0;
  const pay = { cash: 0, card: 0, bank: 0, credit: 0, clearing: 0 };
  const bankDetail = new Map<string, Thousandths>();
  const addBank = (name: string, a: Thousandths) => bankDetail.set(name, plus(bankDetail.get(name) ?? 0, a));
  const hourly = Array.from({ length: 24 }, (_, hour) => ({ hour, amount: 0 as Thousandths, count: 0 }));
  const products = new Map<string, { product_id: unknown; name: string; unit_name: string; quantity: number; revenue: Thousandths }>();
  for (const s of inSales) {
    const amount = m(s['amount']);
    salesTotal = plus(salesTotal, amount);
    discount = plus(discount, m(s['discount']));
    rounding = plus(rounding, m(s['rounding']));
    const h = clockAt(dateOf(s, 'sale_date')).hour;
    if (h !== null) { hourly[h].amount = plus(hourly[h].amount, amount); hourly[h].count++; }
    const lines = linesOfSale(s);
    if (!lines.length) noLines = plus(noLines, amount);
    for (const l of lines) {
      const revenue = l['total_price'] !== undefined && l['total_price'] !== null ? m(l['total_price']) : times(m(l['price']), Number(l['quantity']) || 0);
      cost = plus(cost, m(l['total_cost']));
      if (!(m(l['unit_cost']) > 0) || l['cost_source'] === 'unknown') uncosted = plus(uncosted, revenue);
      else if (l['cost_source'] === 'from_reference') estimated = plus(estimated, revenue);
      if (idOf(l['product'])) {
        const key = `${idOf(l['product'])}|${text(l['unit_name'])}`;
        const p = products.get(key) ?? { product_id: l['product'], name: text(l['product_name']), unit_name: text(l['unit_name']), quantity: 0, revenue: 0 };
        products.set(key, p);
        p.quantity = Math.round((p.quantity + (Number(l['quantity']) || 0)) * 1e6) / 1e6;
        p.revenue = plus(p.revenue, revenue);
      }
    }
    const paymentLines = paymentsOf(s);
    if (paymentLines.length) {
      for (const p of paymentLines) {
        const a = m(p['amount']);
        if (!(a > 0)) continue;
        const method = text(p['method'] ?? p['payment_method']);
        if (method === 'cash') pay.cash = plus(pay.cash, a);
        else if (method === 'card' || method === 'bank' || method === 'bank_transfer') {
          if (method === 'card') pay.card = plus(pay.card, a); else pay.bank = plus(pay.bank, a);
          addBank(fundName.get(idOf(p['fund'])) || text(p['card_type']) || 'حساب بنكي / محفظة', a);
        } else if (method === 'credit') { pay.credit = plus(pay.credit, a); creditSales = plus(creditSales, a); }
        else if (method === 'clearing') pay.clearing = plus(pay.clearing, a);
      }
    } else {
      const method = text(s['payment_type']) || 'cash';
      if (method === 'cash') pay.cash = plus(pay.cash, amount);
      else if (method === 'card') { pay.card = plus(pay.card, amount); addBank(fundName.get(idOf(s['fund'])) || 'حساب بنكي', amount); }
      else if (method === 'bank' || method === 'bank_transfer') { pay.bank = plus(pay.bank, amount); addBank(fundName.get(idOf(s['fund'])) || 'حساب بنكي', amount); }
      else if (method === 'credit') { pay.credit = plus(pay.credit, amount); creditSales = plus(creditSales, amount); }
      else if (method === 'clearing') pay.clearing = plus(pay.clearing, amount);
    }
  }

  // Returns and exchanges.
  // Sales by id, for the exchanges among the returns (built only when there is one).
  let byId: Map<string, Row> | null = null;
  const saleById = { get: (id: string) => (byId ??= new Map(validSales.map((s) => [idOf(s['id']), s]))).get(id) };
  const inReturns = validReturns.filter((_, i) => between(returnDay[i], start, end));
  let returnsTotal = 0, refundCash = 0, refundBank = 0, exPos = 0, exNeg = 0;
  for (const r of inReturns) {
    const a = m(r['total_amount'] ?? r['amount']);
    returnsTotal = plus(returnsTotal, a);
    if (r['refund_method'] === 'cash') refundCash = plus(refundCash, a);
    if (r['refund_method'] === 'bank') refundBank = plus(refundBank, a);
    for (const l of linesOfReturn(r)) cost = minus(cost, m(l['total_cost']));
    if (idOf(r['exchange_sale'])) {
      const ex = saleById.get(idOf(r['exchange_sale']));
      const diff = minus(ex ? m(ex['amount']) : 0, a);
      if (diff > 0) exPos = plus(exPos, diff); else exNeg = plus(exNeg, -diff);
    }
  }

  // Collections.
  const inCollections = validCollections.filter((v) => between(dayOf(v, 'payment_date'), start, end));
  let collected = 0;
  const col = { cash: 0, card: 0, bank: 0 };
  for (const v of inCollections) {
    const a = m(v['amount']);
    collected = plus(collected, a);
    const method = text(v['payment_method']);
    if (method === 'cash') col.cash = plus(col.cash, a);
    else if (method === 'card') col.card = plus(col.card, a);
    else if (method === 'bank' || method === 'bank_transfer') { col.bank = plus(col.bank, a); addBank(fundName.get(idOf(v['fund'])) || 'حساب بنكي', a); }
  }

  const invoices = inSales.length;
  const net = minus(salesTotal, returnsTotal);
  const profit = canProfit ? minus(net, cost) : null;
  const cash = minus(plus(pay.cash, col.cash), refundCash);
  const card = plus(pay.card, col.card);
  const bank = plus(pay.bank, col.bank);

  // Cancelled sales.
  const editedFrom = new Set(sales.map((s) => idOf(s['edited_from'])).filter(Boolean));
  const cancelled = sales.filter((s) => !flag(s['is_deleted']) && !flag(s['is_reversal']) && !idOf(s['reversed_sale']) && m(s['amount']) >= 0 && flag(s['is_cancelled'])
    && inBranch(branchOfSale(s)) && between(dayOf(s, 'sale_date'), start, end));
  const replaced = (s: Row) => editedFrom.has(idOf(s['id']));
  const countedCancels = cancelled.filter((s) => !replaced(s));

  // The feed.
  const opType = text(input.opType) || 'all';
  const method = text(input.method) || 'all';
  const creatorOf = (d: Row) => text(d['created_by_name']) || text(d['creator_name']) || 'النظام';
  const clientOf = (d: Row) => text(d['client_name']) || clientName.get(idOf(d['client'])) || text(d['purchaser']) || 'زبون عام نقدي';
  // A feed entry keeps what it is chosen and ordered by; its row is built only when it is shown (a window shows its newest 300).
  const feed: { timestamp: unknown; method: unknown; row: () => Row }[] = [];
  const feedRow = (d: Row, dateField: string, paymentMethod: string, extra: () => Row) => {
    const timestamp = dateOf(d, dateField);
    feed.push({ timestamp, method: paymentMethod, row: () => {
      const c = clockAt(timestamp);
      return Object.assign({ id: d['id'], date: c.date, time: c.time, timestamp, note: d['note'] ?? d['notes'] ?? null, internal_note: d['internal_note'] ?? null,
        creator_name: creatorOf(d), is_pending_sync: !!d['is_pending_sync'] }, extra());
    } });
  };
  const saleFeed = (s: Row, isCancelled: boolean) => {
    const pt = text(s['payment_type']) || 'cash';
    const status = isCancelled ? (replaced(s) ? ['edited', 'معدّلة'] : ['cancelled', 'ملغاة']) : pt === 'credit' ? ['credit', 'آجلة'] : pt === 'mixed' ? ['partial', 'دفع متعدد'] : ['paid', 'مدفوعة'];
    feedRow(s, 'sale_date', pt, () => ({
      type: 'sale', type_label: 'فاتورة بيع', serial: serialOf(s, 'INV-'), client_name: clientOf(s), branch_name: branchName(branchOfSale(s)), amount: units(m(s['amount'])),
      payment_method: pt, payment_method_label: SALE_METHODS[pt] ?? pt, payment_status: status[0], payment_status_label: status[1], is_cancelled: isCancelled,
      was_edited: isCancelled && replaced(s), can_cancel: !isCancelled, ...(isCancelled && replaced(s) ? { note: '' } : {}),
    }));
  };
  if (opType === 'all' || opType === 'sale') {
    for (const s of inSales) saleFeed(s, false);
    for (const s of cancelled) saleFeed(s, true);
  }
  for (const r of inReturns) {
    const rm = text(r['refund_method']) || 'cash';
    const exchange = !!idOf(r['exchange_sale']);
    if (exchange && (opType === 'all' || opType === 'exchange')) {
      const ex = saleById.get(idOf(r['exchange_sale']));
      const diff = minus(ex ? m(ex['amount']) : 0, m(r['total_amount'] ?? r['amount']));
      feedRow(r, 'return_date', rm, () => ({ type: 'exchange', type_label: 'تبديل واستبدال', serial: serialOf(r, 'RET-'), client_name: clientOf(r), branch_name: branchName(branchOfReturn(r)),
        amount: units(m(r['total_amount'] ?? r['amount'])), price_difference: units(diff), price_diff_type: diff >= 0 ? 'positive' : 'negative', original_sale_id: r['sale'] ?? null,
        exchange_sale_id: r['exchange_sale'], payment_method: rm, payment_method_label: EXCHANGE_METHODS[rm] ?? rm, payment_status: 'exchanged', payment_status_label: 'تم الاستبدال',
        note: r['reason'] ?? r['note'] ?? null, can_cancel: false }));
    } else if (!exchange && (opType === 'all' || opType === 'return')) {
      feedRow(r, 'return_date', rm, () => ({ type: 'return', type_label: 'مرتجع بيع', serial: serialOf(r, 'RET-'), client_name: clientOf(r), branch_name: branchName(branchOfReturn(r)),
        amount: -units(m(r['total_amount'] ?? r['amount'])), original_sale_id: r['sale'] ?? null, payment_method: rm, payment_method_label: RETURN_METHODS[rm] ?? rm,
        payment_status: 'refunded', payment_status_label: 'مسترد', note: r['reason'] ?? r['note'] ?? null, can_cancel: false }));
    }
  }
  const collectionRows = inCollections.map((v) => {
    const c = clockAt(dateOf(v, 'payment_date'));
    const pm = text(v['payment_method']) || 'cash';
    return { v, c, pm };
  });
  if (opType === 'all' || opType === 'debt_payment') {
    for (const { v, pm } of collectionRows) {
      feedRow(v, 'payment_date', pm, () => ({ type: 'debt_payment', type_label: 'سند سداد ذمة', serial: serialOf(v, 'PAY-'), client_name: text(v['client_name']) || clientName.get(idOf(v['client'])) || 'زبون',
        branch_name: fundName.get(idOf(v['fund'])) || '-', amount: units(m(v['amount'])), payment_method: pm, payment_method_label: COLLECTION_METHODS[pm] ?? pm,
        payment_status: 'received', payment_status_label: 'تم التحصيل', note: v['notes'] ?? v['reference_number'] ?? null, can_cancel: false }));
    }
  }
  const byMethod = method === 'all' ? feed : feed.filter((r) => r.method === method);
  // Newest first by the instant each row names: rows written in UTC and rows with an offset interleave by time.
  const shown = newestFirst(byMethod.map((r) => timestampOf(r.timestamp)), range ? FEED_ROWS : byMethod.length).map((i) => byMethod[i]);

  const topProducts = [...products.values()].sort((a, b) => b.revenue - a.revenue || collator.compare(a.name, b.name)).slice(0, range ? 10 : 5)
    .map((p) => ({ ...p, revenue: units(p.revenue), share_pct: pct(p.revenue, salesTotal) }));
  let peak: { hour: number; amount: Thousandths; count: number } | null = null;
  for (const h of hourly) if (h.count > 0 && (!peak || h.amount > peak.amount || (h.amount === peak.amount && h.count > peak.count))) peak = h;

  const kpis = {
    sales_invoices_total: units(salesTotal), returns_total: units(returnsTotal), exchange_positive: units(exPos), exchange_negative: units(exNeg), net_sales: units(net),
    net_profit: profit === null ? null : units(profit), profit_margin_pct: profit === null ? null : net > 0 ? Math.round((profit * 10000) / net) / 100 : 0,
    debt_collections_total: units(collected), total_cash_inflow: units(minus(plus(cash, card, bank), refundBank)), invoices_count: invoices,
    average_ticket: invoices ? round3(units(salesTotal) / invoices) : 0, discount_total: units(discount), rounding_total: units(rounding), credit_sales_total: units(creditSales),
    uncosted_sales: units(plus(uncosted, noLines)), estimated_cost_sales: units(estimated), cancelled_count: countedCancels.length,
    cancelled_total: units(countedCancels.reduce((s, x) => plus(s, m(x['amount'])), 0)),
  };
  const details = [...bankDetail].filter(([, a]) => a > 0).sort((a, b) => b[1] - a[1] || collator.compare(a[0], b[0])).map(([name, a]) => ({ name, amount: units(a) }));

  const out: Row = {
    meta: {
      store_name: input.storeName || 'المتجر', date: end, day_name: MONDAY_FIRST[dayIndex(end)], from: start, to: end, period, days: span(start, end),
      branch_id: chosen ? chosen['id'] : 'all', branch_name: chosen ? text(chosen['name']) || 'الفرع الرئيسي' : ALL_BRANCHES,
      available_branches: [{ id: 'all', name: ALL_BRANCHES, is_default: false }, ...warehouses.map((w) => ({ id: w['id'], name: w['name'], is_default: flag(w['is_default']), type: w['warehouse_type'] || 'showroom' }))],
      can_view_profits: canProfit, generated_at: nowIso.replace('T', ' ').slice(0, 19),
    },
    kpis,
    top_products: topProducts,
    hourly: hourly.map((h) => ({ hour: h.hour, amount: units(h.amount), count: h.count })),
    peak_hour: peak ? { hour: peak.hour, amount: units(peak.amount), count: peak.count } : null,
    payment_methods: {
      cash: { label: 'نقدي (كاش)', amount: units(pay.cash), percentage: pct(pay.cash, net) },
      card: { label: 'بطاقات وشبكة دفع (POS/Visa)', amount: units(pay.card), percentage: pct(pay.card, net) },
      bank: { label: 'تطبيقات وبنوك ومحافظ', amount: units(pay.bank), percentage: pct(pay.bank, net), details },
      credit: { label: 'مبيعات آجلة (ذمم)', amount: units(pay.credit), percentage: pct(pay.credit, net) },
      clearing: { label: 'مقاصة مع الموردين', amount: units(pay.clearing), percentage: pct(pay.clearing, net) },
    },
    unified_feed: shown.map((e) => e.row()),
    feed_total: byMethod.length,
    debt_collections: {
      total_amount: units(collected), count: inCollections.length,
      items: collectionRows.map((x) => ({ x, t: timestampOf(dateOf(x.v, 'payment_date')) })).sort((a, b) => b.t - a.t).map(({ x: { v, c, pm } }) => ({
        receipt_number: serialOf(v, 'PAY-'), reference_number: text(v['reference_number']) || '-', id: v['id'], date: c.date, time: c.time, timestamp: dateOf(v, 'payment_date'),
        branch_name: fundName.get(idOf(v['fund'])) || (chosen ? text(chosen['name']) : '') || 'الرئيسي', client_name: text(v['client_name']) || clientName.get(idOf(v['client'])) || 'زبون',
        collector_name: creatorOf(v), payment_method: pm, payment_method_label: COLLECTION_METHODS[pm] ?? pm, bank_or_wallet_name: fundName.get(idOf(v['fund'])) || '-',
        amount: units(m(v['amount'])), notes: v['notes'] ?? null,
      })),
    },
    offline_estimate: true,
  };

  if (range) {
    const days = span(start, end);
    const daily = Array.from({ length: days }, (_, i) => {
      const d = addDays(start, i);
      const s = windowSummary(d, d);
      return { date: d, day_name: MONDAY_FIRST[dayIndex(d)], weekday: dayIndex(d), net_sales: s.net_sales, invoices_count: s.invoices_count, net_profit: s.net_profit, is_future: d > today };
    });
    const elapsed = daily.filter((d) => !d.is_future);
    const elapsedNet = elapsed.reduce((s, d) => plus(s, m(d.net_sales)), 0);
    const average = elapsed.length ? round3(units(elapsedNet) / elapsed.length) : 0;
    const partial = elapsed.length < days;
    const wholeMonth = period === 'month' && start.endsWith('-01') && end === lastOfMonth(start);
    const previous: { from: string; to: string }[] = [];
    for (let k = 1; k <= 5; k++) {
      if (wholeMonth) {
        const [y, mo] = start.split('-').map(Number);
        const first = new Date(Date.UTC(y, mo - 1 - k, 1)).toISOString().slice(0, 10);
        previous.push({ from: first, to: lastOfMonth(first) });
      } else previous.push({ from: addDays(start, -days * k), to: addDays(end, -days * k) });
    }
    const current = windowSummary(start, end);
    const near = previous[0];
    const nearCut = partial ? windowSummary(near.from, addDays(near.from, Math.max(0, elapsed.length - 1))) : windowSummary(near.from, near.to);
    out['daily'] = daily;
    out['period_stats'] = { days, days_elapsed: elapsed.length, active_days: elapsed.filter((d) => d.invoices_count > 0).length, daily_average: average,
      projected_total: partial && elapsed.length ? round3(average * days) : null, is_partial: partial };
    out['comparison'] = { previous_period: nearCut, net_sales_change_pct: change(current.net_sales, nearCut.net_sales),
      invoices_change_pct: change(current.invoices_count, nearCut.invoices_count), profit_change_pct: change(current.net_profit, nearCut.net_profit) };
    out['history'] = [...previous.reverse().map((w) => ({ ...windowSummary(w.from, w.to), label: windowLabel(w.from, w.to), is_current: false, is_partial: false })),
      { ...current, label: windowLabel(start, end), is_current: true, is_partial: partial }];
    out['month_to_date'] = null;
  } else {
    const prevDay = addDays(end, -1);
    const cur = windowSummary(end, end);
    const prev = windowSummary(prevDay, prevDay);
    const first = `${end.slice(0, 8)}01`;
    const mtd = windowSummary(first, end);
    const dom = Number(end.slice(8, 10));
    const dim = Number(lastOfMonth(end).slice(8, 10));
    const prevFirst = new Date(Date.UTC(Number(end.slice(0, 4)), Number(end.slice(5, 7)) - 2, 1)).toISOString().slice(0, 10);
    const prevEnd = [addDays(prevFirst, dom - 1), lastOfMonth(prevFirst)].sort()[0];
    const prevMonth = windowSummary(prevFirst, prevEnd);
    const avg = round3(mtd.net_sales / dom);
    out['comparison'] = { previous_day: { ...prev, day_name: MONDAY_FIRST[dayIndex(prevDay)] }, net_sales_change_pct: change(cur.net_sales, prev.net_sales), invoices_change_pct: change(cur.invoices_count, prev.invoices_count) };
    out['month_to_date'] = { ...mtd, days_elapsed: dom, days_in_month: dim, daily_average: avg, projected_month: round3(avg * dim), previous_period: prevMonth, change_pct: change(mtd.net_sales, prevMonth.net_sales) };
    out['daily'] = [];
    out['history'] = [];
    out['period_stats'] = null;
  }
  return out;
}
