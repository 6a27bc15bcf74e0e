/*
 * Keeps the registry of labels that can be synced and answers lookups against it. The column lists
 * written here are joined by label with the local layout, which supplies the table name, the
 * display name and whether the table is a ledger. The joined list is built on first use, grouped
 * by kind, and then left unchanged, so the lookups hand out plain pointers into it. Turning a
 * requested list into entries drops repeats and unknown names and puts master labels before ledger
 * ones.
 */
#include "kesto/offline/sync/labels.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "kesto/offline/db/layout.hpp"

namespace kesto::offline::sync {
namespace {

// The half of a registry entry that is written by hand. build_registry joins it with the layout's
// half, and the label is the key for that join.
struct LabelText {
  // A view is enough because the rows below set it from string literals, which last for the whole
  // program.
  std::string_view label;
  std::vector<std::string> columns;
};

// The columns the server sends, in registry order (display names come with the layout).
const std::vector<LabelText>& label_texts() {
  // Row order carries meaning: build_registry keeps it among labels of one kind, and
  // resolve_sync_labels returns that order when no labels are requested. Moving a row therefore
  // changes the order callers see. A new row also needs a mirror table with exactly the same label
  // in the layout, or building the registry throws. The column names are passed on as written;
  // nothing here compares them with the columns of the local table.
  static const std::vector<LabelText> texts{
    {"products.Category",
     {"id", "name", "is_active", "is_deleted"}},
    {"products.ProductUnit",
     {"id", "product", "unit_name", "conversion_factor", "parent_unit", "units_in_parent", "barcode", "purchase_price", "sale_price", "price_currency", "is_pos_selectable", "created_at", "is_deleted"}},
    {"products.Product",
     {"id", "product_name", "barcode", "scale_item_code", "category", "product_type", "is_weighted", "is_pos_visible", "image", "purchase_price", "average_cost", "effective_cost", "cost_basis", "cost_layers", "sale_price", "price_currency", "unit", "base_unit", "notes", "is_active", "is_deleted", "created_by", "created_at", "updated_at", "stock_quantity", "track_stock", "min_stock_alert", "parent_product", "is_variant_parent", "variant_attributes", "variant_axes", "variant_label", "variants_count", "variants_stock_total", "variant_sale_mode", "variant_allocation_strategy", "variant_split_quantity", "variant_price_policy", "variant_auto_correct", "variant_receipt_style", "variant_low_stock_scope", "group_min_stock_alert", "variant_sort_order", "exclude_from_auto", "variant_estimate_qty", "variants_estimate_total", "group_config", "additional_barcodes", "stocktake_unit"}},
    {"clients.Client",
     {"id", "client_number", "client_name", "phone", "notes", "balance", "opening_balance", "opening_balance_date", "debt_limit", "is_active", "is_deleted", "created_by", "created_at", "updated_at", "last_transaction"}},
    {"suppliers.Supplier",
     {"id", "supplier_name", "contact_person", "phone", "email", "address", "tax_number", "notes", "balance", "opening_balance", "opening_balance_date", "allow_clearing", "bank_accounts", "default_bank_account", "is_active", "is_deleted", "created_by", "created_at", "updated_at"}},
    {"funds.Fund",
     {"id", "fund_name", "fund_type", "balance", "currency_code", "currency_symbol", "is_currency_locked", "base_equivalent_balance", "allow_negative_balance", "is_default", "is_active", "sort_order", "is_deleted", "created_at", "updated_at"}},
    {"inventory.Warehouse",
     {"id", "name", "warehouse_type", "is_default", "is_active", "note", "is_deleted", "created_at"}},
    {"expenses.ExpenseCategory",
     {"id", "name", "icon", "color", "sort_order", "is_active", "is_deleted", "created_at", "updated_at"}},
    {"inventory.ProductStock",
     {"id", "product", "warehouse", "quantity", "avg_cost", "cost_layers", "is_deleted", "created_at", "updated_at"}},
    {"clients.ClientPrice",
     {"id", "client", "product", "product_unit", "price", "list_price", "source_sale", "is_deleted", "created_at", "updated_at"}},
    {"pharmacy.ProductBatch",
     {"id", "product", "product_name", "warehouse", "warehouse_name", "batch_number", "expiry_date", "quantity", "purchase_price", "sale_price", "is_active", "is_expired", "notes", "created_at", "updated_at", "is_deleted"}},
    {"pharmacy.InsuranceCompany",
     {"id", "name", "code", "phone", "email", "discount_percentage", "is_active", "notes", "policies", "client", "client_balance", "is_deleted", "created_at", "updated_at"}},
    {"ledger.AccountingPeriod",
     {"id", "start_date", "end_date", "state", "closed_at", "closed_by", "updated_at", "is_deleted"}},
    {"hr.Employee",
     {"id", "name", "employee_code", "phone", "job_title", "department", "is_active", "client", "user", "updated_at", "is_deleted"}},
    {"currencies.TenantCurrency",
     {"id", "currency_code", "is_base", "is_active", "display_mode", "custom_symbol", "decimal_places", "sort_order", "is_deleted", "created_at", "updated_at"}},
    {"currencies.ExchangeRate",
     {"id", "currency_code", "rate", "buy_rate", "sell_rate", "effective_at", "created_by", "note", "is_deleted", "created_at", "updated_at"}},
    {"sales.QuickSale",
     {"id", "client_uuid", "client", "amount", "discount", "currency_code", "exchange_rate", "base_amount", "payment_type", "fund", "clearing_supplier", "supplier_bank_account", "customer_paid_via", "note", "internal_note", "purchaser", "sale_date", "created_by", "created_at", "is_cancelled", "reversed_sale", "shift", "is_deleted"}},
    {"sales.QuickSaleItem",
     {"id", "sale", "product", "product_unit", "unit_name", "conversion_factor", "product_name", "quantity", "price", "total_price", "unit_cost", "total_cost", "cost_source", "cost_breakdown", "allocation", "allocation_group", "sort_order", "is_checked", "is_deleted", "created_at", "updated_at"}},
    {"sales.SaleReturn",
     {"id", "client_uuid", "sale", "client", "return_number", "return_date", "total_amount", "currency_code", "exchange_rate", "base_amount", "refund_method", "fund", "warehouse", "reason", "note", "is_cancelled", "reversed_return", "exchange_sale", "shift", "created_by", "created_at", "is_deleted"}},
    {"sales.SaleReturnItem",
     {"id", "sale_return", "sale_item", "product", "product_name", "product_unit", "unit_name", "conversion_factor", "quantity", "price", "total_price", "unit_cost", "total_cost", "reason", "sort_order", "is_deleted", "created_at", "updated_at"}},
    {"purchases.QuickPurchase",
     {"id", "client_uuid", "supplier", "purchase_number", "amount", "discount_amount", "currency_code", "exchange_rate", "base_amount", "paid_cash", "paid_bank", "invoice_number", "payment_type", "fund", "note", "purchase_date", "created_by", "created_at", "is_cancelled", "reversed_purchase", "invoice_image", "warehouse", "shift", "is_deleted"}},
    {"purchases.QuickPurchaseItem",
     {"id", "purchase", "product", "product_unit", "unit_name", "conversion_factor", "product_name", "quantity", "price", "discount", "previous_cost", "total_price", "update_cost", "warehouse", "sort_order", "is_checked", "is_deleted", "created_at", "updated_at"}},
    {"purchases.PurchaseReturn",
     {"id", "supplier", "return_number", "purchase", "warehouse", "total_amount", "currency_code", "exchange_rate", "base_amount", "return_date", "reason", "note", "is_cancelled", "reversed_return", "shift", "created_by", "created_at", "updated_at", "is_deleted"}},
    {"purchases.PurchaseReturnItem",
     {"id", "purchase_return", "warehouse", "product", "product_name", "quantity", "price", "total_price", "reason", "sort_order", "is_deleted", "created_at", "updated_at"}},
    {"payments.ClientPayment",
     {"id", "client_uuid", "client", "transaction_type", "amount", "discount", "currency_code", "exchange_rate", "base_amount", "settled_currency", "settled_amount", "fx_gain_loss", "payment_method", "fund", "clearing_supplier", "supplier_bank_account", "customer_paid_via", "clearing_info", "reference_number", "notes", "receipt_image", "balance_before", "balance_after", "payment_date", "created_by", "created_at", "is_cancelled", "reversed_payment", "shift", "is_deleted"}},
    {"payments.SupplierPayment",
     {"id", "client_uuid", "supplier", "amount", "discount", "currency_code", "exchange_rate", "base_amount", "settled_currency", "settled_amount", "fx_gain_loss", "payment_method", "fund", "clearing_client", "clearing_payer_name", "supplier_bank_account", "customer_paid_via", "clearing_info", "bank_account_info", "reference_number", "check_number", "bank_name", "due_date", "notes", "receipt_image", "balance_before", "balance_after", "payment_date", "created_by", "created_at", "is_cancelled", "reversed_payment", "purchase", "shift", "is_deleted"}},
    {"inventory.StockMovement",
     {"id", "product", "quantity_delta", "movement_type", "unit_cost", "warehouse", "source_type", "source_id", "note", "created_by", "created_at", "is_deleted"}},
    {"inventory.StockTransfer",
     {"id", "from_warehouse", "to_warehouse", "note", "is_cancelled", "created_by", "created_at", "is_deleted"}},
    {"inventory.StockTransferItem",
     {"id", "transfer", "product", "quantity", "is_deleted", "created_at", "updated_at"}},
    {"funds.FundTransfer",
     {"id", "source_fund", "dest_fund", "amount", "source_currency", "dest_currency", "exchange_rate", "dest_amount", "base_amount", "note", "created_by", "created_at", "shift", "is_deleted"}},
    {"funds.FundDeposit",
     {"id", "client_uuid", "fund", "amount", "deposit_type", "source_description", "requires_review", "is_cancelled", "reversed_deposit", "created_by", "created_at", "shift", "is_deleted"}},
    {"expenses.Expense",
     {"id", "client_uuid", "category", "amount", "currency_code", "exchange_rate", "base_amount", "fund", "description", "is_cancelled", "reversed_expense", "fund_balance_before", "fund_balance_after", "created_by", "created_at", "updated_at", "shift", "is_deleted"}},
    {"shifts.Shift",
     {"id", "shift_number", "user", "user_name", "warehouse", "warehouse_name", "warehouse_type", "fund", "fund_name", "status", "status_label", "opened_at", "opening_float", "open_note", "auto_opened", "closed_at", "closed_by", "closed_by_name", "close_reason", "close_reason_label", "close_note", "counted_cash", "expected_cash", "variance", "variance_label", "total_cash_sales", "total_bank_sales", "total_credit_sales", "total_client_receipts", "total_client_disbursements", "total_supplier_payments", "total_expenses", "total_cash_purchases", "total_drawer_add", "total_drawer_drop", "documents_count", "variance_settled", "settlement_type", "settlement_note", "settled_at", "settled_by", "duration_hours", "duration_label", "is_stale", "figures_hidden", "variance_hidden", "counted_by_currency", "created_at", "updated_at", "is_deleted"}},
    {"shifts.ShiftCashMovement",
     {"id", "shift", "movement_type", "movement_type_label", "amount", "note", "created_by", "created_by_name", "created_at", "updated_at", "is_deleted"}},
    {"sales.DraftSale",
     {"id", "number", "kind", "client", "client_name", "total", "payload", "created_by", "created_by_name", "updated_by", "updated_by_name", "created_at", "updated_at", "approved_sale", "approved_sale_serial", "approved_by_name", "approved_at", "approved_rev", "opened_by", "opened_by_name", "opened_at", "editor_until", "head_rev", "has_conflict", "is_private", "is_locked", "proforma_rev", "assigned_to", "assigned_to_name", "assigned_by_name", "assigned_at", "branched_from", "branched_from_number", "branch_origin_approved", "archived_at", "is_deleted", "delete_reason", "double_approved_at", "double_approved_sale_serial", "takeover_requested_by", "takeover_requested_by_name", "takeover_requested_at", "last_event", "last_event_by", "last_event_by_name", "last_event_at", "last_event_note", "can", "is_stale", "lease"}},
    {"cheques.Cheque",
     {"id", "type", "cheque_number", "bank_name", "amount", "currency_code", "exchange_rate", "base_amount", "due_date", "drawer_name", "beneficiary_name", "status", "status_label", "notes", "fund", "fund_name", "client", "client_name", "supplier", "supplier_name", "journal_entry", "cleared_at", "bounced_at", "created_at", "updated_at", "is_deleted"}},
    {"sales.QuickSalePayment",
     {"id", "client_uuid", "sale", "payment_method", "amount", "fund", "payment_currency", "foreign_amount", "exchange_rate", "base_amount", "return_currency", "foreign_return_amount", "reference_number", "card_type", "return_amount", "return_fund", "return_method", "is_transferred", "transferred_at", "transferred_by", "transfer_reference", "supplier", "supplier_bank_account", "customer_paid_via", "supplier_payment", "notes", "is_deleted", "created_at", "updated_at"}},
    {"notes.GeneralNote",
     {"id", "text", "created_by", "created_by_name", "created_at", "updated_at", "is_deleted", "client_uuid"}},
    {"hr.Attendance",
     {"id", "employee", "employee_name", "date", "check_in", "check_out", "worked_hours", "overtime_hours", "status", "is_system", "notes", "created_by", "updated_at", "is_deleted", "client_uuid"}},
  };
  return texts;
}

// Starts from the rows above and looks each one up in the layout, so the check runs one way: a row
// without a mirror table throws, while a mirror table without a row is passed over silently and
// gets no sync label.
std::vector<SyncLabel> build_registry() {
  std::vector<SyncLabel> labels;
  const auto& layout = db::layout::local_layout();
  for (const auto& text : label_texts()) {
    // Compares against the label member of each mirror table through the projection. The match is
    // exact, so a difference in case counts as missing.
    const auto table = std::ranges::find(layout.mirror_tables, text.label, &db::layout::MirrorTable::label);
    // The layout and this table are one build's data; a label the layout
    // lacks is a build error that the label tests report.
    if (table == layout.mirror_tables.end()) throw std::logic_error("sync label missing from the layout");
    // The values must stay in the order SyncLabel takes them: label, table, display name, kind,
    // columns. The kind is not written in this file; it comes from the layout's ledger flag, so
    // changing that flag moves the label to the other group here and in resolve_sync_labels.
    labels.push_back({std::string(text.label), table->table, table->display_name,
                      table->ledger ? LabelKind::ledger : LabelKind::master, text.columns});
  }
  // Sorts on the numeric value of the kind, so the order of the enumerators decides which group
  // comes first. The sort has to be stable: products.Category stays ahead of products.ProductUnit
  // if both have the same kind, while a plain sort could swap them.
  std::ranges::stable_sort(labels, {}, [](const SyncLabel& l) { return static_cast<int>(l.kind); });
  return labels;
}

}  // namespace

// The span and pointers to its elements stay usable after the call, because they refer to a static
// vector that is not changed once built. Callers must not free them.
std::span<const SyncLabel> sync_labels() {
  // Built by the first caller. If build_registry throws, the static stays uninitialized, so the
  // next call tries again and throws again while the layout still lacks the label.
  static const std::vector<SyncLabel> labels = build_registry();
  return labels;
}

// Scans the registry for an exact, case-sensitive match. The result points into the registry and
// is null for an unknown label, so callers must check it before use.
const SyncLabel* find_sync_label(std::string_view label) {
  // Binds by reference on purpose: with a copy, the returned address would belong to a loop
  // variable that is gone after the return.
  for (const auto& entry : sync_labels()) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

// Turns a caller's label names into registry entries. With a request, master labels come first and
// ledger labels after them, and inside each group the order is that of the request, not of the
// registry.
std::vector<const SyncLabel*> resolve_sync_labels(const std::vector<std::string>* requested) {
  std::vector<const SyncLabel*> out;
  // A null pointer and an empty list both mean every label, so a caller cannot ask for none this
  // way. A list holding nothing but unknown names is different: it gives an empty result and does
  // not fall back to every label.
  if (requested == nullptr || requested->empty()) {
    // The address taken is that of the registry element itself, so it stays valid after the loop.
    for (const auto& entry : sync_labels()) out.push_back(&entry);
    return out;
  }
  // Ledger entries wait here while master entries go straight to out, so one pass over the request
  // is enough to separate the two.
  std::vector<const SyncLabel*> ledger;
  // Holds views of the strings in requested, which the caller keeps alive during this call, so no
  // text is copied.
  std::set<std::string_view> seen;
  for (const auto& text : *requested) {
    // insert reports false in second for a name already present, so the first mention sets the
    // position and later ones are skipped. Without this a repeated name would appear twice in the
    // result.
    if (!seen.insert(text).second) continue;
    const SyncLabel* entry = find_sync_label(text);
    // Unknown names are dropped without an error, so the result can be shorter than the request. A
    // caller that has to report them must compare the two itself. Skipping here also keeps null
    // pointers out of the result, which the next line and labels_include_balance_models rely on
    // when they read through the entry.
    if (entry == nullptr) continue;
    (entry->kind == LabelKind::master ? out : ledger).push_back(entry);
  }
  // For a request of ledger L1, master M1, ledger L2, master M2, out holds M1, M2 and ledger holds
  // L1, L2, so the result is M1, M2, L1, L2.
  out.insert(out.end(), ledger.begin(), ledger.end());
  return out;
}

// Goes by two fixed label names, not by columns: funds.Fund also lists a balance column but does
// not count. Another label that should count has to be added to the comparison. An empty list
// gives false, and the entries must not be null, which holds for lists from resolve_sync_labels.
bool labels_include_balance_models(const std::vector<const SyncLabel*>& labels) {
  return std::ranges::any_of(labels, [](const SyncLabel* l) {
    return l->label == "clients.Client" || l->label == "suppliers.Supplier";
  });
}

}  // namespace kesto::offline::sync
