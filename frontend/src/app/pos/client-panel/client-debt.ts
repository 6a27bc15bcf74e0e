import { Thousandths } from '../../core/money';

export type DebtStatus = 'none' | 'safe' | 'warning' | 'exceeded';

/** What a sale does to a client's account against the debt limit. */
export interface DebtAnalysis {
  current: Thousandths;
  projected: Thousandths;
  status: DebtStatus;
  /** Only with a limit above 0. */
  limit: Thousandths;
  remainingCredit: Thousandths;
  remainingAfter: Thousandths;
  exceededBy: Thousandths;
  percentage: number;
}

/**
 * The debt analysis of a client for a total (exact in thousandths, so a
 * three-decimal shop keeps its last digit). A limit of 0 or less is no limit.
 */
export function analyseDebt(balance: Thousandths, limit: Thousandths, total: Thousandths): DebtAnalysis {
  const projected = balance + total;
  if (!(limit > 0)) {
    return { current: balance, projected, status: 'none', limit: 0, remainingCredit: 0, remainingAfter: 0, exceededBy: 0, percentage: 0 };
  }
  const exceeded = projected > limit;
  return {
    current: balance,
    projected,
    status: exceeded ? 'exceeded' : projected / limit >= 0.75 ? 'warning' : 'safe',
    limit,
    remainingCredit: Math.max(0, limit - balance),
    remainingAfter: limit - projected,
    exceededBy: exceeded ? projected - limit : 0,
    percentage: projected <= 0 ? 0 : Math.min(100, Math.round((projected / limit) * 100)),
  };
}

/** The meter's status line. */
export function debtStatusText(a: DebtAnalysis): string {
  if (a.status === 'exceeded') return 'تجاوز السقف!';
  if (a.status === 'warning') return `اقتراب من السقف (${a.percentage}%)`;
  return `ضمن السقف (${a.percentage}%)`;
}
