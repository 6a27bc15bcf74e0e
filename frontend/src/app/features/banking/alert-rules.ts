import { ZERO, compare, toText, tryDecimal } from '../../core/money';
import type { FundRow } from '../../domain/funds/fund-row';

export type LinkTarget = 'deposit' | 'client_payment';

/** The funds a link may record into: active bank funds for a deposit, every active fund for a client's payment. */
export function linkFunds(funds: readonly FundRow[], target: LinkTarget): FundRow[] {
  return funds.filter((f) => f.is_active !== false && (target === 'client_payment' || f.fund_type === 'bank'));
}

/** The fund chosen when the kind changes: kept while offered, else the first bank fund, else the first offered. */
export function linkFund(funds: readonly FundRow[], target: LinkTarget, current: string | null): string | null {
  const offered = linkFunds(funds, target);
  if (current && offered.some((f) => f.id === current)) return current;
  return (offered.find((f) => f.fund_type === 'bank') ?? offered[0])?.id ?? null;
}

/** The link's first failed check, or its body. */
export function linkBody(f: { target: LinkTarget; client: string | null; fund: string | null; amount: string; note: string }): { error: string } | { body: Record<string, unknown> } {
  if (f.target === 'client_payment' && !f.client) return { error: 'اختر الزبون أولاً.' };
  if (!f.fund) return { error: 'اختر الصندوق أولاً.' };
  const a = tryDecimal(f.amount.trim());
  if (!f.amount.trim() || !a || compare(a, ZERO) <= 0) return { error: 'أدخل المبلغ.' };
  return { body: { target: f.target, fund: f.fund, amount: toText(a, 2), ...(f.target === 'client_payment' ? { client: f.client } : {}), ...(f.note.trim() ? { note: f.note.trim() } : {}) } };
}

export const directionLabel = (d: unknown) => (d === 'in' ? 'وارد' : d === 'out' ? 'صادر' : 'غير معروف');

/** The figures of a connection test: ended when a notice came or the last-received time moved. */
export function testArrived(before: string | null, status: { notifications?: { last_received_at?: unknown } } | null): boolean {
  const now = status?.notifications?.last_received_at;
  return !!now && String(now) !== String(before ?? '');
}

/** Approving a request: a cash fund is paid in cash, any other by bank. */
export const paymentMethodFor = (fund: Pick<FundRow, 'fund_type'> | undefined) => (fund?.fund_type === 'cash' ? 'cash' : 'bank');

/** A client's balance as the requests show it. */
export function balanceText(balance: unknown, money: (v: string) => string): string {
  const b = tryDecimal(String(balance ?? '0')) ?? ZERO;
  const c = compare(b, ZERO);
  if (c === 0) return 'حسابه خالص';
  return c > 0 ? `عليه ${money(toText(b, 2))}` : `له ${money(toText({ ...b, units: -b.units }, 2))}`;
}

/** A channel's first failed check. */
export function channelError(c: { kind: string; provider_name: string; phone: string; iban: string; account_number: string }): string | null {
  if (!c.provider_name.trim()) return 'اكتب اسم المحفظة أو البنك.';
  if (c.kind === 'wallet' && !c.phone.trim()) return 'المحفظة تحتاج رقم الجوال المرتبط بها.';
  if (c.kind === 'bank' && !c.iban.trim() && !c.account_number.trim() && !c.phone.trim()) return 'أدخل الإيبان أو رقم الحساب أو الجوال المرتبط به.';
  return null;
}
