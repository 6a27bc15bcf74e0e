import { Thousandths } from '../../core/money';
import { isValidPhone } from '../../core/regional/phone';
import { TillClient } from '../../domain/clients/till-clients';
import { balanceOf, looksLikePhone } from './client-match';

export type PickerFilter = 'all' | 'balance';

/**
 * The picker's rows for a search result: the current client always among
 * them (first when the search left them out), the filter "لديهم رصيد"
 * keeping non-zero balances, and the counts of both filters.
 */
export function pickerRows(matches: readonly TillClient[], current: TillClient | null, filter: PickerFilter): { rows: TillClient[]; all: number; withBalance: number } {
  const base = current && !matches.some((c) => String(c.id) === String(current.id)) ? [current, ...matches] : [...matches];
  const withBalance = base.filter((c) => balanceOf(c) !== 0);
  return { rows: filter === 'balance' ? withBalance : base, all: base.length, withBalance: withBalance.length };
}

/** The balance word of a row: what the client owes, is owed, or nothing. */
export function balanceWord(balance: Thousandths): string {
  return balance > 0 ? 'عليه' : balance < 0 ? 'له' : 'خالص';
}

/** The quick-add form starts from the search text: a phone-like text is the phone, anything else the name. */
export function quickAddStart(text: string): { name: string; phone: string } {
  const t = text.trim();
  return looksLikePhone(t) ? { name: '', phone: t } : { name: t, phone: '' };
}

/** What stops a quick add, in the order the cashier is told. */
export function quickAddProblem(name: string, phone: string, o: { phoneRequired: boolean; country: string }): string | null {
  if (!name.trim()) return 'يرجى إدخال اسم الزبون';
  if (o.phoneRequired && !phone.trim()) return 'رقم هاتف الزبون إلزامي بحسب إعدادات المتجر';
  if (phone.trim() && !isValidPhone(phone, o.country)) return 'صيغة رقم الهاتف غير صحيحة';
  return null;
}
