import { JournalEntry } from '../../domain/accounting/accounting-types';

/** The reference type of an entry made from a server document, by the document's model. */
const SOURCE_TYPES: Record<string, string> = {
  'sales.QuickSale': 'sale', 'sales.SaleReturn': 'sale_return', 'purchases.QuickPurchase': 'purchase', 'purchases.PurchaseReturn': 'purchase_return',
  'payments.ClientPayment': 'client_receipt', 'payments.SupplierPayment': 'supplier_payment', 'expenses.Expense': 'expense',
  'funds.FundTransfer': 'fund_transfer', 'funds.FundDeposit': 'fund_deposit', 'partners.PartnerTransaction': 'partner_tx',
  'inventory.StockMovement': 'stock_movement', 'inventory.StocktakeSession': 'stocktake', 'inventory.StockTransfer': 'stock_transfer',
  'hr.PayrollRun': 'payroll_accrual', 'hr.SalaryPayment': 'payroll_accrual', 'hr.EmployeeAdvance': 'employee_advance', 'hr.AdvanceSettlement': 'advance_settlement',
  'assets.Asset': 'asset', 'assets.Depreciation': 'depreciation', 'assets.AssetDepreciation': 'depreciation', 'assets.Disposal': 'asset_disposal',
  'ledger.ManualEntry': 'manual', 'ledger.OpeningEntry': 'opening', 'ledger.YearEndClose': 'year_end_close', 'ledger.FxRevaluation': 'fx_revaluation',
};

export const REFERENCE_LABELS: Record<string, string> = {
  sale: 'مبيعات', sale_return: 'مرتجع مبيعات', purchase: 'مشتريات', purchase_return: 'مرتجع مشتريات', payment: 'سند دفع',
  client_receipt: 'قبض زبون', client_payment: 'قبض زبون', supplier_payment: 'دفع مورد', expense: 'مصروف تشغيلي',
  fund_transfer: 'تحويل بين الصناديق', fund_deposit: 'إيداع في صندوق', partner_tx: 'حركة شريك', cheque: 'شيك', bank_return: 'حوالة إرجاع بنكية',
  damage: 'تالف مخزون', production: 'تصنيع وإنتاج', stock_movement: 'حركة مخزون', stocktake: 'جرد مخزون', stock_transfer: 'تحويل مخزون',
  payroll_accrual: 'استحقاق رواتب', employee_advance: 'سلفة موظف', advance_settlement: 'تسوية سلفة', asset: 'أصل ثابت', depreciation: 'إهلاك أصل',
  asset_disposal: 'استبعاد أصل', manual: 'قيد يدوي', opening: 'قيد افتتاحي', year_end_close: 'إقفال سنوي', reversal: 'قيد عكسي',
  'sales.QuickSale': 'فاتورة بيع', 'sales.SaleReturn': 'مرتجع مبيعات', 'purchases.QuickPurchase': 'فاتورة شراء', 'purchases.PurchaseReturn': 'مرتجع مشتريات',
  'clients.ClientPayment': 'قبض زبون', 'suppliers.SupplierPayment': 'دفع مورد', 'expenses.Expense': 'مصروف تشغيلي',
};

/** The types the journal's filter offers. */
export const FILTER_REFERENCE_TYPES = ['sale', 'sale_return', 'purchase', 'purchase_return', 'client_receipt', 'supplier_payment', 'expense',
  'fund_transfer', 'fund_deposit', 'partner_tx', 'stock_movement', 'stocktake', 'asset', 'depreciation', 'manual', 'opening', 'reversal'];

type EntryKind = Pick<JournalEntry, 'reference_type' | 'source_type' | 'reverses'>;

/** An entry's own reference type, else "reversal" when it reverses another, else its source's. */
export function referenceTypeOf(e: EntryKind): string {
  if (e.reference_type) return e.reference_type;
  if (e.reverses !== null && e.reverses !== undefined && e.reverses !== '') return 'reversal';
  return e.source_type ? (SOURCE_TYPES[e.source_type] ?? e.source_type) : '';
}

/** A reference type's label; an unknown one as it is. */
export function referenceLabel(type: string): string {
  return REFERENCE_LABELS[type] ?? type;
}

export const STATUS_LABELS: Record<string, string> = { posted: 'مرحَّل', draft: 'مسودة', reversed: 'معكوس' };

export const statusOf = (e: Pick<JournalEntry, 'status' | 'state'>): string => e.status || e.state || 'posted';

/** Only a posted manual entry that neither is nor undoes a reversal may be reversed. */
export function canReverse(e: EntryKind & Pick<JournalEntry, 'status' | 'state'>): boolean {
  const manual = e.source_type === 'ledger.ManualEntry' || (!e.source_type && e.reference_type === 'manual');
  const reverses = e.reverses !== null && e.reverses !== undefined && e.reverses !== '';
  return manual && !reverses && e.reference_type !== 'reversal' && statusOf(e) === 'posted';
}

/** Source labels of an account statement's lines. */
const LEDGER_SOURCES: Record<string, string> = {
  'expenses.Expense': 'مصروف', 'sales.QuickSale': 'فاتورة بيع', 'sales.SaleReturn': 'مرتجع بيع', 'purchases.QuickPurchase': 'فاتورة شراء',
  'purchases.PurchaseReturn': 'مرتجع شراء', 'payments.ClientPayment': 'سند قبض', 'payments.SupplierPayment': 'دفعة مورّد', 'funds.FundTransfer': 'تحويل صناديق',
  'funds.FundDeposit': 'إيداع', 'partners.PartnerTransaction': 'حركة شريك', 'hr.SalaryPayment': 'راتب', 'hr.EmployeeAdvance': 'سلفة',
};

export function ledgerSourceLabel(source: string | null | undefined): string {
  if (!source) return 'قيد يدوي';
  const kind = SOURCE_TYPES[source];
  return LEDGER_SOURCES[source] ?? (kind ? REFERENCE_LABELS[kind] : undefined) ?? source;
}
