#include "kesto/offline/db/change_counters.hpp"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "kesto/offline/db/names.hpp"
#include "kesto/offline/db/sql_checks.hpp"

namespace kesto::offline::db {

namespace {

using Counter = std::atomic<std::uint64_t>;

struct Versions {
  std::mutex mutex;
  std::map<std::pair<std::filesystem::path, std::string>, std::shared_ptr<Counter>> counters;
};

struct Listeners {
  std::mutex mutex;
  std::vector<std::shared_ptr<const TableChangeListener>> list;
};

Versions& versions() {
  static Versions instance;
  return instance;
}

Listeners& listeners() {
  static Listeners instance;
  return instance;
}

std::shared_ptr<Counter> counter_for(const std::filesystem::path& key, std::string table) {
  auto& v = versions();
  std::lock_guard lock(v.mutex);
  auto& cell = v.counters[{key, std::move(table)}];
  if (!cell) cell = std::make_shared<Counter>(0);
  return cell;
}

}  // namespace

std::shared_ptr<Counter> table_version_cell(const std::filesystem::path& database_path, std::string_view table) {
  return counter_for(database_registry_key(database_path), ascii_lower(table));
}

std::uint64_t table_version(const std::filesystem::path& database_path, std::string_view table) {
  return table_version_cell(database_path, table)->load();
}

std::uint64_t bump_table_version(const std::filesystem::path& database_path, std::string_view table) {
  const std::string table_key = ascii_lower(table);
  const auto key = database_registry_key(database_path);
  const std::uint64_t version = counter_for(key, table_key)->fetch_add(1) + 1;
  std::vector<std::shared_ptr<const TableChangeListener>> snapshot;
  {
    auto& l = listeners();
    std::lock_guard lock(l.mutex);
    snapshot = l.list;
  }
  for (const auto& listener : snapshot) (*listener)(key, table_key, version);
  return version;
}

void invalidate_tables_touched_by_sql(const std::filesystem::path& database_path, std::string_view sql) {
  if (is_read_only_sql(sql)) return;
  const std::string lower = ascii_lower(sql);
  for (std::string_view table : mirrored_tables) {
    if (contains_sql_word(lower, table)) bump_table_version(database_path, table);
  }
}

void invalidate_mirrored_tables(const std::filesystem::path& database_path) {
  for (std::string_view table : mirrored_tables) bump_table_version(database_path, table);
}

void register_table_change_listener(std::shared_ptr<const TableChangeListener> listener) {
  auto& l = listeners();
  std::lock_guard lock(l.mutex);
  l.list.push_back(std::move(listener));
}

}  // namespace kesto::offline::db
