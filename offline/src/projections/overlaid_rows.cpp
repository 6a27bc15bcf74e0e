#include "kesto/offline/projections/overlaid_rows.hpp"

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <sqlite3.h>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/projections/pending_rows.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

constexpr std::string_view kQueryFailed = "SQLite projection query failed: ";

// The last column of that name after the leading rowid, or -1.
int column_named(sqlite3_stmt* stmt, std::string_view name) {
  int found = -1;
  for (int column = 1; column < sqlite3_column_count(stmt); ++column) {
    const char* own = sqlite3_column_name(stmt, column);
    if (own != nullptr && name == own) found = column;
  }
  return found;
}

// The reached rows, whole, in the order of `rowids` (read order).
Result<std::vector<ProjectionRow>> rows_in_read_order(ReadSnapshot& snapshot, std::string_view table,
                                                      const std::vector<std::int64_t>& rowids) {
  std::vector<std::int64_t> sorted = rowids;
  std::ranges::sort(sorted);
  std::unordered_map<std::int64_t, ProjectionRow> by_rowid;
  for (const auto& list : rowid_lists(sorted)) {
    const std::string sql = core::str_cat("SELECT rowid, * FROM \"", table, "\" WHERE rowid IN (", list, ")");
    auto stmt = snapshot.connection().prepare(sql);
    if (!stmt) return fail(core::str_cat(kQueryFailed, stmt.error().message));
    while (true) {
      auto more = stmt->step();
      if (!more) return fail(core::str_cat(kQueryFailed, more.error().message));
      if (!*more) break;
      const std::int64_t rowid = sqlite3_column_int64(stmt->get(), 0);
      ProjectionRow row = json::object();
      for (int column = 1; column < sqlite3_column_count(stmt->get()); ++column) {
        const char* name = sqlite3_column_name(stmt->get(), column);
        row[name != nullptr ? name : ""] = db::column_to_json(*stmt, column);
      }
      by_rowid.emplace(rowid, std::move(row));
    }
  }
  std::vector<ProjectionRow> rows;
  rows.reserve(rowids.size());
  for (const auto rowid : rowids) rows.push_back(std::move(by_rowid[rowid]));
  return rows;
}

}  // namespace

Status for_each_overlaid_row(ReadSnapshot& snapshot, PendingOverlay& overlay, const std::vector<PendingOutboxOp>& ops,
                             const OverlaidTable& source, std::string_view condition,
                             std::optional<std::string_view> parameter, std::span<const std::string_view> columns,
                             const OverlaidRowSink& take) {
  auto exists = sqlite_table_exists(snapshot, source.table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  std::vector<std::int64_t> reached;  // rowids
  std::vector<std::int64_t> reached_places;
  if (*exists) {
    const RowKeys keys = pending_row_keys(overlay, ops, source.table_word);
    // Only the wanted columns the table has are read (and its keys). Both
    // statements are kept with the connection: a statement runs them for
    // several tables on every call. The probe is stepped so that it names
    // the columns the table has now.
    auto all = snapshot.connection().kept(core::str_cat("SELECT * FROM \"", source.table, "\" LIMIT 0"));
    if (!all) return fail(core::str_cat(kQueryFailed, all.error().message));
    if (auto probed = (*all)->step(); !probed) return fail(core::str_cat(kQueryFailed, probed.error().message));
    std::string select = "rowid";
    for (int column = 0; column < sqlite3_column_count((*all)->get()); ++column) {
      const std::string_view name = sqlite3_column_name((*all)->get(), column);
      if (name == "id" || name == "client_uuid" || std::ranges::find(columns, name) != columns.end()) {
        select += core::str_cat(", \"", name, '"');
      }
    }
    auto kept = snapshot.connection().kept(core::str_cat("SELECT ", select, " FROM \"", source.table, "\" WHERE ",
                                                         condition, " AND COALESCE(is_deleted, 0) = 0"));
    if (!kept) return fail(core::str_cat(kQueryFailed, kept.error().message));
    db::Statement& stmt_ref = **kept;
    // Reset when done, whichever way: a kept statement holds no read open.
    const std::unique_ptr<db::Statement, void (*)(db::Statement*)> done(&stmt_ref, [](db::Statement* kept_stmt) {
      kept_stmt->reset();
    });
    db::Statement* stmt = &stmt_ref;
    if (parameter) bind_id_parameter(*stmt, *parameter);
    sqlite3_stmt* raw = stmt->get();
    const int id_column = column_named(raw, "id");
    const int uuid_column = column_named(raw, "client_uuid");
    // One object refilled row by row: its members are the wanted columns
    // the table has, and the flags merge_pending_rows sets.
    ProjectionRow row = json::object();
    std::vector<std::pair<json*, int>> slots;
    for (const auto name : columns) {
      if (const int column = column_named(raw, name); column >= 0) slots.emplace_back(&row[std::string(name)], column);
    }
    const bool has_status = column_named(raw, "sync_status") >= 0 &&
                            std::ranges::find(columns, std::string_view("sync_status")) != columns.end();
    std::int64_t place = 0;
    while (true) {
      auto more = stmt->step();
      if (!more) return fail(core::str_cat(kQueryFailed, more.error().message));
      if (!*more) break;
      if (id_column >= 0 && row_keys_reached(*stmt, id_column, uuid_column >= 0 ? uuid_column : id_column, keys)) {
        reached.push_back(sqlite3_column_int64(raw, 0));
        reached_places.push_back(place++);
        continue;
      }
      for (const auto& [slot, column] : slots) *slot = db::column_to_json(*stmt, column);
      if (!has_status) row.erase("sync_status");
      flag_unreached_row(row);
      if (auto taken = take(row, place++, false); !taken) return taken;
    }
  }
  auto rows = rows_in_read_order(snapshot, source.table, reached);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (source.sales) {
    rows = attach_sale_payment_lines(snapshot, std::move(*rows), kSalePaymentLineColumns);
    if (!rows) return std::unexpected(std::move(rows.error()));
  }
  auto edited = apply_pending_edits(overlay, std::move(*rows), source.table_word, true);
  auto merged = merge_pending_rows(std::move(edited), ops, source.table_word, source.date_key, &overlay);
  const std::size_t creates = merged.size() - reached.size();
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const std::int64_t place = i < creates ? static_cast<std::int64_t>(i) - static_cast<std::int64_t>(creates)
                                           : reached_places[i - creates];
    if (auto taken = take(merged[i], place, true); !taken) return taken;
  }
  return {};
}

namespace {

// The shares of the parties asked about since the operations were read.
struct KeptPartyShares {
  SharedOutboxOps source;
  std::map<std::string, std::shared_ptr<const PartyOps>, std::less<>> parties;
};

// Parties kept at most, so that a walk through every party's statement does
// not keep them all.
constexpr std::size_t kKeptParties = 32;

}  // namespace

Result<PartyOutboxShare> party_outbox_share(ReadSnapshot& snapshot, const OutboxInterest& interest,
                                            std::string_view party_key, std::string_view party_id,
                                            std::span<const std::string_view> listed, DeltaMap OverlayDeltas::*group) {
  auto every = shared_pending_outbox_ops(snapshot, interest);
  if (!every) return std::unexpected(std::move(every.error()));
  std::any& slot = snapshot.connection().kept_value(core::str_cat("party outbox share ", party_key));
  auto* kept = std::any_cast<KeptPartyShares>(&slot);
  if (kept == nullptr || kept->source != *every) {
    slot = KeptPartyShares{*every, {}};
    kept = std::any_cast<KeptPartyShares>(&slot);
  }
  auto found = kept->parties.find(party_id);
  if (found == kept->parties.end()) {
    if (kept->parties.size() >= kKeptParties) kept->parties.clear();
    found = kept->parties
                .emplace(std::string(party_id),
                         std::make_shared<const PartyOps>(party_pending_ops(**every, party_key, party_id, listed, group)))
                .first;
  }
  // The share's operations, held by the share itself.
  const SharedOutboxOps ops(found->second, &found->second->ops);
  return PartyOutboxShare{*every, found->second, kept_pending_overlay(snapshot, ops)};
}

}  // namespace kesto::offline::projections
