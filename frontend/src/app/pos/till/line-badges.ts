import { Thousandths, fromNumber, moneyToText } from '../../core/money';
import { currencyDecimals } from '../../core/currencies/currency-math';
import { CartLine } from '../../domain/cart/cart-line';
import { CatalogProduct } from '../../domain/catalog/catalog-product';

/** Slack for quantities kept to three decimals, so that 0.1 + 0.2 is not over 0.3. */
const STOCK_EPSILON = 0.000000001;

/** The stock a product's lines are checked against, or null when it has none to run short of. */
function countedStock(p: CatalogProduct | undefined): number | null {
  if (!p || p.track_stock === false || p.is_variant_parent === true) return null;
  if (p.product_type === 'service' || p.product_type === 'manufactured') return null;
  if (p.stock_quantity === null || p.stock_quantity === undefined || p.stock_quantity === '') return null;
  const stock = Number(p.stock_quantity);
  return Number.isFinite(stock) ? stock : null;
}

/**
 * The lines whose product the cart asks more of than is in stock, each with
 * that stock. Lines of one product count together, in base units.
 */
export function stockShortfalls(lines: readonly CartLine[], productOf: (id: string) => CatalogProduct | undefined, inventoryOn: boolean): Map<number, number> {
  const out = new Map<number, number>();
  if (!inventoryOn) return out;
  const wanted = new Map<string, { base: number; indexes: number[] }>();
  lines.forEach((l, i) => {
    if (l.product === undefined || l.product === null) return;
    const id = String(l.product);
    const w = wanted.get(id) ?? { base: 0, indexes: [] };
    w.base += l.quantity * (l.conversion_factor || 1);
    w.indexes.push(i);
    wanted.set(id, w);
  });
  for (const [id, w] of wanted) {
    const stock = countedStock(productOf(id));
    if (stock === null || w.base - stock <= STOCK_EPSILON) continue;
    for (const i of w.indexes) out.set(i, stock);
  }
  return out;
}

/** The badge of a line asking for more than the stock, and its title. */
export function stockBadge(stock: number, quantityText: (n: number) => string): { text: string; title: string } {
  const shown = quantityText(stock);
  return {
    text: stock > 0 ? `يتجاوز المتوفّر (${shown})` : 'نفد من المخزن',
    title: `الكمية أكثر من المتوفّر في المخزن (${shown})`,
  };
}

/** "Priced in" note of a line whose price was converted from another currency, or null. */
export function convertedPriceText(line: CartLine): string | null {
  const code = line.original_price_currency;
  if (!code || line.original_foreign_price === undefined || !Number.isFinite(line.original_foreign_price)) return null;
  const amount: Thousandths = fromNumber(line.original_foreign_price);
  return `مسعّر بـ ${moneyToText(amount, currencyDecimals(code))} ${code}`;
}
