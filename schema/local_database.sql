CREATE TABLE IF NOT EXISTS "products_category" (id TEXT PRIMARY KEY, "name", "is_active", "is_deleted")
CREATE TABLE IF NOT EXISTS "product_units" (id TEXT PRIMARY KEY, "product", "unit_name", "conversion_factor", "parent_unit", "units_in_parent", "barcode", "purchase_price", "sale_price", "price_currency", "is_pos_selectable", "created_at", "is_deleted")
CREATE TABLE IF NOT EXISTS "products" (id TEXT PRIMARY KEY, "product_name", "barcode", "scale_item_code", "category", "product_type", "is_weighted", "is_pos_visible", "image", "purchase_price", "average_cost", "effective_cost", "cost_basis", "cost_layers", "sale_price", "price_currency", "unit", "base_unit", "notes", "is_active", "is_deleted", "created_by", "created_at", "updated_at", "stock_quantity", "track_stock", "min_stock_alert", "parent_product", "is_variant_parent", "variant_attributes", "variant_axes", "variant_label", "variants_count", "variants_stock_total", "variant_sale_mode", "variant_allocation_strategy", "variant_split_quantity", "variant_price_policy", "variant_auto_correct", "variant_receipt_style", "variant_low_stock_scope", "group_min_stock_alert", "variant_sort_order", "exclude_from_auto", "variant_estimate_qty", "variants_estimate_total", "group_config", "additional_barcodes", "stocktake_unit", "sku", "category_name")
CREATE INDEX IF NOT EXISTS "idx_products_updated" ON "products" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_products_parent_product" ON "products" ("parent_product")
CREATE INDEX IF NOT EXISTS "idx_products_barcode" ON "products" ("barcode")
CREATE INDEX IF NOT EXISTS "idx_products_category" ON "products" ("category")
CREATE TABLE IF NOT EXISTS "clients" (id TEXT PRIMARY KEY, "client_number", "client_name", "phone", "notes", "balance", "opening_balance", "opening_balance_date", "debt_limit", "is_active", "is_deleted", "created_by", "created_at", "updated_at", "balance_anchor", "balance_anchor_as_of", "last_transaction", "client_number_display")
CREATE INDEX IF NOT EXISTS "idx_clients_updated" ON "clients" (updated_at, id)
CREATE TABLE IF NOT EXISTS "suppliers" (id TEXT PRIMARY KEY, "supplier_name", "contact_person", "phone", "email", "address", "tax_number", "notes", "balance", "opening_balance", "opening_balance_date", "allow_clearing", "bank_accounts", "default_bank_account", "is_active", "is_deleted", "created_by", "created_at", "updated_at", "balance_anchor", "balance_anchor_as_of")
CREATE INDEX IF NOT EXISTS "idx_suppliers_updated" ON "suppliers" (updated_at, id)
CREATE TABLE IF NOT EXISTS "funds" (id TEXT PRIMARY KEY, "fund_name", "fund_type", "balance", "currency_code", "currency_symbol", "is_currency_locked", "base_equivalent_balance", "allow_negative_balance", "is_default", "is_active", "sort_order", "is_deleted", "created_at", "updated_at")
CREATE INDEX IF NOT EXISTS "idx_funds_updated" ON "funds" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_funds_currency_code" ON "funds" ("currency_code")
CREATE TABLE IF NOT EXISTS "warehouses" (id TEXT PRIMARY KEY, "name", "warehouse_type", "is_default", "is_active", "note", "is_deleted", "created_at")
CREATE TABLE IF NOT EXISTS "expense_categories" (id TEXT PRIMARY KEY, "name", "icon", "color", "sort_order", "is_active", "is_deleted", "created_at", "updated_at")
CREATE INDEX IF NOT EXISTS "idx_expense_categories_updated" ON "expense_categories" (updated_at, id)
CREATE TABLE IF NOT EXISTS "product_stocks" (id TEXT PRIMARY KEY, "product", "warehouse", "quantity", "avg_cost", "cost_layers", "is_deleted", "created_at", "updated_at")
CREATE INDEX IF NOT EXISTS "idx_product_stocks_updated" ON "product_stocks" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_product_stocks_product" ON "product_stocks" ("product")
CREATE TABLE IF NOT EXISTS "client_prices" (id TEXT PRIMARY KEY, "client", "product", "product_unit", "price", "list_price", "source_sale", "is_deleted", "created_at", "updated_at")
CREATE INDEX IF NOT EXISTS "idx_client_prices_updated" ON "client_prices" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_client_prices_client_product" ON "client_prices" ("client", "product")
CREATE TABLE IF NOT EXISTS "product_batches" (id TEXT PRIMARY KEY, "product", "product_name", "warehouse", "warehouse_name", "batch_number", "expiry_date", "quantity", "purchase_price", "sale_price", "is_active", "is_expired", "notes", "created_at", "updated_at", "is_deleted")
CREATE INDEX IF NOT EXISTS "idx_product_batches_updated" ON "product_batches" (updated_at, id)
CREATE TABLE IF NOT EXISTS "insurance_companies" (id TEXT PRIMARY KEY, "name", "code", "phone", "email", "discount_percentage", "is_active", "notes", "policies", "client", "client_balance", "is_deleted", "created_at", "updated_at")
CREATE INDEX IF NOT EXISTS "idx_insurance_companies_updated" ON "insurance_companies" (updated_at, id)
CREATE TABLE IF NOT EXISTS "accounting_periods" (id TEXT PRIMARY KEY, "start_date", "end_date", "state", "closed_at", "closed_by", "updated_at", "is_deleted")
CREATE INDEX IF NOT EXISTS "idx_accounting_periods_updated" ON "accounting_periods" (updated_at, id)
CREATE TABLE IF NOT EXISTS "hr_employees" (id TEXT PRIMARY KEY, "name", "employee_code", "phone", "job_title", "department", "is_active", "client", "user", "updated_at", "is_deleted")
CREATE INDEX IF NOT EXISTS "idx_hr_employees_updated" ON "hr_employees" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_hr_employees_active_name" ON "hr_employees" ("is_active", "name")
CREATE TABLE IF NOT EXISTS "tenant_currencies" (id TEXT PRIMARY KEY, "currency_code", "is_base", "is_active", "display_mode", "custom_symbol", "decimal_places", "sort_order", "is_deleted", "created_at", "updated_at")
CREATE INDEX IF NOT EXISTS "idx_tenant_currencies_updated" ON "tenant_currencies" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_tenant_currencies_code" ON "tenant_currencies" ("currency_code")
CREATE INDEX IF NOT EXISTS "idx_tenant_currencies_active" ON "tenant_currencies" ("is_active", "sort_order")
CREATE TABLE IF NOT EXISTS "exchange_rates" (id TEXT PRIMARY KEY, "currency_code", "rate", "buy_rate", "sell_rate", "effective_at", "created_by", "note", "is_deleted", "created_at", "updated_at")
CREATE INDEX IF NOT EXISTS "idx_exchange_rates_updated" ON "exchange_rates" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_exchange_rates_curr_eff" ON "exchange_rates" ("currency_code", "effective_at")
CREATE TABLE IF NOT EXISTS "sales" (id TEXT PRIMARY KEY, "client_uuid", "client", "amount", "discount", "currency_code", "exchange_rate", "base_amount", "payment_type", "fund", "clearing_supplier", "supplier_bank_account", "customer_paid_via", "note", "internal_note", "purchaser", "sale_date", "created_by", "created_at", "is_cancelled", "reversed_sale", "shift", "is_deleted", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_sales_updated" ON "sales" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_sales_client" ON "sales" ("client")
CREATE INDEX IF NOT EXISTS "idx_sales_local_pending" ON "sales" ("local_pending")
CREATE INDEX IF NOT EXISTS "idx_sales_sale_date" ON "sales" ("sale_date")
CREATE INDEX IF NOT EXISTS "idx_sales_client_uuid" ON "sales" ("client_uuid")
CREATE INDEX IF NOT EXISTS "idx_sales_fund" ON "sales" ("fund")
CREATE TABLE IF NOT EXISTS "sale_items" (id TEXT PRIMARY KEY, "sale", "product", "product_unit", "unit_name", "conversion_factor", "product_name", "quantity", "price", "total_price", "unit_cost", "total_cost", "cost_source", "cost_breakdown", "allocation", "allocation_group", "sort_order", "is_checked", "is_deleted", "created_at", "updated_at", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_sale_items_updated" ON "sale_items" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_sale_items_sale" ON "sale_items" ("sale")
CREATE INDEX IF NOT EXISTS "idx_sale_items_product" ON "sale_items" ("product")
CREATE TABLE IF NOT EXISTS "sale_returns" (id TEXT PRIMARY KEY, "client_uuid", "sale", "client", "return_number", "return_date", "total_amount", "currency_code", "exchange_rate", "base_amount", "refund_method", "fund", "warehouse", "reason", "note", "is_cancelled", "reversed_return", "exchange_sale", "shift", "created_by", "created_at", "is_deleted", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_sale_returns_updated" ON "sale_returns" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_sale_returns_sale" ON "sale_returns" ("sale")
CREATE INDEX IF NOT EXISTS "idx_sale_returns_client" ON "sale_returns" ("client")
CREATE INDEX IF NOT EXISTS "idx_sale_returns_fund" ON "sale_returns" ("fund")
CREATE TABLE IF NOT EXISTS "sale_return_items" (id TEXT PRIMARY KEY, "sale_return", "sale_item", "product", "product_name", "product_unit", "unit_name", "conversion_factor", "quantity", "price", "total_price", "unit_cost", "total_cost", "reason", "sort_order", "is_deleted", "created_at", "updated_at", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_sale_return_items_updated" ON "sale_return_items" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_sale_return_items_return" ON "sale_return_items" ("sale_return")
CREATE INDEX IF NOT EXISTS "idx_sale_return_items_sale_item" ON "sale_return_items" ("sale_item")
CREATE TABLE IF NOT EXISTS "purchases" (id TEXT PRIMARY KEY, "client_uuid", "supplier", "purchase_number", "amount", "discount_amount", "currency_code", "exchange_rate", "base_amount", "paid_cash", "paid_bank", "invoice_number", "payment_type", "fund", "note", "purchase_date", "created_by", "created_at", "is_cancelled", "reversed_purchase", "invoice_image", "warehouse", "shift", "is_deleted", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_purchases_updated" ON "purchases" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_purchases_supplier" ON "purchases" ("supplier")
CREATE INDEX IF NOT EXISTS "idx_purchases_local_pending" ON "purchases" ("local_pending")
CREATE INDEX IF NOT EXISTS "idx_purchases_fund" ON "purchases" ("fund")
CREATE INDEX IF NOT EXISTS "idx_purchases_date" ON "purchases" ("purchase_date")
CREATE TABLE IF NOT EXISTS "purchase_items" (id TEXT PRIMARY KEY, "purchase", "product", "product_unit", "unit_name", "conversion_factor", "product_name", "quantity", "price", "discount", "previous_cost", "total_price", "update_cost", "warehouse", "sort_order", "is_checked", "is_deleted", "created_at", "updated_at", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_purchase_items_updated" ON "purchase_items" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_purchase_items_purchase" ON "purchase_items" ("purchase")
CREATE INDEX IF NOT EXISTS "idx_purchase_items_product" ON "purchase_items" ("product")
CREATE TABLE IF NOT EXISTS "purchase_returns" (id TEXT PRIMARY KEY, "supplier", "return_number", "purchase", "warehouse", "total_amount", "currency_code", "exchange_rate", "base_amount", "return_date", "reason", "note", "is_cancelled", "reversed_return", "shift", "created_by", "created_at", "updated_at", "is_deleted", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_purchase_returns_updated" ON "purchase_returns" (updated_at, id)
CREATE TABLE IF NOT EXISTS "purchase_return_items" (id TEXT PRIMARY KEY, "purchase_return", "warehouse", "product", "product_name", "quantity", "price", "total_price", "reason", "sort_order", "is_deleted", "created_at", "updated_at", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_purchase_return_items_updated" ON "purchase_return_items" (updated_at, id)
CREATE TABLE IF NOT EXISTS "client_payments" (id TEXT PRIMARY KEY, "client_uuid", "client", "transaction_type", "amount", "discount", "currency_code", "exchange_rate", "base_amount", "settled_currency", "settled_amount", "fx_gain_loss", "payment_method", "fund", "clearing_supplier", "supplier_bank_account", "customer_paid_via", "clearing_info", "reference_number", "notes", "receipt_image", "balance_before", "balance_after", "payment_date", "created_by", "created_at", "is_cancelled", "reversed_payment", "shift", "is_deleted", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_client_payments_updated" ON "client_payments" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_client_payments_client" ON "client_payments" ("client")
CREATE INDEX IF NOT EXISTS "idx_client_payments_local_pending" ON "client_payments" ("local_pending")
CREATE INDEX IF NOT EXISTS "idx_client_payments_date" ON "client_payments" ("payment_date")
CREATE INDEX IF NOT EXISTS "idx_client_payments_fund" ON "client_payments" ("fund")
CREATE TABLE IF NOT EXISTS "supplier_payments" (id TEXT PRIMARY KEY, "client_uuid", "supplier", "amount", "discount", "currency_code", "exchange_rate", "base_amount", "settled_currency", "settled_amount", "fx_gain_loss", "payment_method", "fund", "clearing_client", "clearing_payer_name", "supplier_bank_account", "customer_paid_via", "clearing_info", "bank_account_info", "reference_number", "check_number", "bank_name", "due_date", "notes", "receipt_image", "balance_before", "balance_after", "payment_date", "created_by", "created_at", "is_cancelled", "reversed_payment", "purchase", "shift", "is_deleted", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_supplier_payments_updated" ON "supplier_payments" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_supplier_payments_supplier" ON "supplier_payments" ("supplier")
CREATE INDEX IF NOT EXISTS "idx_supplier_payments_local_pending" ON "supplier_payments" ("local_pending")
CREATE INDEX IF NOT EXISTS "idx_supplier_payments_fund" ON "supplier_payments" ("fund")
CREATE INDEX IF NOT EXISTS "idx_supplier_payments_date" ON "supplier_payments" ("payment_date")
CREATE TABLE IF NOT EXISTS "stock_movements" (id TEXT PRIMARY KEY, "product", "quantity_delta", "movement_type", "unit_cost", "warehouse", "source_type", "source_id", "note", "created_by", "created_at", "is_deleted", "client_uuid", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_stock_movements_updated" ON "stock_movements" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_stock_movements_source_id" ON "stock_movements" ("source_id")
CREATE INDEX IF NOT EXISTS "idx_stock_movements_product" ON "stock_movements" ("product")
CREATE INDEX IF NOT EXISTS "idx_stock_movements_created_at" ON "stock_movements" ("created_at")
CREATE TABLE IF NOT EXISTS "stock_transfers" (id TEXT PRIMARY KEY, "from_warehouse", "to_warehouse", "note", "is_cancelled", "created_by", "created_at", "is_deleted", "client_uuid", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_stock_transfers_updated" ON "stock_transfers" (updated_at, id)
CREATE TABLE IF NOT EXISTS "stock_transfer_items" (id TEXT PRIMARY KEY, "transfer", "product", "quantity", "is_deleted", "created_at", "updated_at", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_stock_transfer_items_updated" ON "stock_transfer_items" (updated_at, id)
CREATE TABLE IF NOT EXISTS "fund_transfers" (id TEXT PRIMARY KEY, "source_fund", "dest_fund", "amount", "source_currency", "dest_currency", "exchange_rate", "dest_amount", "base_amount", "note", "created_by", "created_at", "shift", "is_deleted", "client_uuid", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_fund_transfers_updated" ON "fund_transfers" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_fund_transfers_src_dst" ON "fund_transfers" ("source_fund", "dest_fund")
CREATE INDEX IF NOT EXISTS "idx_fund_transfers_dest" ON "fund_transfers" ("dest_fund")
CREATE TABLE IF NOT EXISTS "fund_deposits" (id TEXT PRIMARY KEY, "client_uuid", "fund", "amount", "deposit_type", "source_description", "requires_review", "is_cancelled", "reversed_deposit", "created_by", "created_at", "shift", "is_deleted", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_fund_deposits_updated" ON "fund_deposits" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_fund_deposits_fund" ON "fund_deposits" ("fund")
CREATE TABLE IF NOT EXISTS "expenses" (id TEXT PRIMARY KEY, "client_uuid", "category", "amount", "currency_code", "exchange_rate", "base_amount", "fund", "description", "is_cancelled", "reversed_expense", "fund_balance_before", "fund_balance_after", "created_by", "created_at", "updated_at", "shift", "is_deleted", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_expenses_updated" ON "expenses" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_expenses_fund" ON "expenses" ("fund")
CREATE INDEX IF NOT EXISTS "idx_expenses_created_at" ON "expenses" ("created_at")
CREATE TABLE IF NOT EXISTS "shifts" (id TEXT PRIMARY KEY, "shift_number", "user", "user_name", "warehouse", "warehouse_name", "warehouse_type", "fund", "fund_name", "status", "status_label", "opened_at", "opening_float", "open_note", "auto_opened", "closed_at", "closed_by", "closed_by_name", "close_reason", "close_reason_label", "close_note", "counted_cash", "expected_cash", "variance", "variance_label", "total_cash_sales", "total_bank_sales", "total_credit_sales", "total_client_receipts", "total_client_disbursements", "total_supplier_payments", "total_expenses", "total_cash_purchases", "total_drawer_add", "total_drawer_drop", "documents_count", "variance_settled", "settlement_type", "settlement_note", "settled_at", "settled_by", "duration_hours", "duration_label", "is_stale", "figures_hidden", "variance_hidden", "counted_by_currency", "created_at", "updated_at", "is_deleted", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_shifts_updated" ON "shifts" (updated_at, id)
CREATE TABLE IF NOT EXISTS "shift_cash_movements" (id TEXT PRIMARY KEY, "shift", "movement_type", "movement_type_label", "amount", "note", "created_by", "created_by_name", "created_at", "updated_at", "is_deleted", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_shift_cash_movements_updated" ON "shift_cash_movements" (updated_at, id)
CREATE TABLE IF NOT EXISTS "draft_sales" (id TEXT PRIMARY KEY, "number", "kind", "client", "client_name", "total", "payload", "created_by", "created_by_name", "updated_by", "updated_by_name", "created_at", "updated_at", "approved_sale", "approved_sale_serial", "approved_by_name", "approved_at", "approved_rev", "opened_by", "opened_by_name", "opened_at", "editor_until", "head_rev", "has_conflict", "is_private", "is_locked", "proforma_rev", "assigned_to", "assigned_to_name", "assigned_by_name", "assigned_at", "branched_from", "branched_from_number", "branch_origin_approved", "archived_at", "is_deleted", "delete_reason", "double_approved_at", "double_approved_sale_serial", "takeover_requested_by", "takeover_requested_by_name", "takeover_requested_at", "last_event", "last_event_by", "last_event_by_name", "last_event_at", "last_event_note", "can", "is_stale", "lease", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_draft_sales_updated" ON "draft_sales" (updated_at, id)
CREATE TABLE IF NOT EXISTS "cheques" (id TEXT PRIMARY KEY, "type", "cheque_number", "bank_name", "amount", "currency_code", "exchange_rate", "base_amount", "due_date", "drawer_name", "beneficiary_name", "status", "status_label", "notes", "fund", "fund_name", "client", "client_name", "supplier", "supplier_name", "journal_entry", "cleared_at", "bounced_at", "created_at", "updated_at", "is_deleted", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_cheques_updated" ON "cheques" (updated_at, id)
CREATE TABLE IF NOT EXISTS "sale_payments" (id TEXT PRIMARY KEY, "client_uuid", "sale", "payment_method", "amount", "fund", "payment_currency", "foreign_amount", "exchange_rate", "base_amount", "return_currency", "foreign_return_amount", "reference_number", "card_type", "return_amount", "return_fund", "return_method", "is_transferred", "transferred_at", "transferred_by", "transfer_reference", "supplier", "supplier_bank_account", "customer_paid_via", "supplier_payment", "notes", "is_deleted", "created_at", "updated_at", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_sale_payments_updated" ON "sale_payments" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_sale_payments_sale" ON "sale_payments" ("sale")
CREATE INDEX IF NOT EXISTS "idx_sale_payments_fund" ON "sale_payments" ("fund")
CREATE TABLE IF NOT EXISTS "general_notes" (id TEXT PRIMARY KEY, "text", "created_by", "created_by_name", "created_at", "updated_at", "is_deleted", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_general_notes_updated" ON "general_notes" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_general_notes_created" ON "general_notes" ("created_at")
CREATE TABLE IF NOT EXISTS "hr_attendance" (id TEXT PRIMARY KEY, "employee", "employee_name", "date", "check_in", "check_out", "worked_hours", "overtime_hours", "status", "is_system", "notes", "created_by", "updated_at", "is_deleted", "client_uuid", "local_pending")
CREATE INDEX IF NOT EXISTS "idx_hr_attendance_updated" ON "hr_attendance" (updated_at, id)
CREATE INDEX IF NOT EXISTS "idx_hr_attendance_employee_date" ON "hr_attendance" ("employee", "date")
CREATE INDEX IF NOT EXISTS "idx_hr_attendance_date" ON "hr_attendance" ("date")
CREATE TABLE IF NOT EXISTS "offline_queue" (id INTEGER PRIMARY KEY AUTOINCREMENT, client_uuid TEXT, type TEXT, status TEXT, user_id TEXT, payload_json TEXT, entity_id TEXT, http_method TEXT, expected_updated_at TEXT, server_snapshot_json TEXT, before_snapshot_json TEXT, printed_locally INTEGER, optimistic_delta_json TEXT, error TEXT, retry_count INTEGER, next_attempt_at INTEGER, failure_kind TEXT, blocked_reason TEXT, syncing_since INTEGER, created_at INTEGER, updated_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_offline_queue_status_next" ON "offline_queue" (status, next_attempt_at)
CREATE INDEX IF NOT EXISTS "idx_offline_queue_type" ON "offline_queue" (type)
CREATE INDEX IF NOT EXISTS "idx_offline_queue_client_uuid" ON "offline_queue" (client_uuid)
CREATE INDEX IF NOT EXISTS "idx_offline_queue_entity" ON "offline_queue" (entity_id, status)
CREATE TABLE IF NOT EXISTS "offline_queue_journal" (job_id INTEGER PRIMARY KEY, client_uuid TEXT, type TEXT, status TEXT, created_at TEXT, payload_json TEXT NOT NULL)
CREATE INDEX IF NOT EXISTS "idx_offline_queue_journal_status" ON "offline_queue_journal" (status)
CREATE TABLE IF NOT EXISTS "queue_files" (id TEXT PRIMARY KEY, job_client_uuid TEXT NOT NULL, field TEXT NOT NULL, filename TEXT, mime_type TEXT, data_base64 TEXT NOT NULL, blob_path TEXT, created_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_queue_files_job" ON "queue_files" (job_client_uuid)
CREATE TABLE IF NOT EXISTS "held_invoices" (id INTEGER PRIMARY KEY AUTOINCREMENT, client_uuid TEXT, server_id TEXT, client_id TEXT, client_name TEXT, total TEXT, kind TEXT, payload_json TEXT, created_at INTEGER, updated_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_held_invoices_client" ON "held_invoices" (client_id)
CREATE INDEX IF NOT EXISTS "idx_held_invoices_updated" ON "held_invoices" (updated_at)
CREATE TABLE IF NOT EXISTS "active_cart" (id TEXT PRIMARY KEY, user_id TEXT, payload_json TEXT NOT NULL, updated_at INTEGER)
CREATE TABLE IF NOT EXISTS "favorite_products" (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, product_id TEXT NOT NULL, sort_order INTEGER, created_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_favorite_products_user" ON "favorite_products" (user_id, product_id)
CREATE TABLE IF NOT EXISTS "stocktake_sessions" (id TEXT PRIMARY KEY, warehouse TEXT, status TEXT, payload_json TEXT, updated_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_stocktake_sessions_status" ON "stocktake_sessions" (status, warehouse)
CREATE TABLE IF NOT EXISTS "stocktake_ops" (seq INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT, product TEXT, status TEXT, payload_json TEXT, created_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_stocktake_ops_session" ON "stocktake_ops" (session_id, status)
CREATE TABLE IF NOT EXISTS "auth_vaults" (id TEXT PRIMARY KEY, tenant TEXT NOT NULL, user_id TEXT NOT NULL, username TEXT, full_name TEXT, vault_json TEXT NOT NULL, meta_json TEXT NOT NULL, updated_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_auth_vaults_tenant_user" ON "auth_vaults" (tenant, user_id)
CREATE TABLE IF NOT EXISTS "local_meta" (key TEXT PRIMARY KEY, value TEXT)
CREATE TABLE IF NOT EXISTS "kv_cache" (key TEXT PRIMARY KEY, value TEXT, updated_at INTEGER, expires_at INTEGER)
CREATE INDEX IF NOT EXISTS "idx_kv_cache_expires" ON "kv_cache" (expires_at)
CREATE TABLE IF NOT EXISTS "offline_id_aliases" (local_id TEXT PRIMARY KEY, server_id TEXT NOT NULL, created_at INTEGER)
CREATE TABLE IF NOT EXISTS "web_cache_products" ("id" TEXT PRIMARY KEY, "barcode" TEXT, "category_id" TEXT, "name" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_web_cache_products_barcode" ON "web_cache_products" ("barcode");
CREATE INDEX IF NOT EXISTS "idx_web_cache_products_category_id" ON "web_cache_products" ("category_id");
CREATE INDEX IF NOT EXISTS "idx_web_cache_products_name" ON "web_cache_products" ("name");
CREATE TABLE IF NOT EXISTS "web_cache_clients" ("id" TEXT PRIMARY KEY, "name" TEXT, "phone" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_web_cache_clients_name" ON "web_cache_clients" ("name");
CREATE INDEX IF NOT EXISTS "idx_web_cache_clients_phone" ON "web_cache_clients" ("phone");
CREATE TABLE IF NOT EXISTS "web_cache_suppliers" ("id" TEXT PRIMARY KEY, "name" TEXT, "phone" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_web_cache_suppliers_name" ON "web_cache_suppliers" ("name");
CREATE INDEX IF NOT EXISTS "idx_web_cache_suppliers_phone" ON "web_cache_suppliers" ("phone");
CREATE TABLE IF NOT EXISTS "web_cache_funds" ("id" TEXT PRIMARY KEY, "name" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_web_cache_funds_name" ON "web_cache_funds" ("name");
CREATE TABLE IF NOT EXISTS "heldInvoices" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "client_id" TEXT, "created_at" TEXT, "updated_at" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_heldInvoices_client_id" ON "heldInvoices" ("client_id");
CREATE INDEX IF NOT EXISTS "idx_heldInvoices_created_at" ON "heldInvoices" ("created_at");
CREATE INDEX IF NOT EXISTS "idx_heldInvoices_updated_at" ON "heldInvoices" ("updated_at");
CREATE TABLE IF NOT EXISTS "favoriteProducts" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "user_id" TEXT, "product_id" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_favoriteProducts_user_id" ON "favoriteProducts" ("user_id");
CREATE INDEX IF NOT EXISTS "idx_favoriteProducts_product_id" ON "favoriteProducts" ("product_id");
CREATE TABLE IF NOT EXISTS "web_cache_purchases" ("id" TEXT PRIMARY KEY, "supplier" TEXT, "purchase_date" TEXT, "created_at" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_web_cache_purchases_supplier" ON "web_cache_purchases" ("supplier");
CREATE INDEX IF NOT EXISTS "idx_web_cache_purchases_purchase_date" ON "web_cache_purchases" ("purchase_date");
CREATE INDEX IF NOT EXISTS "idx_web_cache_purchases_created_at" ON "web_cache_purchases" ("created_at");
CREATE TABLE IF NOT EXISTS "purchaseReturns" ("id" TEXT PRIMARY KEY, "supplier" TEXT, "created_at" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_purchaseReturns_supplier" ON "purchaseReturns" ("supplier");
CREATE INDEX IF NOT EXISTS "idx_purchaseReturns_created_at" ON "purchaseReturns" ("created_at");
CREATE TABLE IF NOT EXISTS "web_cache_cheques" ("id" TEXT PRIMARY KEY, "type" TEXT, "cheque_number" TEXT, "status" TEXT, "due_date" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_web_cache_cheques_type" ON "web_cache_cheques" ("type");
CREATE INDEX IF NOT EXISTS "idx_web_cache_cheques_cheque_number" ON "web_cache_cheques" ("cheque_number");
CREATE INDEX IF NOT EXISTS "idx_web_cache_cheques_status" ON "web_cache_cheques" ("status");
CREATE INDEX IF NOT EXISTS "idx_web_cache_cheques_due_date" ON "web_cache_cheques" ("due_date");
CREATE TABLE IF NOT EXISTS "stocktakes" ("id" TEXT PRIMARY KEY, "status" TEXT, "created_at" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_stocktakes_status" ON "stocktakes" ("status");
CREATE INDEX IF NOT EXISTS "idx_stocktakes_created_at" ON "stocktakes" ("created_at");
CREATE TABLE IF NOT EXISTS "inventoryTransfers" ("id" TEXT PRIMARY KEY, "from_warehouse" TEXT, "to_warehouse" TEXT, "created_at" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_inventoryTransfers_from_warehouse" ON "inventoryTransfers" ("from_warehouse");
CREATE INDEX IF NOT EXISTS "idx_inventoryTransfers_to_warehouse" ON "inventoryTransfers" ("to_warehouse");
CREATE INDEX IF NOT EXISTS "idx_inventoryTransfers_created_at" ON "inventoryTransfers" ("created_at");
CREATE TABLE IF NOT EXISTS "authCredentials" ("user_id" TEXT PRIMARY KEY, "username" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_authCredentials_username" ON "authCredentials" ("username");
CREATE TABLE IF NOT EXISTS "accountingPeriods" ("id" TEXT PRIMARY KEY, "start_date" TEXT, "end_date" TEXT, "state" TEXT, "updated_at" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_accountingPeriods_start_date" ON "accountingPeriods" ("start_date");
CREATE INDEX IF NOT EXISTS "idx_accountingPeriods_end_date" ON "accountingPeriods" ("end_date");
CREATE INDEX IF NOT EXISTS "idx_accountingPeriods_state" ON "accountingPeriods" ("state");
CREATE INDEX IF NOT EXISTS "idx_accountingPeriods_updated_at" ON "accountingPeriods" ("updated_at");
CREATE TABLE IF NOT EXISTS "stocktakeSessions" ("id" TEXT PRIMARY KEY, "warehouse" TEXT, "status" TEXT, "updated_at" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_stocktakeSessions_warehouse" ON "stocktakeSessions" ("warehouse");
CREATE INDEX IF NOT EXISTS "idx_stocktakeSessions_status" ON "stocktakeSessions" ("status");
CREATE INDEX IF NOT EXISTS "idx_stocktakeSessions_updated_at" ON "stocktakeSessions" ("updated_at");
CREATE TABLE IF NOT EXISTS "stocktakeOps" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "session_id" TEXT, "seq" TEXT, "product" TEXT, "status" TEXT, "doc_json" TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS "idx_stocktakeOps_session_id" ON "stocktakeOps" ("session_id");
CREATE INDEX IF NOT EXISTS "idx_stocktakeOps_seq" ON "stocktakeOps" ("seq");
CREATE INDEX IF NOT EXISTS "idx_stocktakeOps_product" ON "stocktakeOps" ("product");
CREATE INDEX IF NOT EXISTS "idx_stocktakeOps_status" ON "stocktakeOps" ("status");
