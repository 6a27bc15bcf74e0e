import { DocDefinition } from '../pdf-engine';
import { documentPaymentLabel, labelWithDetail, receiptPaymentLabel } from '../../receipt/payment-labels';
import { a4Document, Content, itemTable, LOCAL_ONLY_F, note, totalsBlock, TotalRow } from './a4-page';
import { clientBalanceRows, differs, foreignCurrencyNote, foreignTenderNotes, linesSum, paragraph } from './document-blocks';
import { amountOf, dateWithWeekday, DocRecord, DocumentContext, isTrue, list, money, MUTED, quantity, RED, text, unitSuffix } from './document-context';
import { centred, dashedRule, labelValue, solidRule, thermalDocument, thermalTotals } from './thermal-page';

export const CASH_CLIENT = 'زبون نقدي';
export const NO_LINES_INVOICE = 'فاتورة بمبلغٍ إجمالي بلا تفصيل أصناف.';

function isProforma(sale: DocRecord): boolean {
  return isTrue(sale['proforma']);
}

function clientName(sale: DocRecord): string {
  return text(sale, 'client_name', 'purchaser');
}

function saleDate(sale: DocRecord): unknown {
  return sale['sale_date'] || sale['created_at'];
}

/** The amount, discount and rounding rows; the lines' sum only when it differs from the amount (or, on receipts, with a discount or rounding). */
function saleTotals(ctx: DocumentContext, sale: DocRecord, items: DocRecord[], colon: string, receipt: boolean): TotalRow[] {
  const code = text(sale, 'currency_code') || null;
  const amount = amountOf(sale['amount']);
  const discount = amountOf(sale['discount']);
  const rounding = amountOf(sale['rounding']);
  const sum = linesSum(items);
  const showSum = items.length > 0 && (receipt ? discount !== 0 || rounding !== 0 || differs(sum, amount) : differs(sum, amount));
  const rows: TotalRow[] = [];
  if (showSum) rows.push({ label: (receipt ? 'المجموع' : 'مجموع الأصناف') + colon, value: money(ctx, sum, code) });
  if (discount) rows.push({ label: 'الخصم' + colon, value: money(ctx, discount, code) });
  if (rounding) rows.push({ label: 'فرق التقريب' + colon, value: money(ctx, rounding, code) });
  rows.push({ label: 'الإجمالي' + colon, value: money(ctx, amount, code), final: true });
  return rows;
}

/** The A4 sale invoice (a proforma when the sale says so). */
export function saleInvoice(ctx: DocumentContext, sale: DocRecord): DocDefinition {
  const proforma = isProforma(sale);
  const items = list(sale, 'items');
  const code = text(sale, 'currency_code') || null;
  const rows: Content[][] = items.map((item, i) => [
    { text: money(ctx, item['total_price'], code), alignment: 'left' },
    { text: money(ctx, item['price'], code), alignment: 'left' },
    { text: quantity(item['quantity']) + unitSuffix(item['unit_name']), alignment: 'center' },
    { text: text(item, 'product_name', 'name'), alignment: 'right' },
    { text: String(i + 1), alignment: 'center', color: MUTED },
  ]);
  const meta: [string, string][] = [
    ['الزبون', clientName(sale) || CASH_CLIENT],
    ['التاريخ', dateWithWeekday(ctx, saleDate(sale))],
    ...(proforma ? [] : [['الدفع', documentPaymentLabel(text(sale, 'payment_type'))] as [string, string]]),
    ['البائع', text(sale, 'created_by_name')],
  ];
  const balance = clientBalanceRows(ctx, sale);
  return a4Document(ctx, {
    title: proforma ? 'فاتورة مبدئية — غير معتمدة' : 'فاتورة بيع',
    reference: proforma ? text(sale, 'proforma_ref') : text(sale, 'serial'),
    meta,
    cancelled: isTrue(sale['is_cancelled']),
    localOnly: isTrue(sale['pendingSync']) ? LOCAL_ONLY_F : null,
    body: [
      items.length
        ? itemTable(ctx, [80, 70, 60, '*', 22], ['الإجمالي', 'السعر', 'الكمية', 'الصنف', 'م'], rows)
        : paragraph(NO_LINES_INVOICE, { color: MUTED, margin: [0, 8, 0, 8] }),
      totalsBlock(saleTotals(ctx, sale, items, '', false)),
      ...foreignTenderNotes(ctx, sale).map((n) => paragraph(n, { fontSize: 9, color: MUTED })),
      paragraph(foreignCurrencyNote(ctx, sale), { fontSize: 9, color: MUTED }),
      balance.length ? totalsBlock(balance) : null,
      note('ملاحظة: ', text(sale, 'note', 'notes')),
    ],
  });
}

function receiptItems(ctx: DocumentContext, items: DocRecord[], code: string | null): Content {
  const narrow = ctx.paper === '58mm';
  const name = (item: DocRecord) => text(item, 'product_name', 'name');
  const body = items.map((item, i) => narrow
    ? [
      { text: money(ctx, item['total_price'], code), alignment: 'left' },
      { stack: [{ text: name(item) }, { text: `${quantity(item['quantity'])}${unitSuffix(item['unit_name'])} × ${money(ctx, item['price'], code)}`, fontSize: 7.5, color: MUTED }], alignment: 'right' },
      { text: String(i + 1), alignment: 'center' },
    ]
    : [
      { text: money(ctx, item['total_price'], code), alignment: 'left' },
      { text: money(ctx, item['price'], code), alignment: 'left' },
      { text: quantity(item['quantity']) + unitSuffix(item['unit_name']), alignment: 'center' },
      { text: name(item), alignment: 'right' },
      { text: String(i + 1), alignment: 'center' },
    ]);
  const head = (narrow ? ['المجموع', 'الصنف', 'م'] : ['المجموع', 'السعر', 'الكمية', 'الصنف', 'م']).map((h) => ({ text: h, bold: true, alignment: 'center' }));
  return {
    table: { headerRows: 1, widths: narrow ? ['auto', '*', 12] : ['auto', 'auto', 'auto', '*', 12], body: [head, ...body] },
    layout: { hLineWidth: (i: number) => (i === 1 ? 0.8 : 0), vLineWidth: () => 0, paddingLeft: () => 1.5, paddingRight: () => 1.5, paddingTop: () => 1.5, paddingBottom: () => 1.5 },
    fontSize: 8.5,
  };
}

function receiptPayments(ctx: DocumentContext, sale: DocRecord, code: string | null): Content[] {
  const out: Content[] = [];
  for (const p of list(sale, 'payments')) {
    const method = text(p, 'payment_method', 'method');
    const label = labelWithDetail(method, receiptPaymentLabel(method), text(p, 'fund_name'));
    out.push(labelValue(label + ':', money(ctx, p['amount'], code)));
    if (text(p, 'reference_number')) out.push({ text: 'المرجع: ' + text(p, 'reference_number'), fontSize: 8, color: MUTED, alignment: 'right' });
    if (amountOf(p['return_amount']) > 0) {
      const cash = !text(p, 'return_method') || text(p, 'return_method') === 'cash';
      out.push(labelValue(cash ? 'الباقي المرتجع:' : 'إرجاع بنكي للباقي:', money(ctx, p['return_amount'], code)));
    }
  }
  if (amountOf(sale['change_amount']) > 0) {
    out.push(labelValue('المستلم:', money(ctx, sale['received_amount'], code)));
    out.push(labelValue('الباقي للزبون:', money(ctx, sale['change_amount'], code), { bold: true }));
  }
  return out;
}

/** The thermal sale receipt (a proforma when the sale says so). */
export function saleReceipt(ctx: DocumentContext, sale: DocRecord): DocDefinition {
  const proforma = isProforma(sale);
  const items = list(sale, 'items');
  const code = text(sale, 'currency_code') || null;
  const client = clientName(sale);
  const title: Content[] = proforma
    ? [centred('فاتورة مبدئية', { bold: true, fontSize: 12 }), centred('رقم ' + (text(sale, 'proforma_ref') || '-')),
      centred('غير معتمدة — ليست فاتورة نهائية', { fontSize: 8 })]
    : [centred(text(sale, 'serial') || '-', { bold: true, fontSize: 12 })];
  if (isTrue(sale['is_cancelled'])) title.push(centred('ملغاة', { bold: true, color: RED }));
  const notes = text(sale, 'note', 'notes');
  const balance = clientBalanceRows(ctx, sale);
  return thermalDocument(ctx, {
    title: proforma ? 'فاتورة مبدئية' : 'فاتورة ' + (text(sale, 'serial') || ''),
    body: [
      solidRule(ctx),
      ...title,
      isTrue(sale['pendingSync']) ? centred(LOCAL_ONLY_F, { fontSize: 7.5 }) : null,
      centred(dateWithWeekday(ctx, saleDate(sale)), { fontSize: 8 }),
      text(sale, 'created_by_name') ? centred('الكاشير: ' + text(sale, 'created_by_name'), { fontSize: 8 }) : null,
      client && client !== CASH_CLIENT ? labelValue('الزبون:', client) : null,
      dashedRule(ctx),
      items.length ? receiptItems(ctx, items, code) : null,
      dashedRule(ctx),
      ...thermalTotals(saleTotals(ctx, sale, items, ':', true)),
      ...receiptPayments(ctx, sale, code),
      ...foreignTenderNotes(ctx, sale).map((n) => centred(n, { fontSize: 7.5 })),
      foreignCurrencyNote(ctx, sale) ? centred(foreignCurrencyNote(ctx, sale), { fontSize: 7.5 }) : null,
      notes ? { table: { widths: ['*'], body: [[{ text: 'ملاحظات: ' + notes, alignment: 'right' }]] }, margin: [0, 4, 0, 0] } : null,
      ...(balance.length ? [dashedRule(ctx), ...thermalTotals(balance)] : []),
    ],
  });
}
