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
PoolSettings write_pool_settings(const std::filesystem::path& database_path) {
  PoolSettings settings;
  settings.file = database_path;
  settings.mode = Connection::Mode::read_write_create;
  settings.pragmas = {{"journal_mode", "WAL"},  {"foreign_keys", "OFF"},   {"synchronous", "NORMAL"},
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
        reg.changed.wait(lock, [&] { return !reg.held.contains(key); });
        auto found = reg.entries.find(key);
        if (found != reg.entries.end() && !pools_closed(found->second)) return found->second;
        if (!reg.opening.contains(key)) break;
        reg.changed.wait(lock, [&] { return !reg.opening.contains(key); });
      }
      reg.opening.insert(key);
    }
    auto opened = open_pair(database_path);

    bool registered = false;
    DatabasePools replaced;
    {
      std::lock_guard lock(reg.mutex);
      reg.opening.erase(key);
      if (opened && !reg.held.contains(key)) {
        auto found = reg.entries.find(key);
        if (found != reg.entries.end()) replaced = std::exchange(found->second, *opened);
        else reg.entries.emplace(key, *opened);
        registered = true;
      }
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
  return pools;
}

void shutdown_pool_pair(const DatabasePools& pools) {
  if (auto lease = pools.write->acquire()) {
    (void)(*lease)->execute("PRAGMA optimize;");
  }
  pools.read->close();
  pools.write->close();
}

void close_all_pools_at_exit() {
  std::vector<DatabasePools> drained;
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (auto& [key, pools] : reg.entries) drained.push_back(std::move(pools));
    reg.entries.clear();
  }
  for (const auto& pools : drained) shutdown_pool_pair(pools);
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
