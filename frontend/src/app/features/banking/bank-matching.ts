import { Decimal, ZERO, add, compare, sub, toText, tryDecimal } from '../../core/money';
import type { Account, LedgerStatement } from '../../domain/accounting/accounting-types';
import type { StatementLine } from './statement-csv';

/** One line of the bank account's ledger: a debit is money into the bank, a credit money out. */
export interface BookLine {
  id: string;
  date: string;
  entry_number: string;
  description: string;
  debit: string;
  credit: string;
  is_matched: boolean;
  matched_with: string | null;
}

const MATCH_WINDOW_DAYS = 10;
const DAY_MS = 86_400_000;

const amount = (v: unknown): Decimal => tryDecimal(v ?? '0') ?? ZERO;
const positive = (v: unknown) => compare(amount(v), ZERO) > 0;

/** The bank accounts of the chart: asset accounts coded under 1112 or named as a bank. */
export function bankAccounts(accounts: readonly Account[]): Account[] {
  return accounts.filter((a) => a.account_type === 'asset' && (String(a.code).startsWith('1112') || /بنك|bank/.test(String(a.name).toLowerCase())));
}

/** The ledger's lines as the reconciliation shows them. */
export function bookLines(statement: LedgerStatement): BookLine[] {
  return (statement.lines ?? []).map((l, i) => {
    const raw = l as unknown as Record<string, unknown>;
    const id = raw['line_id'] ?? raw['id'];
    const number = String(l.entry_number ?? '').trim();
    return {
      id: id !== undefined && id !== null && id !== '' ? String(id) : `gl-${i}`,
      date: String(l.date ?? ''),
      entry_number: number ? (/^[A-Za-z]+-/.test(number) ? number : `JV-${number}`) : '—',
      description: l.description || 'حركة دفتريّة',
      debit: toText(amount(l.debit), 2), credit: toText(amount(l.credit), 2), is_matched: false, matched_with: null,
    };
  });
}

function dayOf(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text.trim());
  return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
}

/** Days between two dates (the day part only); null when either is not a date. */
export function daysApart(a: string, b: string): number | null {
  const x = dayOf(a);
  const y = dayOf(b);
  return x === null || y === null ? null : Math.abs(x - y) / DAY_MS;
}

/**
 * Each unmatched statement line, in order, takes the unmatched ledger line
 * of the same amount on the opposite side (a deposit a debit, a withdrawal a
 * credit) nearest in date, at most ten days away; the first on a tie.
 */
export function autoMatch(statement: readonly StatementLine[], book: readonly BookLine[]): { statement: StatementLine[]; book: BookLine[]; matched: number } {
  const s = statement.map((l) => ({ ...l }));
  const b = book.map((l) => ({ ...l }));
  let matched = 0;
  for (const line of s) {
    if (line.is_matched) continue;
    const deposit = positive(line.credit);
    const value = deposit ? amount(line.credit) : amount(line.debit);
    if (compare(value, ZERO) <= 0) continue;
    let best: BookLine | null = null;
    let bestDays = Infinity;
    for (const g of b) {
      if (g.is_matched || compare(amount(deposit ? g.debit : g.credit), value) !== 0) continue;
      const days = daysApart(line.date, g.date);
      if (days === null || days > MATCH_WINDOW_DAYS || days >= bestDays) continue;
      best = g;
      bestDays = days;
    }
    if (!best) continue;
    line.is_matched = true;
    line.matched_with = best.id;
    best.is_matched = true;
    best.matched_with = line.id;
    matched++;
  }
  return { statement: s, book: b, matched };
}

export const matchMessage = (n: number) => (n ? `طوبقت ${n} حركة` : 'لا حركات جديدة بالمبلغ نفسه قابلة للمطابقة الآلية');

export interface ReconciliationSummary {
  depositsInTransit: string;
  outstandingPayments: string;
  unrecordedCredits: string;
  unrecordedDebits: string;
  adjustedBank: string;
  adjustedBook: string;
  variance: string;
  balanced: boolean;
}

const total = <T>(rows: readonly T[], pick: (r: T) => unknown) => rows.reduce((t, r) => add(t, amount(pick(r))), ZERO);

/** The reconciliation's figures, exact, at two decimals; a statement balance that is not a number counts as zero. */
export function reconciliationSummary(statement: readonly StatementLine[], book: readonly BookLine[], statementBalance: string, bookBalance: string): ReconciliationSummary {
  const openBook = book.filter((l) => !l.is_matched);
  const openStatement = statement.filter((l) => !l.is_matched);
  const inTransit = total(openBook, (l) => l.debit);
  const outstanding = total(openBook, (l) => l.credit);
  const credits = total(openStatement, (l) => l.credit);
  const debits = total(openStatement, (l) => l.debit);
  const bank = sub(add(amount(statementBalance.trim() === '' ? '0' : statementBalance), inTransit), outstanding);
  const bookSide = sub(add(amount(bookBalance), credits), debits);
  const variance = sub(bank, bookSide);
  return {
    depositsInTransit: toText(inTransit, 2), outstandingPayments: toText(outstanding, 2), unrecordedCredits: toText(credits, 2), unrecordedDebits: toText(debits, 2),
    adjustedBank: toText(bank, 2), adjustedBook: toText(bookSide, 2), variance: toText(variance, 2), balanced: compare(variance, ZERO) === 0,
  };
}

/** Ticks or unticks one line by hand; its partner (if any) follows. */
export function toggleMatch(statement: StatementLine[], book: BookLine[], side: 'statement' | 'book', id: string): { statement: StatementLine[]; book: BookLine[] } {
  const s = statement.map((l) => ({ ...l }));
  const b = book.map((l) => ({ ...l }));
  const mine = (side === 'statement' ? s : b).find((l) => l.id === id);
  if (!mine) return { statement: s, book: b };
  if (mine.is_matched) {
    const other = (side === 'statement' ? b : s).find((l) => l.id === mine.matched_with);
    if (other) { other.is_matched = false; other.matched_with = null; }
    mine.is_matched = false;
    mine.matched_with = null;
  } else mine.is_matched = true;
  return { statement: s, book: b };
}
