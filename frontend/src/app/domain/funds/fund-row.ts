import { decimal, toText, tryDecimal } from '../../core/money';

type Row = Record<string, unknown>;

/** A fund as the screens read it (server record, local document or mirror row). */
export interface FundRow {
  id: string;
  fund_name: string;
  fund_type: 'cash' | 'bank';
  /** Upper case; empty means the shop's base currency. */
  currency_code: string;
  currency_symbol?: string;
  is_currency_locked: boolean;
  balance: string;
  base_equivalent_balance?: string | null;
  today_in?: string;
  today_out?: string;
  is_default: boolean;
  is_active: boolean;
  sort_order: number;
  allow_negative_balance: boolean;
  updated_at?: string;
  [key: string]: unknown;
}

/** A boolean column of the mirror (stored as 1 or 0) or of a server record. */
function flag(v: unknown, fallback = false): boolean {
  if (v === undefined || v === null || v === '') return fallback;
  return v === true || v === 1 || v === '1' || v === 'true';
}

/** Reads any fund record into the screens' shape: the type is "bank" or else "cash", the balance "0.00" when absent. */
export function fundRowOf(r: Row): FundRow {
  const balance = tryDecimal(r['balance'] ?? r['current_balance'] ?? null);
  return {
    ...r,
    id: String(r['id']),
    fund_name: String(r['fund_name'] ?? r['name'] ?? ''),
    fund_type: r['fund_type'] === 'bank' ? 'bank' : 'cash',
    currency_code: String(r['currency_code'] ?? '').trim().toUpperCase(),
    is_currency_locked: flag(r['is_currency_locked']),
    balance: balance && (r['balance'] ?? r['current_balance']) !== undefined ? String(r['balance'] ?? r['current_balance']) : '0.00',
    is_default: flag(r['is_default']),
    is_active: flag(r['is_active'], true),
    sort_order: Number(r['sort_order'] ?? 0) || 0,
    allow_negative_balance: flag(r['allow_negative_balance']),
  };
}

export const bySortOrder = (a: FundRow, b: FundRow) => a.sort_order - b.sort_order || Number(a.id) - Number(b.id);

/** The fund fields a job's payload can name. */
export const FUND_PAYLOAD_FIELDS = ['fund', 'cash_fund', 'bank_fund', 'source_fund', 'dest_fund'] as const;

/** Whether a job refers to the fund (as its entity, or through a fund field of its payload). */
export function jobNamesFund(job: { type?: string; entity_id?: string | null; payload?: Row | null }, fundId: string): boolean {
  if (job.entity_id !== undefined && job.entity_id !== null && String(job.entity_id) === fundId && (job.type ?? '').startsWith('fund')) return true;
  const p = job.payload ?? {};
  if ((job.type === 'fund' || job.type === 'fund_edit') && String(p['id'] ?? '') === fundId) return true;
  return FUND_PAYLOAD_FIELDS.some((f) => p[f] !== undefined && p[f] !== null && String(p[f]) === fundId);
}

/** A balance written at two decimals (the statement's current balance kept on the list). */
export function balanceText(value: unknown, places = 2): string {
  return toText(decimal(tryDecimal(value) ? value : 0), places);
}
