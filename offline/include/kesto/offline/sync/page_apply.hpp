#pragma once
// One reply of the pull or bootstrap endpoint written into the mirror:
// rows upserted, tombstones applied, superseded pending rows removed, and
// the run's cursors (and finished bootstrap labels) saved, all in one
// "BEGIN IMMEDIATE" transaction.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/sync/results.hpp"
#include "kesto/offline/sync/sync_state.hpp"

namespace kesto::offline::sync {

// Table name -> its column names; a missing table has an empty set. Filled
// once per table per run.
using ColumnSet = std::set<std::string, std::less<>>;
using ColumnCache = std::map<std::string, ColumnSet, std::less<>>;

// The columns of a table, from the cache or "PRAGMA table_info" on the read
// pool ("failed to inspect columns of '{}': {}").
Result<ColumnSet> table_columns(const db::DatabasePools& pools, ColumnCache& cache, std::string_view table);

struct LineItemsTable {
  std::string_view items_table;
  std::string_view parent_column;
  bool has_stock_movements = false;
};
std::optional<LineItemsTable> line_items_table_for(std::string_view table);

// Deletes local pending rows of `table` that the page's rows supersede (same
// client_uuid under another id; for payments, a matching group id), with
// their line items and stock movements. A failed statement is passed over
// unless SQLite rolled the page's transaction back with it.
Status reconcile_pending_rows(db::Connection& conn, const std::string& table, const ColumnSet& columns,
                              const nlohmann::json& rows, const ColumnCache& lookup);

struct SyncPageOutcome {
  std::vector<std::string> applied_labels;
  std::uint64_t rows_fetched = 0;
  std::uint64_t rows_upserted = 0;
  std::uint64_t rows_deleted = 0;
  std::uint64_t skipped_pending = 0;
};

struct SyncPage {
  std::filesystem::path database_path;      // for the change counters
  const LabelSet* bootstrap_done = nullptr;  // only a bootstrap passes it
  const db::DatabasePools& pools;
  const nlohmann::json& results;  // label -> {rows, ...}
  ColumnCache& column_cache;
  const CursorMap& cursors;
  IdLists& changed_ids;
  IdLists& deleted_ids;
  bool soft_tombstones = false;
  bool fresh_bootstrap = false;
  // A fresh bootstrap's tables without an index on local_pending that held
  // no pending row when first looked at in the run: looking again would
  // scan the whole table for every page.
  std::set<std::string, std::less<>>* tables_without_pending = nullptr;
  // `synced`: the page is on the disk once the call returns. A bootstrap
  // commits most pages `unsynced` and counts them only once a later synced
  // commit has carried them to the disk.
  db::Durability durability = db::Durability::synced;
  // Index statements a first download runs in the page's transaction: those
  // that drop the indexes of a table it fills before its rows (a table
  // fills faster without them), those that build them again after its rows
  // (for the labels the page records done).
  const std::vector<std::string>* drop_indexes = nullptr;
  const std::vector<std::string>* build_indexes = nullptr;
};

Result<SyncPageOutcome> apply_sync_page(const SyncPage& page);

// Counters move for these tables when a page changes them.
inline constexpr std::string_view counted_tables[] = {"clients", "products", "suppliers", "product_units",
                                                      "products_category"};

}  // namespace kesto::offline::sync
