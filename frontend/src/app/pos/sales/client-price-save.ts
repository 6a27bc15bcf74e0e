import { MoneyDecimals, fromNumber, moneyToText, quantize } from '../../core/money';
import { CartLine } from '../../domain/cart/cart-line';
import { ClientPriceBook } from '../../domain/cart/pos-cart.service';

const cents = (x: number) => quantize(fromNumber(x), 2);

/**
 * The product lines whose price (to cents) is not their list price and is
 * not already the client's book price for that list price: what saving the
 * client's prices would write.
 */
export function unsavedClientPrices(lines: readonly CartLine[], book: ClientPriceBook | null): CartLine[] {
  return lines.filter((l) => {
    if (l.product === undefined || l.list_price === undefined || cents(l.price) === cents(l.list_price)) return false;
    const row = book?.book[`${l.product}|${l.product_unit ?? ''}`];
    const sameList = row !== undefined && (row.list_price === undefined || !Number.isFinite(row.list_price) || cents(row.list_price) === cents(l.list_price));
    return !(row && sameList && cents(row.price) === cents(l.price));
  });
}

/** The question before a sale whose prices could become the client's own. */
export function clientPriceQuestion(lines: readonly CartLine[], clientName: string | null, decimals: MoneyDecimals) {
  const items = lines.slice(0, 3).map((l) => `«${l.product_name}» بـ${moneyToText(fromNumber(l.price), decimals)}`);
  const more = lines.length > 3 ? ` و${lines.length - 3} غيرها` : '';
  return {
    title: `احفظ الأسعار لـ${clientName?.trim() || 'الزبون'}؟`,
    message: `${items.join('، ')}${more} — تصير سعره الخاص، وتنزل بها في فاتورته القادمة.`,
    confirmLabel: 'احفظها له',
    extraLabel: 'بِع بدون حفظ',
    cancelLabel: 'رجوع',
  } as const;
}
