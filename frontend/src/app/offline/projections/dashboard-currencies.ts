import { addMoney, moneyToText, toThousandthsOr } from '../../core/money';
import { Row, idOf } from './projection-rows';

/** The base amount of a fund's balance in another currency; null when no rate is known. */
export type ToBase = (balance: string, currencyCode: string) => string | null;

/**
 * The dashboard's funds in the shop's currency: the summary built on the
 * device adds every fund's balance as it stands, so a dollar fund would count
 * as shekels. Each fund in another currency gets its base equivalent (kept
 * beside its own balance), and the total of active funds adds those; a fund
 * whose currency has no known rate counts as it stands, as the server's does.
 */
export function dashboardInShopCurrency(summary: Row, fundRows: readonly Row[], baseCode: string, decimals: number, toBase: ToBase): Row {
  const funds = summary['funds'];
  if (!funds || typeof funds !== 'object' || Array.isArray(funds)) return summary;
  const list = Array.isArray((funds as Row)['list']) ? ((funds as Row)['list'] as Row[]) : [];
  const currencyOf = new Map(fundRows.map((f) => [idOf(f['id']), String(f['currency_code'] ?? '').trim().toUpperCase()]));
  const base = baseCode.trim().toUpperCase();
  if (!list.some((f) => (currencyOf.get(idOf(f['id'])) || base) !== base)) return summary;
  let total = 0;
  const converted = list.map((f) => {
    const code = currencyOf.get(idOf(f['id'])) || base;
    const balance = String(f['balance'] ?? '0');
    const inBase = code === base ? null : toBase(balance, code);
    const row = code === base ? f : { ...f, currency_code: code, ...(inBase === null ? {} : { base_equivalent_balance: inBase }) };
    if (f['is_active'] !== false) total = addMoney(total, toThousandthsOr(inBase ?? balance, 0));
    return row;
  });
  return { ...summary, funds: { ...(funds as Row), total_cash: moneyToText(total, decimals), list: converted } };
}
