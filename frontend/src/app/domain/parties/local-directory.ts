import { Decimal, MoneyDecimals, ZERO, add, compare, negate, sign, toText, tryDecimal } from '../../core/money';
import { withPendingBalances } from '../../offline/effects/pending-overlays';
import { supplierRecord } from '../../offline/search/records';
import { OutboxJob } from '../../offline/store/job-row';

type Row = Record<string, unknown>;

/** A page of a directory, from the server or built on the device. */
export interface PartyPage {
  count: number;
  next: string | null;
  previous: string | null;
  results: Row[];
  is_offline_snapshot?: boolean;
}

const dec = (v: unknown): Decimal => tryDecimal(v ?? 0) ?? ZERO;

/** Half a unit of the last place at the shop's decimals: what still rounds to zero. */
export function zeroBand(decimals: MoneyDecimals): Decimal {
  return dec(decimals === 0 ? '0.5' : `0.${'0'.repeat(decimals)}5`);
}

const collator = new Intl.Collator('ar');

// A mirror row or a local document as the directory lists it. Kept light (a directory
// holds tens of thousands), and the balance stays the stored text at its own decimals.
function asClient(r: Row): Row {
  const out: Row = Object.assign({}, r);
  out['client_name'] = r['client_name'] ?? r['name'] ?? '';
  out['client_number_display'] = r['client_number_display'] ?? (r['client_number'] === undefined || r['client_number'] === null ? '' : String(r['client_number']));
  out['balance'] = r['balance'] ?? '0';
  out['is_deleted'] = r['is_deleted'] === true || r['is_deleted'] === 1 || r['is_deleted'] === '1';
  return out;
}
const asSupplier = (r: Row): Row => ({ ...r, ...supplierRecord({ ...r, supplier_name: r['supplier_name'] ?? r['name'] }), balance: r['balance'] ?? '0' });

/** The pending "client"/"supplier" job that creates the document, if any. */
function createJobOf(jobs: readonly OutboxJob[], type: string, id: string): OutboxJob | undefined {
  return jobs.find((j) => j.type === type && (String(j.payload?.['id'] ?? '') === id || j.entity_id === id || `offline-${j.id}` === id));
}

/**
 * The clients the device knows: the mirror's rows with the local documents
 * the mirror lacks (their balance from the pending create's opening balance),
 * pending balances laid over once; without mirror rows the local documents
 * alone, whose balances already carry the queued effects.
 */
export function localClients(mirror: readonly Row[], local: readonly Row[], jobs: readonly OutboxJob[], decimals: MoneyDecimals): Row[] {
  const locals = local.map(asClient);
  if (!mirror.length) return locals;
  const known = new Set(mirror.map((r) => String(r['id'])));
  const extra = locals.filter((d) => !known.has(String(d['id']))).map((d) => {
    const create = createJobOf(jobs, 'client', String(d['id']));
    const opening = create?.payload?.['opening_balance'] ?? create?.payload?.['balance'];
    return { ...d, balance: opening !== undefined && opening !== null ? toText(dec(opening), decimals) : '0.00' };
  });
  return withPendingBalances([...mirror.map(asClient), ...extra], jobs, 'client', { decimals, balanceFormat: 'api', excludeFailed: true });
}

/** The suppliers the device knows: mirror rows taking the local document's balance, plus local documents the mirror lacks. */
export function localSuppliers(mirror: readonly Row[], local: readonly Row[]): Row[] {
  const locals = new Map(local.map((d) => [String(d['id']), asSupplier(d)]));
  if (!mirror.length) return [...locals.values()];
  const rows = mirror.map((r) => {
    const own = locals.get(String(r['id']));
    return own ? { ...asSupplier(r), balance: own['balance'] } : asSupplier(r);
  });
  const known = new Set(rows.map((r) => String(r['id'])));
  return [...rows, ...[...locals.values()].filter((d) => !known.has(String(d['id'])))];
}

const contains = (value: unknown, needle: string) => String(value ?? '').toLowerCase().includes(needle);
const hasPhone = (r: Row) => String(r['phone'] ?? '').trim() !== '';

/** A client row as the directory's filter reads it: its searched texts lower-cased, its balance and debt limit at the directory's one scale. */
interface Listed {
  readonly row: Row;
  readonly texts: readonly string[];
  readonly phone: boolean;
  readonly balance: bigint;
  readonly limit: bigint;
}

/** What a filter of the directory keeps, with the summary of the kept rows. */
export interface ClientSelection {
  rows: Row[];
  summary: { count: number; positive: string; negative: string };
}

type Order = 'name' | 'asc' | 'desc';

function orderOf(ordering: string | undefined): Order {
  if (ordering === 'name' || ordering === 'client_name' || ordering === 'alphabetical') return 'name';
  return ordering === 'balance' || ordering === 'debt-asc' ? 'asc' : 'desc';
}

const byBalance = (a: Listed, b: Listed) => (a.balance < b.balance ? -1 : a.balance > b.balance ? 1 : 0);
const SORTS: Record<Order, (a: Listed, b: Listed) => number> = {
  name: (a, b) => collator.compare(String(a.row['client_name'] ?? ''), String(b.row['client_name'] ?? '')),
  asc: byBalance,
  desc: (a, b) => byBalance(b, a),
};

/** Ends each row's texts in an order's search text; a typed search never holds it. */
const SEP = '\u0000';

/** One order of the directory's rows as a keystroke walks them: every row's searched texts in one text, in this order. */
interface Ordered {
  readonly rows: readonly Listed[];
  readonly text: string;
  /** Where each row's texts begin in `text`, and the text's length last. */
  readonly starts: Int32Array;
}

function ordered(listed: readonly Listed[], order: Order): Ordered {
  // Fresh rows in their order: a walk in this order then reads memory in order.
  const rows = [...listed].sort(SORTS[order]).map((r) => ({ ...r }));
  const starts = new Int32Array(rows.length + 1);
  const parts: string[] = [];
  let at = 0;
  rows.forEach((r, i) => {
    starts[i] = at;
    const part = r.texts.join(SEP) + SEP;
    parts.push(part);
    at += part.length;
  });
  starts[rows.length] = at;
  return { rows, text: parts.join(''), starts };
}

/** The row whose texts hold the position: the last start at or before it. */
function rowAt(starts: Int32Array, position: number): number {
  let lo = 0;
  let hi = starts.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= position) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/**
 * The device's clients made ready for the directory's filter: each row's
 * texts and amounts read once, each order sorted once, so that a keystroke
 * only searches one text and walks the rows it finds. Filtering a stably
 * sorted list keeps the order a sort of the kept rows would give.
 */
export class ClientDirectory {
  private readonly listed: readonly Listed[];
  /** The one scale every amount is held at (enough for the zero band at three decimals). */
  private readonly scale: number;
  private readonly orders = new Map<Order, Ordered>();
  private last: { key: string; selection: ClientSelection } | null = null;

  constructor(rows: readonly Row[]) {
    const read = rows.map((row) => ({ row, b: dec(row['balance']), l: dec(row['debt_limit']) }));
    this.scale = read.reduce((s, r) => Math.max(s, r.b.scale, r.l.scale), 4);
    this.listed = read.map(({ row, b, l }) => ({
      row,
      texts: [row['client_name'], row['phone'], row['client_number_display'], row['client_number']].map((v) => String(v ?? '').toLowerCase()).filter((t) => t !== ''),
      phone: hasPhone(row),
      balance: this.units(b),
      limit: this.units(l),
    }));
  }

  private units(d: Decimal): bigint {
    return d.units * 10n ** BigInt(this.scale - d.scale);
  }

  private ordered(order: Order): Ordered {
    let rows = this.orders.get(order);
    if (!rows) {
      rows = ordered(this.listed, order);
      this.orders.set(order, rows);
    }
    return rows;
  }

  /** The rows of the order whose texts hold the needle (all without one), in order. */
  private *found(order: Order, needle: string): Iterable<Listed> {
    const { rows, text, starts } = this.ordered(order);
    if (!needle) {
      yield* rows;
      return;
    }
    if (needle.includes(SEP)) {
      yield* rows.filter((r) => r.texts.some((t) => t.includes(needle)));
      return;
    }
    for (let at = text.indexOf(needle); at >= 0;) {
      const i = rowAt(starts, at);
      yield rows[i];
      at = text.indexOf(needle, starts[i + 1]);
    }
  }

  /** The server's client parameters applied, with its orderings, and the summary of what is kept (the last answer is kept for its repeat). */
  select(params: Readonly<Record<string, string>>, decimals: MoneyDecimals): ClientSelection {
    const key = `${decimals}|${JSON.stringify(params)}`;
    if (this.last?.key === key) return this.last.selection;
    const band = this.units(zeroBand(decimals));
    const status = params['status'];
    const phone = params['has_phone'] === 'yes' || params['has_phone'] === 'true' ? true : params['has_phone'] === 'no' || params['has_phone'] === 'false' ? false : null;
    const rows: Row[] = [];
    let positive = 0n;
    let negative = 0n;
    for (const r of this.found(orderOf(params['ordering']), (params['q'] ?? '').trim().toLowerCase())) {
      if (phone !== null && r.phone !== phone) continue;
      const b = r.balance;
      if (status === 'indebted' && b <= band) continue;
      if (status === 'credit' && b >= -band) continue;
      if (status === 'zero' && (b > band || b < -band)) continue;
      if (status === 'over-limit' && !(r.limit > 0n && b > r.limit)) continue;
      rows.push(r.row);
      if (b > 0n) positive += b;
      else if (b < 0n) negative -= b;
    }
    const amount = (units: bigint) => toText({ units, scale: this.scale }, decimals);
    const selection = { rows, summary: { count: rows.length, positive: amount(positive), negative: amount(negative) } };
    this.last = { key, selection };
    return selection;
  }
}

/** The server's supplier parameters applied to the device's rows. */
export function filterLocalSuppliers(rows: readonly Row[], params: Readonly<Record<string, string>>): Row[] {
  const needle = (params['q'] ?? '').trim().toLowerCase();
  const flag = (v: string | undefined) => (v === '1' || v === 'true' ? true : v === '0' || v === 'false' ? false : null);
  const bank = flag(params['has_bank_account']);
  const active = flag(params['is_active']);
  const out = rows.filter((r) => {
    if (needle && ![r['supplier_name'], r['phone'], r['serial']].some((v) => contains(v, needle))) return false;
    const s = sign(dec(r['balance']));
    if (params['balance_status'] === 'creditor' && s <= 0) return false;
    if (params['balance_status'] === 'debtor' && s >= 0) return false;
    if (params['balance_status'] === 'zero' && s !== 0) return false;
    const accounts = Array.isArray(r['bank_accounts']) ? r['bank_accounts'].length : 0;
    if (bank !== null && accounts > 0 !== bank) return false;
    if (active !== null && (r['is_active'] !== false) !== active) return false;
    return true;
  });
  const ordering = params['ordering'];
  const byBalance = (a: Row, b: Row) => compare(dec(a['balance']), dec(b['balance']));
  if (ordering === 'debt-asc') return out.sort(byBalance);
  if (ordering === 'alphabetical') return out.sort((a, b) => collator.compare(String(a['supplier_name'] ?? ''), String(b['supplier_name'] ?? '')));
  if (ordering === 'newest') return out.sort((a, b) => String(b['created_at'] ?? '').localeCompare(String(a['created_at'] ?? '')));
  return out.sort((a, b) => byBalance(b, a));
}

/** Count, sum of positive balances and sum of negative magnitudes, exact at the shop's decimals. */
export function localSummary(rows: readonly Row[], decimals: MoneyDecimals): { count: number; positive: string; negative: string } {
  let positive = ZERO;
  let negative = ZERO;
  for (const r of rows) {
    const b = dec(r['balance']);
    if (sign(b) > 0) positive = add(positive, b);
    else if (sign(b) < 0) negative = add(negative, negate(b));
  }
  return { count: rows.length, positive: toText(positive, decimals), negative: toText(negative, decimals) };
}

/** One page of rows built on the device; `next`/`previous` "?page=" + n. */
export function localPage(rows: readonly Row[], page: number, pageSize: number): PartyPage {
  const start = (page - 1) * pageSize;
  const pages = Math.max(1, Math.ceil(rows.length / pageSize));
  return {
    count: rows.length, next: page < pages ? `?page=${page + 1}` : null, previous: page > 1 ? `?page=${page - 1}` : null,
    results: rows.slice(start, start + pageSize), is_offline_snapshot: true,
  };
}
