import { MirrorTableDef, SYNC_LABELS, mirrorTableForLabel } from '../../layout';

/** The Arabic name of each sync label, as the progress and the status screen show it. */
export const LABEL_DISPLAY_NAMES: Readonly<Record<string, string>> = {
  'products.Category': 'الفئات',
  'products.ProductUnit': 'وحدات التعبئة',
  'products.Product': 'المنتجات',
  'clients.Client': 'الزبائن',
  'suppliers.Supplier': 'الموردون',
  'funds.Fund': 'الصناديق',
  'inventory.Warehouse': 'المستودعات',
  'expenses.ExpenseCategory': 'فئات المصاريف',
  'inventory.ProductStock': 'مخزون المستودعات',
  'clients.ClientPrice': 'أسعار الزبائن الخاصة',
  'pharmacy.ProductBatch': 'تشغيلات الأصناف',
  'pharmacy.InsuranceCompany': 'شركات التأمين',
  'ledger.AccountingPeriod': 'الفترات المحاسبية',
  'hr.Employee': 'الموظفون',
  'currencies.TenantCurrency': 'العملات المفعّلة',
  'currencies.ExchangeRate': 'أسعار الصرف',
  'sales.QuickSale': 'المبيعات',
  'sales.QuickSaleItem': 'أصناف المبيعات',
  'sales.SaleReturn': 'مرتجعات المبيعات',
  'sales.SaleReturnItem': 'أصناف مرتجعات المبيعات',
  'purchases.QuickPurchase': 'المشتريات',
  'purchases.QuickPurchaseItem': 'أصناف المشتريات',
  'purchases.PurchaseReturn': 'مرتجعات المشتريات',
  'purchases.PurchaseReturnItem': 'أصناف مرتجعات المشتريات',
  'payments.ClientPayment': 'سندات الزبائن',
  'payments.SupplierPayment': 'سندات الموردين',
  'inventory.StockMovement': 'حركة المخزون',
  'inventory.StockTransfer': 'تحويلات المخزون',
  'inventory.StockTransferItem': 'أصناف تحويلات المخزون',
  'funds.FundTransfer': 'تحويلات الصناديق',
  'funds.FundDeposit': 'إيداعات الصناديق',
  'expenses.Expense': 'المصاريف',
  'shifts.Shift': 'الورديات',
  'shifts.ShiftCashMovement': 'حركات نقد الوردية',
  'sales.DraftSale': 'الفواتير المعلّقة',
  'cheques.Cheque': 'الشيكات',
  'sales.QuickSalePayment': 'تفاصيل دفعات البيع',
  'notes.GeneralNote': 'الملاحظات العامة',
  'hr.Attendance': 'الحضور والانصراف',
};

/** The master labels, loaded together at the first bootstrap. */
export const MIRROR_MASTER_LABELS: readonly string[] = [
  'products.Category', 'products.ProductUnit', 'products.Product', 'clients.Client', 'clients.ClientPrice', 'suppliers.Supplier', 'funds.Fund',
  'inventory.Warehouse', 'inventory.ProductStock', 'expenses.ExpenseCategory',
];

/** The labels the page asks for, in this order (the two currency labels are not asked for). */
export const MIRROR_SYNC_LABELS: readonly string[] = [
  ...MIRROR_MASTER_LABELS,
  'hr.Employee', 'ledger.AccountingPeriod', 'pharmacy.ProductBatch', 'pharmacy.InsuranceCompany', 'shifts.Shift', 'shifts.ShiftCashMovement',
  'sales.QuickSale', 'sales.QuickSaleItem', 'sales.QuickSalePayment', 'sales.SaleReturn', 'sales.SaleReturnItem', 'sales.DraftSale',
  'purchases.QuickPurchase', 'purchases.QuickPurchaseItem', 'purchases.PurchaseReturn', 'purchases.PurchaseReturnItem',
  'payments.ClientPayment', 'payments.SupplierPayment', 'inventory.StockMovement', 'inventory.StockTransfer', 'inventory.StockTransferItem',
  'funds.FundTransfer', 'funds.FundDeposit', 'expenses.Expense', 'cheques.Cheque', 'notes.GeneralNote', 'hr.Attendance',
];

export const ALL_LABELS: readonly string[] = SYNC_LABELS.map((t) => t.label);

export const isMasterLabel = (label: string) => mirrorTableForLabel(label)?.kind === 'master';

export const displayNameOf = (label: string) => LABEL_DISPLAY_NAMES[label] ?? label;

/** The label of a live-feed model name ("Product") or of a full label; the currency labels are never fed. */
export function labelForModel(model: string): string | undefined {
  if (mirrorTableForLabel(model) && !model.startsWith('currencies.')) return model;
  return SYNC_LABELS.find((t) => !t.label.startsWith('currencies.') && t.label.split('.')[1] === model)?.label;
}

export type { MirrorTableDef };
