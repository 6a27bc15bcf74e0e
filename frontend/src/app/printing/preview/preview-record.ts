import {
  DocumentKind, ENTRY_STATES, PURCHASE_PAYMENT_TYPES, REFUND_METHODS, SALE_PAYMENT_LINES, SALE_PAYMENT_TYPES, VOUCHER_METHODS,
  documentNumber, labelOf, sourceKind, sourceLabel,
} from './document-ref';

type Rec = Record<string, unknown>;

export interface PreviewEntity {
  kind: string;
  id: string;
  query?: Record<string, string>;
}

export interface PreviewFact {
  label: string;
  value: string;
  entity: PreviewEntity | null;
}

export interface PreviewLine {
  name: string;
  quantity: number;
  unit: string;
  price: unknown;
  total: unknown;
  productId: string | null;
}

export interface PreviewEntryLine {
  accountId: string;
  account: string;
  debit: unknown;
  credit: unknown;
  description: string;
}

export interface PreviewTotal {
  label: string;
  amount: unknown;
  strong: boolean;
}

export interface PreviewLink {
  label: string;
  route: string;
  query?: Record<string, string>;
  permission: string;
}

/** One saved document as the preview shows it, whatever its kind. */
export interface PreviewRecord {
  kindLabel: string;
  reference: string;
  cancelled: boolean;
  date: string | null;
  facts: PreviewFact[];
  lines: PreviewLine[] | null;
  entryLines: PreviewEntryLine[] | null;
  totals: PreviewTotal[];
  note: string | null;
  internalNote: string | null;
  link: string | null;
  editLink: PreviewLink | null;
  partyLink: PreviewLink | null;
  operationsSearch: string | null;
  raw: Rec;
}

function str(r: Rec | null | undefined, key: string): string {
  const v = r?.[key];
  return typeof v === 'string' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
}

function idOf(r: Rec | null | undefined, key: string): string | null {
  return str(r, key) || null;
}

function sub(r: Rec, key: string): Rec {
  const v = r[key];
  return v && typeof v === 'object' ? (v as Rec) : {};
}

function yes(v: unknown): boolean {
  return v === true || v === 'true' || v === 1;
}

function nonZero(v: unknown): boolean {
  const n = typeof v === 'string' ? Number(v) : v;
  return typeof n === 'number' && Number.isFinite(n) && n !== 0;
}

function fact(label: string, value: string | null | undefined, kind?: string, id?: string | null): PreviewFact | null {
  const v = (value ?? '').trim();
  if (!v) return null;
  return { label, value: v, entity: kind && id ? { kind, id } : null };
}

function facts(...list: (PreviewFact | null)[]): PreviewFact[] {
  return list.filter((f): f is PreviewFact => f !== null);
}

function items(r: Rec): PreviewLine[] {
  const list = Array.isArray(r['items']) ? (r['items'] as Rec[]) : [];
  return list.map((i) => {
    const q = Number(i['quantity']);
    return {
      name: str(i, 'product_name') || 'صنف', quantity: Number.isFinite(q) ? q : 0, unit: str(i, 'unit_name'),
      price: i['price'], total: i['total_price'], productId: idOf(i, 'product'),
    };
  });
}

function base(r: Rec, kindLabel: string, dateKey: string): PreviewRecord {
  const date = str(r, dateKey) || str(r, 'created_at') || null;
  return {
    kindLabel, reference: documentNumber(r), cancelled: yes(r['is_cancelled']), date, facts: [], lines: null, entryLines: null,
    totals: [], note: str(r, 'note') || null, internalNote: null, link: null, editLink: null, partyLink: null, operationsSearch: null, raw: r,
  };
}

function clientLink(r: Rec): PreviewLink | null {
  const client = str(r, 'client');
  return client ? { label: 'كشف الزبون', route: `/clients-page/${client}/statement`, permission: 'clients.view' } : null;
}

function supplierLink(r: Rec): PreviewLink | null {
  const supplier = str(r, 'supplier');
  return supplier ? { label: 'كشف المورد', route: `/suppliers/${supplier}/statement`, permission: 'suppliers.view' } : null;
}

function fundLink(r: Rec): PreviewLink | null {
  const fund = str(r, 'fund');
  return fund ? { label: 'كشف الصندوق', route: `/funds/${fund}/statement`, permission: 'funds.view' } : null;
}

function clientFact(r: Rec): PreviewFact | null {
  return fact('الزبون', str(r, 'client_name') || 'زبون نقدي', 'client', idOf(r, 'client'));
}

function salePreview(r: Rec): PreviewRecord {
  const p = base(r, 'فاتورة بيع', 'sale_date');
  p.facts = facts(
    clientFact(r),
    fact('طريقة الدفع', labelOf(SALE_PAYMENT_TYPES, r['payment_type'])),
    fact('الصندوق', str(r, 'fund_name'), 'fund', idOf(r, 'fund')),
    fact('مقاصة للمورد', str(r, 'clearing_supplier_name'), 'supplier', idOf(r, 'clearing_supplier')),
    fact('حساب / صندوق المورد', str(r, 'supplier_bank_account_name')),
    fact('دفع الزبون عبر', str(r, 'customer_paid_via_label')),
    fact('المشتري', str(r, 'purchaser')),
    fact('سجّلها', str(r, 'created_by_name')),
  );
  p.lines = items(r);
  if (nonZero(r['discount'])) p.totals.push({ label: 'الخصم', amount: r['discount'], strong: false });
  if (nonZero(r['rounding'])) p.totals.push({ label: 'التقريب', amount: r['rounding'], strong: false });
  p.totals.push({ label: 'إجمالي الفاتورة', amount: r['amount'], strong: true });
  for (const pay of Array.isArray(r['payments']) ? (r['payments'] as Rec[]) : []) {
    const method = str(pay, 'payment_method') || str(pay, 'method');
    const supplier = str(pay, 'clearing_supplier_name');
    const account = str(pay, 'supplier_bank_account_name') || str(pay, 'clearing_bank_account_name');
    const detail = method === 'clearing' ? (supplier ? supplier + (account ? ` (${account})` : '') : '') : str(pay, 'fund_name');
    p.totals.push({ label: 'دفعة ' + labelOf(SALE_PAYMENT_LINES, method) + (detail ? ' — ' + detail : ''), amount: pay['amount'], strong: false });
    if (nonZero(pay['return_amount'])) {
      const fund = str(pay, 'return_fund_name');
      p.totals.push({ label: 'باقٍ مُرجَع' + (fund ? ' — ' + fund : ''), amount: pay['return_amount'], strong: false });
    }
  }
  p.internalNote = str(r, 'internal_note') || null;
  const id = str(r, 'id');
  p.editLink = id && !p.cancelled ? { label: 'تعديل الفاتورة', route: `/sales/${id}/edit`, permission: 'sales.edit' } : null;
  p.partyLink = clientLink(r);
  p.operationsSearch = p.reference;
  return p;
}

function saleReturnPreview(r: Rec): PreviewRecord {
  const p = base(r, 'مرتجع مبيعات', 'return_date');
  let saleFact: PreviewFact | null;
  const lines = Array.isArray(r['items']) ? (r['items'] as Rec[]) : [];
  const serials = [...new Set(lines.map((i) => str(i, 'sale_serial')).filter(Boolean))];
  if (str(r, 'sale') || str(r, 'sale_serial')) {
    saleFact = fact('فاتورة البيع', str(r, 'sale_serial'), 'sale', idOf(r, 'sale'));
  } else if (serials.length === 1) {
    saleFact = fact('فاتورة البيع', serials[0], 'sale', lines.map((i) => idOf(i, 'sale_id')).find(Boolean) ?? null);
  } else if (serials.length > 1) {
    saleFact = fact('فواتير البيع', serials.join('، '));
  } else {
    saleFact = fact('فاتورة البيع', 'بلا فاتورة');
  }
  p.facts = facts(
    clientFact(r), saleFact,
    fact('طريقة الإرجاع', labelOf(REFUND_METHODS, r['refund_method'])),
    fact('الصندوق', str(r, 'fund_name'), 'fund', idOf(r, 'fund')),
    fact('المستودع', str(r, 'warehouse_name'), 'warehouse', idOf(r, 'warehouse')),
    fact('سجّله', str(r, 'created_by_name')),
    fact('السبب', str(r, 'reason')),
  );
  p.lines = items(r);
  p.totals = [{ label: 'إجمالي المرتجع', amount: r['total_amount'], strong: true }];
  const id = str(r, 'id');
  p.editLink = id && !p.cancelled && !yes(r['reversed_return']) ? { label: 'تعديل المرتجع', route: `/sales/returns/${id}/edit`, permission: 'sales.return' } : null;
  p.partyLink = clientLink(r);
  p.operationsSearch = p.reference;
  return p;
}

function purchasePreview(r: Rec): PreviewRecord {
  const p = base(r, 'فاتورة شراء', 'purchase_date');
  p.facts = facts(
    fact('المورد', str(r, 'supplier_name'), 'supplier', idOf(r, 'supplier')),
    fact('الرقم الورقي', str(r, 'invoice_number')),
    fact('طريقة الدفع', labelOf(PURCHASE_PAYMENT_TYPES, r['payment_type'])),
    fact('الصندوق', str(r, 'fund_name'), 'fund', idOf(r, 'fund')),
    fact('المستودع', str(r, 'warehouse_name'), 'warehouse', idOf(r, 'warehouse')),
    fact('سجّلها', str(r, 'created_by_name')),
  );
  p.lines = items(r);
  if (nonZero(r['discount_amount'])) p.totals.push({ label: 'الخصم', amount: r['discount_amount'], strong: false });
  p.totals.push({ label: 'إجمالي الفاتورة', amount: r['amount'], strong: true });
  if (str(r, 'payment_type') === 'credit') {
    if (str(r, 'paid_amount')) p.totals.push({ label: 'المسدَّد', amount: r['paid_amount'], strong: false });
    if (str(r, 'remaining_amount')) p.totals.push({ label: 'المتبقّي', amount: r['remaining_amount'], strong: false });
  }
  const id = str(r, 'id');
  p.link = id ? `/purchases/${id}` : null;
  p.editLink = id && !p.cancelled ? { label: 'تعديل الفاتورة', route: `/purchases/${id}/edit`, permission: 'purchases.create' } : null;
  p.partyLink = supplierLink(r);
  p.operationsSearch = p.reference;
  return p;
}

function purchaseReturnPreview(r: Rec): PreviewRecord {
  const p = base(r, 'مرتجع مشتريات', 'return_date');
  p.reference = str(r, 'serial') || str(r, 'return_serial') || documentNumber(r);
  p.facts = facts(
    fact('المورد', str(r, 'supplier_name'), 'supplier', idOf(r, 'supplier')),
    fact('فاتورة الشراء', str(r, 'purchase_serial'), 'purchase', idOf(r, 'purchase')),
    fact('المستودع', str(r, 'warehouse_name'), 'warehouse', idOf(r, 'warehouse')),
    fact('السبب', str(r, 'reason')),
    fact('سجّله', str(r, 'created_by_name')),
  );
  p.lines = items(r);
  p.totals = [{ label: 'إجمالي المرتجع', amount: r['total_amount'] ?? r['amount'], strong: true }];
  const id = str(r, 'id');
  p.editLink = id && !p.cancelled ? { label: 'تعديل المرتجع', route: `/purchases/returns/${id}/edit`, permission: 'purchases.return' } : null;
  p.partyLink = supplierLink(r);
  p.operationsSearch = p.reference;
  return p;
}

export function isClientReceipt(r: Rec): boolean {
  const t = str(r, 'transaction_type');
  return !t || t === 'receipt';
}

function clientVoucherPreview(r: Rec): PreviewRecord {
  const p = base(r, isClientReceipt(r) ? 'سند قبض من زبون' : 'سند صرف لزبون', 'payment_date');
  const c = sub(r, 'clearing_info');
  p.facts = facts(
    fact('الزبون', str(r, 'client_name'), 'client', idOf(r, 'client')),
    fact('طريقة الدفع', labelOf(VOUCHER_METHODS, r['payment_method'])),
    fact('الصندوق', str(r, 'fund_name'), 'fund', idOf(r, 'fund')),
    fact('مقاصة للمورد', str(c, 'supplier_name'), 'supplier', idOf(c, 'supplier_id') ?? idOf(r, 'clearing_supplier')),
    fact('حساب / صندوق المورد', str(c, 'bank_account_display')),
    fact('دفع الزبون عبر', str(c, 'customer_paid_via_label')),
    fact('المرجع', str(r, 'reference_number')),
    fact('سجّله', str(r, 'created_by_name')),
  );
  p.totals = [{ label: 'المبلغ', amount: r['amount'], strong: true }];
  if (nonZero(r['discount'])) p.totals.push({ label: yes(r['is_write_off']) ? 'المشطوب' : 'الخصم', amount: r['discount'], strong: false });
  p.note = str(r, 'notes') || null;
  p.partyLink = clientLink(r) ?? fundLink(r);
  p.operationsSearch = p.reference;
  return p;
}

function supplierVoucherPreview(r: Rec): PreviewRecord {
  const p = base(r, 'سند دفع لمورد', 'payment_date');
  const c = sub(r, 'clearing_info');
  p.facts = facts(
    fact('المورد', str(r, 'supplier_name'), 'supplier', idOf(r, 'supplier')),
    fact('طريقة الدفع', labelOf(VOUCHER_METHODS, r['payment_method'])),
    fact('الصندوق', str(r, 'fund_name'), 'fund', idOf(r, 'fund')),
    fact('الزبون الدافع', str(c, 'payer_name') || str(c, 'client_name') || str(r, 'clearing_payer_name'), 'client', idOf(c, 'client_id') ?? idOf(r, 'clearing_client')),
    fact('المستند المصدر', str(c, 'source_serial')),
    fact('حساب / صندوق المورد', str(c, 'bank_account_display')),
    fact('دفع الزبون عبر', str(c, 'customer_paid_via_label') || str(r, 'customer_paid_via_label')),
    fact('رقم الشيك', str(r, 'check_number')),
    fact('البنك', str(r, 'bank_name')),
    fact('استحقاق الشيك', str(r, 'due_date').slice(0, 10)),
    fact('المرجع', str(r, 'reference_number')),
  );
  p.totals = [{ label: 'المبلغ', amount: r['amount'], strong: true }];
  if (nonZero(r['discount'])) p.totals.push({ label: 'الخصم المكتسب', amount: r['discount'], strong: false });
  p.note = str(r, 'notes') || null;
  p.partyLink = supplierLink(r);
  p.operationsSearch = p.reference;
  return p;
}

function expensePreview(r: Rec): PreviewRecord {
  const p = base(r, 'مصروف', 'expense_date');
  p.facts = facts(
    fact('التصنيف', str(r, 'category_name')),
    fact('الصندوق', str(r, 'fund_name'), 'fund', idOf(r, 'fund')),
    fact('الوردية', str(r, 'shift_number') ? '#' + str(r, 'shift_number') : ''),
    fact('سجّله', str(r, 'created_by_name')),
  );
  p.totals = [{ label: 'المبلغ', amount: r['amount'], strong: true }];
  p.note = str(r, 'description') || null;
  const id = str(r, 'id');
  p.editLink = id && !p.cancelled && !yes(r['reversed_expense']) ? { label: 'تعديل المصروف', route: `/expenses/${id}/edit`, permission: 'expenses.edit' } : null;
  p.partyLink = fundLink(r);
  p.operationsSearch = p.reference;
  return p;
}

function journalEntryPreview(r: Rec): PreviewRecord {
  const p = base(r, 'قيد يومية', 'entry_date');
  p.reference = str(r, 'entry_number') || str(r, 'id');
  p.cancelled = str(r, 'status') === 'reversed';
  const kind = sourceKind(r['source_type']);
  const sourceId = idOf(r, 'source_id');
  const reference = str(r, 'reference_number');
  const linkTo = kind && sourceId ? kind : undefined;
  p.facts = facts(
    fact('الحالة', str(r, 'state_label') || labelOf(ENTRY_STATES, r['status'])),
    yes(r['is_late_posting']) ? fact('التاريخ الأصلي', str(r, 'original_date').slice(0, 10)) : null,
    fact('الفترة المالية', str(r, 'period_code')),
    fact('رقم المرجع', reference, linkTo, sourceId),
    fact('نوع المصدر', sourceLabel(r['reference_type']) ?? sourceLabel(r['source_type']), reference ? undefined : linkTo, sourceId),
    fact('أنشأه', str(r, 'created_by_name')),
    fact('اعتمده', str(r, 'approved_by_name')),
  );
  const lines = Array.isArray(r['lines']) ? (r['lines'] as Rec[]) : [];
  p.entryLines = lines.map((l) => {
    const code = str(l, 'account_code');
    const name = str(l, 'account_name');
    return {
      accountId: str(l, 'account'), account: (code ? `${code} — ${name}`.trim() : name) || str(l, 'account'),
      debit: l['debit'], credit: l['credit'], description: str(l, 'description'),
    };
  });
  p.totals = [
    { label: 'إجمالي المدين', amount: r['total_debit'], strong: true },
    { label: 'إجمالي الدائن', amount: r['total_credit'], strong: true },
  ];
  p.note = str(r, 'description') || null;
  p.link = '/accounting/entries';
  const first = p.entryLines[0]?.accountId;
  p.partyLink = first ? { label: 'كشف حساب الأستاذ', route: '/accounting/ledger-view', query: { account: first }, permission: 'accounting.reports' } : null;
  p.operationsSearch = reference || null;
  return p;
}

const BUILDERS: Record<DocumentKind, (r: Rec) => PreviewRecord> = {
  sale: salePreview, sale_return: saleReturnPreview, purchase: purchasePreview, purchase_return: purchaseReturnPreview,
  client_payment: clientVoucherPreview, supplier_payment: supplierVoucherPreview, expense: expensePreview, journal_entry: journalEntryPreview,
};

/** The preview record of a fetched document. */
export function previewRecord(kind: DocumentKind, record: Rec): PreviewRecord {
  return BUILDERS[kind](record ?? {});
}

/** Kinds whose value in the facts switches the modal in place; any other entity is a link out. */
export const IN_PLACE_KINDS = new Set(['sale', 'sale_return', 'purchase_return', 'client_payment', 'supplier_payment', 'expense', 'journal_entry']);

/** The voucher record the print road takes from a previewed client or supplier voucher. */
export function voucherForPrint(kind: 'client_payment' | 'supplier_payment', preview: PreviewRecord): Rec {
  const r = preview.raw;
  const client = kind === 'client_payment';
  const c = sub(r, 'clearing_info');
  const clearing = client && str(c, 'supplier_name') ? [str(c, 'supplier_name'), str(c, 'bank_account_display')].filter(Boolean).join(' · ') : '';
  const present = (v: unknown) => (v === null || v === undefined || v === '' ? null : v);
  return {
    type: client ? (isClientReceipt(r) ? 'receipt' : 'payment') : 'payment',
    party: client ? 'client' : 'supplier',
    partyName: client ? str(r, 'client_name') || 'زبون' : str(r, 'supplier_name') || 'مورد',
    serial: preview.reference,
    externalReference: client ? str(r, 'reference_number') : str(r, 'reference_number') || str(r, 'check_number'),
    amount: r['amount'], discount: r['discount'], method: str(r, 'payment_method'), fundName: str(r, 'fund_name'),
    clearingSummary: clearing, date: str(r, 'payment_date') || str(r, 'created_at'),
    createdBy: client ? str(r, 'created_by_name') : str(r, 'created_by'), notes: str(r, 'notes'),
    balanceBefore: present(r['balance_before']), balanceAfter: present(r['balance_after']),
  };
}
