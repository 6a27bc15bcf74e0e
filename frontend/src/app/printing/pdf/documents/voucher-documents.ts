import { documentPaymentLabel, receiptPaymentLabel } from '../../receipt/payment-labels';
import { DocDefinition } from '../pdf-engine';
import { a4Document, Content, LOCAL_ONLY_M, note, totalsBlock, TotalRow } from './a4-page';
import { paragraph } from './document-blocks';
import { amountOf, dateOnly, DocRecord, DocumentContext, isTrue, list, money, text } from './document-context';
import { centred, dashedRule, labelValue, solidRule, thermalDocument, thermalTotals, thermalTextWidth } from './thermal-page';

function isReceipt(v: DocRecord): boolean {
  return text(v, 'type') !== 'payment';
}

function title(v: DocRecord): string {
  return isReceipt(v) ? 'سند قبض' : 'سند صرف';
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && Number.isFinite(Number(value));
}

/** A balance label's side: a client owes when positive, a supplier is owed. */
function side(v: DocRecord, balance: number): string {
  const owes = text(v, 'party') === 'supplier' ? balance < 0 : balance > 0;
  return balance === 0 ? '' : owes ? ' عليه' : ' له';
}

/** The party's balance after the voucher: its own when given, else from the amount and discount settled. */
export function voucherBalanceAfter(v: DocRecord): number | null {
  if (!present(v['balanceBefore'])) return null;
  if (present(v['balanceAfter'])) return Number(v['balanceAfter']);
  const before = Number(v['balanceBefore']);
  const settled = amountOf(v['amount']) + amountOf(v['discount']);
  const lowers = (text(v, 'party') !== 'supplier') === isReceipt(v);
  return lowers ? before - settled : before + settled;
}

function balanceRows(ctx: DocumentContext, v: DocRecord, colon: string): TotalRow[] {
  const after = voucherBalanceAfter(v);
  if (after === null) return [];
  const before = Number(v['balanceBefore']);
  const change = after - before;
  return [
    { label: 'الرصيد السابق' + side(v, before) + colon, value: money(ctx, Math.abs(before)) },
    ...(change ? [{ label: 'هذا السند' + colon, value: (change > 0 ? '+' : '-') + money(ctx, Math.abs(change)) }] : []),
    { label: 'الرصيد الحالي' + side(v, after) + colon, value: money(ctx, Math.abs(after)), final: true },
  ];
}

function signature(label: string): Content {
  return { stack: [{ text: label, alignment: 'center' }, { text: '..............................', alignment: 'center', margin: [0, 18, 0, 0] }] };
}

/** The A4 voucher. */
export function paymentVoucher(ctx: DocumentContext, v: DocRecord): DocDefinition {
  const method = text(v, 'method');
  const clearing = text(v, 'clearingSummary');
  const before = present(v['balanceBefore']) ? Number(v['balanceBefore']) : null;
  const after = voucherBalanceAfter(v);
  const image = text(v, 'attachmentImage');
  return a4Document(ctx, {
    title: title(v),
    reference: text(v, 'serial'),
    meta: [
      [text(v, 'party') === 'supplier' ? 'المورّد' : 'الزبون', text(v, 'partyName')],
      ['التاريخ', dateOnly(ctx, v['date'])],
      ['الطريقة', documentPaymentLabel(method)],
      ['مرجع التحويل', text(v, 'externalReference')],
      clearing ? [method === 'clearing' ? 'تفاصيل المقاصة' : 'المقاصة', clearing] : ['الصندوق', text(v, 'fundName')],
      ['بواسطة', text(v, 'createdBy')],
    ],
    localOnly: isTrue(v['pendingSync']) && !text(v, 'serial') ? LOCAL_ONLY_M : null,
    body: [
      totalsBlock([
        { label: 'المبلغ', value: money(ctx, v['amount']), final: true },
        ...(amountOf(v['discount']) ? [{ label: 'الخصم', value: money(ctx, v['discount']) }] : []),
        ...(before !== null ? [{ label: 'الرصيد قبل', value: money(ctx, before) }] : []),
        ...(after !== null ? [{ label: 'الرصيد بعد', value: money(ctx, after) }] : []),
      ]),
      note('ملاحظات: ', text(v, 'notes')),
      { columns: [signature('توقيع المحاسب'), signature('توقيع المستلم')], margin: [0, 24, 0, 0] },
      ...(image ? [paragraph('مرفق: صورة إشعار العملية', { bold: true, margin: [0, 16, 0, 4] }), { image, fit: [460, 320], alignment: 'center' }] : []),
    ],
  });
}

/** The thermal voucher slip. */
export function clientVoucherSlip(ctx: DocumentContext, v: DocRecord): DocDefinition {
  const parts = list(v, 'parts');
  const serials = parts.map((p) => text(p, 'serial')).filter(Boolean);
  const number = serials.length > 1 ? serials.join('، ') : text(v, 'serial') || 'بانتظار الترقيم';
  const fund = text(v, 'fundName');
  const clearing = text(v, 'clearingSummary');
  const paymentLines = (parts.length ? parts : [{ method: v['method'], fundName: fund, amount: v['amount'] }]).map((p) => {
    const label = receiptPaymentLabel(text(p, 'method'));
    const partFund = text(p, 'fundName', 'fund_name');
    return labelValue((partFund && partFund !== label ? `${label} — ${partFund}` : label) + ':', money(ctx, p['amount']));
  });
  const image = text(v, 'attachmentImage');
  const narrow = ctx.paper === '58mm';
  return thermalDocument(ctx, {
    title: `${title(v)} ${text(v, 'serial')}`.trim(),
    body: [
      solidRule(ctx),
      centred(title(v), { bold: true, fontSize: 12 }),
      labelValue(serials.length > 1 ? 'الأرقام:' : 'الرقم:', number),
      labelValue('التاريخ:', dateOnly(ctx, v['date'])),
      text(v, 'createdBy') ? labelValue('بواسطة:', text(v, 'createdBy')) : null,
      labelValue(isReceipt(v) ? 'استلمنا من:' : 'صرفنا إلى:', text(v, 'partyName')),
      dashedRule(ctx),
      ...paymentLines,
      clearing && clearing !== fund ? labelValue('تفاصيل المقاصة:', clearing) : null,
      amountOf(v['discount']) ? labelValue('الخصم:', money(ctx, v['discount'])) : null,
      labelValue(isReceipt(v) ? 'المقبوض:' : 'المصروف:', money(ctx, v['amount']), { bold: true, fontSize: 13 }),
      text(v, 'notes') ? paragraph('ملاحظات: ' + text(v, 'notes')) : null,
      ...(balanceRows(ctx, v, ':').length ? [dashedRule(ctx), ...thermalTotals(balanceRows(ctx, v, ':'))] : []),
      image ? { image, fit: [Math.min(narrow ? 120 : 180, thermalTextWidth(ctx)), 220], alignment: 'center', margin: [0, 4, 0, 0] } : null,
    ],
  });
}
