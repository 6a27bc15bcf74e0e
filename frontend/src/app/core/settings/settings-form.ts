import { ClientPricePolicy } from './shop-settings';

/** The fields the settings screen may send in its multipart save; only those set are sent. */
export const SETTINGS_FORM_FIELDS = ['name', 'show_funds_selection', 'enable_inventory', 'enable_warehouses', 'enable_shifts',
  'confirm_sensitive_with_pin', 'statement_reversals', 'client_statement_reversals', 'supplier_statement_reversals',
  'statement_reversals_toggle', 'confirm_payments', 'pos_projected_balance', 'confirm_sales', 'confirm_purchases', 'enable_invoice_audit',
  'hr_require_attendance', 'enable_multi_drawer', 'enable_restaurant', 'enable_pos', 'enable_pharmacy', 'enforce_fefo',
  'expiry_alert_days', 'near_expiry_alert_days', 'enable_controlled_drugs_log', 'enable_insurance', 'enable_rx_prompt', 'enable_ledger',
  'require_invoice_recipient', 'require_invoice_notes', 'enable_invoice_internal_notes', 'require_client_phone', 'enabled_payment_methods',
  'allow_device_payment_customization', 'clearing_supplier_scope', 'clearing_require_supplier_account', 'payment_request_message',
  'statement_message_template', 'portal_enabled', 'portal_link_ttl_days', 'portal_history_months', 'portal_payment_requests_enabled',
  'portal_show_client_name', 'portal_message_suffix', 'chat_allow_employee_dm', 'chat_auto_shift_handover', 'sale_rounding_step',
  'pos_catalog_sort', 'pos_catalog_filter', 'purchase_catalog_sort', 'purchase_catalog_filter', 'below_cost_policy', 'costing_method',
  'alert_price_changes'] as const;

export type SettingsFormField = (typeof SETTINGS_FORM_FIELDS)[number];

export type SettingsForm = Partial<Record<Exclude<SettingsFormField, 'enabled_payment_methods'>, string | number | boolean | null>> & {
  enabled_payment_methods?: string[];
  /** A newly chosen logo image; absent keeps the current logo. */
  logo?: Blob | null;
  client_price_policy?: Partial<ClientPricePolicy>;
};

function text(value: unknown): string {
  return typeof value === 'boolean' ? (value ? 'true' : 'false') : String(value ?? '');
}

/** The multipart body: each set field as text, booleans "true"/"false", the payment methods as a JSON list. */
export function settingsFormData(form: SettingsForm): FormData {
  const body = new FormData();
  const fields = form as Record<string, unknown>;
  for (const key of SETTINGS_FORM_FIELDS) {
    const value = fields[key];
    if (value === undefined) continue;
    body.append(key, key === 'enabled_payment_methods' ? JSON.stringify(value) : text(value));
  }
  if (form.logo instanceof Blob) body.append('logo', form.logo, form.logo instanceof File ? form.logo.name : 'logo.png');
  for (const [key, value] of Object.entries(form.client_price_policy ?? {})) {
    if (value !== undefined) body.append('client_prices_' + key, text(value));
  }
  return body;
}
