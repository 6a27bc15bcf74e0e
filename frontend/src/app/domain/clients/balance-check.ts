import { Thousandths, toThousandthsOr } from '../../core/money';

type Row = Record<string, unknown>;

export const CHECK_TIMEOUT_MS = 8_000;
export const OFFLINE_DEMAND_TEXT = 'المطالبة عبر واتساب والتحقّق من الرصيد يتطلّبان اتصالاً بالخادم';
export const NO_PHONE_TEXT = 'لا يوجد رقم هاتف لهذا الزبون';

/** A balance read afresh from the server: verified when the read answered, changed when it differs by half a cent or more. */
export interface BalanceCheck {
  state: 'verified' | 'changed' | 'unverified';
  balance: Thousandths;
  at: number;
}

/** Reads the client afresh, at most `timeoutMs`; a failed or late read leaves the screen's balance unverified. */
export async function checkBalance(read: () => Promise<Row>, onScreen: Thousandths, now: () => number, timeoutMs = CHECK_TIMEOUT_MS): Promise<BalanceCheck> {
  let timer: ReturnType<typeof setTimeout> | null = null;
  try {
    const fresh = await Promise.race([
      read(),
      new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error('timeout')), timeoutMs))),
    ]);
    const balance = toThousandthsOr(fresh['balance'], onScreen);
    return { state: Math.abs(balance - onScreen) >= 5 ? 'changed' : 'verified', balance, at: now() };
  } catch {
    return { state: 'unverified', balance: onScreen, at: now() };
  } finally {
    if (timer) clearTimeout(timer);
  }
}

/** The demand's text with its date: the check time for "{date}" (or a line added), nothing when unverified. */
export function datedDemand(rendered: string, hasDate: boolean, check: BalanceCheck, time: string): string {
  if (check.state === 'unverified') return rendered.replace(/\{date\}/g, '');
  if (hasDate) return rendered.replace(/\{date\}/g, time);
  return `${rendered}\n(الرصيد حسب سجلّاتنا حتى ${time})`;
}
