import { MoneyDecimals, Thousandths, moneyToText } from '../../core/money';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { LinkAction } from './purchase-body';
import { PurchaseFund } from '../../domain/purchases/purchase.service';
import { isReversal } from '../../domain/purchases/purchase-rows';

type Row = Record<string, unknown>;

export type QuickPaymentType = 'cash' | 'bank' | 'credit';

/** The header of an invoice as the details page edits it; the amount in thousandths. */
export interface QuickEdit {
  supplier: string | null;
  amount: Thousandths;
  invoice_number: string;
  payment_type: QuickPaymentType;
  fund: string | null;
  warehouse: string | null;
  note: string;
  purchase_date: string;
}

export interface QuickLinks {
  /** Active payments and returns linked to the invoice as loaded. */
  payments: number;
  returns: number;
  paymentsAction: LinkAction;
  returnsAction: LinkAction;
}

/** Why the invoice cannot be edited here at all. */
export function quickEditRefusal(p: Row): string | null {
  if (p['is_cancelled'] === true) return 'لا يمكن تعديل الفواتير الملغية';
  if (isReversal(p)) return 'لا يمكن تعديل القيود العكسية';
  return null;
}

/** The fund a payment type takes: none for credit, else the kind's default, else its first, else the first of all. */
export function quickEditFund(type: QuickPaymentType, current: string | null, funds: readonly PurchaseFund[]): string | null {
  if (type === 'credit') return null;
  const own = funds.filter((f) => f.kind === type);
  if (current && own.some((f) => f.id === current)) return current;
  return (own.find((f) => f.isDefault) ?? own[0] ?? funds[0])?.id ?? null;
}

const changedSupplier = (f: QuickEdit, loadedSupplier: string) => (f.supplier ?? '') !== loadedSupplier;

/** The checks, in order; the first that fails is shown. */
export function quickEditProblem(f: QuickEdit, loadedSupplier: string, links: QuickLinks, online: boolean): string | null {
  if (!f.supplier) return 'الرجاء اختيار المورد';
  if (!online && changedSupplier(f, loadedSupplier) && (links.payments > 0 || links.returns > 0)) return 'نقل فاتورة شراء لها سندات صرف أو مرتجعات نشطة يتطلب اتصالاً بالخادم.';
  if (!(f.amount > 0)) return 'الرجاء إدخال قيمة فاتورة صالحة';
  if (!f.purchase_date) return 'الرجاء اختيار تاريخ الفاتورة';
  if ((f.payment_type === 'cash' || f.payment_type === 'bank') && !f.fund) return 'الرجاء اختيار الصندوق/الحساب المالي للدفع النقدي أو البنكي';
  return null;
}

/** The fields sent, in order; the link actions only when the supplier changed and there is something linked. */
export function quickEditBody(f: QuickEdit, d: MoneyDecimals, loadedSupplier: string, links: QuickLinks): Row {
  const body: Row = {
    supplier: f.supplier, amount: moneyToText(f.amount, d), invoice_number: f.invoice_number.trim(), payment_type: f.payment_type,
    fund: f.payment_type === 'credit' ? '' : f.fund ?? '', warehouse: f.warehouse ?? '', note: f.note.trim(), purchase_date: f.purchase_date,
  };
  if (changedSupplier(f, loadedSupplier)) {
    if (links.payments > 0) body['linked_payments_action'] = links.paymentsAction;
    if (links.returns > 0) body['linked_returns_action'] = links.returnsAction;
  }
  return body;
}

const FIELDS = ['linked_payments_action', 'linked_returns_action', 'supplier', 'payment_type', 'amount', 'fund', 'purchase_date', 'non_field_errors', 'error', 'detail'];

/** A refused quick edit: the first text among the known fields, else the default. */
export function quickEditErrorText(error: unknown): string {
  if (error instanceof OfflineWriteError) return error.message;
  const body = errorBody(error);
  for (const f of FIELDS) {
    const t = fieldText(body, f);
    if (t) return t;
  }
  return 'فشل تعديل الفاتورة. تأكد من صحة البيانات وتوفر رصيد كافٍ في الصندوق.';
}
