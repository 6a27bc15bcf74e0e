import { ZERO, add, decimal, negate, sign, toText } from '../../core/money';
import { shopDayOf } from '../../domain/expenses/expense-days';

type Row = Record<string, unknown>;

export type StatementLine =
  | { kind: 'day'; day: string; in: string; out: string }
  | { kind: 'reconciliation'; row: Row }
  | { kind: 'transaction'; row: Row };

/** A day's in and out computed from its transactions: a reversal lowers the side it undoes. */
export function dayFigures(rows: readonly Row[]): { in: string; out: string } {
  let inn = ZERO;
  let out = ZERO;
  for (const r of rows) {
    const amount = decimal(String(r['signed_amount'] ?? r['amount'] ?? '0'));
    const reversal = r['is_reversal'] === true;
    if (reversal) {
      if (sign(amount) < 0) inn = add(inn, amount);
      else out = add(out, negate(amount));
    } else if (sign(amount) > 0) inn = add(inn, amount);
    else out = add(out, negate(amount));
  }
  return { in: toText(inn, 2), out: toText(out, 2) };
}

/**
 * The statement's rows in the order shown (newest first as the server
 * gives them): a day row before the first transaction of each shop day,
 * each reconciliation just before its anchor transaction, the others last.
 */
export function statementLines(transactions: readonly Row[], reconciliations: readonly Row[], dailyTotals: Record<string, { in?: unknown; out?: unknown }> | null, zone: string): StatementLine[] {
  const anchored = new Map<string, Row[]>();
  const loose: Row[] = [];
  for (const r of reconciliations) {
    const anchor = r['anchor_tx_id'];
    if (anchor === undefined || anchor === null || anchor === '') loose.push(r);
    else anchored.set(String(anchor), [...(anchored.get(String(anchor)) ?? []), r]);
  }
  const byDay = new Map<string, Row[]>();
  for (const t of transactions) {
    const day = shopDayOf(t['date'] ?? t['created_at'], zone);
    byDay.set(day, [...(byDay.get(day) ?? []), t]);
  }
  const out: StatementLine[] = [];
  let lastDay: string | null = null;
  for (const t of transactions) {
    const day = shopDayOf(t['date'] ?? t['created_at'], zone);
    if (day !== lastDay) {
      const given = dailyTotals?.[day];
      const figures = given ? { in: String(given.in ?? '0'), out: String(given.out ?? '0') } : dayFigures(byDay.get(day) ?? []);
      out.push({ kind: 'day', day, ...figures });
      lastDay = day;
    }
    for (const r of anchored.get(String(t['id'])) ?? []) out.push({ kind: 'reconciliation', row: r });
    out.push({ kind: 'transaction', row: t });
  }
  for (const r of loose) out.push({ kind: 'reconciliation', row: r });
  return out;
}
