import { Decimal, ZERO, add, compare, sign, sub } from '../../../core/money';
import { atLeastZero, dec, readAmount } from '../hr-amounts';

type Row = Record<string, unknown>;

/** The fund a payment takes by default: the default fund, else a cash fund, else the first. */
export function defaultFund<T extends { is_default?: boolean; fund_type?: string; is_active?: boolean }>(funds: readonly T[]): T | null {
  const live = funds.filter((f) => f.is_active !== false);
  return live.find((f) => f.is_default) ?? live.find((f) => f.fund_type === 'cash') ?? live[0] ?? null;
}

/** What is left to pay on a line: nothing on a void or held line, else the net less what was paid. */
export function lineRemaining(line: Row): Decimal {
  if (line['status'] === 'void' || line['status'] === 'held') return ZERO;
  return atLeastZero(sub(dec(line['net_amount']), dec(line['paid_amount'])));
}

export interface PaySelection {
  lineIds: unknown[];
  /** Only the amounts typed, by line id. */
  amounts: Record<string, Decimal>;
  total: Decimal;
  overpaid: boolean;
  badInput: boolean;
}

/**
 * The lines about to be paid: each selected line with something left, at the
 * amount typed for it or else all that is left; an amount typed above what is
 * left is an overpayment; zero or less is skipped.
 */
export function paySelection(lines: readonly Row[], selected: ReadonlySet<string>, typed: Readonly<Record<string, string>>): PaySelection {
  const out: PaySelection = { lineIds: [], amounts: {}, total: ZERO, overpaid: false, badInput: false };
  for (const line of lines) {
    const id = String(line['id']);
    const remaining = lineRemaining(line);
    if (!selected.has(id) || sign(remaining) <= 0) continue;
    const text = (typed[id] ?? '').trim();
    const amount = text ? readAmount(text) : remaining;
    if (amount === null) {
      out.badInput = true;
      continue;
    }
    if (sign(amount) <= 0) continue;
    if (text) {
      out.amounts[id] = amount;
      if (compare(amount, remaining) > 0) out.overpaid = true;
    }
    out.lineIds.push(line['id']);
    out.total = add(out.total, amount);
  }
  return out;
}

/** Why paying is refused now, or null. */
export function payBlocker(run: Row | null, opts: { canApprove: boolean; blockers: readonly string[]; overpaid: boolean }): string | null {
  const needsApproval = run?.['status'] === 'draft' || run?.['status'] === 'calculated';
  if (needsApproval && !opts.canApprove) return 'المسيّر لم يُعتمد — يعتمده من يملك صلاحية الاعتماد.';
  if (needsApproval && opts.blockers.length) return opts.blockers[0];
  if (opts.overpaid) return 'مبلغٌ أكبر من المتبقّي للموظف.';
  return null;
}

/** Why the month's run could not be opened, from the server's message. */
export function monthLoadText(message: string): { title: string; advice?: string } {
  if (!message.trim()) return { title: 'تعذّر فتح مسيّر رواتب هذا الشهر تلقائياً.' };
  if (message.includes('يتداخل مع المسيّر') || message.includes('مسيّرٌ قائم')) {
    return { title: 'يوجد مسيّر قائم متداخل مع هذا الشهر', advice: 'افتح المسيّرات التفصيلية، أو أبطل المسيّر الخاطئ ثم أعد المحاولة.' };
  }
  if (message.includes('أكبر ممّا يستحقّه') || message.includes('من السلف')) return { title: 'خصم السلف يتجاوز صافي استحقاق أحد الموظفين' };
  if (message.includes('الفترة المحاسبية') || message.includes('مقفلة')) {
    return { title: 'الفترة المحاسبية مقفلة لهذا الشهر', advice: 'أعد فتح الفترة من شاشة المحاسبة ثم أعد المحاولة.' };
  }
  return { title: 'تعذّر تحميل رواتب الشهر حالياً' };
}

/** A payment whose answer never came: the run is read again rather than the payment sent again. */
export const LOST_PAYMENT_TEXT = 'لم يصل رد الصرف — أُعيدت قراءة المسيّر ليظهر ما صُرف فعلاً';

export const paidText = (count: number, total: string) => `صُرف ${count} ${count === 1 ? 'راتب' : 'رواتب'} — ${total}`;

export function payQuestion(monthLabel: string, total: string, count: number, fund: string, needsApproval: boolean) {
  return {
    title: `صرف رواتب ${monthLabel}`,
    message: `${total} لـ${count} ${count === 1 ? 'موظف' : 'موظفين'} من «${fund}».` +
      (needsApproval ? '\nسيُعتمد مسيّر الشهر ويُقفل حضوره، وتُخصم السلف والمشتريات كما في الجدول.' : ''),
    confirmLabel: 'اصرف',
    cancelLabel: 'رجوع',
  };
}

/** Whether a line's advances may still be chosen: a calculated, approved or partly paid run, and a line neither void nor paid with nothing paid yet. */
export function advancesEditable(run: Row | null, line: Row): boolean {
  return ['calculated', 'approved', 'partially_paid'].includes(String(run?.['status'])) && !['void', 'paid'].includes(String(line['status']))
    && sign(dec(line['paid_amount'])) === 0;
}
