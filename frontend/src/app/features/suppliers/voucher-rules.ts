import { MoneyDecimals, Thousandths, moneyToText } from '../../core/money';

type Row = Record<string, unknown>;

export const CHECK_LABELS: Readonly<Record<string, string>> = { pending: 'قيد الانتظار', cleared: 'محصَّل', bounced: 'مرتجع' };
export const CHECK_STATUS_OFFLINE = 'تحديث حالة الشيك من هنا يتطلب اتصالاً بالخادم — يمكنك إدارته من شاشة الشيكات';
export const CHECK_STATUS_FAILED = 'تعذّر تحديث حالة الشيك';
export const VOUCHER_CANCELLED = 'تم إلغاء سند الصرف وعكس القيود بنجاح';
export const VOUCHER_CANCEL_FAILED = 'تعذّر إلغاء سند الصرف';
export const VOUCHER_EDITED = 'تم تعديل سند الصرف بنجاح وتحديث القيود والأرصدة';
export const VOUCHER_EDIT_FAILED = 'تعذر تعديل سند الصرف. يرجى التحقق من المدخلات.';
export const EDIT_BAD_AMOUNTS = 'يرجى إدخال مبلغ أو خصم صحيح أكبر من الصفر';
export const EDIT_NO_FUND = 'يرجى تحديد الصندوق الذي سيتم الصرف منه';
export const EDIT_NO_DATE = 'يرجى تحديد تاريخ السند';

/** The methods of the edit dialog, with their labels there. */
export const EDIT_METHODS: readonly { id: string; label: string }[] = [
  { id: 'cash', label: 'نقدي' }, { id: 'bank', label: 'بطاقة / بنك' }, { id: 'bank_transfer', label: 'حوالة بنكية' }, { id: 'check', label: 'شيك' },
];

const quoted = (name: unknown) => `"${String(name ?? '') || 'مورّد'}"`;

/** What cancelling a voucher asks, or why it is refused. */
export type CancelPlan = { refused: string } | { title: string; message: string; confirmLabel: string };

/**
 * A clearing voucher made by a sale is cancelled from that sale; a clearing
 * voucher asks about the client's receipt that goes with it; any other one
 * asks about reversing its money.
 */
export function cancelPlan(v: Row, amount: string): CancelPlan {
  const info = (v['clearing_info'] ?? {}) as Row;
  const clearing = v['payment_method'] === 'clearing' || info['is_clearing'] === true;
  if (clearing && info['source_type'] === 'sale') {
    const serial = String(info['source_serial'] ?? '');
    return {
      refused: serial
        ? `هذه الدفعة جزء من فاتورة البيع (${serial}). لإلغائها أو تعديلها انتقل إلى فاتورة البيع.`
        : 'هذه الدفعة مرتبطة بفاتورة بيع ويجب إلغاؤها من الفاتورة نفسها.',
    };
  }
  if (clearing) {
    return {
      title: 'إلغاء دفعة المقاصة', confirmLabel: 'نعم، إلغاء السند',
      message: `ستُلغى دفعة المقاصة بقيمة ${amount} للمورد ${quoted(v['supplier_name'])} وسند الزبون المقابل لها، ويعود رصيدا الطرفين لما كانا عليه.`,
    };
  }
  return {
    title: 'إلغاء سند الصرف', confirmLabel: 'نعم، إلغاء السند',
    message: `هل أنت متأكد من إلغاء سند الصرف بقيمة ${amount} للمورد ${quoted(v['supplier_name'])}؟ سيتم عكس الأثر المالي في رصيد المورد والصندوق واليومية العامة.`,
  };
}

/** Vouchers that cannot be edited from the archive: clearing and offset ones follow their source. */
export function editable(v: Row): boolean {
  return v['is_cancelled'] !== true && !['clearing', 'offset'].includes(String(v['payment_method'] ?? ''));
}

export interface VoucherEdit {
  amount: Thousandths;
  discount: Thousandths;
  method: string;
  fund: string;
  date: string;
  reference: string;
  notes: string;
  bankAccount: string;
  checkNumber: string;
  bankName: string;
  dueDate: string;
}

/** The edit's first refusal, or null. */
export function editProblem(e: Pick<VoucherEdit, 'amount' | 'discount' | 'fund' | 'date'>): string | null {
  if (e.amount < 0 || e.discount < 0 || (e.amount === 0 && e.discount === 0)) return EDIT_BAD_AMOUNTS;
  if (e.amount > 0 && !e.fund) return EDIT_NO_FUND;
  if (!/^\d{4}-\d{2}-\d{2}$/.test(e.date) || Number.isNaN(Date.parse(`${e.date}T12:00:00`))) return EDIT_NO_DATE;
  return null;
}

/** The edited voucher as sent (the date at noon, as new vouchers are): cheque fields only for a cheque (else empty), the account only for a transfer, no fund without an amount. */
export function editBody(e: VoucherEdit, decimals: MoneyDecimals): Row {
  const check = e.method === 'check';
  const body: Row = {
    amount: moneyToText(e.amount, decimals), discount: moneyToText(e.discount, decimals), payment_method: e.method,
    payment_date: new Date(`${e.date}T12:00:00`).toISOString(), reference_number: e.reference.trim(), notes: e.notes.trim(),
    check_number: check ? e.checkNumber.trim() : '', bank_name: check ? e.bankName.trim() : '',
  };
  if (e.amount > 0) body['fund'] = e.fund;
  if (e.method === 'bank_transfer' && e.bankAccount) body['supplier_bank_account'] = e.bankAccount;
  if (check && e.dueDate) body['due_date'] = e.dueDate;
  return body;
}

/** What a cheque status change asks first: a bounce warns that the voucher itself is not reversed. */
export function checkStatusQuestion(status: string): { title: string; message: string } {
  if (status === 'bounced') return { title: 'شيك مرتجع', message: 'لعكس أثره المالي على رصيد المورد والصندوق ألغِ السند من كشف المورد' };
  return { title: 'تأكيد', message: `حالة الشيك: ${CHECK_LABELS[status] ?? status}` };
}
