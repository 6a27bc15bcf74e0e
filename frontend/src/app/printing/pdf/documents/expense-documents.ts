import { DocDefinition } from '../pdf-engine';
import { a4Document, Content, LOCAL_ONLY_M, totalsBlock } from './a4-page';
import { paragraph } from './document-blocks';
import { amountOf, dateWithWeekday, DocRecord, DocumentContext, isTrue, money, RED, text } from './document-context';
import { centred, dashedRule, labelValue, solidRule, thermalDocument } from './thermal-page';

export const NO_CATEGORY = 'بدون تصنيف';

const category = (e: DocRecord) => text(e, 'categoryName') || NO_CATEGORY;
const shift = (e: DocRecord) => (text(e, 'shiftNumber') ? '#' + text(e, 'shiftNumber') : '');
const pending = (e: DocRecord) => isTrue(e['pendingSync']) && !text(e, 'serial');

function signature(label: string): Content {
  return { stack: [{ text: label, alignment: 'center' }, { text: '..............................', alignment: 'center', margin: [0, 18, 0, 0] }] };
}

/** The A4 expense voucher (or the voucher of its reversal). */
export function expenseVoucher(ctx: DocumentContext, e: DocRecord): DocDefinition {
  const reversal = isTrue(e['isReversal']);
  const amount = Math.abs(amountOf(e['amount']));
  return a4Document(ctx, {
    title: reversal ? 'سند إلغاء مصروف (قيد عكسي)' : 'سند صرف مصروف',
    reference: text(e, 'serial'),
    meta: [
      ['البند', category(e)],
      ['التاريخ', dateWithWeekday(ctx, e['date'])],
      ['الصندوق', text(e, 'fundName')],
      ['بواسطة', text(e, 'createdBy')],
      ['الوردية', shift(e)],
    ],
    cancelled: isTrue(e['isCancelled']),
    localOnly: pending(e) ? LOCAL_ONLY_M : null,
    body: [
      totalsBlock([{ label: reversal ? 'المبلغ المُرجَع' : 'المبلغ المصروف', value: money(ctx, amount), final: true }]),
      text(e, 'amountInWords') ? { text: [{ text: 'المبلغ كتابةً: ', bold: true }, { text: text(e, 'amountInWords') }], alignment: 'right', margin: [0, 4, 0, 0] } : null,
      text(e, 'description') ? paragraph('البيان والتفاصيل:', { bold: true, margin: [0, 10, 0, 2] }) : null,
      paragraph(text(e, 'description')),
      { columns: [signature('توقيع المحاسب / المعتمد'), signature('توقيع المستلم')], margin: [0, 30, 0, 0] },
    ],
  });
}

/** The thermal expense slip. */
export function expenseSlip(ctx: DocumentContext, e: DocRecord): DocDefinition {
  const reversal = isTrue(e['isReversal']);
  const title = reversal ? 'إلغاء مصروف' : 'سند مصروف';
  const description = text(e, 'description');
  return thermalDocument(ctx, {
    title: `${title} ${text(e, 'serial')}`.trim(),
    body: [
      solidRule(ctx),
      centred(title, { bold: true, fontSize: 12 }),
      isTrue(e['isCancelled']) ? centred('ملغى', { bold: true, color: RED }) : null,
      labelValue('الرقم:', text(e, 'serial') || 'بانتظار الترقيم'),
      labelValue('التاريخ:', dateWithWeekday(ctx, e['date'])),
      text(e, 'createdBy') ? labelValue('بواسطة:', text(e, 'createdBy')) : null,
      labelValue('البند:', category(e)),
      text(e, 'fundName') ? labelValue('الصندوق:', text(e, 'fundName')) : null,
      shift(e) ? labelValue('الوردية:', shift(e)) : null,
      pending(e) ? centred(LOCAL_ONLY_M, { fontSize: 8 }) : null,
      dashedRule(ctx),
      labelValue('المبلغ:', money(ctx, Math.abs(amountOf(e['amount']))), { bold: true, fontSize: 13 }),
      description ? {
        table: { widths: ['*'], body: [[{ text: 'البيان: ' + description, alignment: 'right' }]] },
        layout: { hLineWidth: () => 0.8, vLineWidth: () => 0.8 }, margin: [0, 4, 0, 0],
      } : null,
      { text: 'توقيع المستلم: ..............................', alignment: 'right', margin: [0, 14, 0, 0] },
    ],
  });
}
