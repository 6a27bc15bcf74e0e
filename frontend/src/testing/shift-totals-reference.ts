// The on-device shift estimate as it read before it was made to run over
// field indices, cached buckets and merged time runs: kept for the randomized
// comparison, which checks that the fast estimate and the report's documents
// come out exactly the same.
import { Thousandths, addMoney, moneyToText, quantize, subtractMoney, toThousandthsOr } from '../app/core/money';
import { mixedLines, paymentsOf } from '../app/offline/effects/effect';
import { normalizeOfflineJobType } from '../app/offline/queue/job-types';
import { OutboxJob } from '../app/offline/store/job-row';
import type { LocalTotalsInput } from '../app/domain/shifts/local-shift-totals';
import { CashMovement, CurrencyTotals, ShiftTotals, TOTAL_FIELDS, TotalField } from '../app/domain/shifts/shift-types';

type Doc = Record<string, unknown>;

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
interface ShiftDocument {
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
const money = (v: unknown): Thousandths => toThousandthsOr(v, 0);
const positive = (v: unknown) => money(v) > 0;
const methodOf = (d: Doc) => str(d['method'] ?? d['payment_method']).trim().toLowerCase();
const BANK_METHODS = new Set(['card', 'bank', 'bank_transfer']);
const SKIPPED_METHODS = new Set(['clearing', 'offset']);

function timeOf(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim()) {
    const t = Date.parse(value);
    return Number.isFinite(t) ? t : null;
  }
  return null;
}

function fundCurrency(funds: LocalTotalsInput['funds'], id: unknown): string {
  if (id === null || id === undefined || id === '' || !funds) return '';
  const key = String(id);
  const code = funds instanceof Map ? funds.get(key) : (funds as Record<string, string>)[key];
  return str(code).trim().toUpperCase();
}

/** The currency of the shift's drawer: its fund's, else the shop's. */
function shiftCurrencyOf(input: LocalTotalsInput): string {
  return fundCurrency(input.funds, input.shift.fund) || input.baseCurrency.toUpperCase();
}

/** Where the collector hands what it reads: each effect of a document as it is met, then the document. */
interface ShiftSink {
  effect(field: TotalField, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean): void;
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

  constructor(readonly input: LocalTotalsInput, private readonly sink: ShiftSink) {
    for (const m of input.movements ?? []) {
      this.movementKeys.add(str(m.id));
      if (m.client_uuid) this.movementKeys.add(str(m.client_uuid));
    }
    this.shiftId = str(input.shift.id);
    this.shiftUuid = str(input.shift.client_uuid);
    this.shiftFund = str(input.shift.fund);
    this.opened = timeOf(input.shift.opened_at);
    this.shiftCurrency = shiftCurrencyOf(input);
  }

  private tiedShift(payload: Doc): string {
    return str(payload['shift'] ?? payload['shift_id']);
  }

  private isThisShift(ref: string): boolean {
    return ref === this.shiftId || (this.shiftUuid !== '' && ref === this.shiftUuid);
  }

  /** The job's time on the server's clock; a job tied to this shift is no earlier than its opening. */
  private jobTime(job: OutboxJob, payload: Doc): number {
    const t = (Number.isFinite(job.created_at) ? job.created_at : 0) + (this.input.clockOffsetMs ?? 0);
    return this.opened !== null && this.tiedShift(payload) !== '' ? Math.max(t, this.opened) : t;
  }

  private counts(job: OutboxJob): boolean {
    if (job.status === 'failed') return false;
    const payload = job.payload;
    if (!payload || typeof payload !== 'object' || Array.isArray(payload) || payload['is_cancelled'] === true) return false;
    const ref = this.tiedShift(payload);
    if (ref !== '' && !this.isThisShift(ref)) return false;
    return this.opened === null || this.jobTime(job, payload) >= this.opened;
  }

  inDrawer(fund: unknown): boolean {
    return this.shiftFund === '' || str(fund) === '' || str(fund) === this.shiftFund;
  }

  /** The currency of a document: its own code, else its fund's, else the shift's. */
  currencyOf(own: unknown, fund: unknown): string {
    return str(own).trim().toUpperCase() || fundCurrency(this.input.funds, fund) || this.shiftCurrency;
  }

  /**
   * An effect of the document being read. A document in another currency
   * than the shift's stays out of the shift's totals and drawer (its amount
   * is not in the drawer's currency) unless its amount is a base amount, as
   * on a sale line.
   */
  private emit(field: TotalField, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean, base = false): void {
    this.sink.effect(field, amount, ownAmount, currency, inDrawer && (base || currency === this.shiftCurrency), drawer, topUp, cash);
  }

  collect(): void {
    const sink = this.sink;
    for (const job of this.input.jobs) {
      if (!this.counts(job)) continue;
      const type = normalizeOfflineJobType(job.type);
      const payload = job.payload;
      const time = this.jobTime(job, payload);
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
          if (job.id !== undefined) this.countMovement(`offline-cm-${job.id}`);
        }
        return this.movement(d);
      }
      case 'expense': return this.outgoing(d, 'total_expenses', true);
      case 'purchase': {
        const pt = str(d['payment_type']).trim().toLowerCase();
        return pt === 'cash' || pt === 'bank' ? this.outgoing(d, 'total_cash_purchases', true) : false;
      }
      case 'supplier_payment': return this.supplierPayment(d);
      case 'payment': {
        if (SKIPPED_METHODS.has(methodOf(d))) return false;
        const out = str(d['transaction_type'] || 'receipt') === 'payment';
        const amount = money(d['amount']);
        // Off the shift's drawer, a voucher counts only in its currency's totals.
        const inDrawer = this.inDrawer(d['fund']);
        this.emit(out ? 'total_client_disbursements' : 'total_client_receipts', amount, amount, this.currencyOf(ownCode(d), d['fund']), inDrawer,
          out ? -1 : 1, inDrawer && out, this.cashMethod(d));
        return true;
      }
      case 'sale_return': {
        const method = str(d['refund_method']).trim().toLowerCase();
        if (method !== '' && method !== 'cash' && method !== 'bank') return false;
        const amount = money(d['total_amount'] ?? d['amount']);
        const bank = method === 'bank';
        // A bank refund is a refund of the shift, but only cash leaves the drawer.
        const inDrawer = this.inDrawer(d['fund']);
        this.emit('total_sale_refunds', amount, amount, this.currencyOf(ownCode(d), d['fund']), inDrawer, bank ? 0 : -1, inDrawer && !bank, !bank);
        return true;
      }
      case 'fund_deposit': {
        const amount = money(d['amount']);
        this.emit('total_fund_deposits', amount, amount, this.currencyOf(ownCode(d), d['fund']), this.inDrawer(d['fund']), 1, false, true);
        return true;
      }
      case 'fund_transfer': {
        if (this.shiftFund === '') return false;
        if (str(d['dest_fund']) === this.shiftFund) {
          const amount = positive(d['dest_amount']) ? money(d['dest_amount']) : money(d['amount']);
          this.emit('total_transfers_in', amount, amount, this.currencyOf(undefined, d['dest_fund']), true, 1, false, true);
          return true;
        }
        if (str(d['source_fund']) === this.shiftFund) {
          const amount = money(d['amount']);
          this.emit('total_transfers_out', amount, amount, this.currencyOf(undefined, d['source_fund']), true, -1, false, true);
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

  private outgoing(d: Doc, field: TotalField, topUp: boolean): true {
    const amount = money(d['amount']);
    this.emit(field, amount, amount, this.currencyOf(ownCode(d), d['fund']), this.inDrawer(d['fund']), -1, topUp, this.cashMethod(d));
    return true;
  }

  private supplierPayment(d: Doc): boolean {
    if (SKIPPED_METHODS.has(methodOf(d))) return false;
    return this.outgoing(d, 'total_supplier_payments', true);
  }

  private movement(d: Doc): boolean {
    const type = str(d['movement_type']);
    if (type !== 'add' && type !== 'drop') return false;
    const amount = money(d['amount']);
    this.emit(type === 'add' ? 'total_drawer_add' : 'total_drawer_drop', amount, amount, this.shiftCurrency, true, type === 'add' ? 1 : -1, false, true);
    return true;
  }

  private sale(d: Doc): true {
    const lines = paymentsOf(d);
    if (!lines.length) {
      const type = str(d['payment_type'] || 'cash').trim().toLowerCase();
      this.saleLine(d, d, type, money(d['amount']), 0, 0, 0);
      return true;
    }
    for (const line of lines) {
      const method = methodOf(line) || 'cash';
      const foreign = positive(line['foreign_amount']) ? money(line['foreign_amount']) : 0;
      const returnMethod = str(line['return_method']).trim().toLowerCase();
      const cashReturn = returnMethod === '' || returnMethod === 'cash';
      const returned = cashReturn ? money(line['return_amount']) : 0;
      const foreignReturned = cashReturn && positive(line['foreign_return_amount']) ? money(line['foreign_return_amount']) : 0;
      this.saleLine(d, line, method, money(line['amount']), foreign, returned, foreignReturned);
    }
    return true;
  }

  private saleLine(sale: Doc, line: Doc, method: string, amount: Thousandths, foreign: Thousandths, returned: Thousandths, foreignReturned: Thousandths): void {
    const fund = line['fund'] ?? sale['fund'];
    const currency = foreign > 0 ? str(line['currency_code'] ?? line['currency']).trim().toUpperCase() || this.currencyOf(ownCode(sale), fund) : this.currencyOf(lineCode(sale, line), fund);
    if (method === 'cash') {
      const base = subtractMoney(amount, returned);
      // A foreign cash line: its own amount for its currency, its base amount for the shift's drawer
      // (unless the shift's drawer is in that currency).
      const own = foreign > 0 ? subtractMoney(foreign, foreignReturned || returned) : base;
      const walk = foreign > 0 && currency === this.shiftCurrency ? own : base;
      this.emit('total_cash_sales', walk, own, currency, this.inDrawer(fund), 1, false, true, true);
      return;
    }
    const ownAmount = foreign > 0 ? foreign : amount;
    if (BANK_METHODS.has(method)) this.emit('total_bank_sales', amount, ownAmount, currency, true, 0, false, false, true);
    else if (method === 'credit') this.emit('total_credit_sales', amount, ownAmount, currency, true, 0, false, false, true);
  }
}

/** A document's own currency code, as written on it. */
function ownCode(d: Doc): unknown {
  return d['currency_code'] ?? d['currency'];
}

/** The code of a sale's line: the line's own fields over the sale's. */
function lineCode(sale: Doc, line: Doc): unknown {
  if (line === sale) return ownCode(sale);
  const field = (key: string) => (Object.hasOwn(line, key) ? line[key] : sale[key]);
  return field('currency_code') ?? field('currency');
}

/** The documents with their effects, as the report lists them. */
class DocumentList implements ShiftSink {
  readonly docs: ShiftDocument[] = [];
  private effects: Effect[] = [];

  effect(field: TotalField, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean): void {
    this.effects.push({ field, amount, ownAmount, currency, inDrawer, drawer, topUp, cash });
  }

  document(kind: ShiftDocument['kind'], payload: Doc, time: number, job: OutboxJob | undefined, movement: CashMovement | undefined): void {
    const effects = this.effects;
    this.effects = [];
    const counted = kind === 'sale' || kind === 'cash_movement' || effects.some((e) => e.inDrawer);
    this.docs.push({ kind, payload, time, effects, counted, ...(job ? { job } : { movement }) });
  }
}

type Sums = Record<TotalField, Thousandths>;
const zeroSums = (): Sums => Object.fromEntries(TOTAL_FIELDS.map((f) => [f, 0])) as Sums;

/** One currency's own figures. */
interface Bucket {
  sums: Sums;
  cash: Thousandths;
  documents: number;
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
  readonly stepAmounts: Thousandths[] = [];
  readonly stepTopUps: boolean[] = [];
  readonly stepTimes: number[] = [];
  /** The current document's first step, whether an effect of it is in the drawer, and its currencies (the first `currencyCount`). */
  private firstStep = 0;
  private inDrawer = false;
  private readonly currencies: string[] = [];
  private currencyCount = 0;

  constructor(shiftCurrency: string) {
    this.bucket(shiftCurrency);
  }

  bucket(code: string): Bucket {
    let b = this.byCurrency.get(code);
    if (!b) this.byCurrency.set(code, (b = { sums: zeroSums(), cash: 0, documents: 0 }));
    return b;
  }

  effect(field: TotalField, amount: Thousandths, ownAmount: Thousandths, currency: string, inDrawer: boolean, drawer: 1 | -1 | 0, topUp: boolean, cash: boolean): void {
    const b = this.bucket(currency);
    b.sums[field] = addMoney(b.sums[field], ownAmount);
    if (cash && drawer !== 0) b.cash = addMoney(b.cash, drawer * ownAmount);
    this.noteCurrency(currency);
    if (!inDrawer) return;
    this.inDrawer = true;
    this.sums[field] = addMoney(this.sums[field], amount);
    if (drawer === 0) return;
    this.stepAmounts.push(drawer * amount);
    this.stepTopUps.push(topUp);
  }

  private noteCurrency(code: string): void {
    for (let i = 0; i < this.currencyCount; i++) if (this.currencies[i] === code) return;
    this.currencies[this.currencyCount++] = code;
  }

  document(kind: ShiftDocument['kind'], _payload: Doc, time: number, job: OutboxJob | undefined): void {
    for (let i = this.firstStep; i < this.stepAmounts.length; i++) this.stepTimes.push(time);
    this.firstStep = this.stepAmounts.length;
    if (job) {
      if (kind === 'sale' || kind === 'cash_movement' || this.inDrawer) this.documents++;
      for (let i = 0; i < this.currencyCount; i++) this.bucket(this.currencies[i]).documents++;
    }
    this.inDrawer = false;
    this.currencyCount = 0;
  }

  /** The drawer from the float through its steps in time order (a tie in the order met); shortfalls of outgoing payments are topped up. */
  walkDrawer(float: Thousandths): { expected: Thousandths; topUps: Thousandths } {
    const times = this.stepTimes;
    const order = times.map((_, i) => i).sort((a, b) => times[a] - times[b] || a - b);
    let balance = float;
    let topUps = 0;
    for (const i of order) {
      const amount = this.stepAmounts[i];
      if (amount < 0 && this.stepTopUps[i] && addMoney(balance, amount) < 0) {
        const shortfall = -addMoney(balance, amount);
        topUps = addMoney(topUps, shortfall);
        balance = addMoney(balance, shortfall);
      }
      balance = addMoney(balance, amount);
    }
    return { expected: balance, topUps };
  }
}

function varianceLabel(variance: Thousandths): string {
  return variance < 0 ? 'عجز' : variance > 0 ? 'فائض' : 'مطابق';
}

/** The counted documents of a shift, with their effects (the on-device report's transactions come from these). */
export function referenceShiftDocuments(input: LocalTotalsInput): { docs: ShiftDocument[]; shiftCurrency: string } {
  const list = new DocumentList();
  const c = new Collector(input, list);
  c.collect();
  return { docs: list.docs, shiftCurrency: c.shiftCurrency };
}

/**
 * The on-device estimate of a shift's figures from the jobs queued on this
 * device and the shift's own cash movements, summed in exact thousandths in
 * one pass over them.
 */
export function referenceShiftTotals(input: LocalTotalsInput): ShiftTotals {
  const decimals = input.decimals ?? 2;
  const shiftCurrency = shiftCurrencyOf(input);
  const tally = new Tally(shiftCurrency);
  new Collector(input, tally).collect();
  const { sums, byCurrency } = tally;
  const float = money(input.shift.opening_float);

  const walk = tally.walkDrawer(float);
  sums.total_drawer_auto_add = walk.topUps;
  sums.total_drawer_add = addMoney(sums.total_drawer_add, walk.topUps);
  sums.opening_float = float;
  sums.expected_cash = walk.expected;
  sums.expected_bank = sums.total_bank_sales;

  const text = (m: Thousandths, d = decimals) => moneyToText(m, d);
  const totals: ShiftTotals = {};
  for (const f of TOTAL_FIELDS) totals[f] = text(sums[f]);
  totals.total_partner_in = text(0);
  totals.total_partner_out = text(0);
  totals.bank_returns_pending_count = 0;
  totals.documents_count = tally.documents;
  totals.is_local_estimate = true;

  if (hasValue(input.countedCash)) {
    const counted = quantize(money(input.countedCash), decimals);
    const variance = subtractMoney(counted, quantize(walk.expected, decimals));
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
      const values: Sums = { ...b.sums };
      values.opening_float = own ? float : 0;
      if (own) {
        values.total_drawer_add = sums.total_drawer_add;
        values.total_drawer_auto_add = sums.total_drawer_auto_add;
        values.total_drawer_drop = sums.total_drawer_drop;
      }
      values.expected_cash = own ? walk.expected : b.cash;
      values.expected_bank = values.total_bank_sales;
      for (const f of TOTAL_FIELDS) row[f] = moneyToText(values[f], d);
      row.total_partner_in = moneyToText(0, d);
      row.total_partner_out = moneyToText(0, d);
      row.documents_count = b.documents;
      const given = Object.entries(counts).find(([k]) => k.toUpperCase() === code)?.[1];
      const countedValue = hasValue(given) ? given : own && hasValue(input.countedCash) ? input.countedCash : undefined;
      if (countedValue !== undefined) {
        const counted = quantize(money(countedValue), d);
        const variance = subtractMoney(counted, quantize(values.expected_cash, d));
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
