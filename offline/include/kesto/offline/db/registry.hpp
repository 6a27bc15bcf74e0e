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

#include <chrono>
#include <filesystem>
#include <string_view>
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

// What every open answers once the exit has closed the databases.
inline constexpr std::string_view application_closing_message = "the application is closing";

// How long the exit waits, in all, for opens, rescues and running
// statements before the process ends anyway.
inline constexpr std::chrono::milliseconds exit_close_grace{10000};

// The last step of the process: from now on every open is refused (so a
// command still queued cannot open a database again behind the exit); waits
// for opens and rescues under way, empties the registry and shuts every
// entry down, one after the other, closing as well the pairs that a
// db_close or a rescue is still shutting down. Waits for running statements
// until the grace has run out, never longer.
void close_all_pools_at_exit(std::chrono::milliseconds grace = exit_close_grace);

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
