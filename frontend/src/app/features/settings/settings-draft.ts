import { SettingsForm } from '../../core/settings/settings-form';
import { ClientPricePolicy, GroupSettings, ShopSettings } from '../../core/settings/shop-settings';

/** The values the settings screen's form tabs edit, under the record's key names. */
export interface SettingsDraft {
  name: string;
  enable_pos: boolean;
  confirm_sensitive_with_pin: boolean;
  confirm_payments: boolean;
  confirm_sales: boolean;
  confirm_purchases: boolean;
  pos_projected_balance: string;
  client_statement_reversals: string;
  supplier_statement_reversals: string;
  statement_reversals_toggle: boolean;
  statement_reversals: string;
  enable_shifts: boolean;
  enable_multi_drawer: boolean;
  hr_require_attendance: boolean;
  enable_inventory: boolean;
  enable_warehouses: boolean;
  expiry_alert_days: number | string | null;
  enable_ledger: boolean;
  enable_restaurant: boolean;
  enable_pharmacy: boolean;
  enforce_fefo: boolean;
  enable_controlled_drugs_log: boolean;
  enable_rx_prompt: boolean;
  enable_insurance: boolean;
  near_expiry_alert_days: number | string | null;
  chat_allow_employee_dm: boolean;
  chat_auto_shift_handover: boolean;
  enabled_payment_methods: string[];
  allow_device_payment_customization: boolean;
  show_funds_selection: boolean;
  sale_rounding_step: string;
  clearing_supplier_scope: string;
  clearing_require_supplier_account: boolean;
  costing_method: string;
  below_cost_policy: string;
  alert_price_changes: boolean;
  client_price_policy: ClientPricePolicy;
  pos_catalog_sort: string;
  pos_catalog_filter: string;
  purchase_catalog_sort: string;
  purchase_catalog_filter: string;
  require_invoice_recipient: boolean;
  require_invoice_notes: boolean;
  enable_invoice_internal_notes: boolean;
  enable_invoice_audit: boolean;
  require_client_phone: boolean;
  portal_enabled: boolean;
  portal_history_months: number;
  portal_link_ttl_days: number | string | null;
  portal_show_client_name: boolean;
  portal_payment_requests_enabled: boolean;
  portal_message_suffix: string;
  payment_request_message: string;
  statement_message_template: string;
}

export type FormTab = 'store' | 'systems' | 'sales' | 'customers';

export function draftFrom(s: ShopSettings): SettingsDraft {
  return {
    name: s.name, enable_pos: s.enablePos, confirm_sensitive_with_pin: s.confirmSensitiveWithPin, confirm_payments: s.confirmPayments,
    confirm_sales: s.confirmSales, confirm_purchases: s.confirmPurchases, pos_projected_balance: s.posProjectedBalance,
    client_statement_reversals: s.clientStatementReversals, supplier_statement_reversals: s.supplierStatementReversals,
    statement_reversals_toggle: s.statementReversalsToggle, statement_reversals: s.statementReversals, enable_shifts: s.enableShifts,
    enable_multi_drawer: s.enableMultiDrawer, hr_require_attendance: s.hrRequireAttendance, enable_inventory: s.enableInventory,
    enable_warehouses: s.enableWarehouses, expiry_alert_days: s.expiryAlertDays, enable_ledger: s.enableLedger, enable_restaurant: s.enableRestaurant,
    enable_pharmacy: s.enablePharmacy, enforce_fefo: s.enforceFefo, enable_controlled_drugs_log: s.enableControlledDrugsLog,
    enable_rx_prompt: s.enableRxPrompt, enable_insurance: s.enableInsurance, near_expiry_alert_days: s.nearExpiryAlertDays,
    chat_allow_employee_dm: s.chatAllowEmployeeDm, chat_auto_shift_handover: s.chatAutoShiftHandover,
    enabled_payment_methods: [...s.allowedPaymentMethods], allow_device_payment_customization: s.allowDevicePaymentCustomization,
    show_funds_selection: s.showFundsSelection, sale_rounding_step: s.saleRoundingStep, clearing_supplier_scope: s.clearingSupplierScope,
    clearing_require_supplier_account: s.clearingRequireSupplierAccount, costing_method: s.costingMethod, below_cost_policy: s.belowCostPolicy,
    alert_price_changes: s.alertPriceChanges, client_price_policy: { ...s.clientPricePolicy }, pos_catalog_sort: s.posCatalogSort,
    pos_catalog_filter: s.posCatalogFilter, purchase_catalog_sort: s.purchaseCatalogSort, purchase_catalog_filter: s.purchaseCatalogFilter,
    require_invoice_recipient: s.requireInvoiceRecipient, require_invoice_notes: s.requireInvoiceNotes,
    enable_invoice_internal_notes: s.enableInvoiceInternalNotes, enable_invoice_audit: s.enableInvoiceAudit, require_client_phone: s.requireClientPhone,
    portal_enabled: s.portalEnabled, portal_history_months: s.portalHistoryMonths, portal_link_ttl_days: s.portalLinkTtlDays,
    portal_show_client_name: s.portalShowClientName, portal_payment_requests_enabled: s.portalPaymentRequestsEnabled,
    portal_message_suffix: s.portalMessageSuffix, payment_request_message: s.paymentRequestMessage, statement_message_template: s.statementMessageTemplate,
  };
}

const SYSTEMS_KEYS: (keyof SettingsDraft)[] = ['enable_pos', 'confirm_sensitive_with_pin', 'confirm_payments', 'confirm_sales', 'confirm_purchases',
  'pos_projected_balance', 'client_statement_reversals', 'supplier_statement_reversals', 'statement_reversals_toggle', 'statement_reversals',
  'enable_shifts', 'enable_multi_drawer', 'hr_require_attendance', 'enable_inventory', 'enable_ledger', 'enable_restaurant', 'enable_pharmacy',
  'enforce_fefo', 'enable_controlled_drugs_log', 'enable_rx_prompt', 'enable_insurance', 'chat_allow_employee_dm', 'chat_auto_shift_handover'];
const SALES_KEYS: (keyof SettingsDraft)[] = ['allow_device_payment_customization', 'show_funds_selection', 'sale_rounding_step', 'clearing_supplier_scope',
  'clearing_require_supplier_account', 'costing_method', 'below_cost_policy', 'alert_price_changes', 'pos_catalog_sort', 'pos_catalog_filter',
  'purchase_catalog_sort', 'purchase_catalog_filter', 'require_invoice_recipient', 'require_invoice_notes', 'enable_invoice_internal_notes',
  'enable_invoice_audit', 'require_client_phone'];
const CUSTOMER_KEYS: (keyof SettingsDraft)[] = ['require_client_phone', 'portal_enabled', 'portal_history_months', 'portal_show_client_name',
  'portal_payment_requests_enabled', 'portal_message_suffix'];

const asNumber = (v: unknown) => (v === '' || v === null || v === undefined ? NaN : Number(v));

/** What a tab compares to tell whether it changed. */
export function tabValues(d: SettingsDraft, tab: FormTab, logoChosen = false): unknown {
  switch (tab) {
    case 'store': return [d.name.trim(), logoChosen];
    case 'systems': return [SYSTEMS_KEYS.map((k) => d[k]), d.enable_inventory && d.enable_warehouses, asNumber(d.expiry_alert_days), asNumber(d.near_expiry_alert_days)];
    case 'sales': return [SALES_KEYS.map((k) => d[k]), [...d.enabled_payment_methods].sort(), d.client_price_policy];
    case 'customers': return [CUSTOMER_KEYS.map((k) => d[k]), asNumber(d.portal_link_ttl_days), d.payment_request_message.trim(), d.statement_message_template.trim()];
  }
}

export function tabDirty(d: SettingsDraft, saved: SettingsDraft, tab: FormTab, logoChosen = false): boolean {
  return JSON.stringify(tabValues(d, tab, logoChosen)) !== JSON.stringify(tabValues(saved, tab, false));
}

function days(v: unknown, fallback: number, min: number, max: number, zeroIsEmpty: boolean): number {
  const n = asNumber(v);
  if (!Number.isFinite(n) || (zeroIsEmpty && n === 0)) return fallback;
  return Math.min(max, Math.max(min, Math.round(n)));
}

/** A number of days; the fallback when empty, zero or not a number. */
function asDays(v: unknown, fallback: number): number {
  const n = asNumber(v);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

/** The multipart save of the form tabs, with the screen's own corrections. */
export function formToSend(d: SettingsDraft, logo: Blob | null): SettingsForm {
  const { client_price_policy, ...values } = d;
  return {
    ...values,
    name: d.name.trim(),
    enable_warehouses: d.enable_inventory ? d.enable_warehouses : false,
    near_expiry_alert_days: asDays(d.near_expiry_alert_days, 90),
    expiry_alert_days: days(d.expiry_alert_days, 30, 0, 365, false),
    portal_link_ttl_days: asDays(d.portal_link_ttl_days, 30),
    payment_request_message: d.payment_request_message.trim(),
    statement_message_template: d.statement_message_template.trim(),
    client_price_policy,
    ...(logo ? { logo } : {}),
  };
}

export function groupDirty(draft: GroupSettings, saved: GroupSettings): boolean {
  return JSON.stringify(draft) !== JSON.stringify(saved);
}

/** The message of a failed save: detail, message, error, else the first field's value. */
export function saveErrorText(error: unknown, fallback: string): string {
  const body = (error as { error?: unknown } | null)?.error;
  if (body && typeof body === 'object' && !Array.isArray(body)) {
    const b = body as Record<string, unknown>;
    for (const k of ['detail', 'message', 'error']) if (typeof b[k] === 'string' && b[k]) return b[k] as string;
    const first = Object.values(b)[0];
    if (Array.isArray(first) && first.length) return first.join(', ');
    if (typeof first === 'string' && first) return first;
  }
  return fallback;
}
