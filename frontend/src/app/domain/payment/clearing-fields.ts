import { Thousandths } from '../../core/money';
import { listField } from '../../core/session/all-pages';
import { PaymentLine } from './payment-line';
import { paidPartError } from './split-lines';

/** An account of a supplier the client may have paid into. */
export interface SupplierAccount {
  id: string | number;
  account_type?: string;
  bank_name?: string;
  iban?: string;
  account_number?: string;
  holder_name?: string;
}

/** A supplier that takes clearing payments made by the shop's clients. */
export interface ClearingTarget {
  id: string | number;
  serial?: string;
  supplier_name: string;
  balance?: string;
  allow_clearing?: boolean;
  bank_accounts?: SupplierAccount[] | string;
  default_bank_account?: string | number | null;
}

/** How the client paid the supplier. */
export const PAID_VIA: readonly { value: string; label: string }[] = [
  { value: 'bank_transfer', label: 'حوالة بنكية' }, { value: 'wallet', label: 'محفظة إلكترونية' }, { value: 'cash', label: 'نقداً للمورد' },
  { value: 'check', label: 'شيك' }, { value: 'card', label: 'بطاقة' }, { value: 'other', label: 'طريقة أخرى' },
];

/** What the clearing fields hold. */
export interface ClearingValue {
  supplier: ClearingTarget | null;
  account: SupplierAccount | null;
  paidVia: string;
  reference: string;
}

export const EMPTY_CLEARING: ClearingValue = { supplier: null, account: null, paidVia: 'bank_transfer', reference: '' };

export const CLEARING_TEXTS = {
  supplierRequired: 'يرجى اختيار المورد المستفيد من المقاصة',
  accountRequired: 'يُلزم المتجر اختيار حساب أو صندوق للمورد لإتمام المقاصة',
} as const;

/** The supplier's accounts (the mirror keeps them as JSON text). */
export function accountsOf(t: ClearingTarget | null): SupplierAccount[] {
  return listField<SupplierAccount>(t?.bank_accounts);
}

/** "صندوق: ", "محفظة: " or "بنك: ", the bank name and, in parentheses, the IBAN, number or holder. */
export function accountLabel(a: SupplierAccount): string {
  const kind = a.account_type === 'cash_box' ? 'صندوق: ' : a.account_type === 'wallet' ? 'محفظة: ' : 'بنك: ';
  const detail = a.iban || a.account_number || a.holder_name;
  return kind + (a.bank_name ?? '') + (detail ? ` (${detail})` : '');
}

/** The account chosen with a supplier: its default, else its only one, else the first when the shop requires one. */
export function defaultAccount(t: ClearingTarget | null, required: boolean): SupplierAccount | null {
  const list = accountsOf(t);
  const byDefault = list.find((a) => t?.default_bank_account !== null && t?.default_bank_account !== undefined && String(a.id) === String(t.default_bank_account));
  return byDefault ?? (list.length === 1 ? list[0] : required ? (list[0] ?? null) : null);
}

/** How the client paid, read off the account: cash into a cash box, a wallet, else a bank transfer. */
export function paidViaFor(a: SupplierAccount | null): string {
  if (a?.account_type === 'cash_box') return 'cash';
  if (a?.account_type === 'wallet') return 'wallet';
  return 'bank_transfer';
}

/** What the fields lack: the supplier, or its account where the shop requires one. */
export function clearingFieldsError(o: { supplier: ClearingTarget | null; account: SupplierAccount | null; requireAccount: boolean }): string | null {
  if (!o.supplier) return CLEARING_TEXTS.supplierRequired;
  if (o.requireAccount && !o.account) return CLEARING_TEXTS.accountRequired;
  return null;
}

/** Why the clearing cannot be confirmed, or null. A part paid more than five cents short goes on the client's account. */
export function clearingError(
  o: { supplier: ClearingTarget | null; account: SupplierAccount | null; requireAccount: boolean; total: Thousandths; paid: Thousandths | null; hasClient: boolean },
): string | null {
  return clearingFieldsError(o) ?? paidPartError(o.total, o.paid, o.hasClient);
}

/** The clearing's part of a voucher: the beneficiary supplier, its account and how the client paid; the reference when there is one. */
export function clearingVoucherFields(v: ClearingValue): Record<string, unknown> {
  const out: Record<string, unknown> = { clearing_supplier: v.supplier?.id ?? null, supplier_bank_account: v.account?.id ?? null, customer_paid_via: v.paidVia };
  if (v.reference.trim()) out['reference_number'] = v.reference.trim();
  return out;
}

/** A sale's clearing line without its amount: no fund, the supplier, its account, how the client paid and the reference when there is one. */
export function clearingLine(v: ClearingValue): Omit<PaymentLine, 'amount'> {
  return {
    method: 'clearing', fund: null, clearing_supplier: v.supplier?.id ?? null, supplier_bank_account: v.account?.id ?? null,
    customer_paid_via: v.paidVia, ...(v.reference.trim() ? { reference_number: v.reference.trim() } : {}),
  };
}

/** How the sale confirmation names a clearing part: the supplier, else its account. */
export function clearingName(v: ClearingValue): string | null {
  return v.supplier?.supplier_name || (v.account ? accountLabel(v.account) : null);
}

/** The printed summary: "مقاصة للمورد: …", "الحساب / الصندوق: …", "دفع عبر: …" joined by " — ". */
export function clearingSummary(v: ClearingValue): string {
  const via = PAID_VIA.find((p) => p.value === v.paidVia)?.label ?? v.paidVia;
  return [
    v.supplier ? 'مقاصة للمورد: ' + v.supplier.supplier_name : '',
    v.account ? 'الحساب / الصندوق: ' + accountLabel(v.account) : '',
    via ? 'دفع عبر: ' + via : '',
  ].filter(Boolean).join(' — ');
}

/** Suppliers whose name or serial holds the text. */
export function searchTargets(list: readonly ClearingTarget[], text: string): ClearingTarget[] {
  const q = text.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter((t) => t.supplier_name.toLowerCase().includes(q) || String(t.serial ?? '').toLowerCase().includes(q));
}
