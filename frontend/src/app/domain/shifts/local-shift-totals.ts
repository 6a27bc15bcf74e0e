import { Thousandths, addMoney, addTwo as plus, moneyToText, quantize, subtractMoney, toThousandthsOr } from '../../core/money';
import { mixedLines, paymentsOf } from '../../offline/effects/effect';
import { isoInstant } from '../../offline/projections/projection-rows';
import { normalizeOfflineJobType } from '../../offline/queue/job-types';
import { OutboxJob } from '../../offline/store/job-row';
import { CashMovement, CurrencyTotals, ShiftTotals, TOTAL_FIELDS, TotalField } from './shift-types';

type Doc = Record<string, unknown>;

/** What the on-device estimate of a shift is built from. */
export interface LocalTotalsInput {
  shift: { id: number | string; client_uuid?: string; opening_float?: unknown; fund?: unknown; opened_at?: unknown };
  jobs: readonly OutboxJob[];
  /** Server clock minus device clock, added to every job's creation time. */
  clockOffsetMs?: number;
  movements?: readonly CashMovement[];
  countedCash?: unknown;
  countedByCurrency?: Record<string, unknown> | null;
  /** Fund id -> currency code. */
  funds?: ReadonlyMap<string, string> | Record<string, string>;
  baseCurrency: string;
  /** The shop's decimals (2 when not given). */
  decimals?: number;
  /** A currency's display decimals (2 when not known). */
  currencyDecimals?: (code: string) => number | null | undefined;
}

/** Where an amount of a document goes: a totals field, the drawer's direction, and whether a shortfall is topped up. */
interface Effect {
  field: TotalField;
  /** In the shift's drawer walk (the base amount of a foreign line). */
  amount: Thousandths;
  /** In the document's own currency (the foreign amount of a foreign line). */
  ownAmount: Thousandths;
  currency: string;
  inDrawer: boolean;
  drawer: 1 | -1 | 0;
  topUp: boolean;
  /** Moves the per-currency cash balance (a cash method, or none). */
  cash: boolean;
}

/** One counted document of the shift, with the effects it has. */
export interface ShiftDocument {
  kind: 'sale' | 'cash_movement' | 'expense' | 'purchase' | 'supplier_payment' | 'payment' | 'sale_return' | 'fund_deposit' | 'fund_transfer';
  job?: OutboxJob;
  movement?: CashMovement;
  payload: Doc;
  time: number;
  effects: Effect[];
  /** Counted in the shift's own totals (a sale always; others when they touch the drawer). */
  counted: boolean;
}

const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const money = (v: unknown): Thousandths => (v === undefined ? 0 : toThousandthsOr(v, 0));
const positive = (v: unknown) => v !== undefined && money(v) > 0;

/**
 * A method or currency code trimmed and in one case. A shift's documents use
 * a handful of spellings over and over, so each is cased once.
 */
function codeReader(toCase: (text: string) => string): (v: unknown) => string {
  const known = new Map<string, string>();
  return (v) => {
    if (v === null || v === undefined) return '';
    const text = typeof v === 'string' ? v : String(v);
    let code = known.get(text);
    if (code === undefined) {
      if (known.size >= 256) known.clear();
      known.set(text, (code = toCase(text.trim())));
    }
    return code;
  };
}
const lower = codeReader((t) => t.toLowerCase());
const upper = codeReader((t) => t.toUpperCase());
const methodOf = (d: Doc) => lower(d['method'] ?? d['payment_method']);
const BANK_METHODS = new Set(['card', 'bank', 'bank_transfer']);
const SKIPPED_METHODS = new Set(['clearing', 'offset']);
const OFFLINE_MOVEMENT = 'offline-cm-';

/** Each totals field by its place in `TOTAL_FIELDS`: the collector and the tally name fields by place. */
const FIELD = Object.fromEntries(TOTAL_FIELDS.map((f, i) => [f, i])) as Record<TotalField, number>;

function timeOf(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim()) {
    const t = isoInstant(value) ?? Date.parse(value);
    return Number.isFinite(t) ? t : null;
  }
  return null;
}

function fundCurrency(funds: LocalTotalsInput['funds'], id: unknown): string {
  if (id === null || id === undefined || id === '' || !funds) return '';
  const key = String(id);
  return upper(funds instanceof Map ? funds.get(key) : (funds as Record<string, string>)[key]);
}

/** The currency of the shift's drawer: its fund's, else the shop's. */
function shiftCurrencyOf(input: LocalTotalsInput): string {
  return fundCurrency(input.funds, input.shift.fund) || input.baseCurrency.toUpperCase();
}

/** Where the collector hands what it reads: each effect of a document as it is met, then the document. */
interface ShiftSink {
  /** `field` is the field's place in `TOTAL_FIELDS`. */
  effect(field: number, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean): void;
  /** The document whose effects came since the last one. */
  document(kind: ShiftDocument['kind'], payload: Doc, time: number, job: OutboxJob | undefined, movement: CashMovement | undefined): void;
}

/**
 * Reads the shift's jobs and movements once and tells a sink each counted
 * document and its effects, without an object of its own per effect (the
 * estimate sums them as they come; the report keeps them).
 */
class Collector {
  readonly shiftId: string;
  readonly shiftUuid: string;
  readonly shiftFund: string;
  readonly opened: number | null;
  readonly shiftCurrency: string;
  /** The ids the shift's movements go by, and those of them a queued movement already counts. */
  private readonly movementKeys = new Set<string>();
  private readonly countedMovements = new Set<string>();
  /** Whether a movement goes by the local id of a queued one ("offline-cm-" and the job's id). */
  private readonly offlineMovementIds: boolean;
  /** Fund id -> its currency, as read so far. */
  private readonly fundCodes = new Map<string, string>();

  constructor(readonly input: LocalTotalsInput, private readonly sink: ShiftSink) {
    let offline = false;
    for (const m of input.movements ?? []) {
      const id = str(m.id);
      this.movementKeys.add(id);
      offline ||= id.startsWith(OFFLINE_MOVEMENT);
      if (m.client_uuid) this.movementKeys.add(str(m.client_uuid));
    }
    this.offlineMovementIds = offline;
    this.shiftId = str(input.shift.id);
    this.shiftUuid = str(input.shift.client_uuid);
    this.shiftFund = str(input.shift.fund);
    this.opened = timeOf(input.shift.opened_at);
    this.shiftCurrency = shiftCurrencyOf(input);
  }

  private isThisShift(ref: string): boolean {
    return ref === this.shiftId || (this.shiftUuid !== '' && ref === this.shiftUuid);
  }

  /** The job's time on the server's clock; a job tied to a shift (`ref`) is no earlier than this one's opening. */
  private jobTime(job: OutboxJob, ref: string): number {
    const t = (Number.isFinite(job.created_at) ? job.created_at : 0) + (this.input.clockOffsetMs ?? 0);
    return this.opened !== null && ref !== '' ? Math.max(t, this.opened) : t;
  }

  inDrawer(fund: unknown): boolean {
    if (this.shiftFund === '') return true;
    const f = str(fund);
    return f === '' || f === this.shiftFund;
  }

  /** The currency of a document: its own code, else its fund's, else the shift's. */
  currencyOf(own: unknown, fund: unknown): string {
    return upper(own) || this.fundCode(fund) || this.shiftCurrency;
  }

  private fundCode(fund: unknown): string {
    if (fund === null || fund === undefined || fund === '' || !this.input.funds) return '';
    const key = String(fund);
    let code = this.fundCodes.get(key);
    if (code === undefined) this.fundCodes.set(key, (code = fundCurrency(this.input.funds, key)));
    return code;
  }

  /**
   * An effect of the document being read. A document in another currency
   * than the shift's stays out of the shift's totals and drawer (its amount
   * is not in the drawer's currency) unless its amount is a base amount, as
   * on a sale line.
   */
  private emit(field: number, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean, base = false): void {
    this.sink.effect(field, amount, ownAmount, currency, inDrawer && (base || currency === this.shiftCurrency), drawer, topUp, cash);
  }

  collect(): void {
    const sink = this.sink;
    const opened = this.opened;
    for (const job of this.input.jobs) {
      if (job.status === 'failed') continue;
      const payload = job.payload;
      if (!payload || typeof payload !== 'object' || Array.isArray(payload) || payload['is_cancelled'] === true) continue;
      const ref = str(payload['shift'] ?? payload['shift_id']);
      if (ref !== '' && !this.isThisShift(ref)) continue;
      const time = this.jobTime(job, ref);
      if (opened !== null && !(time >= opened)) continue;
      const type = normalizeOfflineJobType(job.type);
      if (type === 'supplier_payment_mixed') {
        for (const line of mixedLines(payload, ['supplier', 'payment_date', 'notes', 'shift', 'fund', 'currency_code'])) {
          if (this.supplierPayment(line)) sink.document('supplier_payment', line, time, job, undefined);
        }
        continue;
      }
      if (this.effectsOf(type, payload, job)) sink.document(type as ShiftDocument['kind'], payload, time, job, undefined);
    }
    for (const m of this.input.movements ?? []) {
      if (this.countedMovements.size && (this.countedMovements.has(str(m.id)) || (m.client_uuid && this.countedMovements.has(str(m.client_uuid))))) continue;
      const time = timeOf(m.created_at);
      if (this.opened !== null && time !== null && time < this.opened) continue;
      if (this.movement(m as unknown as Doc)) sink.document('cash_movement', m as unknown as Doc, time ?? this.opened ?? 0, undefined, m);
    }
  }

  private countMovement(id: unknown): void {
    const key = str(id);
    if (key && this.movementKeys.has(key)) this.countedMovements.add(key);
  }

  /** Tells the effects of a job's document; false when the document is not one of the shift's. */
  private effectsOf(type: string, d: Doc, job: OutboxJob): boolean {
    switch (type) {
      case 'sale': return this.sale(d);
      case 'cash_movement': {
        if (this.movementKeys.size) {
          this.countMovement(job.client_uuid);
          this.countMovement(d['client_uuid']);
          this.countMovement(d['id']);
          if (this.offlineMovementIds && job.id !== undefined) this.countMovement(OFFLINE_MOVEMENT + job.id);
        }
        return this.movement(d);
      }
      case 'expense': return this.outgoing(d, FIELD.total_expenses, true);
      case 'purchase': {
        const pt = lower(d['payment_type']);
        return pt === 'cash' || pt === 'bank' ? this.outgoing(d, FIELD.total_cash_purchases, true) : false;
      }
      case 'supplier_payment': return this.supplierPayment(d);
      case 'payment': {
        if (SKIPPED_METHODS.has(methodOf(d))) return false;
        const out = str(d['transaction_type'] || 'receipt') === 'payment';
        const amount = money(d['amount']);
        // Off the shift's drawer, a voucher counts only in its currency's totals.
        const inDrawer = this.inDrawer(d['fund']);
        this.emit(out ? FIELD.total_client_disbursements : FIELD.total_client_receipts, amount, amount, this.currencyOf(ownCode(d), d['fund']), inDrawer,
          out ? -1 : 1, inDrawer && out, this.cashMethod(d));
        return true;
      }
      case 'sale_return': {
        const method = lower(d['refund_method']);
        if (method !== '' && method !== 'cash' && method !== 'bank') return false;
        const amount = money(d['total_amount'] ?? d['amount']);
        const bank = method === 'bank';
        // A bank refund is a refund of the shift, but only cash leaves the drawer.
        const inDrawer = this.inDrawer(d['fund']);
        this.emit(FIELD.total_sale_refunds, amount, amount, this.currencyOf(ownCode(d), d['fund']), inDrawer, bank ? 0 : -1, inDrawer && !bank, !bank);
        return true;
      }
      case 'fund_deposit': {
        const amount = money(d['amount']);
        this.emit(FIELD.total_fund_deposits, amount, amount, this.currencyOf(ownCode(d), d['fund']), this.inDrawer(d['fund']), 1, false, true);
        return true;
      }
      case 'fund_transfer': {
        if (this.shiftFund === '') return false;
        if (str(d['dest_fund']) === this.shiftFund) {
          const amount = positive(d['dest_amount']) ? money(d['dest_amount']) : money(d['amount']);
          this.emit(FIELD.total_transfers_in, amount, amount, this.currencyOf(undefined, d['dest_fund']), true, 1, false, true);
          return true;
        }
        if (str(d['source_fund']) === this.shiftFund) {
          const amount = money(d['amount']);
          this.emit(FIELD.total_transfers_out, amount, amount, this.currencyOf(undefined, d['source_fund']), true, -1, false, true);
          return true;
        }
        return false;
      }
    }
    return false;
  }

  private cashMethod(d: Doc): boolean {
    const m = methodOf(d);
    return m === '' || m === 'cash';
  }

  private outgoing(d: Doc, field: number, topUp: boolean): true {
    const amount = money(d['amount']);
    this.emit(field, amount, amount, this.currencyOf(ownCode(d), d['fund']), this.inDrawer(d['fund']), -1, topUp, this.cashMethod(d));
    return true;
  }

  private supplierPayment(d: Doc): boolean {
    if (SKIPPED_METHODS.has(methodOf(d))) return false;
    return this.outgoing(d, FIELD.total_supplier_payments, true);
  }

  private movement(d: Doc): boolean {
    const type = str(d['movement_type']);
    if (type !== 'add' && type !== 'drop') return false;
    const amount = money(d['amount']);
    this.emit(type === 'add' ? FIELD.total_drawer_add : FIELD.total_drawer_drop, amount, amount, this.shiftCurrency, true, type === 'add' ? 1 : -1, false, true);
    return true;
  }

  private sale(d: Doc): true {
    const lines = paymentsOf(d);
    if (!lines.length) {
      const type = lower(d['payment_type'] || 'cash');
      this.saleLine(d, d, type, money(d['amount']), 0, 0, 0);
      return true;
    }
    for (const line of lines) {
      const method = methodOf(line) || 'cash';
      const foreign = positive(line['foreign_amount']) ? money(line['foreign_amount']) : 0;
      const returnMethod = lower(line['return_method']);
      const cashReturn = returnMethod === '' || returnMethod === 'cash';
      const returned = cashReturn ? money(line['return_amount']) : 0;
      const foreignReturned = cashReturn && positive(line['foreign_return_amount']) ? money(line['foreign_return_amount']) : 0;
      this.saleLine(d, line, method, money(line['amount']), foreign, returned, foreignReturned);
    }
    return true;
  }

  private saleLine(sale: Doc, line: Doc, method: string, amount: Thousandths, foreign: Thousandths, returned: Thousandths, foreignReturned: Thousandths): void {
    const fund = line['fund'] ?? sale['fund'];
    const currency = foreign > 0 ? upper(line['currency_code'] ?? line['currency']) || this.currencyOf(ownCode(sale), fund) : this.currencyOf(lineCode(sale, line), fund);
    if (method === 'cash') {
      const base = subtractMoney(amount, returned);
      // A foreign cash line: its own amount for its currency, its base amount for the shift's drawer
      // (unless the shift's drawer is in that currency).
      const own = foreign > 0 ? subtractMoney(foreign, foreignReturned || returned) : base;
      const walk = foreign > 0 && currency === this.shiftCurrency ? own : base;
      this.emit(FIELD.total_cash_sales, walk, own, currency, this.inDrawer(fund), 1, false, true, true);
      return;
    }
    const ownAmount = foreign > 0 ? foreign : amount;
    if (BANK_METHODS.has(method)) this.emit(FIELD.total_bank_sales, amount, ownAmount, currency, true, 0, false, false, true);
    else if (method === 'credit') this.emit(FIELD.total_credit_sales, amount, ownAmount, currency, true, 0, false, false, true);
  }
}

/** A document's own currency code, as written on it. */
function ownCode(d: Doc): unknown {
  return d['currency_code'] ?? d['currency'];
}

/** The code of a sale's line: the line's own fields over the sale's. */
function lineCode(sale: Doc, line: Doc): unknown {
  if (line === sale) return ownCode(sale);
  const code = Object.hasOwn(line, 'currency_code') ? line['currency_code'] : sale['currency_code'];
  if (code !== null && code !== undefined) return code;
  return Object.hasOwn(line, 'currency') ? line['currency'] : sale['currency'];
}

/** The documents with their effects, as the report lists them. */
class DocumentList implements ShiftSink {
  readonly docs: ShiftDocument[] = [];
  private effects: Effect[] = [];

  effect(field: number, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean): void {
    this.effects.push({ field: TOTAL_FIELDS[field], amount, ownAmount, currency, inDrawer, drawer, topUp, cash });
  }

  document(kind: ShiftDocument['kind'], payload: Doc, time: number, job: OutboxJob | undefined, movement: CashMovement | undefined): void {
    const effects = this.effects;
    this.effects = [];
    const counted = kind === 'sale' || kind === 'cash_movement' || effects.some((e) => e.inDrawer);
    this.docs.push({ kind, payload, time, effects, counted, ...(job ? { job } : { movement }) });
  }
}

/**
 * A sum per totals field, by the field's place in `TOTAL_FIELDS` (typed, so
 * that a new tally's sums hold doubles from the start; thousandths are
 * integers that a double holds exactly).
 */
type Sums = Float64Array;
const zeroSums = (): Sums => new Float64Array(TOTAL_FIELDS.length);

/** One currency's own figures. */
interface Bucket {
  sums: Sums;
  cash: Thousandths;
  documents: number;
}

/**
 * The places of `times` in ascending time, a tie in the order met. The runs
 * that are already in order (the queue's jobs, the shift's movements) are
 * merged, which is linear when they are few; a time that is not finite goes
 * to the general sort, which takes it for a tie.
 */
function timeOrder(times: ArrayLike<number>): ArrayLike<number> {
  const n = times.length;
  let bounds = [0];
  for (let i = 0; i < n; i++) {
    if (!Number.isFinite(times[i])) return Array.from({ length: n }, (_, k) => k).sort((a, b) => times[a] - times[b] || a - b);
    if (i > 0 && times[i] < times[i - 1]) bounds.push(i);
  }
  bounds.push(n);
  let from = new Int32Array(n);
  for (let i = 0; i < n; i++) from[i] = i;
  let to = new Int32Array(n);
  while (bounds.length > 2) {
    const next = [0];
    for (let r = 0; r + 1 < bounds.length; r += 2) {
      const lo = bounds[r], mid = bounds[r + 1], hi = r + 2 < bounds.length ? bounds[r + 2] : mid;
      let a = lo, b = mid, k = lo;
      while (a < mid && b < hi) to[k++] = times[from[b]] < times[from[a]] ? from[b++] : from[a++];
      while (a < mid) to[k++] = from[a++];
      while (b < hi) to[k++] = from[b++];
      next.push(hi);
    }
    bounds = next;
    [from, to] = [to, from];
  }
  return from;
}

/**
 * The shift's figures summed as the collector meets each effect, in plain
 * thousandths: the shift's sums, each currency's, and the drawer's steps
 * side by side for the walk.
 */
class Tally implements ShiftSink {
  readonly sums = zeroSums();
  readonly byCurrency = new Map<string, Bucket>();
  documents = 0;
  /** What the drawer walk ends with: the expected cash, and the shortfalls topped up on the way. */
  expected: Thousandths = 0;
  topUps: Thousandths = 0;
  /** The drawer's steps so far: amount, whether a shortfall is topped up, and time. */
  private steps = 0;
  private stepAmounts: Float64Array;
  private stepTopUps: Uint8Array;
  private stepTimes: Float64Array;
  /** The current document's first step, whether an effect of it is in the drawer, and its currencies (the first `currencyCount`). */
  private firstStep = 0;
  private inDrawer = false;
  private readonly currencies: Bucket[] = [];
  private currencyCount = 0;
  /** The currency met last: most documents of a shift are in one. */
  private lastCode: string;
  private lastBucket: Bucket;

  /** `documents` sizes the drawer's steps: most documents make one. */
  constructor(shiftCurrency: string, documents: number) {
    const size = Math.max(16, documents);
    this.stepAmounts = new Float64Array(size);
    this.stepTopUps = new Uint8Array(size);
    this.stepTimes = new Float64Array(size);
    this.lastCode = shiftCurrency;
    this.lastBucket = this.bucket(shiftCurrency);
  }

  bucket(code: string): Bucket {
    if (code === this.lastCode && this.lastBucket) return this.lastBucket;
    let b = this.byCurrency.get(code);
    if (!b) this.byCurrency.set(code, (b = { sums: zeroSums(), cash: 0, documents: 0 }));
    this.lastCode = code;
    this.lastBucket = b;
    return b;
  }

  effect(field: number, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean): void {
    const b = this.bucket(currency);
    b.sums[field] = plus(b.sums[field], ownAmount);
    if (cash && drawer !== 0) b.cash = drawer === 1 ? plus(b.cash, ownAmount) : subtractMoney(b.cash, ownAmount);
    this.noteCurrency(b);
    if (!inDrawer) return;
    this.inDrawer = true;
    this.sums[field] = plus(this.sums[field], amount);
    if (drawer === 0) return;
    if (this.steps === this.stepAmounts.length) this.grow();
    this.stepAmounts[this.steps] = drawer === 1 ? amount : -amount;
    this.stepTopUps[this.steps++] = topUp ? 1 : 0;
  }

  private grow(): void {
    const size = this.steps * 2;
    const amounts = new Float64Array(size);
    const topUps = new Uint8Array(size);
    const times = new Float64Array(size);
    amounts.set(this.stepAmounts);
    topUps.set(this.stepTopUps);
    times.set(this.stepTimes);
    this.stepAmounts = amounts;
    this.stepTopUps = topUps;
    this.stepTimes = times;
  }

  private noteCurrency(b: Bucket): void {
    for (let i = 0; i < this.currencyCount; i++) if (this.currencies[i] === b) return;
    this.currencies[this.currencyCount++] = b;
  }

  document(kind: ShiftDocument['kind'], _payload: Doc, time: number, job: OutboxJob | undefined): void {
    for (let i = this.firstStep; i < this.steps; i++) this.stepTimes[i] = time;
    this.firstStep = this.steps;
    if (job) {
      if (kind === 'sale' || kind === 'cash_movement' || this.inDrawer) this.documents++;
      for (let i = 0; i < this.currencyCount; i++) this.currencies[i].documents++;
    }
    this.inDrawer = false;
    this.currencyCount = 0;
  }

  /** The drawer from the float through its steps in time order (a tie in the order met); shortfalls of outgoing payments are topped up. */
  walkDrawer(float: Thousandths): void {
    const order = timeOrder(this.stepTimes.subarray(0, this.steps));
    let balance = float;
    let topUps = 0;
    for (let k = 0; k < order.length; k++) {
      const i = order[k];
      const amount = this.stepAmounts[i];
      if (amount < 0 && this.stepTopUps[i] && plus(balance, amount) < 0) {
        const shortfall = -plus(balance, amount);
        topUps = plus(topUps, shortfall);
        balance = plus(balance, shortfall);
      }
      balance = plus(balance, amount);
    }
    // Kept in fields rather than answered as a new object: the walk is one
    // hot loop, and an object made after it sent its optimized code back to
    // the interpreter at every call.
    this.expected = balance;
    this.topUps = topUps;
  }
}

function varianceLabel(variance: Thousandths): string {
  return variance < 0 ? 'عجز' : variance > 0 ? 'فائض' : 'مطابق';
}

/** The counted documents of a shift, with their effects (the on-device report's transactions come from these). */
export function collectShiftDocuments(input: LocalTotalsInput): { docs: ShiftDocument[]; shiftCurrency: string } {
  const list = new DocumentList();
  const c = new Collector(input, list);
  c.collect();
  return { docs: list.docs, shiftCurrency: c.shiftCurrency };
}

/** The drawer effect of one document: what its in-drawer effects put in or take out. */
export function drawerEffectOf(doc: ShiftDocument): Thousandths {
  return addMoney(...doc.effects.filter((e) => e.inDrawer && e.drawer !== 0).map((e) => e.drawer * e.amount));
}

/**
 * The on-device estimate of a shift's figures from the jobs queued on this
 * device and the shift's own cash movements, summed in exact thousandths in
 * one pass over them.
 */
export function computeLocalShiftTotals(input: LocalTotalsInput): ShiftTotals {
  const decimals = input.decimals ?? 2;
  const shiftCurrency = shiftCurrencyOf(input);
  const tally = new Tally(shiftCurrency, input.jobs.length + (input.movements?.length ?? 0));
  new Collector(input, tally).collect();
  const { sums, byCurrency } = tally;
  const float = money(input.shift.opening_float);

  tally.walkDrawer(float);
  sums[FIELD.total_drawer_auto_add] = tally.topUps;
  sums[FIELD.total_drawer_add] = addMoney(sums[FIELD.total_drawer_add], tally.topUps);
  sums[FIELD.opening_float] = float;
  sums[FIELD.expected_cash] = tally.expected;
  sums[FIELD.expected_bank] = sums[FIELD.total_bank_sales];

  const text = (m: Thousandths, d = decimals) => moneyToText(m, d);
  const totals: ShiftTotals = {};
  TOTAL_FIELDS.forEach((f, i) => (totals[f] = text(sums[i])));
  totals.total_partner_in = text(0);
  totals.total_partner_out = text(0);
  totals.bank_returns_pending_count = 0;
  totals.documents_count = tally.documents;
  totals.is_local_estimate = true;

  if (hasValue(input.countedCash)) {
    const counted = quantize(money(input.countedCash), decimals);
    const variance = subtractMoney(counted, quantize(tally.expected, decimals));
    totals.counted_cash = text(counted);
    totals.variance = text(variance);
    totals.variance_label = varianceLabel(variance);
  }

  const counts = input.countedByCurrency ?? {};
  const countedCodes = Object.keys(counts).map((k) => k.toUpperCase());
  const otherCurrency = [...byCurrency.keys()].some((code) => code !== shiftCurrency);
  if (byCurrency.size > 1 || otherCurrency || countedCodes.length > 0) {
    for (const code of countedCodes) tally.bucket(code);
    const out: Record<string, CurrencyTotals> = {};
    for (const [code, b] of byCurrency) {
      const d = input.currencyDecimals?.(code) ?? 2;
      const row: CurrencyTotals = { currency_code: code };
      const own = code === shiftCurrency;
      const values: Sums = b.sums.slice();
      values[FIELD.opening_float] = own ? float : 0;
      if (own) for (const f of [FIELD.total_drawer_add, FIELD.total_drawer_auto_add, FIELD.total_drawer_drop]) values[f] = sums[f];
      values[FIELD.expected_cash] = own ? tally.expected : b.cash;
      values[FIELD.expected_bank] = values[FIELD.total_bank_sales];
      TOTAL_FIELDS.forEach((f, i) => (row[f] = moneyToText(values[i], d)));
      row.total_partner_in = moneyToText(0, d);
      row.total_partner_out = moneyToText(0, d);
      row.documents_count = b.documents;
      const given = Object.entries(counts).find(([k]) => k.toUpperCase() === code)?.[1];
      const countedValue = hasValue(given) ? given : own && hasValue(input.countedCash) ? input.countedCash : undefined;
      if (countedValue !== undefined) {
        const counted = quantize(money(countedValue), d);
        const variance = subtractMoney(counted, quantize(values[FIELD.expected_cash], d));
        row.counted_cash = moneyToText(counted, d);
        row.variance = moneyToText(variance, d);
        row.variance_label = varianceLabel(variance);
      }
      out[code] = row;
    }
    totals.totals_by_currency = out;
  }
  return totals;
}

function hasValue(v: unknown): boolean {
  return v !== undefined && v !== null && v !== '';
}
