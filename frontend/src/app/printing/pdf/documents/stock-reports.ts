import { Content, a4Document, itemTable } from './a4-page';
import { DocDefinition } from '../pdf-engine';
import { DocRecord, DocumentContext, money, printedAt, quantity, text } from './document-context';

export type StockReportKind = 'stock' | 'count' | 'blind' | 'low';

export const STOCK_REPORT_TITLES: Record<StockReportKind, string> = {
  stock: 'تقرير أرصدة المخزون', count: 'ورقة الجرد', blind: 'ورقة الجرد العمياء', low: 'تقرير النواقص',
};

/** A stock row as printed: money already in the shop's units (not thousandths). */
export interface StockReportRow extends DocRecord {
  product_name: string;
  barcode?: string;
  unit?: string;
  quantity: number;
  cost?: number;
  stock_value?: number;
  min_stock_alert?: number | string | null;
}

const cell = (value: string, extra: Record<string, unknown> = {}): Content => ({ text: value || '—', fontSize: 9, alignment: 'center', ...extra });
const name = (r: StockReportRow) => cell(text(r, 'product_name'), { alignment: 'right' });
const blank = (): Content => ({ text: ' ', fontSize: 9 });

/**
 * The stock reports of the stock tab, over the rows as filtered: balances
 * with their value, a count sheet with the system's quantity and a blank
 * column, the same sheet blind (no system quantity), and what is short.
 */
export function stockReport(ctx: DocumentContext, kind: StockReportKind, rows: StockReportRow[], scope: string): DocDefinition {
  const meta: [string, string][] = [['المخزن', scope], ['عدد الأصناف', String(rows.length)], ['طُبع في', printedAt(ctx)]];
  const n = (i: number) => cell(String(i + 1));
  let table: Content;
  switch (kind) {
    case 'stock': {
      const total = rows.reduce((s, r) => s + (r.stock_value ?? 0), 0);
      meta.splice(2, 0, ['قيمة المخزون', money(ctx, total)]);
      table = itemTable(ctx, ['auto', '*', 'auto', 'auto', 'auto', 'auto', 'auto'], ['#', 'الصنف', 'الباركود', 'الكمية', 'الوحدة', 'التكلفة', 'القيمة'],
        rows.map((r, i) => [n(i), name(r), cell(text(r, 'barcode')), cell(quantity(r.quantity)), cell(text(r, 'unit')), cell(money(ctx, r.cost ?? 0)), cell(money(ctx, r.stock_value ?? 0))]));
      break;
    }
    case 'count':
      table = itemTable(ctx, ['auto', '*', 'auto', 'auto', 'auto', 70, 90], ['#', 'الصنف', 'الباركود', 'الوحدة', 'رصيد النظام', 'المعدود', 'ملاحظة'],
        rows.map((r, i) => [n(i), name(r), cell(text(r, 'barcode')), cell(text(r, 'unit')), cell(quantity(r.quantity)), blank(), blank()]));
      break;
    case 'blind':
      table = itemTable(ctx, ['auto', '*', 'auto', 'auto', 80, 100], ['#', 'الصنف', 'الباركود', 'الوحدة', 'المعدود', 'ملاحظة'],
        rows.map((r, i) => [n(i), name(r), cell(text(r, 'barcode')), cell(text(r, 'unit')), blank(), blank()]));
      break;
    case 'low':
      table = itemTable(ctx, ['auto', '*', 'auto', 'auto', 'auto', 'auto'], ['#', 'الصنف', 'الباركود', 'الكمية', 'حد التنبيه', 'الوحدة'],
        rows.map((r, i) => [n(i), name(r), cell(text(r, 'barcode')), cell(quantity(r.quantity)), cell(r.min_stock_alert === null || r.min_stock_alert === undefined ? '' : quantity(r.min_stock_alert)), cell(text(r, 'unit'))]));
      break;
  }
  return a4Document(ctx, { title: STOCK_REPORT_TITLES[kind], meta, body: [table] });
}
