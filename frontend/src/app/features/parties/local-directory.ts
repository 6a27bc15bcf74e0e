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

/** The server's client parameters applied to the device's rows, with its orderings. */
export function filterLocalClients(rows: readonly Row[], params: Readonly<Record<string, string>>, decimals: MoneyDecimals): Row[] {
  const needle = (params['q'] ?? '').trim().toLowerCase();
  const band = zeroBand(decimals);
  const minus = negate(band);
  const status = params['status'];
  const phone = params['has_phone'] === 'yes' || params['has_phone'] === 'true' ? true : params['has_phone'] === 'no' || params['has_phone'] === 'false' ? false : null;
  // Each balance is read once: the filters and the order compare the read values.
  const kept: { row: Row; b: Decimal }[] = [];
  for (const r of rows) {
    if (needle && ![r['client_name'], r['phone'], r['client_number_display'], r['client_number']].some((v) => contains(v, needle))) continue;
    if (phone !== null && hasPhone(r) !== phone) continue;
    const b = dec(r['balance']);
    if (status === 'indebted' && compare(b, band) <= 0) continue;
    if (status === 'credit' && compare(b, minus) >= 0) continue;
    if (status === 'zero' && (compare(b, band) > 0 || compare(b, minus) < 0)) continue;
    if (status === 'over-limit' && !(sign(dec(r['debt_limit'])) > 0 && compare(b, dec(r['debt_limit'])) > 0)) continue;
    kept.push({ row: r, b });
  }
  const ordering = params['ordering'];
  if (ordering === 'name' || ordering === 'client_name' || ordering === 'alphabetical') {
    kept.sort((a, b) => collator.compare(String(a.row['client_name'] ?? ''), String(b.row['client_name'] ?? '')));
  } else if (ordering === 'balance' || ordering === 'debt-asc') {
    kept.sort((a, b) => compare(a.b, b.b));
  } else {
    kept.sort((a, b) => compare(b.b, a.b));
  }
  return kept.map((k) => k.row);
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
