/*
 * Checks the per-table version counters of a database and the listeners that are told of each
 * bump. Most cases work on a database path in a fresh TempFolder and look at what two recording
 * listeners saw, or at what table_version returns, after a direct bump, after SQL text has been
 * searched for table names, or after all mirrored tables were invalidated. Listeners stay
 * registered for the life of the process, so they compare the registry key first and ignore bumps
 * made by other cases.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <tuple>
#include <vector>

#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/names.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::db {
namespace {

// Records every bump of one database. Listeners are process-wide and never
// removed, so each one keeps its record alive and filters by its database.
struct Record {
  std::filesystem::path key;
  std::mutex mutex;
  std::vector<std::tuple<std::string, std::uint64_t, int>> calls;  // table, version, listener number

  std::vector<std::string> tables() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (auto& [table, version, n] : calls) {
      // Both listeners record each bump, so counting only listener 1 gives one entry per bump, in
      // the order they happened.
      if (n == 1) out.push_back(table);
    }
    return out;
  }
};

std::shared_ptr<Record> record_bumps(const std::filesystem::path& database_path) {
  auto record = std::make_shared<Record>();
  record->key = database_registry_key(database_path);
  for (int n = 1; n <= 2; ++n) {
    register_table_change_listener(std::make_shared<const TableChangeListener>(
        [record, n](const std::filesystem::path& database, const std::string& table, std::uint64_t version) {
          if (database != record->key) return;
          std::lock_guard lock(record->mutex);
          record->calls.emplace_back(table, version, n);
        }));
  }
  return record;
}

TEST(ChangeCounters, StartAtZeroAndFoldTheTableName) {
  testing::TempFolder folder;
  const auto db = folder / "a.db";
  auto recorder = record_bumps(db);
  EXPECT_EQ(table_version(db, "clients"), 0u);
  EXPECT_EQ(bump_table_version(db, "Clients"), 1u);
  EXPECT_EQ(table_version(db, "clients"), 1u);
  // One bump makes two calls, one per listener in order of registration, both with the folded name
  // and the new version. Reading the version beforehand made no call.
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[0], std::make_tuple(std::string("clients"), 1u, 1));
  EXPECT_EQ(recorder->calls[1], std::make_tuple(std::string("clients"), 1u, 2));
  EXPECT_EQ(table_version(folder / "b.db", "clients"), 0u);
  // Two spellings of one file share a counter.
  std::filesystem::create_directories(folder / "sub");
  EXPECT_EQ(table_version(folder / "sub" / ".." / "a.db", "CLIENTS"), 1u);
}

TEST(ChangeCounters, WritesNamingMirroredTablesBumpThem) {
  struct Case {
    std::string sql;
    std::vector<std::string> bumped;
  };
  // A write bumps the mirrored tables its text names, even one that is quoted and only read in a
  // subquery. products_category must not count as products too, and the WITH statement names
  // clients but only reads it.
  const std::vector<Case> cases = {
      {"SELECT * FROM products", {}},
      {"DELETE FROM clients WHERE id = 1", {"clients"}},
      {"INSERT INTO products_category VALUES (1)", {"products_category"}},
      {"UPDATE product_units SET a = 1", {"product_units"}},
      {"UPDATE Products SET a = (SELECT 1 FROM \"suppliers\")", {"products", "suppliers"}},
      {"WITH x AS (SELECT 1) SELECT * FROM clients", {}},
  };
  for (const auto& c : cases) {
    testing::TempFolder folder;
    auto recorder = record_bumps(folder / "a.db");
    invalidate_tables_touched_by_sql(folder / "a.db", c.sql);
    EXPECT_EQ(recorder->tables(), c.bumped) << c.sql;
  }
}

TEST(ChangeCounters, MirroredTablesInOrder) {
  testing::TempFolder folder;
  auto recorder = record_bumps(folder / "a.db");
  invalidate_mirrored_tables(folder / "a.db");
  EXPECT_EQ(recorder->tables(), (std::vector<std::string>{"products", "product_units", "clients", "suppliers", "products_category"}));
}

TEST(ChangeCounters, AListenerMayBumpFromInsideItsCall) {
  testing::TempFolder folder;
  const auto db = folder / "a.db";
  const auto key = database_registry_key(db);
  register_table_change_listener(std::make_shared<const TableChangeListener>(
      [db, key](const std::filesystem::path& database, const std::string& table, std::uint64_t) {
        // The inner bump calls this listener again with clients, which fails the test for
        // products, so the recursion ends after one level. A bump that held a plain mutex while
        // calling its listeners would hang here.
        if (database == key && table == "products") bump_table_version(db, "clients");
      }));
  bump_table_version(db, "products");
  EXPECT_EQ(table_version(db, "clients"), 1u);
}

}  // namespace
}  // namespace kesto::offline::db
