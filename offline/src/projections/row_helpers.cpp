#include "kesto/offline/projections/row_helpers.hpp"

#include <algorithm>

#include "kesto/core/decimal.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/json_text.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

bool row_party_is(std::string_view id, std::string_view key, const ProjectionRow& row) {
  if (id.empty()) return false;
  const auto text = json_value_text(member(row, key));
  return text && *text == id && !row_is_void(row);
}

template <class Keep>
std::vector<ProjectionRow> retain(std::vector<ProjectionRow> rows, Keep keep) {
  std::erase_if(rows, [&](const ProjectionRow& row) { return !keep(row); });
  return rows;
}

}  // namespace

bool row_supplier_is(std::string_view supplier_id, const ProjectionRow& row) {
  return row_party_is(supplier_id, "supplier", row);
}

bool row_fund_is(std::string_view fund_id, const ProjectionRow& row) { return row_party_is(fund_id, "fund", row); }

bool row_client_is(std::string_view client_id, std::span<const std::string> client_sale_keys, const ProjectionRow& row) {
  if (const auto client = json_value_text(member(row, "client"))) return *client == client_id;
  const auto sale = json_value_text(member(row, "sale"));
  return sale && std::ranges::binary_search(client_sale_keys, *sale);
}

std::vector<ProjectionRow> retain_non_void_rows(std::vector<ProjectionRow> rows) {
  return retain(std::move(rows), [](const ProjectionRow& row) { return !row_is_void(row); });
}

std::vector<ProjectionRow> retain_active_rows(std::vector<ProjectionRow> rows) {
  return retain(std::move(rows), [](const ProjectionRow& row) { return row_is_active(row); });
}

std::vector<json> filter_rows_in_date_range(std::vector<std::pair<std::string, json>> dated,
                                            const std::optional<std::string>& start,
                                            const std::optional<std::string>& end) {
  std::vector<json> kept;
  for (auto it = dated.rbegin(); it != dated.rend(); ++it) {
    if (date_in_range(std::string_view(it->first), start, end)) kept.push_back(std::move(it->second));
  }
  return kept;
}

void append_statement_item_line(const ProjectionRow& item, std::string& out) {
  const json* cost = member(item, "total_cost");
  ObjectMembers line;
  line.set("product_name", row_text(item, "product_name"));
  line.set("quantity", json_value_f64_or(member(item, "quantity"), 0));
  line.set("price", json_value_f64_or(member(item, "price"), 0));
  line.set("total_price", json_value_f64_or(member(item, "total_price"), 0));
  line.set("total_cost", cost == nullptr || cost->is_null() ? json(nullptr) : json(json_value_f64_or(cost, 0)));
  line.set("unit_name", row_text(item, "unit_name"));
  line.set("conversion_factor", json_value_f64_or(member(item, "conversion_factor"), 1));
  line.set("base_unit", row_text(item, "base_unit"));
  line.append_to(out);
}

std::string statement_item_lines_text(const std::vector<ProjectionRow>& items) {
  std::string text = "[";
  for (const auto& item : items) {
    if (text.size() > 1) text.push_back(',');
    append_statement_item_line(item, text);
  }
  text.push_back(']');
  return text;
}

std::vector<json> party_balance_list_json(const std::vector<PartyBalance>& entries, std::size_t limit) {
  std::vector<json> list;
  for (std::size_t i = 0; i < std::min(limit, entries.size()); ++i) {
    const auto& entry = entries[i];
    list.push_back({{"id", entry.id},
                    {"name", entry.name},
                    {"phone", entry.phone},
                    {"balance", core::decimal_to_string(entry.balance, 2)}});
  }
  return list;
}

std::vector<json> take_first_entries(std::vector<std::pair<Int128, json>> ranked, std::size_t limit) {
  std::vector<json> values;
  for (std::size_t i = 0; i < std::min(limit, ranked.size()); ++i) values.push_back(std::move(ranked[i].second));
  return values;
}

std::vector<json> collect_row_summaries(std::vector<RecentOperation> entries, const NameMap& clients,
                                        const NameMap& suppliers, const NameMap& expense_categories) {
  std::vector<json> items;
  items.reserve(entries.size());
  for (auto& entry : entries) {
    if (entry.party_id) {
      const NameMap* names = nullptr;
      switch (entry.party_kind) {
        case static_cast<std::uint8_t>(PartyKind::client):
          names = &clients;
          break;
        case static_cast<std::uint8_t>(PartyKind::supplier):
          names = &suppliers;
          break;
        case static_cast<std::uint8_t>(PartyKind::expense_category):
          names = &expense_categories;
          break;
        default:
          break;
      }
      const NameMap::const_iterator found = names != nullptr ? names->find(*entry.party_id) : NameMap::const_iterator();
      const bool named = names != nullptr && found != names->end();
      entry.item["name"] = named ? found->second : entry.fallback_name;
    }
    items.push_back(std::move(entry.item));
  }
  return items;
}

std::vector<ProjectionRow> attach_sale_payments(std::vector<ProjectionRow> sales, SalePaymentMap payments) {
  // The group each sale takes; a group goes to its last taker whole and is
  // copied for the others.
  std::vector<std::vector<json>*> taken(sales.size(), nullptr);
  std::unordered_map<const std::vector<json>*, std::size_t> last_taker;
  for (std::size_t i = 0; i < sales.size(); ++i) {
    if (!row_payment_lines(sales[i]).empty()) continue;
    for (const auto key : {"id", "client_uuid"}) {
      if (taken[i] != nullptr) break;
      if (const auto text = json_value_text(member(sales[i], key))) {
        if (const auto found = payments.find(*text); found != payments.end()) taken[i] = &found->second;
      }
    }
    if (taken[i] != nullptr) last_taker[taken[i]] = i;
  }
  for (std::size_t i = 0; i < sales.size(); ++i) {
    if (taken[i] == nullptr) continue;
    sales[i]["payments"] = last_taker[taken[i]] == i ? json(std::move(*taken[i])) : json(*taken[i]);
  }
  return sales;
}

}  // namespace kesto::offline::projections
