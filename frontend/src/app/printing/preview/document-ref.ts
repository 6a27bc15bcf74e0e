export const DOCUMENT_KINDS = ['sale', 'sale_return', 'purchase', 'purchase_return', 'client_payment', 'supplier_payment', 'expense', 'journal_entry'] as const;
export type DocumentKind = (typeof DOCUMENT_KINDS)[number];

/** A saved document the preview can show. */
export interface DocumentRef {
  kind: DocumentKind;
  id: string;
}

export function isDocumentKind(kind: unknown): kind is DocumentKind {
  return typeof kind === 'string' && (DOCUMENT_KINDS as readonly string[]).includes(kind);
}

/** A reference from a kind and an id; null for an unknown kind or a blank id. */
export function documentRef(kind: unknown, id: unknown): DocumentRef | null {
  const text = typeof id === 'number' && Number.isFinite(id) ? String(id) : typeof id === 'string' ? id.trim() : '';
  return isDocumentKind(kind) && text ? { kind, id: text } : null;
}

export function sameRef(a: DocumentRef | null, b: DocumentRef | null): boolean {
  return a?.kind === b?.kind && a?.id === b?.id;
}

export const KIND_TITLES: Record<DocumentKind, string> = {
  sale: 'فاتورة البيع', sale_return: 'مرتجع المبيعات', purchase: 'فاتورة الشراء', purchase_return: 'مرتجع المشتريات',
  client_payment: 'سند الزبون', supplier_payment: 'سند المورد', expense: 'المصروف', journal_entry: 'قيد اليومية',
};

export const PENDING_NUMBER = 'بانتظار الترقيم';
/** What a document with an amount but no item lines shows instead of its lines. */
export const NO_ITEMS_TEXT = 'مستندٌ بمبلغٍ إجمالي بلا بنود أصناف.';

const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';
const IDENTIFIER = new RegExp(`^(?:${UUID}|[a-z]+-${UUID}|[a-z-]+-[0-9a-f]{8})$`, 'i');

/** The document's number: the first number field that is not an identifier, else "بانتظار الترقيم". */
export function documentNumber(record: Record<string, unknown> | null | undefined): string {
  for (const key of ['serial', 'invoice_serial', 'return_serial', 'local_receipt_number', 'offline_invoice_number']) {
    const value = record?.[key];
    const text = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
    if (text && !IDENTIFIER.test(text)) return text;
  }
  return PENDING_NUMBER;
}

/** A code's label; a missing code reads "—", an unknown one itself. */
export function labelOf(table: Record<string, string>, code: unknown): string {
  if (code === null || code === undefined || code === '') return '—';
  const key = String(code);
  return table[key] ?? key;
}

export const SALE_PAYMENT_TYPES: Record<string, string> = {
  cash: 'نقدي', bank: 'بنكي', card: 'بطاقة', bank_transfer: 'تحويل بنكي', clearing: 'مقاصة لمورد', credit: 'آجل (دين)', mixed: 'مختلط',
};
export const SALE_PAYMENT_LINES: Record<string, string> = { cash: 'نقدي', card: 'بطاقة', bank_transfer: 'تحويل بنكي', clearing: 'مقاصة لمورد', credit: 'آجل' };
export const PURCHASE_PAYMENT_TYPES: Record<string, string> = { cash: 'نقدي', bank: 'بنكي', credit: 'آجل (دين)' };
export const REFUND_METHODS: Record<string, string> = { cash: 'نقدي', bank: 'بنكي', credit: 'خصم من دين الزبون' };
export const VOUCHER_METHODS: Record<string, string> = {
  cash: 'نقدي', bank: 'بنكي', bank_transfer: 'تحويل بنكي', check: 'شيك', card: 'بطاقة', clearing: 'مقاصة لمورد', offset: 'مقاصّة مع المورد',
};
export const ENTRY_STATES: Record<string, string> = { draft: 'مسودة', posted: 'مرحّل', reversed: 'معكوس' };

/** Journal entry sources: short code, model names, label and the kind the source opens as. */
const SOURCES: [string, string[], string, DocumentKind | null][] = [
  ['sale', ['sales.QuickSale'], 'فاتورة بيع', 'sale'],
  ['sale_return', ['sales.SaleReturn'], 'مرتجع بيع', 'sale_return'],
  ['purchase', ['purchases.QuickPurchase'], 'فاتورة شراء', 'purchase'],
  ['purchase_return', ['purchases.PurchaseReturn'], 'مرتجع شراء', 'purchase_return'],
  ['client_receipt', ['payments.ClientPayment'], 'سند قبض زبون', 'client_payment'],
  ['supplier_payment', ['payments.SupplierPayment'], 'سند صرف مورد', 'supplier_payment'],
  ['expense', ['expenses.Expense'], 'مصروف', 'expense'],
  ['fund_transfer', ['funds.FundTransfer'], 'تحويل صناديق', null],
  ['fund_deposit', ['funds.FundDeposit'], 'إيداع صندوق', null],
  ['partner_tx', ['partners.PartnerTransaction'], 'حركة شريك', null],
  ['stock_movement', ['inventory.StockMovement'], 'حركة مخزون', null],
  ['stocktake', ['inventory.StocktakeSession'], 'جرد مخزون', null],
  ['stock_transfer', ['inventory.StockTransfer'], 'تحويل مخزني', null],
  ['payroll_accrual', ['hr.PayrollRun', 'hr.SalaryPayment'], 'استحقاق راتب', null],
  ['employee_advance', ['hr.EmployeeAdvance'], 'سلفة موظف', null],
  ['advance_settlement', ['hr.AdvanceSettlement'], 'تسوية سلفة', null],
  ['asset', ['assets.Asset'], 'أصل ثابت', null],
  ['depreciation', ['assets.Depreciation', 'assets.AssetDepreciation'], 'إهلاك أصل', null],
  ['asset_disposal', ['assets.Disposal'], 'استبعاد أصل', null],
  ['manual', ['ledger.ManualEntry'], 'قيد يدوي', null],
  ['opening', ['ledger.OpeningEntry'], 'قيد افتتاحي', null],
  ['year_end_close', ['ledger.YearEndClose'], 'إقفال نهاية السنة', null],
  ['reversal', [], 'قيد عكسي', null],
];

export function sourceLabel(source: unknown): string | null {
  if (typeof source !== 'string' || !source.trim()) return null;
  const s = source.trim();
  return SOURCES.find(([code, models]) => code === s || models.includes(s))?.[2] ?? s;
}

/** The kind a journal entry's source opens as: only model names of documents do. */
export function sourceKind(source: unknown): DocumentKind | null {
  if (typeof source !== 'string') return null;
  return SOURCES.find(([, models]) => models.includes(source.trim()))?.[3] ?? null;
}
