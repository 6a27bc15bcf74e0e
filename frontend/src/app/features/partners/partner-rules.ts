import { MoneyDecimals, moneyToText } from '../../core/money';
import { readMoneyEntry } from '../../shared/input/decimal-entry';

export interface Partner {
  id: number | string;
  name: string;
  phone?: string;
  email?: string;
  profit_percentage: string;
  current_balance: string;
  is_active: boolean;
  notes?: string;
}

export type MovementType = 'capital_addition' | 'cash_withdrawal' | 'profit_distribution' | 'capital_withdrawal';

export interface PartnerMovement {
  id: number | string;
  partner: number | string;
  transaction_type: MovementType;
  transaction_type_display?: string;
  amount: string;
  fund: number | string | null;
  fund_name: string | null;
  balance_after: string;
  notes: string;
  is_cancelled: boolean;
  created_at: string;
}

export const MOVEMENT_TYPES: { id: MovementType; label: string }[] = [
  { id: 'capital_addition', label: 'إيداع وزيادة رأس المال (+)' },
  { id: 'cash_withdrawal', label: 'مسحوبات شخصية نقدية (-)' },
  { id: 'profit_distribution', label: 'استحقاق توزيع أرباح (+)' },
  { id: 'capital_withdrawal', label: 'تخفيض وسحب من رأس المال (-)' },
];

export interface PartnerDraft {
  name: string;
  phone: string;
  email: string;
  notes: string;
  profit_percentage: string;
  opening_balance: string;
  is_active: boolean;
}

/** The share as typed, within 0..100 (Arabic digits and "٫" read); null when it is not. */
export function readShare(text: string): string | null {
  const r = readMoneyEntry(text.trim() || '0', 3);
  if (!r || !r.ok || r.value > 100_000) return null;
  return moneyToText(r.value, 2);
}

export function partnerFormError(d: PartnerDraft): string | null {
  if (!d.name.trim()) return 'الرجاء إدخال اسم الشريك';
  if (readShare(d.profit_percentage) === null) return 'الرجاء إدخال نسبة أرباح صحيحة بين 0 و 100%';
  return null;
}

/**
 * What a save sends: empty texts left out; the opening balance only when
 * creating, since a balance sent back with an edit would undo the
 * movements recorded since the form was read.
 */
export function partnerBody(d: PartnerDraft, creating: boolean, decimals: MoneyDecimals): Record<string, unknown> {
  const body: Record<string, unknown> = { name: d.name.trim(), profit_percentage: readShare(d.profit_percentage), is_active: d.is_active };
  for (const k of ['phone', 'email', 'notes'] as const) if (d[k].trim()) body[k] = d[k].trim();
  if (creating) {
    const r = readMoneyEntry(d.opening_balance || '0', decimals, { allowNegative: true });
    body['current_balance'] = moneyToText(r?.ok ? r.value : 0, decimals);
  }
  return body;
}

export interface MovementDraft {
  partner: string;
  transaction_type: MovementType;
  amount: string;
  fund: string;
  notes: string;
}

export function movementError(d: MovementDraft, decimals: MoneyDecimals): string | null {
  if (!d.partner) return 'الرجاء اختيار الشريك';
  const r = readMoneyEntry(d.amount, decimals);
  if (!r || !r.ok || r.value <= 0) return 'الرجاء إدخال مبلغ صحيح أكبر من الصفر';
  return null;
}

/** The movement's body: a positive amount (the type gives the sign), the fund only when one is chosen. */
export function movementBody(d: MovementDraft, decimals: MoneyDecimals, clientUuid: string): Record<string, unknown> {
  const r = readMoneyEntry(d.amount, decimals);
  const body: Record<string, unknown> = { partner: d.partner, transaction_type: d.transaction_type, amount: moneyToText(r?.ok ? r.value : 0, decimals), client_uuid: clientUuid };
  if (d.fund) body['fund'] = d.fund;
  if (d.notes.trim()) body['notes'] = d.notes.trim();
  return body;
}
