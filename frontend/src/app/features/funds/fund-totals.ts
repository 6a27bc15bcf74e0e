import { ZERO, add, decimal, round, toText, tryDecimal } from '../../core/money';
import { FundRow } from '../../domain/funds/fund-row';

export interface FundTotals {
  all: string;
  cash: string;
  bank: string;
  todayIn: string;
  todayOut: string;
  active: number;
  count: number;
}

/** Converts an amount of a currency to the base, or null when no rate is known. */
export type ToBase = (amount: string, code: string) => string | null;

/**
 * The list's totals over active funds in the base currency: a foreign fund
 * counts with its base equivalent (else converted), its today's figures
 * converted (else not at all). Exact sums, rounded to the base's decimals.
 */
export function fundTotals(funds: readonly FundRow[], base: string, decimals: number, toBase: ToBase, multiCurrency: boolean): FundTotals {
  const active = funds.filter((f) => f.is_active !== false);
  let all = ZERO, cash = ZERO, bank = ZERO, inn = ZERO, out = ZERO;
  for (const f of active) {
    const foreign = multiCurrency && !!f.currency_code && f.currency_code !== base;
    const bal = foreign
      ? tryDecimal(f.base_equivalent_balance ?? null) && f.base_equivalent_balance != null ? decimal(f.base_equivalent_balance) : decimal(toBase(f.balance, f.currency_code) ?? '0')
      : decimal(f.balance);
    const day = (v: unknown) => (foreign ? decimal(toBase(String(v ?? '0'), f.currency_code) ?? '0') : decimal(String(v ?? '0')));
    all = add(all, bal);
    if (f.fund_type === 'bank') bank = add(bank, bal);
    else cash = add(cash, bal);
    inn = add(inn, day(f.today_in));
    out = add(out, day(f.today_out));
  }
  const t = (d: typeof ZERO) => toText(round(d, decimals), decimals);
  return { all: t(all), cash: t(cash), bank: t(bank), todayIn: t(inn), todayOut: t(out), active: active.length, count: funds.length };
}
