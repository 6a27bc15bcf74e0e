// The dashboard body: the day values, the five document tables with the
// pending outbox laid over them, the balances of clients, suppliers and
// funds, and the answer object.

#include "kesto/offline/projections/dashboard.hpp"

#include <algorithm>
#include <array>

#include "dashboard_parts.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using namespace detail;

struct DocumentSource {
  std::string_view table;
  std::string_view sql;
  std::string_view key;
  std::string_view date_key;
};

constexpr std::array<DocumentSource, 5> kDocumentSources = {{
    {"sales",
     "SELECT id, client_uuid, client, amount, payment_type, fund, clearing_supplier, note, sale_date, created_at, "
     "is_cancelled, is_deleted, local_pending FROM \"sales\" WHERE COALESCE(is_deleted, 0) = 0",
     "sale", "sale_date"},
    {"purchases",
     "SELECT id, client_uuid, supplier, amount, paid_cash, paid_bank, invoice_number, payment_type, fund, note, "
     "purchase_date, created_at, is_cancelled, is_deleted, local_pending FROM \"purchases\" WHERE "
     "COALESCE(is_deleted, 0) = 0",
     "purchase", "purchase_date"},
    {"expenses",
     "SELECT id, client_uuid, category, amount, fund, description, created_at, is_cancelled, is_deleted, "
     "local_pending FROM \"expenses\" WHERE COALESCE(is_deleted, 0) = 0",
     "expense", "expense_date"},
    {"client_payments",
     "SELECT id, client_uuid, client, transaction_type, amount, discount, payment_method, fund, clearing_supplier, "
     "notes, payment_date, created_at, is_cancelled, is_deleted, local_pending FROM \"client_payments\" WHERE "
     "COALESCE(is_deleted, 0) = 0",
     "payment", "payment_date"},
    {"supplier_payments",
     "SELECT id, client_uuid, supplier, amount, discount, payment_method, fund, notes, payment_date, created_at, "
     "is_cancelled, is_deleted, local_pending FROM \"supplier_payments\" WHERE COALESCE(is_deleted, 0) = 0",
     "supplier_payment", "payment_date"},
}};

// The rows of a table that may be missing (then none).
Result<std::vector<ProjectionRow>> load_table(ReadSnapshot& snapshot, std::string_view table, std::string_view sql) {
  auto exists = sqlite_table_exists(snapshot, table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return std::vector<ProjectionRow>{};
  return run_projection_query(snapshot, sql);
}

struct PartyDebts {
  std::vector<PartyBalance> list;  // largest first
  Int128 total = 0;
};

using DeltaLookup = Int128 (*)(const PendingOverlay&, std::string_view, bool);

struct PartySource {
  std::string_view table;
  std::string_view sql;
  std::string_view key;
  std::string_view name_column;
  DeltaLookup delta;
};

// The active parties whose effective balance is above zero.
Result<PartyDebts> party_debts(ReadSnapshot& snapshot, PendingOverlay& overlay, const PartySource& source,
                               bool base_includes_pending_creates) {
  auto rows = load_table(snapshot, source.table, source.sql);
  if (!rows) return std::unexpected(std::move(rows.error()));
  PartyDebts debts;
  for (const auto& row : retain_active_rows(apply_pending_edits(overlay, std::move(*rows), source.key, false))) {
    std::string id = json_value_text(member(row, "id")).value_or("");
    const auto balance = core::checked_add(json_amount_cents(member(row, "balance")),
                                           source.delta(overlay, id, base_includes_pending_creates));
    if (!balance) return dashboard_overflow();
    if (*balance <= 0) continue;
    if (!add_checked(debts.total, *balance)) return dashboard_overflow();
    debts.list.push_back({std::move(id), row_text(row, source.name_column), row_text(row, "phone"), *balance});
  }
  std::ranges::stable_sort(debts.list, [](const PartyBalance& a, const PartyBalance& b) { return a.balance > b.balance; });
  return debts;
}

struct Funds {
  json list = json::array();
  Int128 total_cash = 0;
};

Result<Funds> fund_figures(ReadSnapshot& snapshot, PendingOverlay& overlay, bool base_includes_pending_creates) {
  auto rows = load_table(snapshot, "funds",
                         "SELECT id, fund_name, fund_type, balance, is_active, is_default, is_deleted FROM \"funds\" "
                         "WHERE COALESCE(is_deleted, 0) = 0");
  if (!rows) return std::unexpected(std::move(rows.error()));
  Funds funds;
  for (const auto& row : apply_pending_edits(overlay, std::move(*rows), "fund", false)) {
    if (json_value_truthy(member(row, "is_deleted"))) continue;
    const std::string id = json_value_text(member(row, "id")).value_or("");
    const auto balance = core::checked_add(json_amount_cents(member(row, "balance")),
                                           lookup_fund_delta(overlay, id, base_includes_pending_creates));
    if (!balance) return dashboard_overflow();
    const bool active = row_is_active(row);
    if (active && !add_checked(funds.total_cash, *balance)) return dashboard_overflow();
    funds.list.push_back({{"id", id},
                          {"fund_name", row_text(row, "fund_name")},
                          {"fund_type", row_text_first_of(row, {"fund_type"}, "cash")},
                          {"balance", core::decimal_to_string(*balance, 2)},
                          {"is_active", active},
                          {"is_default", json_value_truthy(member(row, "is_default"))}});
  }
  return funds;
}

std::string money(Int128 cents) { return core::decimal_to_string(cents, 2); }

json section_json(const SectionFigures& section, bool split) {
  json object = {{"count", section.count}, {"total", money(section.total)}};
  if (split) {
    object["cash"] = money(section.cash);
    object["bank"] = money(section.bank);
    object["credit"] = money(section.credit);
  }
  return object;
}

json optional_date(const std::optional<std::string>& date) { return date ? json(*date) : json(nullptr); }

}  // namespace

Result<json> local_dashboard_summary(ReadSnapshot& snapshot, const DashboardRequest& request) {
  auto ops = load_pending_outbox_ops(snapshot);
  if (!ops) return std::unexpected(std::move(ops.error()));
  PendingOverlay overlay = compute_pending_op_effects(*ops);
  const bool base = request.base_includes_pending_creates;

  DashboardDays days;
  days.start = date_prefix_of(request.start_date);
  days.end = date_prefix_of(request.end_date);
  days.today = today_or_utc_date(date_prefix_of(request.today_iso));
  days.week_start = date_add_days(days.today, -6);
  days.month_start = date_add_days(days.today, -30);

  LiveRows live;
  for (std::size_t i = 0; i < kDocumentSources.size(); ++i) {
    auto rows = load_table(snapshot, kDocumentSources[i].table, kDocumentSources[i].sql);
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (i == kSales) {
      rows = attach_sale_payment_lines(snapshot, std::move(*rows));
      if (!rows) return std::unexpected(std::move(rows.error()));
    }
    live[i] = std::move(*rows);
  }
  for (std::size_t i = 0; i < kDocumentSources.size(); ++i) {
    const auto& source = kDocumentSources[i];
    auto edited = apply_pending_edits(overlay, std::move(live[i]), source.key, true);
    live[i] = retain_non_void_rows(merge_pending_rows(std::move(edited), *ops, source.key, source.date_key, &overlay));
  }

  auto documents = document_figures(live, days);
  if (!documents) return std::unexpected(std::move(documents.error()));
  auto recent = recent_operations(snapshot, std::move(documents->recent));
  if (!recent) return std::unexpected(std::move(recent.error()));

  auto clients = party_debts(snapshot, overlay,
                             {"clients",
                              "SELECT id, client_name, phone, balance, is_active, is_deleted FROM \"clients\" WHERE "
                              "COALESCE(is_deleted, 0) = 0",
                              "client", "client_name", lookup_client_delta},
                             base);
  if (!clients) return std::unexpected(std::move(clients.error()));
  auto suppliers = party_debts(snapshot, overlay,
                               {"suppliers",
                                "SELECT id, supplier_name, phone, balance, is_active, is_deleted FROM \"suppliers\" "
                                "WHERE COALESCE(is_deleted, 0) = 0",
                                "supplier", "supplier_name", lookup_supplier_delta},
                               base);
  if (!suppliers) return std::unexpected(std::move(suppliers.error()));
  auto funds = fund_figures(snapshot, overlay, base);
  if (!funds) return std::unexpected(std::move(funds.error()));
  auto inventory = inventory_figures(snapshot, overlay, base);
  if (!inventory) return std::unexpected(std::move(inventory.error()));

  const auto& sections = documents->sections;
  const auto& sales = sections[kSales];
  const auto& purchases = sections[kPurchases];
  const Int128 expenses = sections[kExpenses].total;
  Int128 inflow = 0;
  Int128 outflow = 0;
  if (!add_checked(inflow, sales.cash) || !add_checked(inflow, sales.bank) ||
      !add_checked(inflow, sections[kClientPayments].total) || !add_checked(outflow, purchases.cash) ||
      !add_checked(outflow, purchases.bank) || !add_checked(outflow, sections[kSupplierPayments].total) ||
      !add_checked(outflow, expenses)) {
    return dashboard_overflow();
  }
  const auto net = core::checked_sub(inflow, outflow);
  const auto net_surplus = core::checked_sub(sales.total, purchases.total);
  if (!net || !net_surplus) return dashboard_overflow();
  const auto operating = core::checked_sub(*net_surplus, expenses);
  if (!operating) return dashboard_overflow();

  const auto& trends = documents->trends;
  json answer = json::object();
  answer["period"] = {{"start_date", optional_date(days.start)}, {"end_date", optional_date(days.end)}};
  answer["sales"] = section_json(sales, true);
  answer["purchases"] = section_json(purchases, true);
  answer["expenses"] = section_json(sections[kExpenses], false);
  answer["client_payments"] = section_json(sections[kClientPayments], false);
  answer["supplier_payments"] = section_json(sections[kSupplierPayments], false);
  const auto debts_json = [](const PartyDebts& debts) {
    return json{{"count", debts.list.size()}, {"total", money(debts.total)}};
  };
  answer["debts"] = json{{"clients", debts_json(*clients)}, {"suppliers", debts_json(*suppliers)}};
  answer["funds"] = {{"total_cash", money(funds->total_cash)}, {"list", std::move(funds->list)}};
  answer["inventory"] = {{"products_count", inventory->products_count},
                         {"total_value", money(inventory->total_value)},
                         {"low_stock_count", inventory->low_stock_count},
                         {"low_stock", std::move(inventory->low_stock)}};
  answer["cash_flow"] = {{"inflow", money(inflow)}, {"outflow", money(outflow)}, {"net", money(*net)}};
  answer["profit"] = {{"net_surplus", money(*net_surplus)},
                      {"operating", money(*operating)},
                      {"gross_margin_pct", gross_margin_pct(*operating, sales.total)}};
  answer["trends"] = {{"daily_client_payments", money(trends.daily_client_payments)},
                      {"daily_client_debts", money(trends.daily_client_debts)},
                      {"daily_purchases", money(trends.daily_purchases)},
                      {"weekly_purchases", money(trends.weekly_purchases)},
                      {"monthly_purchases", money(trends.monthly_purchases)}};
  answer["top_debtors"] = party_balance_list_json(clients->list, 5);
  answer["top_suppliers"] = party_balance_list_json(suppliers->list, 5);
  answer["recent_operations"] = std::move(*recent);
  answer["chart"] = chart_json(trends, days.today);
  answer["offline_estimate"] = true;
  return answer;
}

Result<json> local_dashboard_summary(const std::filesystem::path& database_path, const DashboardRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_dashboard_summary(*snapshot, request);
}

}  // namespace kesto::offline::projections
