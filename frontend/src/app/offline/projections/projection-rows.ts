import { Thousandths, addMoney, subtractMoney, toThousandthsOr } from '../../core/money';
import { todayIn, wallClock } from '../../core/regional/date-format';
import { Effect, addStock, addTo, computeDocumentEditDeltas, documentEffect, emptyEffect, paymentsOf } from '../effects/effect';
import { mergePendingDocuments } from '../effects/pending-documents';
import { OverlayOptions, skipped } from '../effects/pending-overlays';
import { applyEditFieldPatch } from '../queue/edit-patch';
import { normalizeOfflineJobType } from '../queue/job-types';
import { OutboxJob } from '../store/job-row';

export type Row = Record<string, unknown>;

/** Ids compared as trimmed texts; empty is none. */
export function idOf(v: unknown): string {
  return v === null || v === undefined ? '' : String(v).trim();
}

export const flag = (v: unknown) => v === true || v === 1 || v === '1';
export const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** An amount as thousandths; a malformed or non-numeric field counts as 0. */
export const m = (v: unknown): Thousandths => toThousandthsOr(v, 0);

/** Sums with the range check of the money arithmetic ("مبلغ خارج المدى الآمن: …" beyond it). */
export const plus = addMoney;
export const minus = subtractMoney;

/** A row that is missing, deleted, cancelled or a reversal, or whose amount (`amount`, when already read) is negative. */
export function isRowInactive(row: Row | null | undefined, amount?: Thousandths): boolean {
  if (!row) return true;
  if (flag(row['is_deleted']) || flag(row['is_cancelled']) || flag(row['is_reversal'])) return true;
  return (amount ?? m(row['amount'])) < 0 || m(row['total_amount']) < 0;
}

const LEADING_DATE = /^(\d{4}-\d{2}-\d{2})/;
/** A non-negative number in `w` digits at least (two by a test, which over many rows is cheaper than `padStart`). */
const pad = (n: number, w = 2) => (w === 2 && n >= 0 && n < 10 ? `0${n}` : String(n).padStart(w, '0'));

/** The calendar date of a value: an instant in the zone when one is given, else the leading date as written. */
export function normalizeDateOnly(value: unknown, zone?: string | null): string | null {
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) return null;
    return zone ? todayIn(zone, value.getTime()) : value.toISOString().slice(0, 10);
  }
  const t = text(value).trim();
  if (!t) return null;
  if (zone && /[T ]/.test(t)) {
    const ms = parseInstant(t);
    if (ms !== null) return todayIn(zone, ms);
  }
  return LEADING_DATE.exec(t)?.[1] ?? null;
}

/** The number written by the digits of `t` from `at` to `end`, else -1. */
function digitsAt(t: string, at: number, end: number): number {
  let n = 0;
  for (let i = at; i < end; i++) {
    const c = t.charCodeAt(i) - 48;
    if (c < 0 || c > 9) return -1;
    n = n * 10 + c;
  }
  return n;
}

/** The number written by the two digits of `t` at `at`, else -1. */
function twoDigitsAt(t: string, at: number): number {
  const a = t.charCodeAt(at) - 48, b = t.charCodeAt(at + 1) - 48;
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : -1;
}

const DASH = 45, COLON = 58, DOT = 46, PLUS = 43, LETTER_T = 84, LETTER_Z = 90;

/**
 * Days from 1970-01-01 to the first of month `mo` of year `y` (proleptic
 * Gregorian), by whole-number arithmetic on years that start in March; a day
 * past the month's end counts on into the next, as `Date.UTC` counts it.
 */
function daysToMonth(y: number, mo: number): number {
  const year = mo <= 2 ? y - 1 : y;
  const era = Math.floor(year / 400);
  const inEra = year - era * 400;
  const sinceMarch = Math.floor((153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5);
  return era * 146_097 + inEra * 365 + Math.floor(inEra / 4) - Math.floor(inEra / 100) + sinceMarch - 719_468;
}

/**
 * The instant of a text in the form the server and `toISOString` write
 * ("YYYY-MM-DDTHH:MM[:SS[.sss]]" with "Z" or "±HH:MM"), read by its digits,
 * which over many rows is several times cheaper than `Date.parse`; null for
 * any other text (`Date.parse` reads those, to the same instant).
 */
export function isoInstant(t: string): number | null {
  const n = t.length;
  if (n < 17 || t.charCodeAt(4) !== DASH || t.charCodeAt(7) !== DASH || t.charCodeAt(10) !== LETTER_T || t.charCodeAt(13) !== COLON) return null;
  const y = digitsAt(t, 0, 4), mo = twoDigitsAt(t, 5), d = twoDigitsAt(t, 8), h = twoDigitsAt(t, 11), mi = twoDigitsAt(t, 14);
  let at = 16, s = 0, ms = 0;
  let c = t.charCodeAt(at);
  if (c === COLON) {
    s = twoDigitsAt(t, 17);
    c = t.charCodeAt((at = 19));
    if (c === DOT) {
      if (n < 24) return null;
      ms = digitsAt(t, 20, 23);
      c = t.charCodeAt((at = 23));
    }
  }
  if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0) return null;
  let offset = 0;
  if (c === LETTER_Z && n === at + 1) offset = 0;
  else if ((c === PLUS || c === DASH) && n === at + 6 && t.charCodeAt(at + 3) === COLON) {
    const oh = twoDigitsAt(t, at + 1), om = twoDigitsAt(t, at + 4);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return null;
    offset = (c === DASH ? -1 : 1) * (oh * 60 + om) * 60_000;
  } else return null;
  return (daysToMonth(y, mo) + d - 1) * 86_400_000 + h * 3_600_000 + mi * 60_000 + s * 1000 + ms - offset;
}

/** The parsed instant of a date text ("YYYY-MM-DD HH:MM" read as "T"), else null. */
export function parseInstant(v: unknown): number | null {
  const t = text(v).trim();
  if (!t) return null;
  const iso = isoInstant(t);
  if (iso !== null) return iso;
  const ms = Date.parse(/^\d{4}-\d{2}-\d{2} \d/.test(t) ? t.replace(' ', 'T') : t);
  return Number.isNaN(ms) ? null : ms;
}

/** The sort key of a date: a number as it is, a text's parsed instant, else 0. */
export function timestampOf(v: unknown): number {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  return parseInstant(v) ?? 0;
}

export interface DateRange {
  start?: string | null;
  end?: string | null;
}

/** Whether a row's date lies in the range (both ends included); a date that does not read passes. */
export function inRange(date: unknown, range: DateRange | null | undefined, zone?: string | null): boolean {
  const start = range?.start ? normalizeDateOnly(range.start) : null;
  const end = range?.end ? normalizeDateOnly(range.end) : null;
  if (!start && !end) return true;
  const d = normalizeDateOnly(date, zone);
  if (!d) return true;
  return (!start || d >= start) && (!end || d <= end);
}

/** The day `n` days after a "YYYY-MM-DD" date. */
export function addDays(date: string, n: number): string {
  const [y, mo, d] = date.split('-').map(Number);
  const t = new Date(Date.UTC(y, mo - 1, d + n));
  return `${pad(t.getUTCFullYear(), 4)}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())}`;
}

/** Today in the shop's zone, else the UTC date. */
export function shopToday(zone: string | null | undefined, now = Date.now()): string {
  return zone ? todayIn(zone, now) : new Date(now).toISOString().slice(0, 10);
}

/** The wall clock of a date text in the zone, for its hour and time. */
export function clockOf(v: unknown, zone?: string | null): { date: string | null; time: string | null; hour: number | null } {
  const t = text(v).trim();
  if (zone && /[T ]\d{2}:\d{2}/.test(t)) {
    const ms = parseInstant(t);
    if (ms !== null) {
      const c = wallClock(ms, zone);
      return { date: `${pad(c.year, 4)}-${pad(c.month)}-${pad(c.day)}`, time: `${pad(c.hour)}:${pad(c.minute)}`, hour: c.hour };
    }
  }
  const mm = /^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}):(\d{2}))?/.exec(t);
  if (!mm) return { date: null, time: null, hour: null };
  const hour = mm[2] !== undefined ? Number(mm[2]) : null;
  return { date: mm[1], time: mm[2] !== undefined ? `${mm[2]}:${mm[3]}` : null, hour: hour !== null && hour < 24 ? hour : null };
}

const PATCH_KINDS: Record<string, string> = {
  sale_edit: 'sale', sale_note_edit: 'sale', sale_cancel: 'sale',
  sale_return_edit: 'sale_return', sale_return_cancel: 'sale_return',
  payment_edit: 'payment', payment_note_edit: 'payment', payment_cancel: 'payment',
  purchase_edit: 'purchase', purchase_cancel: 'purchase',
  purchase_return_edit: 'purchase_return', purchase_return_cancel: 'purchase_return',
  supplier_payment_edit: 'supplier_payment', supplier_payment_cancel: 'supplier_payment',
  expense_edit: 'expense', expense_cancel: 'expense',
  fund_transfer_edit: 'fund_transfer', fund_transfer_cancel: 'fund_transfer',
  fund_deposit_edit: 'fund_deposit', fund_deposit_cancel: 'fund_deposit',
  client_edit: 'client', supplier_edit: 'supplier', fund_edit: 'fund', product_edit: 'product',
};

const STOCK_CREATE_KINDS = new Set(['sale', 'sale_return', 'purchase', 'purchase_return', 'stock_movement']);

/** What the pending jobs change, built once per call. */
export class PendingContext {
  readonly jobs: OutboxJob[];
  /** Balance and stock effects of the pending creates. */
  readonly creates: Effect = emptyEffect();
  /** Balance and stock effects of the edits laid on the rows projected so far. */
  readonly edits: Effect = emptyEffect();
  private readonly patches = new Map<string, Map<string, OutboxJob[]>>();

  constructor(jobs: readonly OutboxJob[], readonly options: OverlayOptions = {}) {
    this.jobs = jobs.filter((j) => !skipped(j, options));
    for (const job of this.jobs) {
      const type = normalizeOfflineJobType(job.type);
      const kind = PATCH_KINDS[type];
      if (kind) {
        const target = idOf(job.entity_id) || idOf(job.payload['id']) || idOf(job.payload['entity_id']);
        if (!target) continue;
        const byId = this.patches.get(kind) ?? new Map<string, OutboxJob[]>();
        this.patches.set(kind, byId);
        byId.set(target, [...(byId.get(target) ?? []), job]);
        continue;
      }
      if (type.endsWith('_edit') || type.endsWith('_cancel')) continue;
      const e = documentEffect(type, job.payload);
      for (const part of ['clients', 'suppliers', 'funds'] as const) for (const [k, v] of e[part]) addTo(this.creates[part], k, v);
      if (STOCK_CREATE_KINDS.has(type)) for (const [k, v] of e.stock) addStock(this.creates.stock, k, v);
    }
  }

  /** A row with the edits that target it applied (oldest first); records the change's effect. */
  patch(kind: string, row: Row, collect = true): Row {
    const jobs = this.patches.get(kind)?.get(idOf(row['id']));
    // Copied by assignment: over many rows the copies build and read several times faster than spread ones.
    if (!jobs?.length) return Object.assign({}, row);
    let out: Row = Object.assign({}, row);
    const sorted = [...jobs].sort((a, b) => a.created_at - b.created_at);
    for (const job of sorted) out = applyEditFieldPatch(out, normalizeOfflineJobType(job.type), job.payload);
    out['is_pending_sync'] = true;
    out['sync_status'] = sorted[sorted.length - 1].status || 'pending';
    if (collect && kind !== 'client' && kind !== 'supplier' && kind !== 'fund' && kind !== 'product') {
      const e = computeDocumentEditDeltas(kind, row, out);
      for (const part of ['clients', 'suppliers', 'funds'] as const) for (const [k, v] of e[part]) addTo(this.edits[part], k, v);
      for (const [k, v] of e.stock) addStock(this.edits.stock, k, v);
    }
    return out;
  }

  /**
   * Rows of one kind with their edits, then the pending creates of that type
   * laid over them; `asListed` as for `mergePendingDocuments`.
   */
  project(kind: string, rows: readonly Row[], createType: string, dateField: string, collect = true, asListed = false): Row[] {
    // Without an edit of this kind the rows go to the merge as they are: it copies each one unless `asListed`.
    const patched = this.patches.has(kind) ? rows.map((r) => this.patch(kind, r, collect)) : rows;
    return mergePendingDocuments(patched, this.jobs, createType, { ...this.options, dateField, asListed });
  }

  /** The pending move of one party's or fund's balance: its edits, plus its creates unless the base already holds them. */
  delta(part: 'clients' | 'suppliers' | 'funds', id: unknown, baseIncludesPendingCreates: boolean): Thousandths {
    const key = idOf(id);
    const edit = this.edits[part].get(key) ?? 0;
    return baseIncludesPendingCreates ? edit : plus(edit, this.creates[part].get(key) ?? 0);
  }

  stock(id: unknown, baseIncludesPendingCreates: boolean): number {
    const key = idOf(id);
    return (this.edits.stock.get(key) ?? 0) + (baseIncludesPendingCreates ? 0 : this.creates.stock.get(key) ?? 0);
  }
}

/** Rows of one kind with the pending jobs laid over them (edits, then creates). */
export function projectMirrorRowsWithPending(rows: readonly Row[], kind: string, createType: string, dateField: string, jobs: readonly OutboxJob[], options: OverlayOptions = {}): Row[] {
  return new PendingContext(jobs, options).project(kind, rows, createType, dateField, false);
}

/** Sales given their payment lines from the sale-payment rows when they hold none of their own. */
export function hydrateSalesWithPayments(sales: readonly Row[], salePayments: readonly Row[]): Row[] {
  const bySale = new Map<string, Row[]>();
  for (const p of salePayments) {
    if (flag(p['is_deleted'])) continue;
    const key = idOf(p['sale']);
    if (key) bySale.set(key, [...(bySale.get(key) ?? []), p]);
  }
  if (!bySale.size) return sales.slice();
  return sales.map((s) => {
    if (paymentsOf(s).length) return s;
    const lines = bySale.get(idOf(s['id'])) ?? bySale.get(idOf(s['client_uuid']));
    return lines ? { ...s, payments: lines } : s;
  });
}

/** A row's currency fields: the code, and the rate and base amount when they read. */
export function currencyFields(row: Row): Row {
  const code = text(row['currency_code']).trim().toUpperCase();
  if (!code) return {};
  const out: Row = { currency_code: code };
  const rate = Number(row['exchange_rate']);
  if (Number.isFinite(rate) && rate > 0) out['exchange_rate'] = rate;
  const base = Number(row['base_amount']);
  if (row['base_amount'] !== null && row['base_amount'] !== undefined && row['base_amount'] !== '' && Number.isFinite(base)) out['base_amount'] = base;
  return out;
}

/** A note as a suggestion: trimmed, the exchange suffix cut, the till's automatic notes dropped. */
export function normalizeSuggestionNote(note: unknown): string | null {
  let t = text(note).trim();
  const cut = t.indexOf(' — استبدال لمرتجع');
  if (cut >= 0) t = t.slice(0, cut).trim();
  if (!t || t === 'فاتورة بيع عبر الموبايل' || t.startsWith('استبدال لمرتجع')) return null;
  return t;
}

/** The purchasers and notes of the active sales, newest first. */
export function extractKnownPurchasersAndNotes(sales: readonly Row[], limit = 50): { known_purchasers: string[]; known_notes: string[] } {
  const active = sales.map((s, i) => ({ s, i })).filter(({ s }) => !isRowInactive(s));
  active.sort((a, b) => timestampOf(b.s['sale_date'] ?? b.s['created_at']) - timestampOf(a.s['sale_date'] ?? a.s['created_at']) || a.i - b.i);
  const purchasers: string[] = [];
  const notes: string[] = [];
  for (const { s } of active) {
    const p = text(s['purchaser']).trim();
    if (p && !purchasers.includes(p)) purchasers.push(p);
    const n = normalizeSuggestionNote(s['note'] ?? s['notes']);
    if (n && notes.length < limit && !notes.includes(n)) notes.push(n);
  }
  return { known_purchasers: purchasers, known_notes: notes };
}

/** Thousandths as a number of currency units. */
export const units = (t: Thousandths) => t / 1000;

/** A product of an amount and a count, halves away from zero, range-checked. */
export function times(amount: Thousandths, count: number): Thousandths {
  const p = amount * count;
  return plus(Math.sign(p) * Math.round(Math.abs(p)));
}
