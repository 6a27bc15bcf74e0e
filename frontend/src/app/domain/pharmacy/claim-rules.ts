import { MoneyDecimals, Thousandths, addMoney, moneyToText, quantize, subtractMoney, toThousandthsOr } from '../../core/money';
import { readMoneyEntry } from '../../shared';

export type ClaimStatus = 'pending' | 'approved' | 'rejected' | 'paid' | 'cancelled';

export const CLAIM_STATUS_TEXT: Record<ClaimStatus, string> = {
  pending: 'قيد الانتظار', approved: 'معتمدة', rejected: 'مرفوضة', paid: 'مسددة', cancelled: 'ملغاة',
};
/** The claims still to settle. */
export const OPEN_STATUSES: readonly ClaimStatus[] = ['pending', 'approved', 'rejected'];
export const DEFAULT_CLAIM_FILTER = OPEN_STATUSES.join(',');

export interface InsuranceClaim {
  id: number | string;
  company: number | string;
  company_name?: string;
  policy_name?: string;
  patient_name?: string;
  card_number?: string;
  claim_date?: string;
  total_amount?: string;
  patient_share?: string;
  insurance_share: string;
  claim_status: ClaimStatus;
  rejection_reason?: string;
}

export const isOpenClaim = (c: Pick<InsuranceClaim, 'claim_status'>) => OPEN_STATUSES.includes(c.claim_status);

/** Why the claims cannot be settled together, or null: open claims of one company only. */
export function selectionError(chosen: readonly InsuranceClaim[]): string | null {
  if (!chosen.length) return 'حدّد مطالبات شركة واحدة للتسوية.';
  const company = String(chosen[0].company);
  return chosen.some((c) => String(c.company) !== company || !isOpenClaim(c)) ? 'حدّد مطالبات شركة واحدة للتسوية.' : null;
}

/** The sum of the claims' insurance shares, at the shop's decimals. */
export function claimsTotal(chosen: readonly InsuranceClaim[], decimals: MoneyDecimals): Thousandths {
  return quantize(addMoney(...chosen.map((c) => toThousandthsOr(c.insurance_share, 0))), decimals);
}

export const RECEIVED_RANGE = 'المقبوض بين صفر ومجموع المطالبات المحددة.';
export const FUND_NEEDED = 'اختر الصندوق الذي دخله المبلغ.';

export type ReceivedCheck = { ok: true; received: Thousandths; writtenOff: Thousandths } | { ok: false; error: string };

/**
 * The received amount against the claims' total, compared exactly in
 * thousandths: from 0 up to the total, so that what is written off is never
 * negative; more decimals than the shop keeps are refused after the range.
 */
export function checkReceived(text: string, total: Thousandths, decimals: MoneyDecimals, fund: string | number | null): ReceivedCheck {
  const read = readMoneyEntry(text, 3, { allowNegative: true });
  if (!read) return { ok: false, error: RECEIVED_RANGE };
  if (!read.ok) return { ok: false, error: read.error };
  if (read.value < 0 || read.value > total) return { ok: false, error: RECEIVED_RANGE };
  const atShop = readMoneyEntry(text, decimals);
  if (atShop && !atShop.ok) return { ok: false, error: atShop.error };
  if (read.value > 0 && (fund === null || fund === '')) return { ok: false, error: FUND_NEEDED };
  return { ok: true, received: read.value, writtenOff: subtractMoney(total, read.value) };
}

/** What the settlement did, in the shop's words. */
export function settledText(received: Thousandths, writtenOff: Thousandths, decimals: MoneyDecimals): string {
  const amount = moneyToText(received, decimals);
  return writtenOff > 0
    ? `سُجّل سند قبض بـ${amount}، وشُطب ${moneyToText(writtenOff, decimals)} من حساب الشركة.`
    : `سُجّل سند قبض بـ${amount} على حساب الشركة.`;
}

/** The fund type a payment method goes into. */
export const fundTypeOf = (method: string): 'cash' | 'bank' => (method === 'cash' ? 'cash' : 'bank');

/** The co-pay percentage of a policy form: 0 to 100, or the refusal. */
export function copayError(text: string): string | null {
  const read = readMoneyEntry(text, 2);
  return !read || !read.ok || read.value < 0 || read.value > 100_000 ? 'نسبة تحمّل المريض بين 0 و100.' : null;
}
