import { DocDefinition } from '../pdf-engine';
import { amountOf, DocRecord, DocumentContext, formatStamp, isTrue, money, text } from './document-context';
import { centred, dashedRule, labelValue, solidRule, thermalDocument } from './thermal-page';

const ROWS: [string, string][] = [
  ['الرصيد الافتتاحي', 'opening_balance'], ['مبيعات نقدية', 'cash_sales'], ['مبيعات شبكة/بنك', 'bank_sales'],
  ['مبيعات آجلة', 'credit_sales'], ['إيداع بالدرج', 'cash_in'], ['سحب من الدرج', 'cash_out'],
];

/** The counted difference's word: short, over or matching. */
export function differenceWord(difference: number): string {
  return difference < 0 ? 'عجز' : difference > 0 ? 'فائض' : 'مطابق';
}

/** The thermal closing report of a shift. */
export function shiftThermalReport(ctx: DocumentContext, shift: DocRecord): DocDefinition {
  const present = (v: unknown) => v !== null && v !== undefined && v !== '';
  const counted = shift['counted_cash'];
  const hasCount = present(counted);
  // A shift whose figures are hidden from the cashier prints neither the expected cash nor the difference.
  const hasExpected = present(shift['expected_cash']);
  const showDifference = hasCount && hasExpected && !isTrue(shift['variance_hidden']);
  const difference = showDifference ? amountOf(counted) - amountOf(shift['expected_cash']) : 0;
  const b = ctx.branding;
  return thermalDocument(ctx, {
    title: 'تقرير إغلاق الوردية (Z-Report)',
    footerNote: false,
    body: [
      solidRule(ctx),
      centred('تقرير إغلاق الوردية (Z-Report)', { bold: true, fontSize: ctx.paper === '58mm' ? 9 : 11 }),
      labelValue('وردية رقم: ', text(shift, 'id', 'number')),
      labelValue('الكاشير: ', text(shift, 'cashier_name', 'user_name')),
      labelValue('الفتح: ', formatStamp(ctx, shift['opened_at'])),
      labelValue('الإغلاق: ', formatStamp(ctx, shift['closed_at'])),
      dashedRule(ctx),
      ...ROWS.map(([label, key]) => labelValue(label, money(ctx, shift[key]))),
      labelValue('عدد الفواتير', String(Math.trunc(amountOf(shift['sales_count'])))),
      dashedRule(ctx),
      hasExpected ? labelValue('المتوقع في الصندوق', money(ctx, shift['expected_cash']), { bold: true }) : null,
      hasCount ? labelValue('المعدود الفعلي', money(ctx, counted)) : null,
      showDifference ? labelValue(`الفارق (${differenceWord(difference)})`, money(ctx, Math.abs(difference)), { bold: true }) : null,
      b.showTaxDisclaimer && b.taxDisclaimer ? centred(b.taxDisclaimer, { fontSize: 7, margin: [0, 6, 0, 0] }) : null,
    ],
  });
}
