/** The filter bar of the client and supplier directories, kept in the address. */
export type PartyKind = 'client' | 'supplier';

export interface PartyFilter {
  q: string;
  status: string;
  noPaymentDays: string;
  noPurchaseDays: string;
  hasPhone: string;
  linked: string;
  createdFrom: string;
  createdTo: string;
  ordering: string;
  /** Suppliers only. */
  bank: string;
  active: string;
}

export const DEFAULT_PARTY_FILTER: Readonly<PartyFilter> = {
  q: '', status: 'all', noPaymentDays: '', noPurchaseDays: '', hasPhone: '', linked: '', createdFrom: '', createdTo: '',
  ordering: 'debt-desc', bank: '', active: '',
};

/** Each field and its key in the address. */
const QUERY_KEYS: readonly [keyof PartyFilter, string][] = [
  ['q', 'q'], ['status', 'status'], ['noPaymentDays', 'no_pay'], ['noPurchaseDays', 'no_buy'], ['hasPhone', 'phone'], ['linked', 'linked'],
  ['createdFrom', 'from'], ['createdTo', 'to'], ['ordering', 'sort'], ['bank', 'bank'], ['active', 'active'],
];

export const PARTY_ORDERINGS: readonly { id: string; label: string }[] = [
  { id: 'debt-desc', label: 'الرصيد: الأعلى أوّلاً' },
  { id: 'debt-asc', label: 'الرصيد: الأقلّ أوّلاً' },
  { id: 'alphabetical', label: 'الاسم' },
  { id: 'newest', label: 'الأحدث إضافةً' },
  { id: 'last-payment', label: 'آخر دفعة: الأقدم أوّلاً' },
  { id: 'last-purchase', label: 'آخر شراء: الأقدم أوّلاً' },
];

export const STATUS_CHIPS: Readonly<Record<PartyKind, readonly { id: string; label: string }[]>> = {
  client: [
    { id: 'all', label: 'الكل' }, { id: 'debt', label: 'مدينون' }, { id: 'credit', label: 'لهم رصيد' }, { id: 'zero', label: 'رصيد صفر' },
    { id: 'over-limit', label: 'تجاوزوا السقف' },
  ],
  supplier: [{ id: 'all', label: 'الكل' }, { id: 'debt', label: 'له علينا' }, { id: 'credit', label: 'لنا عليهم' }, { id: 'zero', label: 'رصيد صفر' }],
};

const CLIENT_STATUS: Record<string, string> = { debt: 'indebted', credit: 'credit', zero: 'zero', 'over-limit': 'over-limit' };
const SUPPLIER_STATUS: Record<string, string> = { debt: 'creditor', credit: 'debtor', zero: 'zero' };

/** The filter an address holds (unknown keys ignored, missing ones at their default). */
export function filterFromQuery(query: Readonly<Record<string, unknown>>, kind: PartyKind): PartyFilter {
  const out: PartyFilter = { ...DEFAULT_PARTY_FILTER };
  for (const [field, key] of QUERY_KEYS) {
    const v = query[key];
    if (typeof v === 'string' && v !== '') out[field] = v;
  }
  if (!STATUS_CHIPS[kind].some((c) => c.id === out.status)) out.status = 'all';
  if (!PARTY_ORDERINGS.some((o) => o.id === out.ordering)) out.ordering = DEFAULT_PARTY_FILTER.ordering;
  return out;
}

/** The address of a filter: values equal to their default are left out (null removes the key). */
export function filterToQuery(filter: PartyFilter): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const [field, key] of QUERY_KEYS) {
    const v = filter[field].trim();
    out[key] = v === '' || v === DEFAULT_PARTY_FILTER[field] ? null : v;
  }
  return out;
}

/** The server's parameters for a filter. */
export function filterToParams(filter: PartyFilter, kind: PartyKind): Record<string, string> {
  const out: Record<string, string> = {};
  const q = filter.q.trim();
  if (q) out['q'] = q;
  if (kind === 'client') {
    const status = CLIENT_STATUS[filter.status];
    if (status) out['status'] = status;
  } else {
    const status = SUPPLIER_STATUS[filter.status];
    if (status) out['balance_status'] = status;
    if (filter.bank) out['has_bank_account'] = filter.bank;
    if (filter.active) out['is_active'] = filter.active;
  }
  const put = (key: string, v: string) => {
    if (v.trim()) out[key] = v.trim();
  };
  put('no_payment_days', filter.noPaymentDays);
  put('no_purchase_days', filter.noPurchaseDays);
  put('has_phone', filter.hasPhone);
  put('linked', filter.linked);
  put('created_from', filter.createdFrom);
  put('created_to', filter.createdTo);
  out['ordering'] = filter.ordering || DEFAULT_PARTY_FILTER.ordering;
  return out;
}

/** The number shown on the filter button: every field off its default except the text and the ordering. */
export function activeFilterCount(filter: PartyFilter): number {
  return QUERY_KEYS.filter(([field]) => field !== 'q' && field !== 'ordering' && filter[field].trim() !== DEFAULT_PARTY_FILTER[field]).length;
}
