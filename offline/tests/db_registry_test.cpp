/*
 * Checks the registry that keeps one write and read pool pair per database path. A pair is opened
 * on first request, handed out again to later callers, replaced once it counts as closed, and
 * removed by taking it. Each test works in its own temporary folder, and one that ends with a
 * registered pair takes it out and shuts it down.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "kesto/offline/db/registry.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::db {
namespace {

TEST(Registry, SimultaneousFirstOpensShareOneEntry) {
  testing::TempFolder folder;
  const auto path = folder / "a.db";
  constexpr int openers = 8;
  std::vector<DatabasePools> got(openers);
  std::vector<std::thread> threads;
  for (int i = 0; i < openers; ++i) {
    threads.emplace_back([&, i] {
      auto pools = get_or_open_pools(path);
      ASSERT_TRUE(pools) << pools.error();
      // Each thread writes only its own element of a vector sized beforehand, so the slots need no
      // lock.
      got[static_cast<std::size_t>(i)] = *pools;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& pools : got) {
    EXPECT_EQ(pools.write, got[0].write);
    EXPECT_EQ(pools.read, got[0].read);
  }
  EXPECT_FALSE(pools_closed(got[0]));
  auto taken = take_database_pools(path);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->write, got[0].write);
  // The first take removed the entry, so a second one finds nothing.
  EXPECT_FALSE(take_database_pools(path));
  shutdown_pool_pair(*taken);
}

TEST(Registry, AStaleEntryIsReplaced) {
  testing::TempFolder folder;
  const auto path = folder / "a.db";
  auto first = get_or_open_pools(path);
  ASSERT_TRUE(first);
  // Closing one pool of the two is enough for the pair to count as closed.
  first->read->close();
  EXPECT_TRUE(pools_closed(*first));
  auto second = get_or_open_pools(path);
  ASSERT_TRUE(second);
  EXPECT_NE(second->read, first->read);
  EXPECT_FALSE(pools_closed(*second));
  shutdown_pool_pair(*take_database_pools(path));
}

TEST(Registry, OpenFailuresRegisterNothing) {
  testing::TempFolder folder;
  std::ofstream(folder / "not_a_db.db") << std::string(4096, 'x');
  auto pools = get_or_open_pools_detailed(folder / "not_a_db.db");
  ASSERT_FALSE(pools);
  EXPECT_TRUE(pools.error().message.starts_with("failed to open SQLite write pool: ")) << pools.error().message;
  EXPECT_EQ(pools.error().code, SQLITE_NOTADB);
  EXPECT_FALSE(take_database_pools(folder / "not_a_db.db"));

  std::ofstream(folder / "file") << "x";
  // The parent here is a regular file, so no directory can be created below it.
  auto nested = get_or_open_pools(folder / "file" / "a.db");
  ASSERT_FALSE(nested);
  EXPECT_TRUE(nested.error().starts_with("failed to create SQLite parent directory: ")) << nested.error();
}

TEST(Registry, AHoldKeepsOpensWaitingUntilReleased) {
  testing::TempFolder folder;
  const auto path = folder / "a.db";
  std::atomic<bool> opened{false};
  std::thread opener;
  {
    DatabaseHold hold(path);
    opener = std::thread([&] {
      auto pools = get_or_open_pools(path);
      opened = pools.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(opened.load());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The hold must be gone before this join, or both threads would wait for each other.
  opener.join();
  EXPECT_TRUE(opened.load());
  shutdown_pool_pair(*take_database_pools(path));
}

}  // namespace
}  // namespace kesto::offline::db
