#include "kesto/offline/db/registry.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/names.hpp"

namespace kesto::offline::db {

namespace {

struct PathHash {
  std::size_t operator()(const std::filesystem::path& p) const { return std::filesystem::hash_value(p); }
};

struct Registry {
  std::mutex mutex;
  std::condition_variable changed;  // a hold or an open ended
  std::unordered_map<std::filesystem::path, DatabasePools, PathHash> entries;
  std::unordered_set<std::filesystem::path, PathHash> held;
  // Keys whose pools one task is opening: two connections that turn a new
  // file to WAL at the same moment make one of them fail with "database is
  // locked" (SQLite does not wait on that lock upgrade), so the others wait
  // for the first open and take its pools.
  std::unordered_set<std::filesystem::path, PathHash> opening;
  // Pairs taken out of the map whose shutdown has not finished yet (a
  // db_close or a rescue under way): the exit closes them too, so that it
  // never ends the process while one of them still has a connection open.
  std::vector<DatabasePools> closing;
  // Set once by the exit: from then on nothing opens a database again.
  bool exiting = false;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

void close_pair(DatabasePools& pools) {
  pools.read->close();
  pools.write->close();
}

SqlResult<DatabasePools> open_pair(const std::filesystem::path& database_path) {
  auto write = Pool::open(write_pool_settings(database_path));
  if (!write) {
    return sql_fail(write.error().code, core::str_cat("failed to open SQLite write pool: ", write.error().message));
  }
  auto read = Pool::open(read_pool_settings(database_path));
  if (!read) {
    (*write)->close();
    return sql_fail(read.error().code, core::str_cat("failed to open SQLite read pool: ", read.error().message));
  }
  return DatabasePools{std::move(*read), std::move(*write)};
}

}  // namespace

// Every connection sets foreign_keys itself: some SQLite builds turn them on
// by default, the system library here does not, and the pages rely on off.
// The writer syncs the log at every commit (synchronous FULL): what a
// command answered as written, a sale the till called kept on the device,
// survives a power cut, not only a killed process (only a transaction begun
// as `Durability::unsynced` commits without waiting: marks a lost write
// makes harmless, and bootstrap pages, which count only once a later synced
// commit has carried them to the disk). Readers write nothing and keep the
// default.
PoolSettings write_pool_settings(const std::filesystem::path& database_path) {
  PoolSettings settings;
  settings.file = database_path;
  settings.mode = Connection::Mode::read_write_create;
  settings.pragmas = {{"journal_mode", "WAL"},  {"foreign_keys", "OFF"},   {"synchronous", "FULL"},
                      {"temp_store", "MEMORY"}, {"cache_size", "-16000"}, {"wal_autocheckpoint", "1000"}};
  settings.max_connections = 1;
  return settings;
}

PoolSettings read_pool_settings(const std::filesystem::path& database_path) {
  PoolSettings settings;
  settings.file = database_path;
  settings.mode = Connection::Mode::read_write;
  // query_only makes a statement that only looks like a read fail loudly
  // instead of writing beside the single writer.
  settings.pragmas = {
      {"foreign_keys", "OFF"}, {"temp_store", "MEMORY"}, {"cache_size", "-16000"}, {"query_only", "ON"}};
  settings.max_connections = 4;
  return settings;
}

SqlResult<DatabasePools> get_or_open_pools_detailed(const std::filesystem::path& database_path) {
  const auto folder = database_path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return sql_fail(0, core::str_cat("failed to create SQLite parent directory: ", ec.message()));
  }
  const auto key = database_registry_key(database_path);
  auto& reg = registry();

  for (;;) {
    {
      std::unique_lock lock(reg.mutex);
      for (;;) {
        reg.changed.wait(lock, [&] { return reg.exiting || !reg.held.contains(key); });
        if (reg.exiting) return sql_fail(0, std::string(application_closing_message));
        auto found = reg.entries.find(key);
        if (found != reg.entries.end() && !pools_closed(found->second)) return found->second;
        if (!reg.opening.contains(key)) break;
        reg.changed.wait(lock, [&] { return reg.exiting || !reg.opening.contains(key); });
      }
      reg.opening.insert(key);
    }
    auto opened = open_pair(database_path);

    bool registered = false;
    bool exiting = false;
    DatabasePools replaced;
    {
      std::lock_guard lock(reg.mutex);
      exiting = reg.exiting;
      // While exiting the key stays marked as opening until the pools just
      // opened are closed again: the exit waits for that.
      if (!exiting) reg.opening.erase(key);
      if (opened && !exiting && !reg.held.contains(key)) {
        auto found = reg.entries.find(key);
        if (found != reg.entries.end()) replaced = std::exchange(found->second, *opened);
        else reg.entries.emplace(key, *opened);
        registered = true;
      }
    }
    if (exiting) {
      if (opened) close_pair(*opened);
      {
        std::lock_guard lock(reg.mutex);
        reg.opening.erase(key);
      }
      reg.changed.notify_all();
      return sql_fail(0, std::string(application_closing_message));
    }
    reg.changed.notify_all();
    if (!opened || registered) return opened;
    // The files are being moved aside meanwhile: these pools were never
    // used and are closed without optimising; the next turn waits.
    close_pair(*opened);
  }
}

Result<DatabasePools> get_or_open_pools(const std::filesystem::path& database_path) {
  auto pools = get_or_open_pools_detailed(database_path);
  if (!pools) return fail(std::move(pools.error().message));
  return std::move(*pools);
}

bool pools_closed(const DatabasePools& pools) { return pools.write->closed() || pools.read->closed(); }

std::optional<DatabasePools> take_database_pools(const std::filesystem::path& database_path) {
  const auto key = database_registry_key(database_path);
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  auto found = reg.entries.find(key);
  if (found == reg.entries.end()) return std::nullopt;
  DatabasePools pools = std::move(found->second);
  reg.entries.erase(found);
  reg.closing.push_back(pools);
  return pools;
}

namespace {

// Optimise, then close the read pool and the write pool; waits for running
// statements until the deadline at most.
void optimise_and_close(const DatabasePools& pools, Pool::Clock::time_point deadline) {
  if (auto lease = pools.write->acquire_before(deadline)) {
    (void)(*lease)->execute("PRAGMA optimize;");
  }
  (void)pools.read->close_before(deadline);
  (void)pools.write->close_before(deadline);
}

}  // namespace

void shutdown_pool_pair(const DatabasePools& pools) {
  optimise_and_close(pools, Pool::Clock::time_point::max());
  auto& reg = registry();
  {
    std::lock_guard lock(reg.mutex);
    std::erase_if(reg.closing, [&](const DatabasePools& p) { return p.write == pools.write; });
  }
  reg.changed.notify_all();
}

void close_all_pools_at_exit(std::chrono::milliseconds grace) {
  const auto deadline = Pool::Clock::now() + grace;
  std::vector<DatabasePools> drained;
  std::vector<DatabasePools> under_way;
  {
    auto& reg = registry();
    std::unique_lock lock(reg.mutex);
    reg.exiting = true;
    reg.changed.notify_all();
    // Opens refuse from now on; one already opening closes its own pools,
    // and a rescue moving files aside finishes first.
    (void)reg.changed.wait_until(lock, deadline, [&] { return reg.opening.empty() && reg.held.empty(); });
    for (auto& [key, pools] : reg.entries) drained.push_back(std::move(pools));
    reg.entries.clear();
    under_way = reg.closing;
  }
  for (const auto& pools : drained) optimise_and_close(pools, deadline);
  // Their own task optimises them; closing them here as well makes the exit
  // wait until their connections are closed.
  for (const auto& pools : under_way) {
    (void)pools.read->close_before(deadline);
    (void)pools.write->close_before(deadline);
  }
}

DatabaseHold::DatabaseHold(const std::filesystem::path& database_path) : key_(database_registry_key(database_path)) {
  auto& reg = registry();
  std::unique_lock lock(reg.mutex);
  reg.changed.wait(lock, [&] { return !reg.held.contains(key_); });
  reg.held.insert(key_);
}

DatabaseHold::~DatabaseHold() {
  auto& reg = registry();
  {
    std::lock_guard lock(reg.mutex);
    reg.held.erase(key_);
  }
  reg.changed.notify_all();
}

}  // namespace kesto::offline::db
