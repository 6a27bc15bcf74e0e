import { describe, expect, it } from 'vitest';
import { DEFAULT_PAYMENT_METHODS, DEFAULT_PAYMENT_REQUEST_MESSAGE, ShopSettings, defaultShopSettings, readShopSettings } from './shop-settings';

describe('shop settings defaults', () => {
  const d = defaultShopSettings();

  it.each<[keyof ShopSettings, unknown]>([
    ['name', 'المتجر'], ['logo', null], ['enablePos', true], ['enableInventory', false], ['enableWarehouses', false],
    ['confirmPayments', true], ['confirmSales', false], ['confirmPurchases', true], ['statementReversals', 'ask'],
    ['clientStatementReversals', 'show'], ['posProjectedBalance', 'on_account'], ['enforceFefo', true], ['nearExpiryAlertDays', 90],
    ['expiryAlertDays', 30], ['chatMaxVoiceSeconds', 60], ['allowedPaymentMethods', DEFAULT_PAYMENT_METHODS], ['saleRoundingStep', '1.00'],
    ['posScanAsksQuantity', true], ['posCatalogSort', 'default'], ['belowCostPolicy', 'warn'], ['costingMethod', 'fifo'],
    ['clientPricePolicy', { enabled: true, save: 'auto', on_general: 'clear', on_list_change: 'keep' }],
    ['mediaPermissions', { allow_product_images: true, allow_invoice_images: false, allow_receipt_images: false }],
    ['salesEntryStyle', 'mixed'], ['portalLinkTtlDays', 30], ['portalHistoryMonths', 0], ['portalPaymentRequestsEnabled', true],
    ['paymentRequestMessage', DEFAULT_PAYMENT_REQUEST_MESSAGE], ['printShowTaxDisclaimer', true], ['taxNumber', ''],
  ])('%s defaults to %j', (key, value) => {
    expect(d[key]).toEqual(value);
  });

  it.each<[Record<string, unknown>, Partial<ShopSettings>]>([
    [{ name: '   ' }, { name: 'المتجر' }],
    [{ enable_pos: 0, enable_inventory: 'true' }, { enablePos: true, enableInventory: false }],
    [{ enable_warehouses: true }, { enableWarehouses: false }],
    [{ enable_inventory: true, enable_warehouses: true }, { enableWarehouses: true }],
    [{ near_expiry_alert_days: 0, expiry_alert_days: 0, portal_link_ttl_days: 0 }, { nearExpiryAlertDays: 90, expiryAlertDays: 0, portalLinkTtlDays: 30 }],
    [{ expiry_alert_days: null, portal_link_ttl_days: 'x', portal_history_months: 7 }, { expiryAlertDays: 30, portalLinkTtlDays: 30, portalHistoryMonths: 0 }],
    [{ chat_max_voice_seconds: -5 }, { chatMaxVoiceSeconds: 60 }],
    [{ sale_rounding_step: '  0.50 ' }, { saleRoundingStep: '0.50' }],
    [{ sale_rounding_step: '' }, { saleRoundingStep: '1.00' }],
    [{ client_statement_reversals: 'whatever', clearing_supplier_scope: 'selected' }, { clientStatementReversals: 'show', clearingSupplierScope: 'selected' }],
    [{ prices_enabled: false }, { clientPricePolicy: { enabled: true, save: 'auto', on_general: 'clear', on_list_change: 'keep' } }],
    [{ enabled: false, save: 'ask', client_prices_on_list_change: 'drop' }, { clientPricePolicy: { enabled: false, save: 'ask', on_general: 'clear', on_list_change: 'drop' } }],
    [{ media_permissions: { allow_product_images: false, allow_invoice_images: true } }, { mediaPermissions: { allow_product_images: false, allow_invoice_images: true, allow_receipt_images: false } }],
    [{ sales_entry_style: '' }, { salesEntryStyle: 'mixed' }],
    [{ is_support_session: true }, { isSupportSession: true }],
  ])('%j reads as %j', (record, expected) => {
    expect(readShopSettings(record, null, false)).toMatchObject(expected);
  });

  it('keeps the previous payment methods and templates when the record has none or empty ones', () => {
    const previous = { ...defaultShopSettings(), allowedPaymentMethods: ['cash'], paymentRequestMessage: 'قالبي' };
    const next = readShopSettings({ enabled_payment_methods: [], payment_request_message: '' }, previous, false);
    expect(next.allowedPaymentMethods).toEqual(['cash']);
    expect(next.paymentRequestMessage).toBe('قالبي');
    expect(readShopSettings({ enabled_payment_methods: ['card'] }, previous, false).allowedPaymentMethods).toEqual(['card']);
  });

  it('never takes a support session from the cache', () => {
    expect(readShopSettings({ is_support_session: true }, null, true).isSupportSession).toBe(false);
  });

  it('takes group settings that are present and not null', () => {
    const g = readShopSettings({ variant_sale_mode: 'flexible', variant_words: ['أحمر', 3], enable_product_groups: null }, null, false).groupSettings;
    expect(g).toMatchObject({ variant_sale_mode: 'flexible', variant_words: ['أحمر'], enable_product_groups: false, product_list_view: 'grouped' });
  });
});
