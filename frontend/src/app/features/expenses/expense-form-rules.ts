import { decimal, sign, sub, add, toText, compare } from '../../core/money';

type Row = Record<string, unknown>;

/** The fund's warning under the fund field, or null. Editing with the same fund counts the old amount back in. */
export function fundWarning(fund: Row | null, amount: string | null, editing: { fund: string; amount: string } | null): string | null {
  if (!fund || amount === null) return null;
  const name = String(fund['fund_name'] ?? '');
  const balance = decimal(String(fund['balance'] ?? '0'));
  const sameFund = !!editing && editing.fund === String(fund['id']);
  if (sameFund && compare(decimal(editing!.amount), decimal(amount)) === 0) return null;
  const available = sameFund ? add(balance, decimal(editing!.amount)) : balance;
  const grows = !editing || !sameFund || compare(decimal(amount), decimal(editing.amount)) > 0;
  if (sign(balance) < 0 && grows) return `رصيد «${name}» سالب (${toText(balance, 2)}) — الصرف منه يزيد العجز.`;
  if (sign(sub(decimal(amount), available)) > 0) {
    return fund['allow_negative_balance'] === true
      ? `المبلغ يتجاوز رصيد «${name}» (${toText(available, 2)}) وسينزل الصندوق تحت الصفر.`
      : `المبلغ يتجاوز رصيد «${name}» (${toText(available, 2)}) — سيُطلب منك اختيار طريقة التغطية.`;
  }
  return null;
}

/** The fund as the picker lists it: its balance, overdrawn, or accepting negatives. */
export function fundOption(fund: Row): string {
  const balance = String(fund['balance'] ?? '0.00');
  const overdrawn = balance.trim().startsWith('-') ? ' (مكشوف)' : '';
  const negative = fund['allow_negative_balance'] === true ? ' (يقبل السالب)' : '';
  return `${fund['fund_name']} — ${balance}${overdrawn}${negative}`;
}
