/*
 * Hands a table's rows to a sink as they look with the pending outbox operations laid over them. A
 * first scan reads only the wanted columns and passes on at once the rows no operation reaches.
 * The reached rows are read again whole, edited, merged with the pending creates and handed over
 * last, so the place number, not the order of calls, tells where a row belongs. The shares of the
 * operations that this needs, per table and per party, are kept with the connection and looked up
 * by the identity of the shared operation list.
 */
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
  // Going on to the end lets the last of several equal names win, as it does in
  // rows_in_read_order, where a later column overwrites the same JSON member.
  int found = -1;
  for (int column = 1; column < sqlite3_column_count(stmt); ++column) {
    const char* own = sqlite3_column_name(stmt, column);
    if (own != nullptr && name == own) found = column;
  }
  return found;
}

// The reached rows, whole, in the order of `rowids` (read order). One kept
// statement per table reads them all, the rowids bound as one JSON array.
Result<std::vector<ProjectionRow>> rows_in_read_order(ReadSnapshot& snapshot, std::string_view table,
                                                      const std::vector<std::int64_t>& rowids) {
  if (rowids.empty()) return std::vector<ProjectionRow>{};
  // Rowids 7 and 3 give "[7,3]". As the list is one parameter, the SQL text is the same for any
  // number of rowids and the kept statement fits them all.
  std::string list = "[";
  for (const auto rowid : rowids) {
    if (list.size() > 1) list += ',';
    list += std::to_string(rowid);
  }
  list += ']';
  auto stmt = snapshot.connection().kept(
      core::str_cat("SELECT rowid, * FROM \"", table, "\" WHERE rowid IN (SELECT value FROM json_each(?1))"));
  if (!stmt) return fail(core::str_cat(kQueryFailed, stmt.error().message));
  const db::ResetWhenDone done(**stmt);
  // SQLITE_STATIC makes SQLite read the text in place, so `list` must stay alive and unchanged
  // while the statement is stepped.
  sqlite3_bind_text((*stmt)->get(), 1, list.data(), static_cast<int>(list.size()), SQLITE_STATIC);
  std::unordered_map<std::int64_t, ProjectionRow> by_rowid;
  sqlite3_stmt* raw = (*stmt)->get();
  while (true) {
    auto more = (*stmt)->step();
    if (!more) return fail(core::str_cat(kQueryFailed, more.error().message));
    if (!*more) break;
    const std::int64_t rowid = sqlite3_column_int64(raw, 0);
    ProjectionRow row = json::object();
    for (int column = 1; column < sqlite3_column_count(raw); ++column) {
      const char* name = sqlite3_column_name(raw, column);
      row[name != nullptr ? name : ""] = db::column_to_json(**stmt, column);
    }
    by_rowid.emplace(rowid, std::move(row));
  }
  std::vector<ProjectionRow> rows;
  rows.reserve(rowids.size());
  // SQLite may return the rows in any order, so they are put back in that of `rowids`. There is
  // one result per rowid, which lets the caller match rows to places by index.
  for (const auto rowid : rowids) rows.push_back(std::move(by_rowid[rowid]));
  return rows;
}

// for_each_overlaid_row with the table word's share of the operations.
Status overlaid_rows(ReadSnapshot& snapshot, PendingOverlay& overlay, const PendingTableOps& table,
                     const OverlaidTable& source, std::string_view condition, std::optional<std::string_view> parameter,
                     std::span<const std::string_view> columns, const OverlaidRowSink& take) {
  auto exists = sqlite_table_exists(snapshot, source.table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  std::vector<std::int64_t> reached;  // rowids
  std::vector<std::int64_t> reached_places;
  // Without the table nothing is scanned and `reached` stays empty, but the pending creates below
  // are still handed over.
  if (*exists) {
    const RowKeys edit_keys = pending_edit_keys(overlay, source.table_word);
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
    // The condition is inserted without brackets. AND binds tighter than OR, so a condition with
    // OR at its top level must bring its own, or deleted rows would pass. A NULL is_deleted counts
    // as not deleted.
    auto kept = snapshot.connection().kept(core::str_cat("SELECT ", select, " FROM \"", source.table, "\" WHERE ",
                                                         condition, " AND COALESCE(is_deleted, 0) = 0"));
    if (!kept) return fail(core::str_cat(kQueryFailed, kept.error().message));
    db::Statement* stmt = *kept;
    const db::ResetWhenDone done(*stmt);
    if (parameter) bind_id_parameter(*stmt, *parameter);
    sqlite3_stmt* raw = stmt->get();
    const int id_column = column_named(raw, "id");
    const int uuid_column = column_named(raw, "client_uuid");
    // One object refilled row by row: its members are the wanted columns
    // the table has, and the flags merge_pending_rows sets.
    ProjectionRow row = json::object();
    // The pointers stay good because a JSON object keeps its members in map nodes, which do not
    // move when other members are added or erased.
    std::vector<std::pair<json*, int>> slots;
    for (const auto name : columns) {
      if (const int column = column_named(raw, name); column >= 0) slots.emplace_back(&row[std::string(name)], column);
    }
    const bool has_status = column_named(raw, "sync_status") >= 0 &&
                            std::ranges::find(columns, std::string_view("sync_status")) != columns.end();
    // The flags no column refills are cleared row by row, so that a row
    // never reads those its predecessor was given.
    const bool has_pending_flag = column_named(raw, "is_pending_sync") >= 0 &&
                                  std::ranges::find(columns, std::string_view("is_pending_sync")) != columns.end();
    // Counts the reached rows too, so they leave gaps. If the second of three rows is reached, the
    // scan hands over places 0 and 2, and place 1 follows after the merge.
    std::int64_t place = 0;
    while (true) {
      auto more = stmt->step();
      if (!more) return fail(core::str_cat(kQueryFailed, more.error().message));
      if (!*more) break;
      // A row is held back if either its id or its client_uuid is named by an edit or by the
      // table's operations. Without a client_uuid column the id column stands in for it; without
      // an id column no row counts as reached.
      if (id_column >= 0 && (row_keys_reached(*stmt, id_column, uuid_column >= 0 ? uuid_column : id_column, edit_keys) ||
                             row_keys_reached(*stmt, id_column, uuid_column >= 0 ? uuid_column : id_column, table.keys))) {
        reached.push_back(sqlite3_column_int64(raw, 0));
        reached_places.push_back(place++);
        continue;
      }
      // Overwrites the values of the row before, so a reference to `row` kept by the sink would
      // show later rows.
      for (const auto& [slot, column] : slots) db::assign_column_json(*slot, *stmt, column);
      // No slot points at sync_status when has_status is false, so the erase leaves no dangling
      // pointer.
      if (!has_status) row.erase("sync_status");
      if (!has_pending_flag) row["is_pending_sync"] = false;
      flag_unreached_row(row);
      if (auto taken = take(row, place++, false); !taken) return taken;
    }
  }
  auto rows = rows_in_read_order(snapshot, source.table, reached);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Payment lines are attached before the edits, so that the edits meet sale rows that already
  // carry them.
  if (source.sales) {
    rows = attach_sale_payment_lines(snapshot, std::move(*rows), kSalePaymentLineColumns);
    if (!rows) return std::unexpected(std::move(rows.error()));
  }
  auto edited = apply_pending_edits(overlay, std::move(*rows), source.table_word, true);
  // The loop over merged.rows pairs them with reached_places by index, so the edits and the merge
  // must keep the number and order of the reached rows.
  const MergedRows merged = merge_pending_rows_in_place(std::move(edited), table, &overlay);
  const auto creates = static_cast<std::int64_t>(merged.creates.size());
  // Creates get negative places, which sort before each scanned row: three of them get -3, -2 and
  // -1. They never went through the SQL condition; the `true` tells the sink that a row came by
  // way of the overlay.
  for (std::int64_t i = 0; i < creates; ++i) {
    if (auto taken = take(*merged.creates[static_cast<std::size_t>(i)], i - creates, true); !taken) return taken;
  }
  for (std::size_t i = 0; i < merged.rows.size(); ++i) {
    if (auto taken = take(merged.rows[i], reached_places[i], true); !taken) return taken;
  }
  return {};
}

// The table words' shares of the kept operations, each beside the operations
// it was worked out from (and points into). Operations no longer kept
// anywhere else are let go.
struct KeptTableShares {
  // Holding the list also keeps its address from being reused, so comparing pointers is enough to
  // recognise it.
  SharedOutboxOps source;
  std::map<std::string, std::shared_ptr<const PendingTableOps>, std::less<>> tables;
};

}  // namespace

// Works out a table word's share once per operation list and date key, then returns the kept one.
// The share points into `ops` without owning it, so the caller must hold `ops` for as long as it
// uses the result.
std::shared_ptr<const PendingTableOps> kept_pending_table_ops(ReadSnapshot& snapshot, const SharedOutboxOps& ops,
                                                              std::string_view table_word, std::string_view date_key) {
  std::any& slot = snapshot.connection().kept_value("pending table shares");
  if (!slot.has_value()) slot = std::vector<KeptTableShares>{};
  auto& kept = std::any_cast<std::vector<KeptTableShares>&>(slot);
  // Compares the pointers, not the contents: a list read anew gets an entry of its own even if its
  // operations are equal.
  auto entry = std::ranges::find(kept, ops, &KeptTableShares::source);
  if (entry == kept.end()) {
    // A use count of 1 means that only this entry still holds the list. The sweep runs just when a
    // new list arrives, and it invalidates `entry`, which the insert sets again.
    std::erase_if(kept, [](const KeptTableShares& shares) { return shares.source.use_count() == 1; });
    entry = kept.insert(kept.end(), KeptTableShares{ops, {}});
  }
  const std::string name = core::str_cat(table_word, ' ', date_key);
  auto found = entry->tables.find(name);
  if (found == entry->tables.end()) {
    found = entry->tables
                .emplace(name, std::make_shared<const PendingTableOps>(pending_table_ops(*ops, table_word, date_key, true)))
                .first;
  }
  return found->second;
}

Status for_each_overlaid_row(ReadSnapshot& snapshot, PendingOverlay& overlay, const std::vector<PendingOutboxOp>& ops,
                             const OverlaidTable& source, std::string_view condition,
                             std::optional<std::string_view> parameter, std::span<const std::string_view> columns,
                             const OverlaidRowSink& take) {
  // The share is a temporary that lives until the call returns, long enough for the rows the sink
  // is given; nothing is kept for a later call.
  return overlaid_rows(snapshot, overlay, pending_table_ops(ops, source.table_word, source.date_key), source, condition,
                       parameter, columns, take);
}

Status for_each_overlaid_row(ReadSnapshot& snapshot, PendingOverlay& overlay, const SharedOutboxOps& ops,
                             const OverlaidTable& source, std::string_view condition,
                             std::optional<std::string_view> parameter, std::span<const std::string_view> columns,
                             const OverlaidRowSink& take) {
  // The local pointer holds the share while the sink runs, whatever happens to the kept entries.
  const auto table = kept_pending_table_ops(snapshot, ops, source.table_word, source.date_key);
  return overlaid_rows(snapshot, overlay, *table, source, condition, parameter, columns, take);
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

// Narrows the pending operations to one party and returns them with their overlay. Kept shares are
// found by party_key and party_id alone, so calls with the same party_key must pass the same
// `listed` and `group`, or they would get a share worked out for others.
Result<PartyOutboxShare> party_outbox_share(ReadSnapshot& snapshot, const OutboxInterest& interest,
                                            std::string_view party_key, std::string_view party_id,
                                            std::span<const std::string_view> listed, DeltaMap OverlayDeltas::*group) {
  auto every = shared_pending_outbox_ops(snapshot, interest);
  if (!every) return std::unexpected(std::move(every.error()));
  std::any& slot = snapshot.connection().kept_value(core::str_cat("party outbox share ", party_key));
  auto* kept = std::any_cast<KeptPartyShares>(&slot);
  // The cast gives null for a slot not yet filled. A different operation list replaces the whole
  // entry, so no party's share outlives the list it was made from in here.
  if (kept == nullptr || kept->source != *every) {
    slot = KeptPartyShares{*every, {}};
    kept = std::any_cast<KeptPartyShares>(&slot);
  }
  auto found = kept->parties.find(party_id);
  if (found == kept->parties.end()) {
    // Drops all the parties rather than the oldest: the 33rd leaves only itself kept. Shares
    // already returned live on through their own pointers.
    if (kept->parties.size() >= kKeptParties) kept->parties.clear();
    found = kept->parties
                .emplace(std::string(party_id),
                         std::make_shared<const PartyOps>(party_pending_ops(**every, party_key, party_id, listed, group)))
                .first;
  }
  // The share's operations, held by the share itself.
  SharedOutboxOps ops(found->second, &found->second->ops);
  // For a kept party `ops` has the same address on each call, so whatever is looked up by that
  // pointer, such as the table shares above, is found again.
  auto overlay = kept_pending_overlay(snapshot, ops);
  return PartyOutboxShare{*every, found->second, std::move(ops), std::move(overlay)};
}

}  // namespace kesto::offline::projections
