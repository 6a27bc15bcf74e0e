// The page's outbox and local store in the real window, with the shop's
// database file looked at directly between runs: an old document table is
// upgraded with one backup, and a program killed in the middle of a batch
// leaves every job with its journal row or neither; killed while its push
// runs, it sends every job once when started again.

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

TEST_F(WindowTest, AProgramKilledWhileItsNativePushRunsSendsEveryJobOnceWhenStartedAgain) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const std::string name = "kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const fs::path file = root_ / "config" / "app.kesto.desktop" / name;
  const auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  const auto todays_sales = [&] {
    std::vector<json> out;
    for (const auto& sale : shop.control("GET", "documents?collection=sales"))
      if (sale.contains("client_uuid") && text(sale["client_uuid"]).ends_with("-bbbb-4ccc-8ddd-eeeeeeeeeeee")) out.push_back(sale);
    return out;
  };

  // A slow server: each sale takes a while, so the program dies with a batch half run.
  shop.control("POST", "rules", {{"path", "/api/sales/"}, {"action", "pass"}, {"delay_ms", 500}});
  const fs::path out = root_ / "kill-push";
  const pid_t kesto = start_process({KESTO_WINDOW_HARNESS, (kScenarios / "sync_push_kill.js").string(), out.string(),
                                     "dbName=sqlite:" + name, "mode=start"}, env);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (shop.requests("/api/sales/").empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(shop.requests("/api/sales/").empty()) << "the push never reached the sales";
  kill(kesto, SIGKILL);
  EXPECT_EQ(wait_process(kesto, std::chrono::seconds(30)), 128 + SIGKILL);

  // The server finishes what it was given; the outbox still holds all of it, some claimed.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (todays_sales().size() < shop.requests("/api/sales/").size() && std::chrono::steady_clock::now() < settled)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::size_t before = todays_sales().size();
  ASSERT_GT(before, 0u);
  ASSERT_LT(before, 10u) << "the push ended before the kill";
  EXPECT_EQ(rows_of(file, "SELECT COUNT(*) FROM offline_queue WHERE id BETWEEN 802 AND 811"),
            (std::vector<std::vector<std::string>>{{"10"}})) << "a sent sale left the outbox with no answer seen";
  ASSERT_FALSE(rows_of(file, "SELECT id FROM offline_queue WHERE status = 'syncing'").empty());
  shop.control("DELETE", "rules");
  // Started again ten minutes later: the claims the dead run left are old enough to release.
  ASSERT_NO_FATAL_FAILURE(exec(file, "UPDATE offline_queue SET syncing_since = syncing_since - 600000 WHERE status = 'syncing'"));

  const HarnessRun again = run("sync_push_kill.js", env, {"dbName=sqlite:" + name, "mode=resume"});
  ASSERT_EQ(again.exit_code, 0);
  ASSERT_FALSE(again.result.contains("failed")) << again.result.dump(2);
  std::string client_id;
  int clients = 0;
  for (const auto& c : shop.control("GET", "documents?collection=clients"))
    if (c["local_id"] == "6c3d4e5f-7a81-4b92-8c3d-4e5f6a7b8c9d") { ++clients; client_id = text(c["id"]); }
  EXPECT_EQ(clients, 1);
  const auto sales = todays_sales();
  std::set<std::string> uuids;
  for (const auto& sale : sales) {
    uuids.insert(text(sale["client_uuid"]));
    EXPECT_EQ(text(sale["client"]), client_id) << sale.dump();
  }
  EXPECT_EQ(sales.size(), 10u);
  EXPECT_EQ(uuids.size(), 10u) << "a sale was stored twice";
  int replayed = 0;
  for (const auto& m : shop.control("GET", "mutations")) {
    EXPECT_LE(m["commits"].get<int>(), 1) << m.dump();
    replayed += m["replays"].get<int>() > 0;
  }
  EXPECT_EQ(static_cast<std::size_t>(replayed), before) << "what the dead run had sent is answered from the ledger";
  for (const auto& row : again.result["journal"]) EXPECT_EQ(row["status"], "synced") << again.result.dump(2);
}

}  // namespace
}  // namespace kesto::app
