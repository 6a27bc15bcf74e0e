/** How the profile names a purchase's payment type and a voucher's method; anything else shows as it is, nothing as "—". */
export const PROFILE_PAYMENT_TYPES: Readonly<Record<string, string>> = { cash: 'نقدي', credit: 'آجل', mixed: 'مختلط', bank: 'بنكي', bank_transfer: 'بنكي' };
export const PROFILE_METHODS: Readonly<Record<string, string>> = {
  cash: 'نقدي', bank_transfer: 'تحويل بنكي', bank: 'بنكي', cheque: 'شيك', check: 'شيك', card: 'بطاقة', offset: 'مقاصة', clearing: 'مقاصة',
};

export function profileLabel(labels: Readonly<Record<string, string>>, value: unknown): string {
  const v = value === null || value === undefined ? '' : String(value).trim();
  if (!v) return '—';
  return labels[v] ?? v;
}

