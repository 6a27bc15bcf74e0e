// The page's outbox and local store in the real window, with the shop's
// database file looked at directly between runs: an old document table is
// upgraded with one backup, and a program killed in the middle of a batch
// leaves every job with its journal row or neither.

#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "subprocess.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using namespace testing_support;

// One statement's rows as text (NULL as an empty text).
std::vector<std::vector<std::string>> rows_of(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << file;
    return out;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      out.push_back(std::move(row));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

void exec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::size_t lines_with(const fs::path& file, const std::string& part) {
  std::ifstream in(file);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
  return n;
}

TEST_F(WindowTest, AnOldProductsTableIsUpgradedWithOneBackupAndAKillDuringABatchLeavesTheOutboxWhole) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const std::string name = "kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const fs::path config = root_ / "config" / "app.kesto.desktop";
  const fs::path file = config / name;
  ASSERT_TRUE(fs::exists(file));

  // The file as an older version left it: products kept as documents, an older layout.
  ASSERT_NO_FATAL_FAILURE(exec(file,
      "DROP TABLE IF EXISTS \"products\";"
      "CREATE TABLE \"products\" (id TEXT PRIMARY KEY, barcode TEXT, category_id TEXT, name TEXT, doc_json TEXT NOT NULL);"
      "CREATE INDEX \"idx_products_barcode\" ON \"products\" (barcode);"
      "INSERT INTO \"products\" VALUES ('900007', '6251234', NULL, 'شاي', '{\"id\":\"900007\",\"name\":\"شاي\",\"barcode\":\"6251234\"}');"
      "PRAGMA user_version = 18;"));

  // Removing a note offline opens the page's store on that file.
  const HarnessRun queued = run("outbox_queue.js", env, {"control=" + shop.host(), "dbName=sqlite:" + name});
  ASSERT_EQ(queued.exit_code, 0);
  ASSERT_FALSE(queued.result.contains("failed")) << queued.result.dump(2);
  ASSERT_EQ(queued.result["queue"].size(), 1u) << queued.result.dump(2);
  EXPECT_EQ(queued.result["version"]["user_version"], 19);

  const fs::path backup_dir = root_ / "data" / "app.kesto.desktop" / "backups";
  ASSERT_TRUE(fs::is_directory(backup_dir)) << "no backup was made";
  std::vector<std::string> backups;
  for (const auto& entry : fs::directory_iterator(backup_dir)) backups.push_back(entry.path().filename().string());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups[0].starts_with("pre_unified_") && backups[0].ends_with(".db")) << backups[0];
  // The till's catalogue caches the shop's own products beside the moved one.
  const auto moved = rows_of(file, "SELECT id, json_extract(doc_json, '$.name') FROM \"web_cache_products\" WHERE id = '900007'");
  EXPECT_EQ(moved, (std::vector<std::vector<std::string>>{{"900007", "شاي"}}));
  EXPECT_EQ(rows_of(file, "SELECT name FROM pragma_table_info('products') WHERE name = 'product_name'").size(), 1u);

  // Batches of 300 jobs with their journal rows, killed while they run.
  constexpr int kBatch = 300;
  const fs::path out = root_ / "kill-run";
  const pid_t writer = start_process({KESTO_WINDOW_HARNESS, (kScenarios / "outbox_batch_kill.js").string(), out.string(),
                                      "dbName=sqlite:" + name, "size=" + std::to_string(kBatch)}, env);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lines_with(out / "trace.txt", "call:execute_sqlite_batch_tx") < 4 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(lines_with(out / "trace.txt", "call:execute_sqlite_batch_tx"), 4u) << "the batches never started";
  kill(writer, SIGKILL);
  EXPECT_EQ(wait_process(writer, std::chrono::seconds(30)), 128 + SIGKILL);

  const auto jobs = rows_of(file, "SELECT id, client_uuid FROM offline_queue WHERE client_uuid LIKE 'kill-probe-%' ORDER BY id");
  const auto journal = rows_of(file,
      "SELECT job_id, client_uuid, json_extract(payload_json, '$.client_uuid') FROM offline_queue_journal WHERE client_uuid LIKE 'kill-probe-%' ORDER BY job_id");
  ASSERT_GE(jobs.size(), 3u * kBatch);
  EXPECT_EQ(jobs.size() % kBatch, 0u) << "a batch landed in part";
  ASSERT_EQ(journal.size(), jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(journal[i][0], jobs[i][0]);
    EXPECT_EQ(journal[i][1], jobs[i][1]);
    EXPECT_EQ(journal[i][2], jobs[i][1]) << "the journal holds the whole job";
  }
  EXPECT_EQ(rows_of(file, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
}

}  // namespace
}  // namespace kesto::app
