/** The outbox's job types: endpoint, method, the permission checked locally and the label the job list shows. */
export interface JobTypeDef {
  type: string;
  method: 'POST' | 'PATCH';
  endpoint: string;
  permission: string | null;
  label: string;
}

const TABLE = `
sale|POST|/sales/|sales.create|فاتورة بيع
sale_edit|POST|/sales/{id}/edit_sale/|sales.edit|تعديل فاتورة بيع
sale_cancel|POST|/sales/{id}/cancel/|sales.cancel|إلغاء فاتورة بيع
sale_note_edit|POST|/sales/{id}/update_note/|sales.edit_note|ملاحظة فاتورة بيع
sale_return|POST|/sales/returns/|sales.return|مردود مبيعات
sale_return_edit|PATCH|/sales/returns/{id}/|sales.return|تعديل مردود مبيعات
sale_return_cancel|POST|/sales/returns/{id}/cancel/|sales.cancel_return|إلغاء مردود مبيعات
payment|POST|/payments/|clients.receive_payment|سند قبض زبون
payment_edit|PATCH|/payments/{id}/|clients.receive_payment|تعديل سند زبون
payment_cancel|POST|/payments/{id}/cancel/|clients.cancel_payment|إلغاء سند زبون
payment_note_edit|POST|/payments/{id}/update_note/|clients.receive_payment|ملاحظة سند زبون
payment_mixed|POST|/payments/mixed/|clients.receive_payment|سند قبض متعدد
supplier_payment|POST|/payments/supplier-payments/|suppliers.pay|سند صرف مورد
supplier_payment_edit|PATCH|/payments/supplier-payments/{id}/|suppliers.pay|تعديل سند مورد
supplier_payment_cancel|POST|/payments/supplier-payments/{id}/cancel/|suppliers.cancel_payment|إلغاء سند مورد
supplier_payment_mixed|POST|/payments/supplier-payments/mixed/|suppliers.pay|سند صرف متعدد لمورد
expense|POST|/expenses/|expenses.create|سند مصروف
expense_edit|PATCH|/expenses/{id}/|expenses.edit|تعديل سند مصروف
expense_cancel|POST|/expenses/{id}/cancel/|expenses.cancel|إلغاء سند مصروف
expense_category|POST|/expenses/categories/|expenses.categories|تصنيف مصروف
expense_category_edit|PATCH|/expenses/categories/{id}/|expenses.categories|تعديل تصنيف مصروف
client|POST|/clients/|clients.create|تعريف زبون
client_edit|PATCH|/clients/{id}/|clients.edit|تعديل بيانات زبون
client_price_set|POST|/clients/{id}/prices/set/|clients.special_prices|سعر خاص لزبون
client_price_delete|POST|/clients/{id}/prices/delete/|clients.special_prices|حذف سعر خاص لزبون
supplier|POST|/suppliers/|suppliers.create|تعريف مورد
supplier_edit|PATCH|/suppliers/{id}/|suppliers.edit|تعديل بيانات مورد
product|POST|/products/|products.create|تعريف صنف
product_edit|PATCH|/products/{id}/|products.edit|تعديل بيانات صنف
product_category|POST|/products/categories/|products.categories|تصنيف أصناف
product_category_edit|PATCH|/products/categories/{id}/|products.categories|تعديل تصنيف أصناف
fund|POST|/funds/|funds.manage|تعريف صندوق
fund_edit|PATCH|/funds/{id}/|funds.manage|تعديل بيانات صندوق
fund_transfer|POST|/funds/transfers/|funds.transfer|تحويل بين الصناديق
fund_transfer_cancel|POST|/funds/transfers/{id}/cancel/|funds.cancel|إلغاء تحويل بين الصناديق
fund_deposit|POST|/funds/deposits/|funds.deposit|إيداع في صندوق
fund_deposit_cancel|POST|/funds/deposits/{id}/cancel/|funds.cancel|إلغاء إيداع صندوق
purchase|POST|/purchases/|purchases.create|فاتورة شراء
purchase_edit|PATCH|/purchases/{id}/|purchases.create|تعديل فاتورة شراء
purchase_cancel|POST|/purchases/{id}/cancel/|purchases.cancel|إلغاء فاتورة شراء
purchase_return|POST|/purchases/returns/|purchases.return|مردود مشتريات
purchase_return_edit|PATCH|/purchases/returns/{id}/|purchases.return|تعديل مردود مشتريات
purchase_return_cancel|POST|/purchases/returns/{id}/cancel/|purchases.cancel_return|إلغاء مردود مشتريات
stock_movement|POST|/inventory/movements/|inventory.adjust|حركة مخزنية
stock_transfer|POST|/inventory/transfers/|inventory.transfer|مناقلة مخزنية
stock_transfer_cancel|POST|/inventory/transfers/{id}/cancel/|inventory.transfer|إلغاء مناقلة مخزنية
shift_open|POST|/shifts/|-|فتح وردية
shift_close|POST|/shifts/|-|إغلاق وردية
cash_movement|POST|/shifts/|-|حركة نقدية بالدرج
stocktake|POST|/inventory/stocktakes/|inventory.stocktake|جرد مخزني
journal_entry|POST|/accounting/entries/|accounting.manual_entry|قيد محاسبي
cheque|POST|/cheques/|cheques.manage|حركة شيك
cheque_edit|PATCH|/cheques/{id}/|cheques.manage|تعديل بيانات شيك
cheque_clear|POST|/cheques/{id}/clear/|cheques.process|تحصيل / صرف شيك
cheque_bounce|POST|/cheques/{id}/bounce/|cheques.process|ارتداد شيك
cheque_endorse|POST|/cheques/{id}/endorse/|cheques.process|تظهير شيك
note_create|POST|/notes/|-|ملاحظة عامة
note_delete|POST|/notes/{id}/remove/|-|حذف ملاحظة عامة
attendance_check_in|POST|/hr/attendance/check_in/|hr.attendance|تسجيل حضور موظف
attendance_check_out|POST|/hr/attendance/check_out/|hr.attendance|تسجيل انصراف موظف`;

export const OFFLINE_JOB_TYPES: readonly JobTypeDef[] = TABLE.trim().split('\n').map((line) => {
  const [type, method, endpoint, permission, label] = line.split('|');
  return { type, method: method as 'POST' | 'PATCH', endpoint, permission: permission === '-' ? null : permission, label };
});

const byType = new Map(OFFLINE_JOB_TYPES.map((d) => [d.type, d]));

export const JOB_ENDPOINTS: Readonly<Record<string, string>> = Object.fromEntries(OFFLINE_JOB_TYPES.map((d) => [d.type, d.endpoint]));
export const OFFLINE_JOB_PERMISSIONS: Readonly<Record<string, string | null>> = Object.fromEntries(OFFLINE_JOB_TYPES.map((d) => [d.type, d.permission]));

export const EDIT_JOB_TYPES: ReadonlySet<string> = new Set(['sale_edit', 'sale_note_edit', 'sale_return_edit', 'payment_edit', 'payment_note_edit',
  'supplier_payment_edit', 'expense_edit', 'expense_category_edit', 'client_edit', 'supplier_edit', 'product_edit', 'product_category_edit',
  'fund_edit', 'purchase_edit', 'purchase_return_edit', 'cheque_edit']);

/** Each cancel type and the create type it cancels. */
export const CANCEL_PAIRS: Readonly<Record<string, string>> = {
  sale_cancel: 'sale', sale_return_cancel: 'sale_return', purchase_cancel: 'purchase', purchase_return_cancel: 'purchase_return',
  payment_cancel: 'payment', supplier_payment_cancel: 'supplier_payment', expense_cancel: 'expense', fund_transfer_cancel: 'fund_transfer',
  fund_deposit_cancel: 'fund_deposit', stock_transfer_cancel: 'stock_transfer', note_delete: 'note_create',
};
export const CANCEL_JOB_TYPES: ReadonlySet<string> = new Set(Object.keys(CANCEL_PAIRS));

export const CREATOR_JOB_TYPES: ReadonlySet<string> = new Set(['supplier', 'fund', 'client', 'product', 'product_category', 'expense_category',
  'shift_open', 'cheque', 'note_create', 'sale', 'sale_return', 'purchase', 'purchase_return', 'payment', 'supplier_payment', 'expense',
  'fund_transfer', 'fund_deposit', 'stock_transfer']);

const INDEPENDENT = new Set(['expense_category', 'client', 'supplier', 'product', 'product_category', 'fund', 'shift_open', 'note_create']);
export const DEPENDENT_JOB_TYPES: ReadonlySet<string> = new Set(OFFLINE_JOB_TYPES.map((d) => d.type).filter((t) => !INDEPENDENT.has(t)));

export const MASTER_CREATOR_TYPES: ReadonlySet<string> = new Set(['client', 'supplier', 'product', 'fund', 'expense_category', 'product_category', 'shift_open']);

export const PERIOD_CHECKED_TYPES: ReadonlySet<string> = new Set(['sale', 'sale_edit', 'sale_cancel', 'sale_return', 'sale_return_edit',
  'sale_return_cancel', 'payment', 'payment_edit', 'payment_cancel', 'payment_mixed', 'supplier_payment', 'supplier_payment_edit',
  'supplier_payment_cancel', 'supplier_payment_mixed', 'expense', 'expense_edit', 'expense_cancel', 'purchase', 'purchase_edit',
  'purchase_cancel', 'purchase_return', 'purchase_return_edit', 'purchase_return_cancel', 'stock_movement', 'stock_transfer',
  'stock_transfer_cancel', 'inventory_transfer', 'fund_transfer', 'fund_transfer_cancel', 'fund_deposit', 'fund_deposit_cancel',
  'journal_entry', 'cheque', 'cheque_edit']);

export const LOCAL_ENTITY_ID_TYPES: ReadonlySet<string> = new Set(['sale', 'purchase', 'payment', 'payment_mixed', 'supplier_payment',
  'supplier_payment_mixed', 'expense', 'sale_return', 'purchase_return', 'fund_transfer', 'fund_deposit', 'stock_transfer', 'note_create']);

const EDIT_CREATE: Readonly<Record<string, string>> = { sale_note_edit: 'sale', payment_note_edit: 'payment' };

export function normalizeOfflineJobType(type: string): string {
  return type === 'inventory_transfer' ? 'stock_transfer' : type;
}

export const isEditJobType = (type: string) => EDIT_JOB_TYPES.has(type);
export const isCancelJobType = (type: string) => CANCEL_JOB_TYPES.has(type);
export const createJobTypeForCancel = (type: string): string | undefined => CANCEL_PAIRS[type];
export const cancelJobTypeFor = (createType: string): string | undefined => Object.keys(CANCEL_PAIRS).find((k) => CANCEL_PAIRS[k] === createType);

/** The create type an edit acts on ("sale" for sale_edit and sale_note_edit ...). */
export function createTypeForEdit(type: string): string | undefined {
  if (!isEditJobType(type)) return undefined;
  return EDIT_CREATE[type] ?? type.replace(/_edit$/, '');
}

/** The kind of document a type's effects and folds work on. */
export function documentKindOf(type: string): string {
  const t = normalizeOfflineJobType(type);
  return createTypeForEdit(t) ?? createJobTypeForCancel(t) ?? t;
}

export function jobEndpointFor(type: string): string | undefined {
  return byType.get(normalizeOfflineJobType(type))?.endpoint;
}

export function jobHttpMethodFor(type: string): 'POST' | 'PATCH' {
  return byType.get(normalizeOfflineJobType(type))?.method ?? 'POST';
}

export function jobTypeLabel(type: string): string | undefined {
  return normalizeOfflineJobType(type) === 'stock_transfer' && type === 'inventory_transfer' ? 'مناقلة مخزنية' : byType.get(type)?.label;
}

/** The endpoint below the API base, with the encoded target id; no URL when the template needs an id it lacks. */
export function resolveJobUrl(type: string, id: unknown, base: string): string | null {
  const endpoint = jobEndpointFor(type);
  if (!endpoint) return null;
  if (endpoint.includes('{id}')) {
    if (id === null || id === undefined || id === '') return null;
    return base.replace(/\/+$/, '') + endpoint.replace('{id}', encodeURIComponent(String(id)));
  }
  return base.replace(/\/+$/, '') + endpoint;
}
