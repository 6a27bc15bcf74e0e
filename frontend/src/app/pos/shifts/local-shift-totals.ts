import { Thousandths, addMoney, moneyToText, quantize, subtractMoney, toThousandthsOr } from '../../core/money';
import { mixedLines, paymentsOf } from '../../offline/effects/effect';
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

class Collector {
  readonly shiftId: string;
  readonly shiftUuid: string;
  readonly shiftFund: string;
  readonly opened: number | null;
  readonly shiftCurrency: string;
  readonly docs: ShiftDocument[] = [];
  readonly countedMovements = new Set<string>();

  constructor(readonly input: LocalTotalsInput) {
    this.shiftId = str(input.shift.id);
    this.shiftUuid = str(input.shift.client_uuid);
    this.shiftFund = str(input.shift.fund);
    this.opened = timeOf(input.shift.opened_at);
    this.shiftCurrency = fundCurrency(input.funds, input.shift.fund) || input.baseCurrency.toUpperCase();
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

  currencyOf(doc: Doc, fund: unknown): string {
    const own = str(doc['currency_code'] ?? doc['currency']).trim().toUpperCase();
    return own || fundCurrency(this.input.funds, fund) || this.shiftCurrency;
  }

  /**
   * An effect of a document. A document in another currency than the shift's
   * stays out of the shift's totals and drawer (its amount is not in the
   * drawer's currency) unless its amount is a base amount, as on a sale line.
   */
  private effect(field: TotalField, amount: Thousandths, opts: Partial<Effect> & { currency: string; base?: boolean }): Effect {
    const { base, ...rest } = opts;
    const e: Effect = { field, amount, ownAmount: amount, inDrawer: true, drawer: 0, topUp: false, cash: false, ...rest };
    if (!base && e.currency !== this.shiftCurrency) e.inDrawer = false;
    return e;
  }

  private push(kind: ShiftDocument['kind'], payload: Doc, time: number, effects: Effect[], source: { job?: OutboxJob; movement?: CashMovement }): void {
    const counted = kind === 'sale' || kind === 'cash_movement' || effects.some((e) => e.inDrawer);
    this.docs.push({ kind, payload, time, effects, counted, ...source });
  }

  collect(): void {
    for (const job of this.input.jobs) {
      if (!this.counts(job)) continue;
      const type = normalizeOfflineJobType(job.type);
      const payload = job.payload;
      const time = this.jobTime(job, payload);
      if (type === 'supplier_payment_mixed') {
        for (const line of mixedLines(payload, ['supplier', 'payment_date', 'notes', 'shift', 'fund', 'currency_code'])) {
          const effects = this.supplierPayment(line);
          if (effects) this.push('supplier_payment', line, time, effects, { job });
        }
        continue;
      }
      const effects = this.effectsOf(type, payload, job);
      if (effects) this.push(type as ShiftDocument['kind'], payload, time, effects, { job });
    }
    for (const m of this.input.movements ?? []) {
      if (this.countedMovements.has(str(m.id)) || (m.client_uuid && this.countedMovements.has(str(m.client_uuid)))) continue;
      const time = timeOf(m.created_at);
      if (this.opened !== null && time !== null && time < this.opened) continue;
      const effects = this.movement(m as unknown as Doc);
      if (effects) this.push('cash_movement', m as unknown as Doc, time ?? this.opened ?? 0, effects, { movement: m });
    }
  }

  private effectsOf(type: string, d: Doc, job: OutboxJob): Effect[] | null {
    switch (type) {
      case 'sale': return this.sale(d);
      case 'cash_movement': {
        for (const id of [job.client_uuid, d['client_uuid'], d['id'], job.id !== undefined ? `offline-cm-${job.id}` : '']) if (str(id)) this.countedMovements.add(str(id));
        return this.movement(d);
      }
      case 'expense': return this.outgoing(d, 'total_expenses', true);
      case 'purchase': {
        const pt = str(d['payment_type']).trim().toLowerCase();
        return pt === 'cash' || pt === 'bank' ? this.outgoing(d, 'total_cash_purchases', true) : null;
      }
      case 'supplier_payment': return this.supplierPayment(d);
      case 'payment': {
        if (SKIPPED_METHODS.has(methodOf(d))) return null;
        const out = str(d['transaction_type'] || 'receipt') === 'payment';
        if (!this.inDrawer(d['fund'])) return this.offDrawer(d, out ? 'total_client_disbursements' : 'total_client_receipts', out ? -1 : 1);
        return [this.effect(out ? 'total_client_disbursements' : 'total_client_receipts', money(d['amount']), {
          currency: this.currencyOf(d, d['fund']), drawer: out ? -1 : 1, topUp: out, cash: this.cashMethod(d),
        })];
      }
      case 'sale_return': {
        const method = str(d['refund_method']).trim().toLowerCase();
        if (method !== '' && method !== 'cash' && method !== 'bank') return null;
        const amount = money(d['total_amount'] ?? d['amount']);
        const fx = { currency: this.currencyOf(d, d['fund']), cash: method !== 'bank' };
        if (!this.inDrawer(d['fund'])) return [this.effect('total_sale_refunds', amount, { ...fx, inDrawer: false, drawer: method === 'bank' ? 0 : -1 })];
        // A bank refund is a refund of the shift, but only cash leaves the drawer.
        return [this.effect('total_sale_refunds', amount, { ...fx, drawer: method === 'bank' ? 0 : -1, topUp: method !== 'bank' })];
      }
      case 'fund_deposit': {
        const fx = { currency: this.currencyOf(d, d['fund']), cash: true };
        return [this.effect('total_fund_deposits', money(d['amount']), { ...fx, inDrawer: this.inDrawer(d['fund']), drawer: 1 })];
      }
      case 'fund_transfer': {
        if (this.shiftFund === '') return null;
        if (str(d['dest_fund']) === this.shiftFund) {
          const amount = positive(d['dest_amount']) ? money(d['dest_amount']) : money(d['amount']);
          return [this.effect('total_transfers_in', amount, { currency: this.currencyOf({}, d['dest_fund']), drawer: 1, cash: true })];
        }
        if (str(d['source_fund']) === this.shiftFund) {
          return [this.effect('total_transfers_out', money(d['amount']), { currency: this.currencyOf({}, d['source_fund']), drawer: -1, cash: true })];
        }
        return null;
      }
    }
    return null;
  }

  private cashMethod(d: Doc): boolean {
    const m = methodOf(d);
    return m === '' || m === 'cash';
  }

  /** A document that is counted only in its currency's totals, not in the shift's drawer. */
  private offDrawer(d: Doc, field: TotalField, drawer: 1 | -1): Effect[] {
    return [this.effect(field, money(d['amount']), { currency: this.currencyOf(d, d['fund']), inDrawer: false, drawer, cash: this.cashMethod(d) })];
  }

  private outgoing(d: Doc, field: TotalField, topUp: boolean): Effect[] {
    const fx = { currency: this.currencyOf(d, d['fund']), drawer: -1 as const, cash: this.cashMethod(d) };
    return [this.effect(field, money(d['amount']), { ...fx, inDrawer: this.inDrawer(d['fund']), topUp })];
  }

  private supplierPayment(d: Doc): Effect[] | null {
    if (SKIPPED_METHODS.has(methodOf(d))) return null;
    return this.outgoing(d, 'total_supplier_payments', true);
  }

  private movement(d: Doc): Effect[] | null {
    const type = str(d['movement_type']);
    if (type !== 'add' && type !== 'drop') return null;
    return [this.effect(type === 'add' ? 'total_drawer_add' : 'total_drawer_drop', money(d['amount']), {
      currency: this.shiftCurrency, drawer: type === 'add' ? 1 : -1, cash: true,
    })];
  }

  private sale(d: Doc): Effect[] {
    const lines = paymentsOf(d);
    if (!lines.length) {
      const type = str(d['payment_type'] || 'cash').trim().toLowerCase();
      return this.saleLine(d, d, type, money(d['amount']), 0, 0, 0);
    }
    const effects: Effect[] = [];
    for (const line of lines) {
      const method = methodOf(line) || 'cash';
      const foreign = positive(line['foreign_amount']) ? money(line['foreign_amount']) : 0;
      const returnMethod = str(line['return_method']).trim().toLowerCase();
      const cashReturn = returnMethod === '' || returnMethod === 'cash';
      const returned = cashReturn ? money(line['return_amount']) : 0;
      const foreignReturned = cashReturn && positive(line['foreign_return_amount']) ? money(line['foreign_return_amount']) : 0;
      effects.push(...this.saleLine(d, line, method, money(line['amount']), foreign, returned, foreignReturned));
    }
    return effects;
  }

  private saleLine(sale: Doc, line: Doc, method: string, amount: Thousandths, foreign: Thousandths, returned: Thousandths, foreignReturned: Thousandths): Effect[] {
    const fund = line['fund'] ?? sale['fund'];
    const currency = foreign > 0 ? str(line['currency_code'] ?? line['currency']).trim().toUpperCase() || this.currencyOf(sale, fund) : this.currencyOf(line === sale ? sale : { ...sale, ...line }, fund);
    if (method === 'cash') {
      const base = subtractMoney(amount, returned);
      // A foreign cash line: its own amount for its currency, its base amount for the shift's drawer
      // (unless the shift's drawer is in that currency).
      const own = foreign > 0 ? subtractMoney(foreign, foreignReturned || returned) : base;
      const walk = foreign > 0 && currency === this.shiftCurrency ? own : base;
      return [this.effect('total_cash_sales', walk, { ownAmount: own, currency, inDrawer: this.inDrawer(fund), drawer: 1, cash: true, base: true })];
    }
    const ownAmount = foreign > 0 ? foreign : amount;
    if (BANK_METHODS.has(method)) return [this.effect('total_bank_sales', amount, { ownAmount, currency, base: true })];
    if (method === 'credit') return [this.effect('total_credit_sales', amount, { ownAmount, currency, base: true })];
    return [];
  }
}

type Sums = Record<TotalField, Thousandths>;
const zeroSums = (): Sums => Object.fromEntries(TOTAL_FIELDS.map((f) => [f, 0])) as Sums;

function varianceLabel(variance: Thousandths): string {
  return variance < 0 ? 'عجز' : variance > 0 ? 'فائض' : 'مطابق';
}

/** A step of the drawer: an effect with its time, in the order it was met. */
interface DrawerStep {
  time: number;
  seq: number;
  amount: Thousandths;
  topUp: boolean;
}

/** The drawer from the float through its effects in time order; shortfalls of outgoing payments are topped up. */
export function walkDrawer(float: Thousandths, steps: readonly DrawerStep[]): { expected: Thousandths; topUps: Thousandths } {
  const ordered = [...steps].sort((a, b) => a.time - b.time || a.seq - b.seq);
  let balance = float;
  let topUps = 0;
  for (const s of ordered) {
    if (s.amount < 0 && s.topUp && addMoney(balance, s.amount) < 0) {
      const shortfall = -addMoney(balance, s.amount);
      topUps = addMoney(topUps, shortfall);
      balance = addMoney(balance, shortfall);
    }
    balance = addMoney(balance, s.amount);
  }
  return { expected: balance, topUps };
}

/** The counted documents of a shift, with their effects (the on-device report's transactions come from these). */
export function collectShiftDocuments(input: LocalTotalsInput): { docs: ShiftDocument[]; shiftCurrency: string } {
  const c = new Collector(input);
  c.collect();
  return { docs: c.docs, shiftCurrency: c.shiftCurrency };
}

/** The drawer effect of one document: what its in-drawer effects put in or take out. */
export function drawerEffectOf(doc: ShiftDocument): Thousandths {
  return addMoney(...doc.effects.filter((e) => e.inDrawer && e.drawer !== 0).map((e) => e.drawer * e.amount));
}

/**
 * The on-device estimate of a shift's figures from the jobs queued on this
 * device and the shift's own cash movements, summed in exact thousandths.
 */
export function computeLocalShiftTotals(input: LocalTotalsInput): ShiftTotals {
  const decimals = input.decimals ?? 2;
  const { docs, shiftCurrency } = collectShiftDocuments(input);
  const float = money(input.shift.opening_float);
  const sums = zeroSums();
  const steps: DrawerStep[] = [];
  let documents = 0;
  let seq = 0;
  const byCurrency = new Map<string, { sums: Sums; cash: Thousandths; documents: number }>();
  const bucket = (code: string) => {
    let b = byCurrency.get(code);
    if (!b) byCurrency.set(code, (b = { sums: zeroSums(), cash: 0, documents: 0 }));
    return b;
  };
  bucket(shiftCurrency);

  for (const doc of docs) {
    if (doc.job && doc.counted) documents++;
    const seen = new Set<string>();
    for (const e of doc.effects) {
      const b = bucket(e.currency);
      b.sums[e.field] = addMoney(b.sums[e.field], e.ownAmount);
      if (e.cash && e.drawer !== 0) b.cash = addMoney(b.cash, e.drawer * e.ownAmount);
      if (doc.job && !seen.has(e.currency)) {
        seen.add(e.currency);
        b.documents++;
      }
      if (!e.inDrawer) continue;
      sums[e.field] = addMoney(sums[e.field], e.amount);
      if (e.drawer !== 0) steps.push({ time: doc.time, seq: seq++, amount: e.drawer * e.amount, topUp: e.topUp });
    }
  }

  const walk = walkDrawer(float, steps);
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
  totals.documents_count = documents;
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
    for (const code of countedCodes) bucket(code);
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
