import { Decimal, ZERO, add, compare, sign, sub, toText } from '../../../core/money';
import { atLeastZero, dec, minOf, readAmount } from '../hr-amounts';

/**
 * How a salary settles advances: which rows are deducted and by how much.
 * One set of rules for the month tab, the runs tab, the calculator and quick
 * pay, in exact decimals. The budget is the line's net before advances (its
 * net plus its advance deduction), or the quick-pay salary.
 */
export interface AdvanceRow {
  advance_id: unknown;
  /** What may be deducted now. */
  available: string;
  remaining: string;
  /** The amount typed (text as typed; empty for none). */
  input: string;
  /** Typed by the user: kept by the automatic distributions. */
  locked: boolean;
  stamped?: boolean;
  remaining_after?: string;
}

const typed = (row: AdvanceRow): Decimal => atLeastZero(readAmount(row.input) ?? ZERO);
const available = (row: AdvanceRow): Decimal => atLeastZero(dec(row.available));
const total = (values: readonly Decimal[]): Decimal => values.reduce(add, ZERO);

export interface SelectionCheck {
  amounts: Decimal[];
  overAvailable: boolean[];
  total: Decimal;
  excess: Decimal;
  room: Decimal;
  error: boolean;
}

export function checkSelection(rows: readonly AdvanceRow[], budget: Decimal): SelectionCheck {
  const amounts = rows.map(typed);
  const overAvailable = rows.map((r, i) => compare(amounts[i], dec(r.available)) > 0);
  const sum = total(amounts);
  const excess = atLeastZero(sub(sum, budget));
  const room = atLeastZero(sub(budget, sum));
  return { amounts, overAvailable, total: sum, excess, room, error: sign(excess) !== 0 || overAvailable.some(Boolean) };
}

export type TakeOutcome = { taken: Decimal; kind: 'exhausted' | 'partial' | 'whole'; rest: Decimal };

/** Ticking a row: it takes its available amount, or what the other rows leave of the budget. */
export function takeRow(rows: readonly AdvanceRow[], index: number, budget: Decimal): TakeOutcome {
  const others = total(rows.map((r, i) => (i === index ? ZERO : typed(r))));
  const row = rows[index];
  const taken = minOf(available(row), atLeastZero(sub(atLeastZero(budget), others)));
  const rest = atLeastZero(sub(dec(row.remaining), taken));
  if (sign(taken) === 0) return { taken, kind: 'exhausted', rest };
  return { taken, kind: compare(taken, dec(row.available)) < 0 ? 'partial' : 'whole', rest };
}

/** The automatic fix: in row order each row keeps its amount within its available amount and what is left of the budget. */
export function capToBudget(rows: readonly AdvanceRow[], budget: Decimal): Decimal[] {
  let left = atLeastZero(budget);
  return rows.map((r) => {
    const kept = minOf(minOf(typed(r), available(r)), left);
    left = sub(left, kept);
    return kept;
  });
}

export interface Allocation {
  amounts: Decimal[];
  remainingAfter: Decimal[];
  total: Decimal;
}

/**
 * Oldest first (row order): the rows typed by the user keep their amount
 * (within what is available); what is left of the budget goes to the other
 * rows in order, each taking all it can until the budget runs out.
 */
export function greedyAllocation(rows: readonly AdvanceRow[], budget: Decimal, keepTyped: boolean): Allocation {
  const amounts = rows.map((r) => (keepTyped && r.locked ? minOf(typed(r), available(r)) : null));
  let left = atLeastZero(sub(budget, total(amounts.map((a) => a ?? ZERO))));
  const out = amounts.map((a, i) => {
    if (a !== null) return a;
    const take = minOf(available(rows[i]), left);
    left = sub(left, take);
    return take;
  });
  return { amounts: out, remainingAfter: rows.map((r, i) => atLeastZero(sub(dec(r.remaining), out[i]))), total: total(out) };
}

/** Deduct up to the salary: every row untyped, the budget the smaller of the net and all that is available. */
export function deductUpToSalary(rows: readonly AdvanceRow[], netBeforeAdvances: Decimal): Allocation {
  const budget = minOf(atLeastZero(netBeforeAdvances), total(rows.map(available)));
  return greedyAllocation(rows, budget, false);
}

/** A target net: deduct what takes the net down to it, keeping the typed rows. */
export function distributeForNet(rows: readonly AdvanceRow[], netBeforeAdvances: Decimal, targetNet: Decimal) {
  const desired = atLeastZero(sub(netBeforeAdvances, targetNet));
  const allocation = greedyAllocation(rows, desired, true);
  const resultingNet = atLeastZero(sub(netBeforeAdvances, allocation.total));
  return { allocation, desired, resultingNet, difference: sub(targetNet, resultingNet) };
}

/** A target total deduction, capped at the net before advances, keeping the typed rows. */
export function distributeTotal(rows: readonly AdvanceRow[], netBeforeAdvances: Decimal, target: Decimal) {
  const cap = atLeastZero(netBeforeAdvances);
  const capped = compare(target, cap) > 0;
  return { allocation: greedyAllocation(rows, capped ? cap : atLeastZero(target), true), capped, cap };
}

/** What stays on an advance after this salary. */
export function remainingAfterSalary(row: AdvanceRow): Decimal {
  if (row.stamped) return dec(row.remaining_after);
  return atLeastZero(sub(dec(row.remaining), typed(row)));
}

/** Rows with the given amounts written in (as texts at `decimals`), marked typed or not. */
export function withAmounts(rows: readonly AdvanceRow[], amounts: readonly Decimal[], decimals: number, locked: (i: number, amount: Decimal) => boolean): AdvanceRow[] {
  return rows.map((r, i) => ({ ...r, input: toText(amounts[i], decimals), locked: locked(i, amounts[i]) }));
}

/** The refusal of saving an unresolved selection. */
export function selectionErrorText(budget: string, fixButton: string): string {
  return `مجموع الخصم يتجاوز المتاح (${budget}) — اضغط «${fixButton}» أو خفّض المبلغ.`;
}

export const hints = {
  exhausted: (budget: string) => `تم استنفاد كامل الصافي المتاح للخصم (${budget}) على سلف أخرى — خفّض سلفة أخرى أولاً للخصم من هذه السلفة.`,
  monthPartial: (taken: string, available: string, rest: string) => `تم أخذ ${taken} فقط بقدر المتاح من الراتب (بدلاً من كامل ${available})، وسيبقى ${rest} على الموظف.`,
  calculatorPartial: (taken: string, available: string, rest: string) => `تم أخذ ${taken} فقط من هذه السلفة بقدر المتاح من الراتب (بدلاً من كامل ${available})، وسيبقى ${rest} على الموظف.`,
  calculatorShare: (taken: string, rest: string) => `تم أخذ ${taken} فقط من هذه السلفة بقدر المتاح من الراتب، وسيبقى ${rest} على الموظف.`,
  monthCap: (budget: string) => `تم ضبط الخصم تلقائياً ضمن الصافي المتاح (${budget}).`,
  calculatorCap: (total: string, budget: string) => `تم ضبط خصم السلف تلقائياً إلى ${total} ليتوافق مع الصافي المتاح للخصم (${budget}).`,
  monthUpToSalary: (total: string) => `تم تخصيص ${total} بقدر المتاح من الراتب (الأقدم أولاً)، والباقي يبقى على رصيد السلف.`,
  calculatorUpToSalary: (total: string) => `تم تخصيص ${total} من السلف بقدر المتاح من الراتب (الأقدم أولاً)، والباقي يبقى على رصيد السلف.`,
  netReached: (total: string, net: string) => `تم توزيع ${total} للوصول إلى صافي ${net}.`,
  netShort: (net: string, difference: string) => `أقصى ما أمكن تحقيقه عبر السلف صافي ${net} — الفرق ${difference} يحتاج مكافأة/جزاءً أو تعديلاً يدوياً.`,
  totalCapped: (cap: string, total: string) => `الحد الأقصى للخصم من هذا الراتب هو ${cap} — تم توزيع ${total} فقط ويبقى باقي السلف على الموظف.`,
  cleared: 'تم تصفير خصم السلف — يمكنك اختيار أي سلفة أو الضغط على «حفظ توزيع السلف».',
};
