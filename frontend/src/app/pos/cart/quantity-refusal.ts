import { QUANTITY_FRACTION_LIMIT, readQuantityEntry } from '../../shared/input/decimal-entry';

export interface QuantityRefusal {
  title: string;
  detail: string | null;
}

const NOT_ABOVE_ZERO = 'الكمية يجب أن تكون أكبر من صفر';
const USE_RETURNS = 'لإرجاع صنف استخدم «المرتجعات» لا كميةً سالبة';

/**
 * Why a quantity typed on a cart line was refused. Anything that is not a
 * number above zero (empty, zero, negative, unreadable) points the cashier
 * to returns; a readable number with too many decimals says so instead.
 */
export function quantityRefusal(typed: string): QuantityRefusal {
  const r = readQuantityEntry(typed);
  if (r && !r.ok && r.error === QUANTITY_FRACTION_LIMIT) return { title: r.error, detail: null };
  return { title: NOT_ABOVE_ZERO, detail: USE_RETURNS };
}
