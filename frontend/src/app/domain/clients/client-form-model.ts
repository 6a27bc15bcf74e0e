import { MoneyDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { readMoneyEntry } from '../../shared';
import { isValidPhone, storedPhone } from '../../core/regional/phone';
import { nameText } from '../../core/regional/user-text';

type Row = Record<string, unknown>;

export interface ClientFormValue {
  name: string;
  phone: string;
  notes: string;
  debtLimit: string;
  openingAmount: string;
  /** "debit": the client owes the shop ("عليه"); "credit": the shop owes the client ("له"). */
  openingSide: 'debit' | 'credit';
  openingDate: string;
  active: boolean;
}

export const OPENING_REFUSED = 'الرصيد الافتتاحي يجب أن يكون رقماً موجباً — اختر «له» إن كان الرصيد لصالح الزبون';

/** The form's value for a stored client (an empty form without one). */
export function formValueOf(client: Row | null, today: string, decimals: MoneyDecimals): ClientFormValue {
  const opening = toThousandthsOr(client?.['opening_balance'], 0);
  return {
    name: String(client?.['client_name'] ?? ''), phone: String(client?.['phone'] ?? ''), notes: String(client?.['notes'] ?? ''),
    debtLimit: toThousandthsOr(client?.['debt_limit'], 0) > 0 ? moneyToText(toThousandthsOr(client?.['debt_limit'], 0), decimals) : '',
    openingAmount: opening !== 0 ? moneyToText(Math.abs(opening), decimals) : '', openingSide: opening < 0 ? 'credit' : 'debit',
    openingDate: String(client?.['opening_balance_date'] ?? '') || today, active: client ? client['is_active'] !== false : true,
  };
}

/** The first problem of the form, in the order the shop's staff meet them; null when it can be sent. */
export function checkClientForm(v: ClientFormValue, o: { phoneRequired: boolean; country: string; decimals: MoneyDecimals }): { field: string; text: string } | null {
  if (!nameText(v.name)) return { field: 'name', text: 'الرجاء إدخال اسم الزبون' };
  if (o.phoneRequired && !v.phone.trim()) return { field: 'phone', text: 'رقم هاتف الزبون إلزامي بحسب سياسة المتجر' };
  if (v.phone.trim() && !isValidPhone(v.phone, o.country)) return { field: 'phone', text: 'صيغة رقم الهاتف غير صحيحة' };
  if (v.openingAmount.trim()) {
    const entry = readMoneyEntry(v.openingAmount, o.decimals, { allowNegative: true });
    if (!entry || !entry.ok || entry.value < 0) return { field: 'opening', text: OPENING_REFUSED };
  }
  if (v.debtLimit.trim()) {
    const entry = readMoneyEntry(v.debtLimit, o.decimals);
    if (entry && !entry.ok) return { field: 'limit', text: entry.error };
  }
  return null;
}

function amountOf(text: string, decimals: MoneyDecimals): number {
  const entry = readMoneyEntry(text, decimals);
  return entry && entry.ok ? entry.value : 0;
}

/** The fields sent: empty texts left out, the opening balance negated for the credit side. */
export function clientFields(v: ClientFormValue, o: { decimals: MoneyDecimals; create: boolean; withOpening: boolean }): Row {
  const out: Row = { client_name: nameText(v.name) };
  const phone = storedPhone(v.phone);
  if (phone) out['phone'] = phone;
  if (v.notes.trim()) out['notes'] = v.notes.trim();
  const limit = amountOf(v.debtLimit, o.decimals);
  out['debt_limit'] = moneyToText(limit > 0 ? limit : 0, o.decimals);
  if (o.create || o.withOpening) {
    const amount = amountOf(v.openingAmount, o.decimals);
    out['opening_balance'] = moneyToText(v.openingSide === 'credit' ? -amount : amount, o.decimals);
    out['opening_balance_date'] = v.openingDate;
  }
  out['is_active'] = o.create ? true : v.active;
  return out;
}
