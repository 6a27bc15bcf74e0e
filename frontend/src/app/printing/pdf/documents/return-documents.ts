import { DocDefinition } from '../pdf-engine';
import { a4Document, Content, itemTable, LOCAL_ONLY_M, note, totalsBlock, TotalRow } from './a4-page';
import { paragraph } from './document-blocks';
import { amountOf, dateWithWeekday, DocRecord, DocumentContext, isTrue, list, money, MUTED, quantity, RED, text, unitSuffix } from './document-context';
import { CASH_CLIENT } from './sale-documents';
import { centred, dashedRule, labelValue, solidRule, thermalDocument, thermalTotals } from './thermal-page';

export const NO_LINES_RETURN = 'مرتجع بمبلغٍ إجمالي بلا تفصيل أصناف.';

const REFUND_LABELS: Record<string, string> = { cash: 'نقدي', bank: 'بنكي', credit: 'خصم من حساب الزبون' };

function refundMethod(ret: DocRecord): string {
  return text(ret, 'refund_method', 'return_method', 'payment_type') || 'cash';
}

/** The original sales a return names: its own, else those of its lines. */
function originalSales(ret: DocRecord): string[] {
  const own = text(ret, 'sale_serial');
  if (own) return [own];
  return [...new Set(list(ret, 'items').map((i) => text(i, 'sale_serial')).filter(Boolean))];
}

/** The balance rows of a return refunded on the client's account. */
function creditRows(ctx: DocumentContext, ret: DocRecord): TotalRow[] {
  const raw = ret['client_balance_before'];
  if (refundMethod(ret) !== 'credit' || raw === null || raw === undefined || raw === '' || !Number.isFinite(Number(raw))) return [];
  const before = Number(raw);
  const amount = amountOf(ret['amount']);
  const after = before - amount;
  return [
    { label: 'الرصيد السابق', value: money(ctx, before) },
    { label: 'قيمة المرتجع', value: '-' + money(ctx, amount) },
    after > 0 ? { label: 'الرصيد المطلوب', value: money(ctx, after), final: true } : { label: 'الرصيد بعد المرتجع', value: money(ctx, Math.abs(after)), final: true },
  ];
}

function lineName(item: DocRecord, single: boolean): Content {
  const extra: string[] = [];
  if (!single && text(item, 'sale_serial')) extra.push('فاتورة: ' + text(item, 'sale_serial'));
  if (amountOf(item['discount'])) extra.push('خصم: -' + text(item, 'discount'));
  return { stack: [{ text: text(item, 'product_name', 'name') }, ...extra.map((e) => ({ text: e, fontSize: 8, color: MUTED }))], alignment: 'right' };
}

/** The A4 sale return notice. */
export function saleReturnInvoice(ctx: DocumentContext, ret: DocRecord): DocDefinition {
  const items = list(ret, 'items');
  const sales = originalSales(ret);
  const single = sales.length <= 1;
  const rows = items.map((item, i) => [
    { text: money(ctx, item['total_price']), alignment: 'left' },
    { text: money(ctx, item['price']), alignment: 'left' },
    { text: quantity(item['quantity']) + unitSuffix(item['unit_name']), alignment: 'center' },
    lineName(item, single),
    { text: String(i + 1), alignment: 'center', color: MUTED },
  ]);
  const credit = creditRows(ctx, ret);
  return a4Document(ctx, {
    title: 'إشعار مرتجع مبيعات',
    reference: text(ret, 'serial'),
    meta: [
      ['الزبون', text(ret, 'client_name') || CASH_CLIENT],
      ['التاريخ', dateWithWeekday(ctx, ret['return_date'] || ret['created_at'])],
      ['طريقة الإرجاع', REFUND_LABELS[refundMethod(ret)] ?? refundMethod(ret)],
      ['الفاتورة الأصلية', sales.join('، ')],
      ['المسؤول', text(ret, 'created_by_name')],
    ],
    cancelled: isTrue(ret['is_cancelled']),
    localOnly: isTrue(ret['pendingSync']) ? LOCAL_ONLY_M : null,
    body: [
      items.length ? itemTable(ctx, [80, 70, 60, '*', 22], ['الإجمالي', 'السعر', 'الكمية', 'الصنف', 'م'], rows)
        : paragraph(NO_LINES_RETURN, { color: MUTED, margin: [0, 8, 0, 8] }),
      totalsBlock([{ label: 'إجمالي المرتجع', value: money(ctx, ret['amount']), final: true }]),
      credit.length ? totalsBlock(credit) : null,
      note('السبب: ', text(ret, 'reason')),
      note('ملاحظة: ', text(ret, 'note', 'notes')),
    ],
  });
}

/** The thermal sale return. */
export function saleReturnReceipt(ctx: DocumentContext, ret: DocRecord): DocDefinition {
  const items = list(ret, 'items');
  const sales = originalSales(ret);
  const single = sales.length <= 1;
  const client = text(ret, 'client_name');
  const credit = creditRows(ctx, ret);
  return thermalDocument(ctx, {
    title: 'مرتجع مبيعات ' + text(ret, 'serial'),
    body: [
      solidRule(ctx),
      centred('مرتجع مبيعات', { bold: true, fontSize: 12 }),
      centred(text(ret, 'serial') || '-', { bold: true }),
      isTrue(ret['is_cancelled']) ? centred('مرتجع ملغى — لا أثر له', { bold: true, color: RED }) : null,
      isTrue(ret['pendingSync']) ? centred(LOCAL_ONLY_M, { fontSize: 7.5 }) : null,
      centred(dateWithWeekday(ctx, ret['return_date'] || ret['created_at']), { fontSize: 8 }),
      client && client !== CASH_CLIENT ? labelValue('الزبون:', client) : null,
      labelValue('طريقة الإرجاع:', REFUND_LABELS[refundMethod(ret)] ?? refundMethod(ret)),
      sales.length ? labelValue('الفاتورة الأصلية:', sales.join('، ')) : null,
      dashedRule(ctx),
      ...(items.length
        ? items.map((item) => ({
          columns: [{ width: 'auto', text: money(ctx, item['total_price']) }, { width: '*', ...(lineName(item, single) as object) }], columnGap: 4,
        }))
        : [centred(NO_LINES_RETURN, { fontSize: 8 })]),
      dashedRule(ctx),
      ...thermalTotals([{ label: 'إجمالي المرتجع:', value: money(ctx, ret['amount']), final: true }]),
      ...(credit.length ? [dashedRule(ctx), ...thermalTotals(credit)] : []),
      text(ret, 'reason') ? paragraph('السبب: ' + text(ret, 'reason')) : null,
      text(ret, 'note', 'notes') ? paragraph('ملاحظة: ' + text(ret, 'note', 'notes')) : null,
    ],
  });
}
