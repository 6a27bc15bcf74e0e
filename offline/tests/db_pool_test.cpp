#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "kesto/offline/db/pool.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::db {
namespace {

using namespace std::chrono_literals;

PoolSettings small_pool(const std::filesystem::path& file, std::size_t max) {
  PoolSettings settings = write_pool_settings(file);
  settings.max_connections = max;
  settings.acquire_timeout = 2s;
  return settings;
}

void wait_for_waiters(const Pool& pool, std::size_t count) {
  while (pool.waiting() < count) std::this_thread::sleep_for(1ms);
}

TEST(Pool, OpeningCreatesTheFileInWalMode) {
  testing::TempFolder folder;
  auto pool = Pool::open(small_pool(folder / "a.db", 1));
  ASSERT_TRUE(pool);
  EXPECT_TRUE(std::filesystem::exists(folder / "a.db"));
  auto lease = (*pool)->acquire();
  ASSERT_TRUE(lease);
  auto stmt = (*lease)->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(stmt && stmt->step().value());
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0)), "wal");
}

TEST(Pool, ReadPoolDoesNotCreateAMissingFile) {
  testing::TempFolder folder;
  auto pool = Pool::open(read_pool_settings(folder / "missing.db"));
  EXPECT_FALSE(pool);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.db"));
}

TEST(Pool, WaitersAreServedFirstComeFirstServed) {
  testing::TempFolder folder;
  auto pool = *Pool::open(small_pool(folder / "a.db", 1));
  auto held = pool->acquire();
  ASSERT_TRUE(held);
  std::vector<int> order;
  std::mutex order_mutex;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto lease = pool->acquire();
      ASSERT_TRUE(lease);
      std::lock_guard lock(order_mutex);
      order.push_back(i);
    });
    wait_for_waiters(*pool, static_cast<std::size_t>(i) + 1);
  }
  { auto release = std::move(*held); }
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Pool, WaitingGivesUpAfterTheTimeout) {
  testing::TempFolder folder;
  auto settings = small_pool(folder / "a.db", 1);
  settings.acquire_timeout = 50ms;
  auto pool = *Pool::open(settings);
  auto held = pool->acquire();
  auto second = pool->acquire();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, pool_timeout_message(50ms));
  EXPECT_EQ(pool->waiting(), 0u);
}

TEST(Pool, CloseWaitsForLeasesAndRefusesLaterRequests) {
  testing::TempFolder folder;
  auto pool = *Pool::open(small_pool(folder / "a.db", 1));
  auto held = pool->acquire();
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    auto lease = pool->acquire();
    ASSERT_FALSE(lease);
    EXPECT_EQ(lease.error().message, pool_closed_message);
  });
  wait_for_waiters(*pool, 1);
  std::thread holder([&] {
    std::this_thread::sleep_for(100ms);
    released = true;
    { auto drop = std::move(*held); }
  });
  pool->close();
  EXPECT_TRUE(released.load());
  EXPECT_TRUE(pool->closed());
  auto later = pool->acquire();
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().message, pool_closed_message);
  waiter.join();
  holder.join();
}

TEST(Pool, ReadConnectionsRefuseWrites) {
  testing::TempFolder folder;
  auto write = *Pool::open(write_pool_settings(folder / "a.db"));
  ASSERT_TRUE((*write->acquire())->execute("CREATE TABLE t (a)"));
  auto read = *Pool::open(read_pool_settings(folder / "a.db"));
  auto lease = read->acquire();
  for (const char* sql : {"INSERT INTO t VALUES (1)", "PRAGMA user_version(7)", "CREATE TABLE u (a)"}) {
    auto done = (*lease)->execute(sql);
    ASSERT_FALSE(done) << sql;
    EXPECT_NE(done.error().message.find("readonly"), std::string::npos) << done.error().message;
  }
  EXPECT_TRUE((*lease)->execute("SELECT * FROM t"));
}

TEST(Pool, ALeaseDroppedInsideATransactionIsRolledBack) {
  testing::TempFolder folder;
  auto pool = *Pool::open(small_pool(folder / "a.db", 1));
  {
    auto lease = pool->acquire();
    ASSERT_TRUE((*lease)->execute("CREATE TABLE t (a)"));
    ASSERT_TRUE((*lease)->execute("BEGIN"));
    ASSERT_TRUE((*lease)->execute("INSERT INTO t VALUES (1)"));
  }
  auto lease = pool->acquire();
  EXPECT_FALSE((*lease)->in_transaction());
  auto stmt = (*lease)->prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(sqlite3_column_int(stmt->get(), 0), 0);
}

TEST(Pool, IdleConnectionsPastTheirTimeoutAreReplaced) {
  testing::TempFolder folder;
  auto settings = small_pool(folder / "a.db", 1);
  settings.idle_timeout = 0s;
  auto pool = *Pool::open(settings);
  ASSERT_TRUE((*pool->acquire())->execute("CREATE TEMP TABLE scratch (a)"));
  // A fresh connection does not see the old one's temporary table.
  EXPECT_TRUE((*pool->acquire())->execute("CREATE TEMP TABLE scratch (a)"));
}

TEST(Pool, ManyThreadsShareFewConnections) {
  testing::TempFolder folder;
  auto pool = *Pool::open(small_pool(folder / "a.db", 2));
  std::atomic<int> in_use{0};
  std::atomic<int> peak{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 50; ++n) {
        auto lease = pool->acquire();
        ASSERT_TRUE(lease);
        const int now = ++in_use;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        --in_use;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(peak.load(), 2);
}

// A kept statement comes back for the same text, reset with its bindings
// cleared; one left part-read holds no read once its lease is given back,
// so a checkpoint can take the whole log.
TEST(Pool, KeptStatementsComeBackResetAndHoldNothingInThePool) {
  testing::TempFolder folder;
  auto pool = *Pool::open(small_pool(folder / "a.db", 1));
  const char* select = "SELECT a FROM t WHERE a >= ?1 ORDER BY a";
  {
    auto lease = pool->acquire();
    ASSERT_TRUE((*lease)->execute("CREATE TABLE t (a INTEGER)"));
    ASSERT_TRUE((*lease)->execute("INSERT INTO t VALUES (1), (2), (3)"));
    auto first = (*lease)->kept(select);
    ASSERT_TRUE(first);
    sqlite3_bind_int(first.value()->get(), 1, 2);
    ASSERT_TRUE(first.value()->step().value());
    EXPECT_EQ(sqlite3_column_int(first.value()->get(), 0), 2);
    auto again = (*lease)->kept(select);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    // Unbound, the parameter is NULL and nothing is at least it.
    EXPECT_FALSE(again.value()->step().value());
    auto last = (*lease)->kept(select);
    ASSERT_TRUE(last);
    sqlite3_bind_int(last.value()->get(), 1, 1);
    ASSERT_TRUE(last.value()->step().value());  // left part-read
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((folder / "a.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "INSERT INTO t VALUES (4)", nullptr, nullptr, nullptr), SQLITE_OK);
  int log = -1, copied = -1;
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &copied), SQLITE_OK);
  EXPECT_EQ(log, 0);
  sqlite3_close(other);
}

std::int64_t synchronous_of(Connection& conn) {
  auto stmt = conn.prepare("PRAGMA synchronous");
  EXPECT_TRUE(stmt && stmt->step().value());
  return stmt ? sqlite3_column_int64(stmt->get(), 0) : -1;
}

// An unsynced transaction commits at NORMAL and leaves the connection at its
// own level however it ends: committed, rolled back or dropped; a
// connection already below FULL is left as it was.
TEST(Transaction, AnUnsyncedOneRunsAtNormalAndPutsTheLevelBack) {
  enum class End { commit, rollback, drop };
  for (const auto& [end, start_level] : std::vector<std::pair<End, std::int64_t>>{
           {End::commit, 2}, {End::rollback, 2}, {End::drop, 2}, {End::commit, 1}, {End::commit, 0}}) {
    testing::TempFolder folder;
    auto pool = *Pool::open(small_pool(folder / "a.db", 1));
    {
      auto lease = pool->acquire();
      ASSERT_TRUE((*lease)->execute("CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER NOT NULL)"));
      ASSERT_TRUE((*lease)->execute("PRAGMA synchronous = " + std::to_string(start_level)));
    }
    {
      auto tx = Transaction::begin_immediate(*pool, Durability::unsynced);
      ASSERT_TRUE(tx);
      EXPECT_EQ(synchronous_of(tx->connection()), std::min<std::int64_t>(start_level, 1));
      ASSERT_TRUE(tx->connection().execute("INSERT INTO t (a, b) VALUES (1, 1)"));
      if (end == End::commit) EXPECT_TRUE(tx->commit());
      if (end == End::rollback) tx->rollback();
    }
    auto lease = pool->acquire();
    EXPECT_EQ(synchronous_of(**lease), start_level) << static_cast<int>(end);
    auto count = (*lease)->prepare("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(count && count->step().value());
    EXPECT_EQ(sqlite3_column_int64(count->get(), 0), end == End::commit ? 1 : 0) << static_cast<int>(end);
  }
}

TEST(Transaction, ASyncedOneKeepsTheConnectionsLevel) {
  testing::TempFolder folder;
  auto pool = *Pool::open(small_pool(folder / "a.db", 1));
  auto tx = Transaction::begin_immediate(*pool);
  ASSERT_TRUE(tx);
  EXPECT_EQ(synchronous_of(tx->connection()), 2);
  EXPECT_TRUE(tx->commit());
}

}  // namespace
}  // namespace kesto::offline::db
