import { Thousandths, toThousandthsOr } from '../../core/money';

type Row = Record<string, unknown>;

/** One item line of a sale in the statement. */
export interface StatementItem {
  name: string;
  quantity: string;
  unit: string;
  price: Thousandths;
  total: Thousandths;
}

function itemsOf(t: Row): Row[] {
  return t['type'] === 'sale' && Array.isArray(t['items']) ? (t['items'] as Row[]) : [];
}

/** A sale's item lines as the statement expands them (none for other rows). */
export function statementItems(t: Row): StatementItem[] {
  return itemsOf(t).map((i) => ({
    name: String(i['product_name'] ?? ''),
    quantity: String(Math.round(Number(i['quantity'] ?? 0) * 1000) / 1000),
    unit: String(i['unit_name'] || i['base_unit'] || 'حبة'),
    price: toThousandthsOr(i['price'], 0),
    total: toThousandthsOr(i['total_price'], 0),
  }));
}

/**
 * A sale's profit: its items' totals less their costs, less the invoice
 * discount; null for a row that is not a sale or when an item has no cost.
 */
export function saleProfit(t: Row): Thousandths | null {
  const items = itemsOf(t);
  if (!items.length || items.some((i) => i['total_cost'] === undefined || i['total_cost'] === null || i['total_cost'] === '')) return null;
  const revenue = items.reduce((s, i) => s + toThousandthsOr(i['total_price'], 0), 0);
  const cost = items.reduce((s, i) => s + toThousandthsOr(i['total_cost'], 0), 0);
  return revenue - cost - toThousandthsOr(t['invoice_discount'] ?? 0, 0);
}
