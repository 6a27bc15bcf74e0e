#include "kesto/offline/sync/page_apply.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/bulk_upsert.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/labels.hpp"
#include "kesto/offline/sync/row_values.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;

constexpr std::size_t id_list_cap = 5000;

// Appends a page's ids unless the run's list already holds the cap.
void append_ids(IdLists& lists, const std::string& label, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  auto& list = lists[label];
  if (list.size() >= id_list_cap) return;
  list.insert(list.end(), ids.begin(), ids.end());
}

std::vector<std::string> upsert_columns(const SyncLabel& label, const ColumnSet& table) {
  std::vector<std::string> columns;
  auto add = [&](const std::string& name) {
    if (table.contains(name) && std::ranges::find(columns, name) == columns.end()) columns.push_back(name);
  };
  for (const auto& name : label.columns) add(name);
  add("updated_at");
  add("local_pending");
  return columns;
}

bool has_pending_index(std::string_view table) {
  const auto* found = db::layout::find_mirror_table(table);
  return found != nullptr && std::ranges::any_of(found->indexes, [](const db::layout::Index& index) {
           return !index.columns.empty() && index.columns.front() == "local_pending";
         });
}

// True unless the table surely holds no pending row.
bool may_hold_pending_rows(const SyncPage& page, db::Connection& conn, const std::string& table) {
  const bool indexed = has_pending_index(table);
  if (!indexed && page.tables_without_pending != nullptr && page.tables_without_pending->contains(table)) return false;
  auto stmt = conn.prepare(str_cat("SELECT 1 FROM \"", table, "\" WHERE local_pending = 1 LIMIT 1"));
  if (!stmt) return true;
  auto row = stmt->step();
  const bool pending = !row || *row;
  if (!pending && !indexed && page.tables_without_pending != nullptr) page.tables_without_pending->insert(table);
  return pending;
}

// The upserts of one label, in page order; a hard tombstone drops the
// earlier rows of its id, so that the id's last occurrence decides.
struct UpsertBatch {
  struct Row {
    const nlohmann::json* row;
    bool soft_deleted;
  };
  std::vector<Row> rows;
  std::vector<std::string> ids;
  std::vector<bool> dropped;
  // Where each id stands, from the first tombstone on (most pages have none).
  std::unordered_map<std::string, std::vector<std::size_t>> positions;
  bool indexed = false;

  void add(const nlohmann::json& row, bool soft_deleted, const std::string& id) {
    if (indexed) positions[id].push_back(rows.size());
    rows.push_back({&row, soft_deleted});
    ids.push_back(id);
    dropped.push_back(false);
  }
  void drop(const std::string& id) {
    if (!indexed) {
      for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!dropped[i]) positions[ids[i]].push_back(i);
      }
      indexed = true;
    }
    const auto found = positions.find(id);
    if (found == positions.end()) return;
    for (const auto index : found->second) dropped[index] = true;
    positions.erase(found);
  }
};

struct LabelChanges {
  std::uint64_t upserted = 0;
  std::uint64_t deleted = 0;
  std::vector<std::string> changed_ids;
  std::vector<std::string> deleted_ids;
};

Result<LabelChanges> apply_label(const SyncPage& page, db::Connection& conn, const SyncLabel& label,
                                 const ColumnSet& columns, const nlohmann::json& rows, SyncPageOutcome& outcome) {
  const bool has_pending = columns.contains("local_pending");
  const bool has_uuid = columns.contains("client_uuid");
  if (auto valid = db::validate_sql_identifier(label.table); !valid) return std::unexpected(std::move(valid.error()));

  // A fresh bootstrap has nothing to reconcile unless a sale was made on
  // the device meanwhile: then its pushed copy would stand twice.
  if (has_pending && has_uuid && (!page.fresh_bootstrap || may_hold_pending_rows(page, conn, label.table))) {
    if (auto done = reconcile_pending_rows(conn, label.table, columns, rows, page.column_cache); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }

  const auto upsert = upsert_columns(label, columns);
  const auto delete_sql = str_cat("DELETE FROM \"", label.table, "\" WHERE id = ?1",
                                  has_pending ? " AND COALESCE(local_pending, 0) = 0" : "");
  const auto pending_sql = str_cat("SELECT local_pending FROM \"", label.table, "\" WHERE id = ?1 LIMIT 1");
  UpsertBatch batch;
  LabelChanges changes;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto id = row_id_text(row);
    if (!id) continue;
    ++outcome.rows_fetched;
    const auto flag = row.find("is_deleted");
    const bool tombstone = flag != row.end() && json_flag_is_true(&*flag);
    if (!tombstone) {
      batch.add(row, false, *id);
      continue;
    }
    const nlohmann::json id_param = {*id};
    if (has_pending) {
      // A failed check must not let the tombstone overwrite a pending row.
      auto check = conn.prepare(pending_sql);
      if (!check) return fail(str_cat("failed to check pending row in '", label.table, "': ", check.error().message));
      (void)db::bind_json_params(*check, id_param);
      auto found = check->step();
      if (!found) return fail(str_cat("failed to check pending row in '", label.table, "': ", found.error().message));
      if (*found) {
        const auto local = db::row_to_json(*check);
        if (json_flag_is_true(&local["local_pending"])) {
          ++outcome.skipped_pending;
          continue;
        }
      }
    }
    if (page.soft_tombstones) {
      batch.add(row, true, *id);
      continue;
    }
    batch.drop(*id);
    auto stmt = conn.prepare(delete_sql);
    if (!stmt) return fail(str_cat("failed to delete tombstone in '", label.table, "': ", stmt.error().message));
    (void)db::bind_json_params(*stmt, id_param);
    if (auto ran = stmt->run(); !ran) {
      return fail(str_cat("failed to delete tombstone in '", label.table, "': ", ran.error().message));
    }
    if (const auto n = conn.changes(); n > 0) {
      changes.deleted += n;
      changes.deleted_ids.push_back(*id);
    }
  }

  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < batch.rows.size(); ++i) {
    if (!batch.dropped[i]) kept.push_back(i);
  }
  if (!kept.empty()) {
    // Each row bound straight from its members (the values
    // `build_sync_row_params` gives), one look-up per member it has.
    std::unordered_map<std::string_view, int> member_at;
    int id_at = 0, pending_at = 0, deleted_at = 0;
    for (std::size_t i = 0; i < upsert.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      if (upsert[i] == "id") id_at = at;
      else if (upsert[i] == "local_pending") pending_at = at;
      else if (upsert[i] == "is_deleted") deleted_at = at;
      else member_at.emplace(upsert[i], at);
    }
    const auto bind_row = [&](db::Statement& stmt, std::size_t number) -> Status {
      const auto& [row, soft_deleted] = batch.rows[kept[number]];
      for (auto member = row->begin(); member != row->end(); ++member) {
        const auto at = member_at.find(member.key());
        if (at == member_at.end()) continue;
        if (auto bound = db::bind_json_param(stmt, at->second, *member); !bound) {
          return fail(str_cat("bulk upsert row #", number, " bind failed: ", bound.error()));
        }
      }
      if (id_at != 0) {
        // The row's id text (a string as it is, a number as JSON writes it),
        // held by the batch until the upsert is done.
        const auto& id = batch.ids[kept[number]];
        sqlite3_bind_text(stmt.get(), id_at, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      }
      if (pending_at != 0) (void)db::bind_json_param(stmt, pending_at, 0);
      if (deleted_at != 0) {
        const auto flag = row->find("is_deleted");
        (void)db::bind_json_param(stmt, deleted_at, soft_deleted || (flag != row->end() && json_flag_is_true(&*flag)) ? 1 : 0);
      }
      return {};
    };
    // One upsert text per label and table: it stays prepared for the next page.
    if (auto written = db::bulk_upsert_bound(conn, label.table, upsert, kept.size(), "id", bind_row, true); !written) {
      return std::unexpected(std::move(written.error()));
    }
    changes.upserted = kept.size();
    for (const auto i : kept) changes.changed_ids.push_back(std::move(batch.ids[i]));
  }
  return changes;
}

}  // namespace

Result<ColumnSet> table_columns(const db::DatabasePools& pools, ColumnCache& cache, std::string_view table) {
  if (const auto cached = cache.find(table); cached != cache.end()) return cached->second;
  if (auto valid = db::validate_sql_identifier(table); !valid) return std::unexpected(std::move(valid.error()));
  auto failed = [&](const std::string& cause) { return fail(str_cat("failed to inspect columns of '", table, "': ", cause)); };
  auto lease = pools.read->acquire();
  if (!lease) return failed(lease.error().message);
  auto stmt = (*lease)->prepare(str_cat("PRAGMA table_info(\"", table, "\")"));
  if (!stmt) return failed(stmt.error().message);
  auto rows = db::rows_to_json_array(*stmt);
  if (!rows) return failed(rows.error().message);
  ColumnSet columns;
  for (const auto& row : *rows) {
    if (const auto name = row.find("name"); name != row.end() && name->is_string()) columns.insert(name->get<std::string>());
  }
  cache.emplace(std::string(table), columns);
  return columns;
}

Result<SyncPageOutcome> apply_sync_page(const SyncPage& page) {
  // Probe every table the page may touch before the transaction begins.
  for (const auto& [name, entry] : page.results.items()) {
    const SyncLabel* label = find_sync_label(name);
    if (label == nullptr) continue;
    if (auto probed = table_columns(page.pools, page.column_cache, label->table); !probed) {
      return std::unexpected(std::move(probed.error()));
    }
    if (const auto items = line_items_table_for(label->table)) {
      if (auto probed = table_columns(page.pools, page.column_cache, items->items_table); !probed) {
        return std::unexpected(std::move(probed.error()));
      }
      if (items->has_stock_movements) {
        if (auto probed = table_columns(page.pools, page.column_cache, "stock_movements"); !probed) {
          return std::unexpected(std::move(probed.error()));
        }
      }
    }
  }

  auto tx = db::Transaction::begin_immediate(*page.pools.write, page.durability);
  if (!tx) return fail(str_cat("failed to begin sync page transaction: ", tx.error().message));
  auto& conn = tx->connection();

  const auto run_all = [&](const std::vector<std::string>* statements, std::string_view what) -> Status {
    if (statements == nullptr) return {};
    for (const auto& sql : *statements) {
      if (auto ran = conn.execute(sql); !ran) return fail(str_cat("failed to ", what, ": ", ran.error().message));
    }
    return {};
  };
  if (auto dropped = run_all(page.drop_indexes, "drop the indexes of a table to fill"); !dropped) return std::unexpected(std::move(dropped.error()));

  SyncPageOutcome outcome;
  std::set<std::string> changed_tables;
  for (const auto& [name, entry] : page.results.items()) {
    const SyncLabel* label = find_sync_label(name);
    if (label == nullptr || !entry.is_object()) continue;
    const auto rows = entry.find("rows");
    if (rows == entry.end() || !rows->is_array() || rows->empty()) continue;
    const auto columns = page.column_cache.find(label->table);
    if (columns == page.column_cache.end() || !columns->second.contains("id")) continue;

    auto changes = apply_label(page, conn, *label, columns->second, *rows, outcome);
    if (!changes) return std::unexpected(std::move(changes.error()));
    outcome.rows_upserted += changes->upserted;
    outcome.rows_deleted += changes->deleted;
    if (changes->upserted == 0 && changes->deleted == 0) continue;
    outcome.applied_labels.push_back(label->label);
    changed_tables.insert(label->table);
    append_ids(page.changed_ids, label->label, changes->changed_ids);
    append_ids(page.deleted_ids, label->label, changes->deleted_ids);
  }

  if (auto built = run_all(page.build_indexes, "build the indexes of a filled table"); !built) return std::unexpected(std::move(built.error()));
  if (auto written = write_local_meta(conn, meta_key::cursors, cursors_to_text(page.cursors)); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (page.bootstrap_done != nullptr) {
    if (auto written = write_local_meta(conn, meta_key::bootstrap_done, done_to_text(*page.bootstrap_done)); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  if (auto committed = tx->commit(); !committed) {
    return fail(str_cat("failed to commit sync page transaction: ", committed.error().message));
  }
  for (const auto& table : changed_tables) {
    if (std::ranges::find(counted_tables, table) != std::end(counted_tables)) {
      db::bump_table_version(page.database_path, table);
    }
  }
  return outcome;
}

}  // namespace kesto::offline::sync
