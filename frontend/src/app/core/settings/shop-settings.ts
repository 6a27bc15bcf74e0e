import { DEFAULT_TAX_DISCLAIMER, RegionalSettings, normaliseRegional } from '../regional/regional-settings';
import { HeldPolicy, normaliseHeldPolicy } from './held-policy';
import { OfflinePolicy, normaliseOfflinePolicy } from './offline-policy';

/** The shop's settings record as the screens read it, every value with its default rule applied. */

export const DEFAULT_SHOP_NAME = 'المتجر';
export const DEFAULT_PAYMENT_METHODS: readonly string[] = ['cash', 'card', 'bank_transfer', 'bank', 'credit', 'clearing', 'mixed'];

export const DEFAULT_PAYMENT_REQUEST_MESSAGE = 'مرحباً {name}،\nنود تذكيركم بأن الرصيد المستحق لحسابكم هو {balance} {currency}.\nيرجى تسديد المبلغ في أقرب وقت ممكن.\nشكراً لتعاملكم.';
export const DEFAULT_STATEMENT_MESSAGE = 'مرحباً {name}،\nتفضّل كشف حسابك:\n{link}\nرمز الدخول: {pin}';
export const DEFAULT_PORTAL_SUFFIX = '\n\nلمتابعة كشف حسابك:\n{link}\nرمز الدخول: {pin}';

export type CatalogSort = 'default' | 'name' | 'newest' | 'best_selling' | 'last_sale' | 'last_purchase' | 'price_asc' | 'price_desc' | 'stock_asc' | 'stock_desc';
const CATALOG_SORTS: readonly CatalogSort[] = ['default', 'name', 'newest', 'best_selling', 'last_sale', 'last_purchase', 'price_asc', 'price_desc', 'stock_asc', 'stock_desc'];

export interface ClientPricePolicy {
  enabled: boolean;
  save: 'auto' | 'ask' | 'manual';
  on_general: 'clear' | 'keep';
  on_list_change: 'keep' | 'drop';
}

export interface MediaPermissions {
  allow_product_images: boolean;
  allow_invoice_images: boolean;
  allow_receipt_images: boolean;
}

export interface PrintAssets {
  version: string;
  logo: string | null;
  logo_thermal: string | null;
  source_logo: string | null;
}

export interface GroupSettings {
  enable_product_groups: boolean;
  variant_sale_mode: string;
  variant_allocation_strategy: string;
  variant_split_quantity: boolean;
  variant_price_policy: string;
  variant_auto_correct: boolean;
  variant_receipt_style: string;
  variant_low_stock_scope: string;
  variant_card_price_range: boolean;
  variant_card_show_count: boolean;
  variant_ungroup_policy: string;
  group_suggestions: string;
  variant_words: string[];
  product_list_view: string;
}

export const DEFAULT_GROUP_SETTINGS: Readonly<GroupSettings> = Object.freeze({
  enable_product_groups: false, variant_sale_mode: 'strict', variant_allocation_strategy: 'largest_stock', variant_split_quantity: true,
  variant_price_policy: 'require_same', variant_auto_correct: true, variant_receipt_style: 'grouped', variant_low_stock_scope: 'child',
  variant_card_price_range: true, variant_card_show_count: true, variant_ungroup_policy: 'require_stocktake', group_suggestions: 'strict',
  variant_words: [], product_list_view: 'grouped',
});

/** The keys of the print template (their meaning belongs to receipt printing). */
export const PRINT_TEMPLATE_KEYS = ['phone', 'address', 'print_footer_note', 'print_show_qr', 'print_show_certified_label',
  'print_certified_label_text', 'print_accent_color', 'receipt_show_logo', 'brand'] as const;

export interface ShopSettings {
  name: string;
  logo: string | null;
  tenantSlug: string;
  enablePos: boolean;
  enableInventory: boolean;
  enableWarehouses: boolean;
  enableShifts: boolean;
  enableLedger: boolean;
  enableRestaurant: boolean;
  enablePharmacy: boolean;
  enableMultiDrawer: boolean;
  enableRadar: boolean;
  enableChat: boolean;
  enableSupportChat: boolean;
  enableCompanyChat: boolean;
  isSupportSession: boolean;
  chatCapabilities: { images: boolean; files: boolean; voice: boolean };
  chatAllowEmployeeDm: boolean;
  chatAutoShiftHandover: boolean;
  chatMaxVoiceSeconds: number;
  confirmSensitiveWithPin: boolean;
  confirmPayments: boolean;
  confirmSales: boolean;
  confirmPurchases: boolean;
  enableInvoiceAudit: boolean;
  hrRequireAttendance: boolean;
  statementReversals: 'ask' | 'hide' | 'show';
  clientStatementReversals: 'show' | 'hide';
  supplierStatementReversals: 'show' | 'hide';
  statementReversalsToggle: boolean;
  posProjectedBalance: 'on_account' | 'full_total' | 'off';
  enforceFefo: boolean;
  nearExpiryAlertDays: number;
  expiryAlertDays: number;
  enableControlledDrugsLog: boolean;
  enableInsurance: boolean;
  enableRxPrompt: boolean;
  requireInvoiceRecipient: boolean;
  requireInvoiceNotes: boolean;
  requireClientPhone: boolean;
  enableInvoiceInternalNotes: boolean;
  allowedPaymentMethods: string[];
  allowDevicePaymentCustomization: boolean;
  defaultReceiptPaymentMethod: string;
  receiptPaymentMethods: string[];
  clearingSupplierScope: 'all' | 'selected';
  clearingRequireSupplierAccount: boolean;
  showFundsSelection: boolean;
  saleRoundingStep: string;
  posScanAsksQuantity: boolean;
  /** A price label's number is divided by this (100, or 1000 for three-decimal money). */
  scalePriceDivisor: 100 | 1000;
  posCatalogSort: CatalogSort;
  purchaseCatalogSort: CatalogSort;
  posCatalogFilter: 'all' | 'favorites' | 'available';
  purchaseCatalogFilter: 'all' | 'low';
  belowCostPolicy: 'warn' | 'block';
  costingMethod: 'fifo' | 'weighted_average';
  alertPriceChanges: boolean;
  clientPricePolicy: ClientPricePolicy;
  mediaPermissions: MediaPermissions;
  salesEntryStyle: string;
  estimateUnitemizedCost: boolean;
  stocktakeBlindDefault: boolean;
  paymentRequestMessage: string;
  statementMessageTemplate: string;
  portalMessageSuffix: string;
  portalEnabled: boolean;
  portalLinkTtlDays: number;
  portalHistoryMonths: 0 | 6 | 12 | 24;
  portalPaymentRequestsEnabled: boolean;
  portalShowClientName: boolean;
  printTemplate: Record<string, unknown>;
  regional: RegionalSettings;
  isCurrencyLocked: boolean;
  printShowTaxDisclaimer: boolean;
  printTaxDisclaimerText: string;
  taxNumber: string;
  offlinePolicy: OfflinePolicy;
  heldPolicy: HeldPolicy;
  groupSettings: GroupSettings;
  printAssets: PrintAssets | null;
}

export const EMPTY_PRINT_ASSETS: PrintAssets = { version: '', logo: null, logo_thermal: null, source_logo: null };

export const DEFAULT_CLIENT_PRICE_POLICY: ClientPricePolicy = { enabled: true, save: 'auto', on_general: 'clear', on_list_change: 'keep' };
export const DEFAULT_MEDIA_PERMISSIONS: MediaPermissions = { allow_product_images: true, allow_invoice_images: false, allow_receipt_images: false };

export function defaultShopSettings(): ShopSettings {
  return readShopSettings({}, null, false);
}

type Rec = Record<string, unknown>;

const on = (v: unknown) => v !== false;
const off = (v: unknown) => v === true;

function oneOf<T extends string>(v: unknown, allowed: readonly T[], fallback: T): T {
  return typeof v === 'string' && (allowed as readonly string[]).includes(v) ? (v as T) : fallback;
}

function num(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v);
  return NaN;
}

function obj(v: unknown): Rec {
  return typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Rec) : {};
}

function texts(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
}

function textOr(v: unknown, fallback: string): string {
  return typeof v === 'string' ? v : fallback;
}

/** A key read with or without the "client_prices_" prefix. */
function clientPriceKey(r: Rec, key: string): unknown {
  const prefixed = r['client_prices_' + key];
  return prefixed !== undefined ? prefixed : r[key];
}

export function readClientPricePolicy(r: Rec): ClientPricePolicy {
  const enabled = clientPriceKey(r, 'enabled');
  return {
    enabled: enabled === undefined || enabled === null ? true : Boolean(enabled),
    save: oneOf(clientPriceKey(r, 'save'), ['auto', 'ask', 'manual'], 'auto'),
    on_general: oneOf(clientPriceKey(r, 'on_general'), ['clear', 'keep'], 'clear'),
    on_list_change: oneOf(clientPriceKey(r, 'on_list_change'), ['keep', 'drop'], 'keep'),
  };
}

export function readMediaPermissions(v: unknown): MediaPermissions {
  const m = obj(v);
  return { allow_product_images: on(m['allow_product_images']), allow_invoice_images: off(m['allow_invoice_images']), allow_receipt_images: off(m['allow_receipt_images']) };
}

export function readGroupSettings(r: Rec, base: GroupSettings = DEFAULT_GROUP_SETTINGS): GroupSettings {
  const out = { ...base, variant_words: [...base.variant_words] } as Rec;
  for (const key of Object.keys(DEFAULT_GROUP_SETTINGS)) {
    if (r[key] !== undefined && r[key] !== null) out[key] = key === 'variant_words' ? texts(r[key]) : r[key];
  }
  return out as unknown as GroupSettings;
}

/** The rounding step: trimmed; "1.00" when missing or empty. */
export function readRoundingStep(v: unknown): string {
  const text = typeof v === 'number' ? String(v) : typeof v === 'string' ? v.trim() : '';
  return text || '1.00';
}

export function readPaymentMethods(v: unknown, previous: readonly string[] | null): string[] {
  const list = texts(v);
  if (list.length) return list;
  return [...(previous && previous.length ? previous : DEFAULT_PAYMENT_METHODS)];
}

/**
 * The settings from a record. `previous` carries what an incomplete record
 * keeps (the payment methods, the message templates); `fromCache` marks a
 * record restored from this device, which never counts as a support session.
 */
export function readShopSettings(r: Rec, previous: ShopSettings | null, fromCache: boolean): ShopSettings {
  const name = typeof r['name'] === 'string' && r['name'].trim() ? r['name'] : DEFAULT_SHOP_NAME;
  const caps = obj(r['chat_capabilities']);
  const voice = num(r['chat_max_voice_seconds']);
  const nearExpiry = num(r['near_expiry_alert_days']);
  const expiry = num(r['expiry_alert_days']);
  const ttl = num(r['portal_link_ttl_days']);
  const months = num(r['portal_history_months']);
  const keepText = (key: string, current: string | undefined, fallback: string) => {
    const v = r[key];
    return typeof v === 'string' && v !== '' ? v : (current ?? fallback);
  };
  const printTemplate: Rec = {};
  for (const key of PRINT_TEMPLATE_KEYS) if (r[key] !== undefined) printTemplate[key] = r[key];
  return {
    name,
    logo: typeof r['logo'] === 'string' && r['logo'] ? r['logo'] : null,
    tenantSlug: textOr(r['tenant_slug'], ''),
    enablePos: on(r['enable_pos']),
    enableInventory: off(r['enable_inventory']),
    enableWarehouses: off(r['enable_inventory']) && off(r['enable_warehouses']),
    enableShifts: off(r['enable_shifts']),
    enableLedger: off(r['enable_ledger']),
    enableRestaurant: off(r['enable_restaurant']),
    enablePharmacy: off(r['enable_pharmacy']),
    enableMultiDrawer: off(r['enable_multi_drawer']),
    enableRadar: off(r['enable_radar']),
    enableChat: off(r['enable_chat']),
    enableSupportChat: off(r['enable_support_chat']),
    enableCompanyChat: off(r['enable_company_chat']),
    isSupportSession: !fromCache && off(r['is_support_session']),
    chatCapabilities: { images: off(caps['images']), files: off(caps['files']), voice: off(caps['voice']) },
    chatAllowEmployeeDm: on(r['chat_allow_employee_dm']),
    chatAutoShiftHandover: on(r['chat_auto_shift_handover']),
    chatMaxVoiceSeconds: Number.isFinite(voice) && voice > 0 ? voice : 60,
    confirmSensitiveWithPin: off(r['confirm_sensitive_with_pin']),
    confirmPayments: on(r['confirm_payments']),
    confirmSales: off(r['confirm_sales']),
    confirmPurchases: on(r['confirm_purchases']),
    enableInvoiceAudit: off(r['enable_invoice_audit']),
    hrRequireAttendance: off(r['hr_require_attendance']),
    statementReversals: oneOf(r['statement_reversals'], ['ask', 'hide', 'show'], 'ask'),
    clientStatementReversals: r['client_statement_reversals'] === 'hide' ? 'hide' : 'show',
    supplierStatementReversals: r['supplier_statement_reversals'] === 'hide' ? 'hide' : 'show',
    statementReversalsToggle: on(r['statement_reversals_toggle']),
    posProjectedBalance: oneOf(r['pos_projected_balance'], ['on_account', 'full_total', 'off'], 'on_account'),
    enforceFefo: on(r['enforce_fefo']),
    nearExpiryAlertDays: Number.isFinite(nearExpiry) && nearExpiry !== 0 ? nearExpiry : 90,
    expiryAlertDays: Number.isFinite(expiry) ? expiry : 30,
    enableControlledDrugsLog: off(r['enable_controlled_drugs_log']),
    enableInsurance: off(r['enable_insurance']),
    enableRxPrompt: on(r['enable_rx_prompt']),
    requireInvoiceRecipient: off(r['require_invoice_recipient']),
    requireInvoiceNotes: off(r['require_invoice_notes']),
    requireClientPhone: off(r['require_client_phone']),
    enableInvoiceInternalNotes: off(r['enable_invoice_internal_notes']),
    allowedPaymentMethods: readPaymentMethods(r['enabled_payment_methods'], previous?.allowedPaymentMethods ?? null),
    allowDevicePaymentCustomization: on(r['allow_device_payment_customization']),
    defaultReceiptPaymentMethod: textOr(r['default_receipt_payment_method'], ''),
    receiptPaymentMethods: texts(r['receipt_payment_methods']),
    clearingSupplierScope: r['clearing_supplier_scope'] === 'selected' ? 'selected' : 'all',
    clearingRequireSupplierAccount: off(r['clearing_require_supplier_account']),
    showFundsSelection: on(r['show_funds_selection']),
    saleRoundingStep: readRoundingStep(r['sale_rounding_step']),
    posScanAsksQuantity: on(r['pos_scan_asks_quantity']),
    scalePriceDivisor: Number(r['scale_price_divisor']) === 1000 ? 1000 : 100,
    posCatalogSort: oneOf(r['pos_catalog_sort'], CATALOG_SORTS, 'default'),
    purchaseCatalogSort: oneOf(r['purchase_catalog_sort'], CATALOG_SORTS, 'default'),
    posCatalogFilter: oneOf(r['pos_catalog_filter'], ['all', 'favorites', 'available'], 'all'),
    purchaseCatalogFilter: oneOf(r['purchase_catalog_filter'], ['all', 'low'], 'all'),
    belowCostPolicy: oneOf(r['below_cost_policy'], ['warn', 'block'], 'warn'),
    costingMethod: oneOf(r['costing_method'], ['fifo', 'weighted_average'], 'fifo'),
    alertPriceChanges: on(r['alert_price_changes']),
    clientPricePolicy: readClientPricePolicy(r),
    mediaPermissions: readMediaPermissions(r['media_permissions']),
    salesEntryStyle: typeof r['sales_entry_style'] === 'string' && r['sales_entry_style'] ? r['sales_entry_style'] : 'mixed',
    estimateUnitemizedCost: off(r['estimate_unitemized_cost']),
    stocktakeBlindDefault: off(r['stocktake_blind_default']),
    paymentRequestMessage: keepText('payment_request_message', previous?.paymentRequestMessage, DEFAULT_PAYMENT_REQUEST_MESSAGE),
    statementMessageTemplate: keepText('statement_message_template', previous?.statementMessageTemplate, DEFAULT_STATEMENT_MESSAGE),
    portalMessageSuffix: keepText('portal_message_suffix', previous?.portalMessageSuffix, DEFAULT_PORTAL_SUFFIX),
    portalEnabled: off(r['portal_enabled']),
    portalLinkTtlDays: Number.isFinite(ttl) && ttl !== 0 ? ttl : 30,
    portalHistoryMonths: months === 6 || months === 12 || months === 24 ? months : 0,
    portalPaymentRequestsEnabled: on(r['portal_payment_requests_enabled']),
    portalShowClientName: off(r['portal_show_client_name']),
    printTemplate,
    regional: normaliseRegional(r),
    isCurrencyLocked: off(r['is_currency_locked']),
    printShowTaxDisclaimer: on(r['print_show_tax_disclaimer']),
    printTaxDisclaimerText: typeof r['print_tax_disclaimer_text'] === 'string' && r['print_tax_disclaimer_text'].trim()
      ? r['print_tax_disclaimer_text'] : DEFAULT_TAX_DISCLAIMER,
    taxNumber: textOr(r['tax_number'], ''),
    offlinePolicy: normaliseOfflinePolicy(r['offline_policy']),
    heldPolicy: normaliseHeldPolicy(r['held_policy']),
    groupSettings: readGroupSettings(r),
    printAssets: previous?.printAssets ?? null,
  };
}
