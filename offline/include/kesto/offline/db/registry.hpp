#pragma once
// The process-wide registry of open databases: one entry per database file
// with a write pool of exactly one connection and a read pool of up to four.
// Every command, sync run, projection and search reaches a database through
// get_or_open_pools(resolve_database_path(...)); reads go to the read pool,
// every write to the single write connection.
//
// Rule for callers: never call get_or_open_pools while holding a lease; a
// database being quarantined makes that call wait, and the quarantine waits
// for the leases.

#include <filesystem>
#include <optional>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/pool.hpp"

namespace kesto::offline::db {

struct DatabasePools {
  PoolHandle read;   // at most 4 connections, PRAGMA query_only=ON
  PoolHandle write;  // exactly 1 connection
};

// Settings of the two pools of a database file.
PoolSettings write_pool_settings(const std::filesystem::path& database_path);
PoolSettings read_pool_settings(const std::filesystem::path& database_path);

// The database's registered pools, opened (and the file created) on first
// use. Errors: "failed to create SQLite parent directory: ...",
// "failed to open SQLite write pool: ...", "failed to open SQLite read pool: ...".
Result<DatabasePools> get_or_open_pools(const std::filesystem::path& database_path);
// The same, keeping SQLite's result code of an open failure (the health
// check tells damage from a busy or unreadable file by it).
SqlResult<DatabasePools> get_or_open_pools_detailed(const std::filesystem::path& database_path);

// True when either pool has been closed.
bool pools_closed(const DatabasePools& pools);

// Removes the database's entry and returns it; closes nothing.
std::optional<DatabasePools> take_database_pools(const std::filesystem::path& database_path);

// "PRAGMA optimize;" once on the write pool (failures ignored), then closes
// the read pool and the write pool, waiting for each.
void shutdown_pool_pair(const DatabasePools& pools);

// Empties the registry and shuts every entry down, one after the other.
// Waits as long as running statements keep their connections.
void close_all_pools_at_exit();

// Holds every get_or_open_pools of one database file off while its files
// are moved aside; released when destroyed. A second hold of the same file
// waits for the first.
class DatabaseHold {
 public:
  explicit DatabaseHold(const std::filesystem::path& database_path);
  DatabaseHold(const DatabaseHold&) = delete;
  DatabaseHold& operator=(const DatabaseHold&) = delete;
  ~DatabaseHold();

 private:
  std::filesystem::path key_;
};

}  // namespace kesto::offline::db
