import { Thousandths, addMoney, quantize, toThousandthsOr } from '../../core/money';
import { findCurrency } from '../../core/regional/currency-table';

type Row = Record<string, unknown>;

export type FxKind = 'gain' | 'loss' | 'zero';

/** One balance held in another currency, revalued at the closing rate. */
export interface FxLine {
  entityType: string;
  entityId: unknown;
  entityName: string;
  currency: string;
  book: Thousandths;
  rate: string;
  revalued: Thousandths;
  difference: Thousandths;
  kind: FxKind;
}

export interface FxPreview {
  base: string;
  decimals: number;
  lines: FxLine[];
  missingRates: string[];
  gain: Thousandths;
  loss: Thousandths;
  net: Thousandths;
  /** At least one line moves the books. */
  canPost: boolean;
}

const ENTITY_LABELS: Record<string, string> = {
  fund: 'صندوق', cash: 'صندوق', bank: 'صندوق', client: 'زبون', customer: 'زبون', supplier: 'مورّد', vendor: 'مورّد',
};

/** What a revalued balance belongs to, as the dialog names it. */
export function entityLabel(type: unknown): string {
  const t = typeof type === 'string' ? type.trim() : '';
  return ENTITY_LABELS[t.toLowerCase()] ?? (t || 'حساب');
}

const first = (r: Row, keys: readonly string[]): unknown => {
  for (const k of keys) if (r[k] !== undefined && r[k] !== null && r[k] !== '') return r[k];
  return undefined;
};
const textOf = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

function kindOf(kind: unknown, difference: Thousandths): FxKind {
  const k = typeof kind === 'string' ? kind.toLowerCase() : '';
  if (k === 'gain' || k === 'profit') return 'gain';
  if (k === 'loss') return 'loss';
  return difference > 0 ? 'gain' : difference < 0 ? 'loss' : 'zero';
}

/**
 * The server's preview read tolerantly (the field names older servers used
 * are accepted too); totals are the answer's when it gives them, else the
 * lines' sums at the base currency's decimals.
 */
export function readFxPreview(answer: unknown, shopBase: string | null | undefined): FxPreview {
  const r = (answer && typeof answer === 'object' ? answer : {}) as Row;
  const base = textOf(first(r, ['base_currency'])) || (shopBase ?? '') || 'ILS';
  const decimals = findCurrency(base)?.display ?? 2;
  const rawLines = Array.isArray(r['lines']) ? r['lines'] : Array.isArray(r['items']) ? r['items'] : [];
  const lines = (rawLines as Row[]).filter((l) => l && typeof l === 'object').map((l): FxLine => {
    const difference = toThousandthsOr(first(l, ['difference', 'fx_diff', 'diff']), 0);
    return {
      entityType: textOf(first(l, ['entity_type', 'type'])) || 'fund',
      entityId: l['entity_id'],
      entityName: textOf(first(l, ['entity_name', 'name', 'label'])),
      currency: textOf(l['currency'] ?? l['currency_code']),
      book: toThousandthsOr(first(l, ['book_base_amount', 'carrying_base', 'carrying_base_amount']), 0),
      rate: textOf(first(l, ['current_rate', 'closing_rate', 'exchange_rate'])),
      revalued: toThousandthsOr(first(l, ['revalued_base_amount', 'revalued_base']), 0),
      difference,
      kind: kindOf(l['kind'], difference),
    };
  });
  const summed = (kind: FxKind) => quantize(addMoney(...lines.filter((l) => l.kind === kind).map((l) => Math.abs(l.difference))), decimals);
  const given = (keys: readonly string[]) => { const v = first(r, keys); return v === undefined ? null : toThousandthsOr(v, 0); };
  const gain = given(['total_gain']) ?? summed('gain');
  const loss = given(['total_loss']) ?? summed('loss');
  const net = given(['net_difference', 'net_fx_diff']) ?? quantize(addMoney(...lines.map((l) => l.difference)), decimals);
  const missingRates = (Array.isArray(r['missing_rates']) ? r['missing_rates'] : []).map((m) =>
    typeof m === 'object' && m ? textOf((m as Row)['currency_code'] ?? (m as Row)['currency']) : textOf(m)).filter(Boolean);
  return { base, decimals, lines, missingRates, gain, loss, net, canPost: lines.some((l) => l.kind !== 'zero') };
}

/** The success text of a posted revaluation: the server's message, else ours with the entry's number when given. */
export function fxPostedText(answer: unknown): string {
  const r = (answer && typeof answer === 'object' ? answer : {}) as Row;
  if (typeof r['message'] === 'string' && r['message'].trim()) return r['message'];
  const entry = r['entry'] && typeof r['entry'] === 'object' ? (r['entry'] as Row) : {};
  const number = textOf(r['entry_number'] ?? entry['entry_number']);
  return number ? `تم ترحيل قيد إعادة تقييم فروق العملة (${number}) بنجاح.` : 'تم ترحيل قيد إعادة تقييم فروق العملة بنجاح.';
}
