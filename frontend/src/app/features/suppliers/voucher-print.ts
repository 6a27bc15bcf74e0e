import { PAID_VIA } from '../../domain/payment/clearing-fields';

type Row = Record<string, unknown>;

/** How a supplier payment's method reads on its printed voucher. */
export const PRINT_METHOD_LABELS: Readonly<Record<string, string>> = {
  cash: 'نقداً (كاش)', bank: 'دفع بنكي', bank_transfer: 'حوالة بنكية', check: 'شيك بنكي',
  clearing: 'دفعة مقاصة مباشرة من زبون', offset: 'مقاصّة بين الحسابين',
};

export const SIGNATURE_BOXES = ['المحاسب / منظم السند', 'المدير المالي / الاعتماد', 'استلام المستفيد (المورد)'] as const;

const str = (v: unknown): string => (v === null || v === undefined ? '' : String(v).trim());

export const printMethodLabel = (method: unknown): string => PRINT_METHOD_LABELS[str(method)] ?? str(method);

/** A clearing voucher's details: "من الزبون: …", "(serial)", the account and how the client paid, joined with " · ". */
export function voucherClearingSummary(v: Row): string {
  const info = (v['clearing_info'] ?? {}) as Row;
  const via = str(info['customer_paid_via'] ?? v['customer_paid_via']);
  const viaLabel = str(info['customer_paid_via_label']) || (PAID_VIA.find((p) => p.value === via)?.label ?? via);
  const payer = str(info['payer_name'] ?? v['clearing_payer_name']);
  const serial = str(info['source_serial']);
  return [
    payer ? 'من الزبون: ' + payer : '',
    serial ? `(${serial})` : '',
    str(info['bank_account_name'] ?? v['supplier_bank_account_name']),
    viaLabel,
  ].filter(Boolean).join(' · ');
}

/** The picture a voucher carries: its own notice, else its clearing's. */
export function voucherImage(v: Row): string {
  return str(v['receipt_image']) || str(((v['clearing_info'] ?? {}) as Row)['receipt_image']);
}

export const isPdf = (address: string): boolean => /\.pdf(\?|#|$)/i.test(address);

/** What the document printer is given for a supplier payment voucher. */
export function supplierVoucherRecord(v: Row, attachmentImage: string | null): Row {
  const method = str(v['payment_method']);
  const discount = Number(v['discount'] ?? 0);
  return {
    type: 'payment', party: 'supplier', partyName: str(v['supplier_name']) || 'المورّد', serial: str(v['serial']),
    externalReference: str(v['reference_number']) || str(v['check_number']), amount: v['amount'],
    ...(discount > 0 ? { discount: v['discount'] } : {}),
    method, fundName: str(v['fund_name']), clearingSummary: method === 'clearing' ? voucherClearingSummary(v) : '',
    date: v['payment_date'] ?? v['created_at'], notes: str(v['notes']),
    balanceBefore: v['balance_before'] ?? null, balanceAfter: v['balance_after'] ?? null,
    ...(attachmentImage ? { attachmentImage } : {}),
  };
}
