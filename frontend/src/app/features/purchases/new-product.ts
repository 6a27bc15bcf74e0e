import { MoneyDecimals, Thousandths, moneyToText } from '../../core/money';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { errorBody, fieldText } from '../../core/session/http-errors';

type Row = Record<string, unknown>;

/** A product made from the invoice's picker; prices in thousandths. */
export interface NewProduct {
  product_name: string;
  barcode: string;
  purchase_price: Thousandths;
  sale_price: Thousandths;
  unit: string;
  category: string;
}

/** The picker's text starts the form: digits go to the barcode, anything else to the name. */
export function newProductFrom(query: string): NewProduct {
  const q = query.trim();
  const code = /^\d{4,}$/.test(q);
  return { product_name: code ? '' : q, barcode: code ? q : '', purchase_price: 0, sale_price: 0, unit: 'حبة', category: '' };
}

export function newProductProblem(p: NewProduct): string | null {
  if (!p.product_name.trim()) return 'الرجاء إدخال اسم الصنف';
  if (p.purchase_price < 0 || p.sale_price < 0) return 'لا يُقبل سعر بالسالب';
  return null;
}

/** The product sent: barcode and category only when given. */
export function newProductBody(p: NewProduct, d: MoneyDecimals): Row {
  return {
    product_name: p.product_name.trim(), ...(p.barcode.trim() ? { barcode: p.barcode.trim() } : {}), purchase_price: moneyToText(p.purchase_price, d),
    sale_price: moneyToText(p.sale_price, d), unit: p.unit.trim() || 'حبة', ...(p.category ? { category: p.category } : {}), is_active: true,
  };
}

/** A refused product: the server's first barcode error, else the default. */
export function newProductErrorText(error: unknown): string {
  if (error instanceof OfflineWriteError) return error.message;
  return fieldText(errorBody(error), 'barcode') ?? 'فشل إنشاء الصنف. تحقّق من الاسم والباركود.';
}
