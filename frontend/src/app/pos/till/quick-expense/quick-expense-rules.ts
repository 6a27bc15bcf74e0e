import { Thousandths, quantize } from '../../../core/money';
import { errorBody } from '../../../core/session/http-errors';

export const EXPENSE_PRESETS = ['توصيل ومناديب', 'ضيافة واستقبال', 'سلف ورواتب', 'صيانة وتشغيل', 'قرطاسية ومطبوعات', 'كهرباء وفواتير', 'نظافة واستهلاكات', 'مصاريف عامة'] as const;
export const DEFAULT_PRESET = 'مصاريف عامة';

/** A 50/50 split: the cash half at the document's decimals, the bank part the rest, so the two always make the amount. */
export function splitHalves(amount: Thousandths, decimals: number): { cash: Thousandths; bank: Thousandths } {
  const cash = quantize(Math.round(amount / 2), decimals);
  return { cash, bank: amount - cash };
}

/** Category names compared as the cashier means them: folded, lower case, without spaces. */
export function categoryKey(name: unknown): string {
  return String(name ?? '').toLowerCase().replace(/[أإآ]/g, 'ا').replace(/ى/g, 'ي').replace(/ة/g, 'ه').replace(/[\u064B-\u065F\u0670\u0640]/g, '').replace(/\s+/g, '');
}

/** The active category of that name, if any. */
export function findCategory<T extends Record<string, unknown>>(categories: readonly T[], name: string): T | null {
  const key = categoryKey(name);
  return categories.find((c) => c['is_active'] !== false && categoryKey(c['name']) === key) ?? null;
}

export function expenseDescription(note: string, category: string | null): string {
  return note.trim() || `مصروف درج سريع (${category || 'متنوع'})`;
}

/** The first check that stops the expense, null when it can go. */
export function quickExpenseProblem(amount: Thousandths | null, note: string): string | null {
  if (amount === null || !(amount > 0)) return 'أدخل مبلغاً أكبر من صفر';
  if (!note.trim()) return 'اكتب بيان المصروف';
  return null;
}

/** The server's reason: fund, amount, non_field_errors, detail or error (the first of a list). */
export function expenseFailure(error: unknown): string {
  const body = errorBody(error);
  for (const key of ['fund', 'amount', 'non_field_errors', 'detail', 'error']) {
    const v = body[key];
    const first = Array.isArray(v) ? v[0] : v;
    if (typeof first === 'string' && first) return first;
  }
  return error instanceof Error && error.message && !/Http failure/.test(error.message) ? error.message : 'فشل تسجيل المصروف';
}
