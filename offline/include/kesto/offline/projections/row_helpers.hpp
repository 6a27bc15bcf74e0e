#pragma once
// What the statements and the dashboard share once they hold their rows:
// filters by party and state, sale item lines, top-party lists, recent
// operations with their party names, and the stored payment lines of sales.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {

// A non-empty id that equals the row's "supplier" (or "fund") text, on a
// row that is not void.
bool row_supplier_is(std::string_view supplier_id, const ProjectionRow& row);
bool row_fund_is(std::string_view fund_id, const ProjectionRow& row);

// The row's "client" text decides when it has one; otherwise its "sale"
// text must be one of `client_sale_keys` (the ids and client_uuids of the
// client's sales, sorted). No void test.
bool row_client_is(std::string_view client_id, std::span<const std::string> client_sale_keys, const ProjectionRow& row);

std::vector<ProjectionRow> retain_non_void_rows(std::vector<ProjectionRow> rows);
std::vector<ProjectionRow> retain_active_rows(std::vector<ProjectionRow> rows);

// The objects whose date passes date_in_range, in reverse input order.
std::vector<nlohmann::json> filter_rows_in_date_range(std::vector<std::pair<std::string, nlohmann::json>> dated,
                                                      const std::optional<std::string>& start,
                                                      const std::optional<std::string>& end);

// Appends the text of the object of one item row: product_name, quantity,
// price, total_price, total_cost (null when missing or null), unit_name,
// conversion_factor, base_unit.
void append_statement_item_line(const ProjectionRow& item, std::string& out);

// The text of the array of one such object per item row.
std::string statement_item_lines_text(const std::vector<ProjectionRow>& items);

struct PartyBalance {
  std::string id;
  std::string name;
  std::string phone;
  Int128 balance = 0;  // hundredths
};

// The first `limit` entries as {id, name, phone, balance (two decimals)}.
std::vector<nlohmann::json> party_balance_list_json(const std::vector<PartyBalance>& entries, std::size_t limit);

// The values of the first `limit` pairs.
std::vector<nlohmann::json> take_first_entries(std::vector<std::pair<Int128, nlohmann::json>> ranked, std::size_t limit);

enum class PartyKind : std::uint8_t { client = 1, supplier = 2, expense_category = 3 };

struct RecentOperation {
  std::string fallback_name;
  std::optional<std::string> party_id;
  std::int64_t time_key = 0;
  nlohmann::json item;
  std::uint8_t party_kind = 0;  // a PartyKind; other values name no table
};

using NameMap = std::unordered_map<std::string, std::string>;

// Each item with "name" set from the map of its party kind (its fallback
// when the map lacks the id); entries without a party id unchanged.
std::vector<nlohmann::json> collect_row_summaries(std::vector<RecentOperation> entries, const NameMap& clients,
                                                  const NameMap& suppliers, const NameMap& expense_categories);

// Sale id or client_uuid -> its sale_payments rows.
using SalePaymentMap = std::unordered_map<std::string, std::vector<nlohmann::json>>;

// Sales without payment lines of their own get "payments" from the map (by
// id, else by client_uuid); order kept.
std::vector<ProjectionRow> attach_sale_payments(std::vector<ProjectionRow> sales, SalePaymentMap payments);

}  // namespace kesto::offline::projections
