import { Thousandths } from '../../core/money';
import { Row, minus, plus, text, timestampOf, units } from './projection-rows';

interface WalkLine {
  row: Row;
  effect: Thousandths;
  affects: boolean;
  order: number;
}

export interface WalkOptions {
  baseCurrency: string;
  currencyCode?: string;
  /** The closing balance when no currency is chosen: the stored balance with the pending delta. */
  opening: Thousandths;
}

/**
 * Orders statement lines oldest first and gives each its balance after,
 * walking back from the closing balance; the result lists them newest first.
 */
export function balanceWalk(lines: WalkLine[], o: WalkOptions): { rows: Row[]; closing: Thousandths; byCurrency: Record<string, number> | null } {
  const sorted = [...lines].sort((a, b) => timestampOf(a.row['date']) - timestampOf(b.row['date']) || a.order - b.order);
  const currencyOf = (r: Row) => text(r['currency_code']).toUpperCase() || o.baseCurrency;
  let byCurrency: Record<string, number> | null = null;
  if (sorted.some((l) => text(l.row['currency_code']))) {
    const sums = new Map<string, Thousandths>();
    for (const l of sorted) if (l.affects) sums.set(currencyOf(l.row), plus(sums.get(currencyOf(l.row)) ?? 0, l.effect));
    byCurrency = Object.fromEntries([...sums].map(([k, v]) => [k, units(v)]));
  }
  const wanted = o.currencyCode?.toUpperCase();
  const walked = wanted ? sorted.filter((l) => currencyOf(l.row) === wanted) : sorted;
  const closing = wanted ? walked.reduce<Thousandths>((s, l) => (l.affects ? plus(s, l.effect) : s), 0) : o.opening;
  let running = closing;
  const rows: Row[] = [];
  for (let i = walked.length - 1; i >= 0; i--) {
    rows.push({ ...walked[i].row, balance_after: units(running) });
    running = minus(running, walked[i].effect);
  }
  return { rows, closing, byCurrency };
}
