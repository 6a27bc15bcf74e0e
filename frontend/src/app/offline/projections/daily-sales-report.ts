import { Thousandths, addTwo } from '../../core/money';
import { zoneOffsets } from '../../core/regional/date-format';
import { paymentsOf } from '../effects/effect';
import { OverlayOptions } from '../effects/pending-overlays';
import { OutboxJob } from '../store/job-row';
import {
  PendingContext, Row, addDays, clockOf, flag, hydrateSalesWithPayments, idOf, isRowInactive, isoInstant, m, minus, normalizeDateOnly, plus, shopToday, text,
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
/** Collections by offset or clearing: no money received, not counted. */
const OFFSETTING = new Set(['offset', 'clearing']);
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
 * The `count` newest of the entries offered, newest first and, among equal
 * instants, in the order they were offered: the first `count` of a stable
 * sort by instant, keeping only those (the oldest of them on top of a heap).
 */
class Newest {
  private readonly at: number[] = [];
  private readonly seq: number[] = [];
  private readonly kinds: number[] = [];
  private readonly places: number[] = [];
  private offered = 0;

  constructor(private readonly count: number) {}

  /** Whether entry `a` of the heap comes after entry `b` in the list. */
  private after(a: number, b: number): boolean {
    return this.at[a] < this.at[b] || (this.at[a] === this.at[b] && this.seq[a] > this.seq[b]);
  }

  private swap(a: number, b: number): void {
    for (const x of [this.at, this.seq, this.kinds, this.places]) [x[a], x[b]] = [x[b], x[a]];
  }

  offer(at: number, kind: number, place: number): void {
    const seq = this.offered++;
    let i = this.at.length;
    if (i < this.count) {
      this.at.push(at); this.seq.push(seq); this.kinds.push(kind); this.places.push(place);
      for (let up = (i - 1) >> 1; i > 0 && this.after(i, up); i = up, up = (i - 1) >> 1) this.swap(i, up);
      return;
    }
    // A later entry at the same instant as the oldest kept one comes after it.
    if (!(at > this.at[0])) return;
    this.at[0] = at; this.seq[0] = seq; this.kinds[0] = kind; this.places[0] = place;
    for (i = 0; ;) {
      const l = 2 * i + 1, r = l + 1;
      let last = i;
      if (l < this.at.length && this.after(l, last)) last = l;
      if (r < this.at.length && this.after(r, last)) last = r;
      if (last === i) break;
      this.swap(i, last);
      i = last;
    }
  }

  /** The kept entries' kinds and places, newest first. */
  list(): { kind: number; place: number }[] {
    return this.at.map((_, i) => i).sort((a, b) => this.at[b] - this.at[a] || this.seq[a] - this.seq[b]).map((i) => ({ kind: this.kinds[i], place: this.places[i] }));
  }
}

type Clock = ReturnType<typeof clockOf>;

/**
 * Places by the instants they have in `at`, newest first, equal instants in
 * the order given: by one sort of plain numbers, each the place's distance
 * from the newest instant with its rank packed below it in one exact double,
 * when the instants are whole and close enough for that (a few years of
 * milliseconds), else by a stable sort that compares them.
 */
function newestFirst(places: readonly number[], at: Float64Array): number[] {
  const n = places.length;
  let newest = -Infinity, oldest = Infinity, whole = true;
  for (const p of places) {
    const a = at[p];
    if (a > newest) newest = a;
    if (a < oldest) oldest = a;
    if (!Number.isInteger(a)) whole = false;
  }
  const scale = 2 ** Math.ceil(Math.log2(n + 1));
  if (!n || !whole || (newest - oldest + 1) * scale > Number.MAX_SAFE_INTEGER) return places.slice().sort((a, b) => at[b] - at[a]);
  const keys = new Float64Array(n);
  for (let r = 0; r < n; r++) keys[r] = (newest - at[places[r]]) * scale + r;
  keys.sort();
  const out = new Array<number>(n);
  for (let r = 0; r < n; r++) out[r] = places[keys[r] % scale];
  return out;
}

/**
 * When each document of a list was written, read once: its instant (0 when
 * it does not read, the feed's order), and its day (by its place in the
 * reader's `days`), hour (-1 for none) and wall clock in the shop's zone. An
 * instant in the server's own form is read by its digits and the zone's
 * offset; any other date as `clockOf` reads it.
 */
interface Whens {
  at: Float64Array;
  /** The place of the day's text in the reader's `days`, or -1 for none. */
  day: Int32Array;
  hour: Int8Array;
  /** The wall clock as a UTC instant, or NaN where `clocks` holds the reading. */
  local: Float64Array;
  clocks: Map<number, Clock>;
}

const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;
const two = (n: number) => (n < 10 ? `0${n}` : String(n));
/** "HH:MM" by the minute of the day, each written once. */
const TIMES: string[] = [];
const timeOfDay = (minutes: number) => (TIMES[minutes] ??= `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`);
const EPOCH = '1970-01-01';
/** The days a reader keeps at hand, a power of two (about three years). */
const DAY_SLOTS = 1024;

/** The number of a day's text (days since 1970-01-01) when `addDays` writes that day so, else NaN. */
function dayNumberOf(d: string): number {
  const n = Date.parse(`${d}T00:00:00Z`) / DAY_MS;
  return Number.isInteger(n) && addDays(EPOCH, n) === d ? n : NaN;
}

/**
 * The readers of `Whens` for one zone: each UTC day's offset and each local
 * day's text worked out once, each day's text held once in `days`, with its
 * number in `numbers`.
 */
function whenReader(zone: string | null) {
  const offset = zone ? zoneOffsets(zone) : null;
  const days: string[] = [];
  const numbers: number[] = [];
  const places = new Map<string, number>();
  const placeOf = (d: string | null, n?: number) => {
    if (d === null) return -1;
    let p = places.get(d);
    if (p === undefined) {
      places.set(d, (p = days.push(d) - 1));
      numbers.push(n ?? dayNumberOf(d));
    }
    return p;
  };
  const numbered = new Map<number, number>();
  // The days read last, each in the slot of its number's low bits: documents of a few years in any order find their day without the map.
  const slotDays = new Float64Array(DAY_SLOTS).fill(NaN);
  const slotPlaces = new Int32Array(DAY_SLOTS);
  const placeOfDay = (n: number) => {
    const slot = n & (DAY_SLOTS - 1);
    if (slotDays[slot] === n) return slotPlaces[slot];
    let p = numbered.get(n);
    if (p === undefined) numbered.set(n, (p = placeOf(addDays(EPOCH, n), n)));
    slotDays[slot] = n;
    return (slotPlaces[slot] = p);
  };
  const read = new Map<string, Clock>();
  return {
    days: days as readonly string[],
    numbers: numbers as readonly number[],
    of(docs: readonly Row[], field: string): Whens {
      const n = docs.length;
      const w: Whens = { at: new Float64Array(n), day: new Int32Array(n), hour: new Int8Array(n), local: new Float64Array(n), clocks: new Map() };
      for (let i = 0; i < n; i++) {
        const v = docs[i][field] ?? docs[i]['created_at'];
        const ms = offset && typeof v === 'string' ? isoInstant(v) : null;
        if (ms !== null && offset) {
          const local = ms + offset(ms);
          const d = Math.floor(local / DAY_MS);
          w.at[i] = ms;
          w.local[i] = local;
          w.day[i] = placeOfDay(d);
          w.hour[i] = Math.floor((local - d * DAY_MS) / HOUR_MS);
          continue;
        }
        const key = text(v);
        let c = read.get(key);
        if (!c) read.set(key, (c = clockOf(v, zone)));
        w.at[i] = timestampOf(v);
        w.local[i] = NaN;
        w.day[i] = placeOf(c.date);
        w.hour[i] = c.hour ?? -1;
        w.clocks.set(i, c);
      }
      return w;
    },
    /** The document's day and its time of day ("HH:MM"). */
    clock(w: Whens, i: number): { date: string | null; time: string | null } {
      const local = w.local[i];
      if (Number.isNaN(local)) return w.clocks.get(i) as Clock;
      return { date: days[w.day[i]], time: timeOfDay(Math.floor((local - Math.floor(local / DAY_MS) * DAY_MS) / 60_000)) };
    },
  };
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
  // Each client field's name looked up once per value: most documents name their client by the same few numbers.
  const namesOfClients = new Map<unknown, string | undefined>();
  const nameOfClient = (v: unknown) => {
    let name = namesOfClients.get(v);
    if (name === undefined && !namesOfClients.has(v)) namesOfClients.set(v, (name = clientName.get(idOf(v))));
    return name;
  };

  // Documents with the queue laid over them; none is kept or changed here, so the ones the queue leaves alone are read as listed.
  const ctx = new PendingContext(input.pendingJobs ?? [], input.overlayOptions);
  const sales = ctx.project('sale', hydrateSalesWithPayments(input.sales ?? [], input.salePayments ?? []), 'sale', 'sale_date', true, true);
  const returns = ctx.project('sale_return', input.saleReturns ?? [], 'sale_return', 'return_date', true, true);
  const vouchers = ctx.project('payment', input.clientPayments ?? [], 'payment', 'payment_date', true, true);
  const dateOf = (d: Row, f: string) => d[f] ?? d['created_at'];
  // Each document's instant, day and hour, by its place in its list.
  const whens = whenReader(zone);
  const saleWhen = whens.of(sales, 'sale_date');
  const returnWhen = whens.of(returns, 'return_date');
  const voucherWhen = whens.of(vouchers, 'payment_date');
  const saleAmount = sales.map((s) => m(s['amount']));
  const returnAmount = returns.map((r) => m(r['total_amount'] ?? r['amount']));
  const voucherAmount = vouchers.map((v) => m(v['amount']));
  const places = (n: number, keep: (i: number) => boolean) => { const out: number[] = []; for (let i = 0; i < n; i++) if (keep(i)) out.push(i); return out; };
  const validSales = places(sales.length, (i) => { const s = sales[i]; return !isRowInactive(s, saleAmount[i]) && !idOf(s['reversed_sale']) && (!chosen || inBranch(branchOfSale(s))); });
  const validReturns = places(returns.length, (i) => { const r = returns[i]; return !isRowInactive(r) && !idOf(r['reversed_return']) && (!chosen || inBranch(branchOfReturn(r))); });
  const validCollections = places(vouchers.length, (i) => {
    const v = vouchers[i];
    return !isRowInactive(v, voucherAmount[i]) && !idOf(v['reversed_payment']) && (!v['transaction_type'] || v['transaction_type'] === 'receipt')
      && !OFFSETTING.has(text(v['payment_method'])) && (!chosen || inBranch(branchOfSale(v)));
  });
  // Whether each day the documents name lies in the window.
  const windowDays = whens.days.map((d) => d >= start && d <= end);
  const inWindow = (w: Whens, i: number) => w.day[i] >= 0 && windowDays[w.day[i]];

  const itemsBySale = new Map<string, Row[]>();
  for (const i of input.saleItems ?? []) if (!flag(i['is_deleted'])) { const k = idOf(i['sale']); const list = itemsBySale.get(k); if (list) list.push(i); else itemsBySale.set(k, [i]); }
  const linesOfSale = (s: Row) => (itemsBySale.size ? itemsBySale.get(idOf(s['id'])) ?? itemsBySale.get(idOf(s['client_uuid'])) : undefined) ?? (Array.isArray(s['items']) ? (s['items'] as Row[]) : []);
  const itemsByReturn = new Map<string, Row[]>();
  for (const i of input.saleReturnItems ?? []) if (!flag(i['is_deleted'])) { const k = idOf(i['sale_return'] ?? i['return']); const list = itemsByReturn.get(k); if (list) list.push(i); else itemsByReturn.set(k, [i]); }
  const linesOfReturn = (r: Row) => (itemsByReturn.size ? itemsByReturn.get(idOf(r['id'])) : undefined) ?? (Array.isArray(r['items']) ? (r['items'] as Row[]) : []);

  // Per-day totals over every valid sale and return of the branch, one pass each; a window sums its days.
  type DayTotals = { sales: Thousandths; returns: Thousandths; cost: Thousandths; count: number };
  // By the day's text, and by its number for the days written as `addDays` writes them.
  const perDay = new Map<string, DayTotals>();
  const byNumber = new Map<number, DayTotals>();
  const byPlace: (DayTotals | undefined)[] = [];
  const bucket = (place: number) => {
    if (place < 0) return null;
    let b = byPlace[place];
    if (!b) {
      perDay.set(whens.days[place], (byPlace[place] = b = { sales: 0, returns: 0, cost: 0, count: 0 }));
      const n = whens.numbers[place];
      if (!Number.isNaN(n)) byNumber.set(n, b);
    }
    return b;
  };
  for (const i of validSales) {
    const b = bucket(saleWhen.day[i]);
    if (!b) continue;
    b.sales = addTwo(b.sales, saleAmount[i]);
    b.count++;
    if (canProfit) for (const l of linesOfSale(sales[i])) b.cost = addTwo(b.cost, m(l['total_cost']));
  }
  for (const i of validReturns) {
    const b = bucket(returnWhen.day[i]);
    if (!b) continue;
    b.returns = addTwo(b.returns, returnAmount[i]);
    if (canProfit) for (const l of linesOfReturn(returns[i])) b.cost = minus(b.cost, m(l['total_cost']));
  }
  // The days from `a` to `b` by their numbers (`na`, `nb`) when both are written as `addDays` writes them, else by their texts.
  const windowSummary = (a: string, b: string, na = dayNumberOf(a), nb = dayNumberOf(b)) => {
    let sum = 0, ret = 0, cost = 0, count = 0;
    const add = (x: DayTotals | undefined) => {
      if (x) { sum = addTwo(sum, x.sales); ret = addTwo(ret, x.returns); cost = addTwo(cost, x.cost); count += x.count; }
    };
    if (!Number.isNaN(na) && !Number.isNaN(nb)) for (let n = na; n <= nb; n++) add(byNumber.get(n));
    else for (let d = a; d <= b; d = addDays(d, 1)) add(perDay.get(d));
    const net = minus(sum, ret);
    return { from: a, to: b, net_sales: units(net), invoices_count: count, net_profit: canProfit ? units(minus(net, cost)) : null };
  };

  // The window's sales.
  const inSales = validSales.filter((i) => inWindow(saleWhen, i));
  let salesTotal = 0, discount = 0, rounding = 0, cost = 0, uncosted = 0, estimated = 0, noLines = 0, creditSales = 0;
  const pay = { cash: 0, card: 0, bank: 0, credit: 0, clearing: 0 };
  const bankDetail = new Map<string, Thousandths>();
  const addBank = (name: string, a: Thousandths) => bankDetail.set(name, addTwo(bankDetail.get(name) ?? 0, a));
  const hourly = Array.from({ length: 24 }, (_, hour) => ({ hour, amount: 0 as Thousandths, count: 0 }));
  const products = new Map<string, { product_id: unknown; name: string; unit_name: string; quantity: number; revenue: Thousandths }>();
  for (const i of inSales) {
    const s = sales[i];
    const amount = saleAmount[i];
    salesTotal = addTwo(salesTotal, amount);
    discount = addTwo(discount, m(s['discount']));
    rounding = addTwo(rounding, m(s['rounding']));
    const h = saleWhen.hour[i];
    if (h >= 0) { hourly[h].amount = addTwo(hourly[h].amount, amount); hourly[h].count++; }
    const lines = linesOfSale(s);
    if (!lines.length) noLines = addTwo(noLines, amount);
    for (const l of lines) {
      const revenue = l['total_price'] !== undefined && l['total_price'] !== null ? m(l['total_price']) : times(m(l['price']), Number(l['quantity']) || 0);
      cost = addTwo(cost, m(l['total_cost']));
      if (!(m(l['unit_cost']) > 0) || l['cost_source'] === 'unknown') uncosted = addTwo(uncosted, revenue);
      else if (l['cost_source'] === 'from_reference') estimated = addTwo(estimated, revenue);
      if (idOf(l['product'])) {
        const key = `${idOf(l['product'])}|${text(l['unit_name'])}`;
        const p = products.get(key) ?? { product_id: l['product'], name: text(l['product_name']), unit_name: text(l['unit_name']), quantity: 0, revenue: 0 };
        products.set(key, p);
        p.quantity = Math.round((p.quantity + (Number(l['quantity']) || 0)) * 1e6) / 1e6;
        p.revenue = addTwo(p.revenue, revenue);
      }
    }
    const paymentLines = paymentsOf(s);
    if (paymentLines.length) {
      for (const p of paymentLines) {
        const a = m(p['amount']);
        if (!(a > 0)) continue;
        const method = text(p['method'] ?? p['payment_method']);
        if (method === 'cash') pay.cash = addTwo(pay.cash, a);
        else if (method === 'card' || method === 'bank' || method === 'bank_transfer') {
          if (method === 'card') pay.card = addTwo(pay.card, a); else pay.bank = addTwo(pay.bank, a);
          addBank(fundName.get(idOf(p['fund'])) || text(p['card_type']) || 'حساب بنكي / محفظة', a);
        } else if (method === 'credit') { pay.credit = addTwo(pay.credit, a); creditSales = addTwo(creditSales, a); }
        else if (method === 'clearing') pay.clearing = addTwo(pay.clearing, a);
      }
    } else {
      const method = text(s['payment_type']) || 'cash';
      if (method === 'cash') pay.cash = addTwo(pay.cash, amount);
      else if (method === 'card') { pay.card = addTwo(pay.card, amount); addBank(fundName.get(idOf(s['fund'])) || 'حساب بنكي', amount); }
      else if (method === 'bank' || method === 'bank_transfer') { pay.bank = addTwo(pay.bank, amount); addBank(fundName.get(idOf(s['fund'])) || 'حساب بنكي', amount); }
      else if (method === 'credit') { pay.credit = addTwo(pay.credit, amount); creditSales = addTwo(creditSales, amount); }
      else if (method === 'clearing') pay.clearing = addTwo(pay.clearing, amount);
    }
  }

  // Returns and exchanges.
  // Sales by id, for the exchanges among the returns (built only when there is one).
  let byId: Map<string, Row> | null = null;
  const saleById = { get: (id: string) => (byId ??= new Map(validSales.map((i) => [idOf(sales[i]['id']), sales[i]]))).get(id) };
  const inReturns = validReturns.filter((i) => inWindow(returnWhen, i));
  let returnsTotal = 0, refundCash = 0, refundBank = 0, exPos = 0, exNeg = 0;
  for (const i of inReturns) {
    const r = returns[i];
    const a = returnAmount[i];
    returnsTotal = addTwo(returnsTotal, a);
    if (r['refund_method'] === 'cash') refundCash = addTwo(refundCash, a);
    if (r['refund_method'] === 'bank') refundBank = addTwo(refundBank, a);
    for (const l of linesOfReturn(r)) cost = minus(cost, m(l['total_cost']));
    if (idOf(r['exchange_sale'])) {
      const ex = saleById.get(idOf(r['exchange_sale']));
      const diff = minus(ex ? m(ex['amount']) : 0, a);
      if (diff > 0) exPos = addTwo(exPos, diff); else exNeg = addTwo(exNeg, -diff);
    }
  }

  // Collections.
  const inCollections = validCollections.filter((i) => inWindow(voucherWhen, i));
  let collected = 0;
  const col = { cash: 0, card: 0, bank: 0 };
  for (const i of inCollections) {
    const v = vouchers[i];
    const a = voucherAmount[i];
    collected = addTwo(collected, a);
    const method = text(v['payment_method']);
    if (method === 'cash') col.cash = addTwo(col.cash, a);
    else if (method === 'card') col.card = addTwo(col.card, a);
    else if (method === 'bank' || method === 'bank_transfer') { col.bank = addTwo(col.bank, a); addBank(fundName.get(idOf(v['fund'])) || 'حساب بنكي', a); }
  }

  const invoices = inSales.length;
  const net = minus(salesTotal, returnsTotal);
  const profit = canProfit ? minus(net, cost) : null;
  const cash = minus(addTwo(pay.cash, col.cash), refundCash);
  const card = addTwo(pay.card, col.card);
  const bank = addTwo(pay.bank, col.bank);

  // Cancelled sales.
  const editedFrom = new Set<string>();
  for (const s of sales) { const k = idOf(s['edited_from']); if (k) editedFrom.add(k); }
  const cancelled = places(sales.length, (i) => {
    const s = sales[i];
    return !flag(s['is_deleted']) && !flag(s['is_reversal']) && !idOf(s['reversed_sale']) && saleAmount[i] >= 0 && flag(s['is_cancelled'])
      && (!chosen || inBranch(branchOfSale(s))) && inWindow(saleWhen, i);
  });
  const replaced = (s: Row) => editedFrom.has(idOf(s['id']));
  const countedCancels = cancelled.filter((i) => !replaced(sales[i]));

  // The feed: each entry is chosen and ordered by its method and instant; its row is built only when it is shown (a window shows its newest 300).
  const opType = text(input.opType) || 'all';
  const method = text(input.method) || 'all';
  const creatorOf = (d: Row) => text(d['created_by_name']) || text(d['creator_name']) || 'النظام';
  const clientOf = (d: Row) => text(d['client_name']) || nameOfClient(d['client']) || text(d['purchaser']) || 'زبون عام نقدي';
  const SALE = 0, CANCELLED = 1, RETURN = 2, COLLECTION = 3;
  // Newest first by the instant each row names: rows written in UTC and rows with an offset interleave by time.
  const newest = new Newest(range ? FEED_ROWS : Infinity);
  let feedTotal = 0;
  const addFeed = (kind: number, place: number, at: number, paymentMethod: string) => {
    if (method !== 'all' && paymentMethod !== method) return;
    feedTotal++;
    newest.offer(at, kind, place);
  };
  const feedRow = (d: Row, w: Whens, i: number, dateField: string, extra: Row): Row => {
    const c = whens.clock(w, i);
    return Object.assign({ id: d['id'], date: c.date, time: c.time, timestamp: dateOf(d, dateField), note: d['note'] ?? d['notes'] ?? null, internal_note: d['internal_note'] ?? null,
      creator_name: creatorOf(d), is_pending_sync: !!d['is_pending_sync'] }, extra);
  };
  const saleRow = (i: number, isCancelled: boolean): Row => {
    const s = sales[i];
    const pt = text(s['payment_type']) || 'cash';
    const status = isCancelled ? (replaced(s) ? ['edited', 'معدّلة'] : ['cancelled', 'ملغاة']) : pt === 'credit' ? ['credit', 'آجلة'] : pt === 'mixed' ? ['partial', 'دفع متعدد'] : ['paid', 'مدفوعة'];
    return feedRow(s, saleWhen, i, 'sale_date', {
      type: 'sale', type_label: 'فاتورة بيع', serial: serialOf(s, 'INV-'), client_name: clientOf(s), branch_name: branchName(branchOfSale(s)), amount: units(saleAmount[i]),
      payment_method: pt, payment_method_label: SALE_METHODS[pt] ?? pt, payment_status: status[0], payment_status_label: status[1], is_cancelled: isCancelled,
      was_edited: isCancelled && replaced(s), can_cancel: !isCancelled, ...(isCancelled && replaced(s) ? { note: '' } : {}),
    });
  };
  const returnRow = (i: number): Row => {
    const r = returns[i];
    const rm = text(r['refund_method']) || 'cash';
    if (idOf(r['exchange_sale'])) {
      const ex = saleById.get(idOf(r['exchange_sale']));
      const diff = minus(ex ? m(ex['amount']) : 0, returnAmount[i]);
      return feedRow(r, returnWhen, i, 'return_date', { type: 'exchange', type_label: 'تبديل واستبدال', serial: serialOf(r, 'RET-'), client_name: clientOf(r), branch_name: branchName(branchOfReturn(r)),
        amount: units(returnAmount[i]), price_difference: units(diff), price_diff_type: diff >= 0 ? 'positive' : 'negative', original_sale_id: r['sale'] ?? null,
        exchange_sale_id: r['exchange_sale'], payment_method: rm, payment_method_label: EXCHANGE_METHODS[rm] ?? rm, payment_status: 'exchanged', payment_status_label: 'تم الاستبدال',
        note: r['reason'] ?? r['note'] ?? null, can_cancel: false });
    }
    return feedRow(r, returnWhen, i, 'return_date', { type: 'return', type_label: 'مرتجع بيع', serial: serialOf(r, 'RET-'), client_name: clientOf(r), branch_name: branchName(branchOfReturn(r)),
      amount: -units(returnAmount[i]), original_sale_id: r['sale'] ?? null, payment_method: rm, payment_method_label: RETURN_METHODS[rm] ?? rm,
      payment_status: 'refunded', payment_status_label: 'مسترد', note: r['reason'] ?? r['note'] ?? null, can_cancel: false });
  };
  const methodOf = (v: Row) => text(v['payment_method']) || 'cash';
  const collectionRow = (i: number): Row => {
    const v = vouchers[i];
    const pm = methodOf(v);
    return feedRow(v, voucherWhen, i, 'payment_date', { type: 'debt_payment', type_label: 'سند سداد ذمة', serial: serialOf(v, 'PAY-'), client_name: text(v['client_name']) || nameOfClient(v['client']) || 'زبون',
      branch_name: fundName.get(idOf(v['fund'])) || '-', amount: units(voucherAmount[i]), payment_method: pm, payment_method_label: COLLECTION_METHODS[pm] ?? pm,
      payment_status: 'received', payment_status_label: 'تم التحصيل', note: v['notes'] ?? v['reference_number'] ?? null, can_cancel: false });
  };
  if (opType === 'all' || opType === 'sale') {
    for (const i of inSales) addFeed(SALE, i, saleWhen.at[i], text(sales[i]['payment_type']) || 'cash');
    for (const i of cancelled) addFeed(CANCELLED, i, saleWhen.at[i], text(sales[i]['payment_type']) || 'cash');
  }
  for (const i of inReturns) {
    const exchange = !!idOf(returns[i]['exchange_sale']);
    if (exchange ? opType === 'all' || opType === 'exchange' : opType === 'all' || opType === 'return') addFeed(RETURN, i, returnWhen.at[i], text(returns[i]['refund_method']) || 'cash');
  }
  if (opType === 'all' || opType === 'debt_payment') for (const i of inCollections) addFeed(COLLECTION, i, voucherWhen.at[i], methodOf(vouchers[i]));
  const rowOf = ({ kind, place: i }: { kind: number; place: number }): Row => {
    switch (kind) {
      case SALE: return saleRow(i, false);
      case CANCELLED: return saleRow(i, true);
      case RETURN: return returnRow(i);
      default: return collectionRow(i);
    }
  };

  const topProducts = [...products.values()].sort((a, b) => b.revenue - a.revenue || collator.compare(a.name, b.name)).slice(0, range ? 10 : 5)
    .map((p) => ({ ...p, revenue: units(p.revenue), share_pct: pct(p.revenue, salesTotal) }));
  let peak: { hour: number; amount: Thousandths; count: number } | null = null;
  for (const h of hourly) if (h.count > 0 && (!peak || h.amount > peak.amount || (h.amount === peak.amount && h.count > peak.count))) peak = h;

  const kpis = {
    sales_invoices_total: units(salesTotal), returns_total: units(returnsTotal), exchange_positive: units(exPos), exchange_negative: units(exNeg), net_sales: units(net),
    net_profit: profit === null ? null : units(profit), profit_margin_pct: profit === null ? null : net > 0 ? Math.round((profit * 10000) / net) / 100 : 0,
    debt_collections_total: units(collected), total_cash_inflow: units(minus(plus(cash, card, bank), refundBank)), invoices_count: invoices,
    average_ticket: invoices ? round3(units(salesTotal) / invoices) : 0, discount_total: units(discount), rounding_total: units(rounding), credit_sales_total: units(creditSales),
    uncosted_sales: units(addTwo(uncosted, noLines)), estimated_cost_sales: units(estimated), cancelled_count: countedCancels.length,
    cancelled_total: units(countedCancels.reduce((s, i) => addTwo(s, saleAmount[i]), 0)),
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
    unified_feed: newest.list().map(rowOf),
    feed_total: feedTotal,
    debt_collections: {
      total_amount: units(collected), count: inCollections.length,
      items: newestFirst(inCollections, voucherWhen.at).map((i) => {
        const v = vouchers[i];
        const c = whens.clock(voucherWhen, i);
        const pm = methodOf(v);
        const fund = fundName.get(idOf(v['fund']));
        return {
          receipt_number: serialOf(v, 'PAY-'), reference_number: text(v['reference_number']) || '-', id: v['id'], date: c.date, time: c.time, timestamp: dateOf(v, 'payment_date'),
          branch_name: fund || (chosen ? text(chosen['name']) : '') || 'الرئيسي', client_name: text(v['client_name']) || nameOfClient(v['client']) || 'زبون',
          collector_name: creatorOf(v), payment_method: pm, payment_method_label: COLLECTION_METHODS[pm] ?? pm, bank_or_wallet_name: fund || '-',
          amount: units(voucherAmount[i]), notes: v['notes'] ?? null,
        };
      }),
    },
    offline_estimate: true,
  };

  if (range) {
    const days = span(start, end);
    const first = dayNumberOf(start);
    const daily = Array.from({ length: days }, (_, i) => {
      const d = addDays(start, i);
      const s = Number.isNaN(first) ? windowSummary(d, d) : windowSummary(d, d, first + i, first + i);
      const weekday = dayIndex(d);
      return { date: d, day_name: MONDAY_FIRST[weekday], weekday, net_sales: s.net_sales, invoices_count: s.invoices_count, net_profit: s.net_profit, is_future: d > today };
    });
    const elapsed = daily.filter((d) => !d.is_future);
    const elapsedNet = elapsed.reduce((s, d) => addTwo(s, m(d.net_sales)), 0);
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
