// Removal of local pending rows that a page's server rows supersede.

#include <map>
#include <set>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/page_apply.hpp"
#include "kesto/offline/sync/row_values.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;

std::string trimmed_text(const nlohmann::json& value) {
  if (!value.is_string()) return {};
  return std::string(core::trim_unicode_white_space(value.get_ref<const std::string&>()));
}

std::string member_text(const nlohmann::json& row, const char* name) {
  const auto member = row.find(name);
  return member == row.end() ? std::string() : trimmed_text(*member);
}

// A statement that failed inside the page's transaction is passed over,
// unless SQLite ended the transaction with it: then the rest of the page
// would be written outside any transaction.
Status pass_over(db::Connection& conn, const db::SqlError& error) {
  if (conn.in_transaction()) return {};
  return fail(str_cat("sync page transaction was rolled back: ", error.message));
}

Status run_with_id(db::Connection& conn, const std::string& sql, const std::string& id) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return pass_over(conn, stmt.error());
  const nlohmann::json params = {id};
  if (auto bound = db::bind_json_params(*stmt, params); !bound) return {};
  if (auto ran = stmt->run(); !ran) return pass_over(conn, ran.error());
  return {};
}

}  // namespace

std::optional<LineItemsTable> line_items_table_for(std::string_view table) {
  if (table == "sales") return LineItemsTable{"sale_items", "sale", true};
  if (table == "purchases") return LineItemsTable{"purchase_items", "purchase", true};
  if (table == "sale_returns") return LineItemsTable{"sale_return_items", "sale_return", true};
  if (table == "purchase_returns") return LineItemsTable{"purchase_return_items", "purchase_return", true};
  if (table == "stock_transfers") return LineItemsTable{"stock_transfer_items", "transfer", false};
  return std::nullopt;
}

Status reconcile_pending_rows(db::Connection& conn, const std::string& table, const ColumnSet& columns,
                              const nlohmann::json& rows, const ColumnCache& lookup) {
  const bool payments = table == "client_payments" || table == "supplier_payments";
  const bool has_group_id = columns.contains("group_id");

  std::set<std::string> incoming_ids;
  std::map<std::string, std::string> incoming_by_uuid;
  std::set<std::string> incoming_groups;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    if (const auto flag = row.find("is_deleted"); flag != row.end() && json_flag_is_true(&*flag)) continue;
    auto id = row_id_text(row);
    if (!id) continue;
    incoming_ids.insert(*id);
    if (auto uuid = member_text(row, "client_uuid"); !uuid.empty()) incoming_by_uuid[uuid] = *id;
    if (payments) {
      if (auto group = member_text(row, "group_id"); !group.empty()) incoming_groups.insert(group);
    }
  }
  if (incoming_by_uuid.empty() && incoming_groups.empty()) return {};

  const bool select_group = payments && has_group_id;
  // "local_pending = 1" picks what COALESCE(local_pending, 0) = 1 does and
  // can use the table's index on the column.
  auto stmt = conn.prepare(str_cat("SELECT id, client_uuid", select_group ? ", group_id" : "", " FROM \"", table,
                                   "\" WHERE local_pending = 1"));
  if (!stmt) return pass_over(conn, stmt.error());
  std::vector<std::string> superseded;
  while (true) {
    auto more = stmt->step();
    if (!more) return pass_over(conn, more.error());
    if (!*more) break;
    const auto local = db::row_to_json(*stmt);
    const auto& id_value = local["id"];
    std::string id = id_value.is_string() ? id_value.get<std::string>() : id_value.is_number() ? id_value.dump() : "";
    if (id.empty()) continue;
    const auto uuid = trimmed_text(local["client_uuid"]);
    const auto group = select_group ? trimmed_text(local["group_id"]) : std::string();
    bool replaced = false;
    if (!uuid.empty()) {
      const auto match = incoming_by_uuid.find(uuid);
      replaced = match != incoming_by_uuid.end() && match->second != id;
    }
    if (!replaced && payments && !incoming_ids.contains(id)) {
      replaced = (!uuid.empty() && incoming_groups.contains(uuid)) || (!group.empty() && incoming_groups.contains(group));
    }
    if (replaced) superseded.push_back(std::move(id));
  }
  stmt->reset();

  const auto items = line_items_table_for(table);
  const auto known = [&](std::string_view name) {
    const auto entry = lookup.find(name);
    return entry != lookup.end() && !entry->second.empty();
  };
  for (const auto& id : superseded) {
    if (auto done = run_with_id(conn, str_cat("DELETE FROM \"", table, "\" WHERE id = ?1"), id); !done) return done;
    if (items && known(items->items_table)) {
      if (auto done = run_with_id(conn, str_cat("DELETE FROM \"", items->items_table, "\" WHERE \"", items->parent_column, "\" = ?1"), id); !done) {
        return done;
      }
      if (items->has_stock_movements && known("stock_movements")) {
        if (auto done = run_with_id(conn, "DELETE FROM \"stock_movements\" WHERE source_id = ?1", id); !done) return done;
      }
    }
  }
  return {};
}

}  // namespace kesto::offline::sync
