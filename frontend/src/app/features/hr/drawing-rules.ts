import { sign, toText } from '../../core/money';
import { amountText, readAmount } from './hr-amounts';

export interface DrawingInput {
  employee: string;
  kind: 'drawing' | 'stock';
  reason: string;
  amount: string;
  product: string;
  quantity: string;
  unitPrice: string;
  warehouse: string;
  date: string;
}

/** What each screen says about a drawing: the advances page and the employee file word it differently. */
export interface DrawingTexts {
  noEmployee: string;
  general: string;
  stock: string;
  saved: string;
  failFields: readonly string[];
  failed: string;
}

export const ADVANCES_DRAWING: DrawingTexts = {
  noEmployee: 'اختر الموظف', general: 'اكتب البيان والمبلغ', stock: 'اختر الصنف والكمية',
  saved: 'سُجّلت المسحوبات على حساب الموظف (1155)', failFields: ['detail', 'error'], failed: 'تعذّر تسجيل المسحوبات',
};

export const FILE_DRAWING: DrawingTexts = {
  noEmployee: 'اختر الموظف', general: 'اكتب البيان والمبلغ', stock: 'اختر الصنف',
  saved: 'سُجّلت المسحوبات على حسابه', failFields: ['detail'], failed: 'تعذّر التسجيل',
};

const positive = (text: string) => {
  const d = readAmount(text);
  return d !== null && sign(d) > 0 ? d : null;
};

/** The drawing as sent, or why it is refused before sending; amounts at the shop's decimals, the quantity as typed (in ASCII). */
export function drawingBody(f: DrawingInput, texts: DrawingTexts, decimals: number): { body: Record<string, unknown> } | { error: string } {
  if (!f.employee) return { error: texts.noEmployee };
  const date = /^\d{4}-\d{2}-\d{2}$/.test(f.date) ? { date: f.date } : {};
  if (f.kind === 'drawing') {
    const amount = positive(f.amount);
    if (!f.reason.trim() || !amount) return { error: texts.general };
    return { body: { employee: f.employee, kind: 'drawing', amount: amountText(amount, decimals), reason: f.reason.trim(), ...date } };
  }
  const quantity = positive(f.quantity);
  const price = readAmount(f.unitPrice);
  if (!f.product || !quantity || price === null || sign(price) < 0) return { error: texts.stock };
  return {
    body: { employee: f.employee, kind: 'stock', product: f.product, quantity: toText(quantity), unit_price: amountText(price, decimals),
      ...(f.warehouse ? { warehouse: f.warehouse } : {}), ...date },
  };
}
