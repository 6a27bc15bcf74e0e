import { documentPaymentLabel } from '../../receipt/payment-labels';
import { DocDefinition } from '../pdf-engine';
import { a4Document, Content, itemTable, LOCAL_ONLY_F, totalsBlock, TotalRow } from './a4-page';
import { paragraph } from './document-blocks';
import { amountOf, dateOnly, DocRecord, DocumentContext, isTrue, list, money, MUTED, quantity, text, unitSuffix } from './document-context';
import { centred, dashedRule, labelValue, solidRule, thermalDocument, thermalTotals } from './thermal-page';

const DOTS = '........................................';

function paidAndLeft(ctx: DocumentContext, purchase: DocRecord, colon: string): TotalRow[] {
  if (text(purchase, 'payment_type') !== 'credit' && !text(purchase, 'paid_amount')) return [];
  const paid = amountOf(purchase['paid_amount']);
  return [
    { label: 'المدفوع' + colon, value: money(ctx, paid) },
    { label: 'المتبقي للمورد' + colon, value: money(ctx, amountOf(purchase['amount']) - paid) },
  ];
}

function signatureBox(title: string): Content {
  return {
    table: { widths: ['*'], body: [[{ stack: [{ text: title, bold: true }, { text: 'الاسم: ' + DOTS, margin: [0, 8, 0, 0] }, { text: 'التوقيع: ' + DOTS, margin: [0, 8, 0, 0] }], alignment: 'right' }]] },
    layout: { hLineColor: () => '#e2e8f0', vLineColor: () => '#e2e8f0' },
  };
}

/** The A4 purchase invoice and goods receipt, with a checking column and two signature boxes. */
export function purchaseInvoice(ctx: DocumentContext, purchase: DocRecord): DocDefinition {
  const items = list(purchase, 'items');
  const rows = items.map((item, i) => {
    const under = [
      text(item, 'expiry_date') ? 'صلاحية: ' + dateOnly(ctx, item['expiry_date']) : '',
      text(item, 'warehouse_name') ? 'مخزن: ' + text(item, 'warehouse_name') : '',
    ].filter(Boolean);
    return [
      { text: '[   ]', alignment: 'center', color: MUTED },
      { text: money(ctx, item['total_price'] ?? amountOf(item['cost']) * amountOf(item['quantity'])), alignment: 'left' },
      { text: money(ctx, item['cost'] ?? item['price']), alignment: 'left' },
      { text: quantity(item['quantity']) + unitSuffix(item['unit_name']), alignment: 'center' },
      { stack: [{ text: text(item, 'product_name', 'name') }, ...under.map((u) => ({ text: u, fontSize: 8, color: MUTED }))], alignment: 'right' },
      { text: String(i + 1), alignment: 'center', color: MUTED },
    ];
  });
  const sum = items.reduce((s, i) => s + amountOf(i['total_price'] ?? amountOf(i['cost']) * amountOf(i['quantity'])), 0);
  const payment = [documentPaymentLabel(text(purchase, 'payment_type')), text(purchase, 'warehouse_name')].filter((p) => p && p !== '-').join(' · ');
  return a4Document(ctx, {
    title: 'فاتورة مشتريات واستلام بضاعة',
    reference: text(purchase, 'serial'),
    meta: [
      ['المورّد', text(purchase, 'supplier_name') || 'مورّد غير محدد'],
      ['التاريخ', dateOnly(ctx, purchase['purchase_date'] || purchase['created_at'])],
      ['مرجع المورد', text(purchase, 'supplier_invoice_number', 'reference')],
      ['الدفع', payment],
      ['المسجّل', text(purchase, 'created_by_name')],
    ],
    cancelled: isTrue(purchase['is_cancelled']),
    localOnly: isTrue(purchase['pendingSync']) ? LOCAL_ONLY_F : null,
    body: [
      itemTable(ctx, [40, 70, 65, 55, '*', 22], ['مطابقة', 'الإجمالي', 'التكلفة', 'الكمية', 'الصنف', 'م'], rows),
      totalsBlock([
        { label: 'مجموع الأصناف', value: money(ctx, sum) },
        ...(amountOf(purchase['discount']) ? [{ label: 'الخصم', value: money(ctx, purchase['discount']) }] : []),
        { label: 'إجمالي الفاتورة', value: money(ctx, purchase['amount']), final: true },
        ...paidAndLeft(ctx, purchase, ''),
      ]),
      { columns: [signatureBox('المدقق · المحاسب المسؤول:'), signatureBox('أمين المستودع · مستلم البضاعة:')], columnGap: 16, margin: [0, 16, 0, 0] },
    ],
  });
}

/** The thermal purchase receipt. */
export function purchaseReceipt(ctx: DocumentContext, purchase: DocRecord): DocDefinition {
  const items = list(purchase, 'items');
  return thermalDocument(ctx, {
    title: 'فاتورة مشتريات ' + text(purchase, 'serial'),
    body: [
      solidRule(ctx),
      centred('فاتورة مشتريات', { bold: true, fontSize: 12 }),
      centred(text(purchase, 'serial') || '-'),
      labelValue('المورد:', text(purchase, 'supplier_name') || 'مورّد غير محدد'),
      labelValue('التاريخ:', dateOnly(ctx, purchase['purchase_date'] || purchase['created_at'])),
      text(purchase, 'supplier_invoice_number') ? labelValue('رقم فاتورة المورد:', text(purchase, 'supplier_invoice_number')) : null,
      text(purchase, 'warehouse_name') ? labelValue('المستودع:', text(purchase, 'warehouse_name')) : null,
      dashedRule(ctx),
      ...items.map((item) => labelValue(`${text(item, 'product_name', 'name')} × ${quantity(item['quantity'])}`, money(ctx, item['total_price'] ?? amountOf(item['cost']) * amountOf(item['quantity'])))),
      dashedRule(ctx),
      ...thermalTotals([
        { label: 'الإجمالي:', value: money(ctx, purchase['amount']), final: true },
        ...(amountOf(purchase['discount']) ? [{ label: 'الخصم:', value: money(ctx, purchase['discount']) }] : []),
        ...paidAndLeft(ctx, purchase, ':'),
      ]),
      paragraph('توقيع المستلم: ' + DOTS.slice(0, 16), { margin: [0, 10, 0, 0] }),
    ],
  });
}
