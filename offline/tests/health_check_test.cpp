/*
 * Drives the database health check from a missing, healthy, damaged, foreign or locked file to its
 * report, and looks at what is left on disk afterwards. For a damaged database the check saves the
 * readable outbox rows to a JSON file, moves the database into the recovery folder and asks for a
 * new bootstrap; the next command then starts an empty database at the old path. The tests at the
 * end call the file helpers behind this directly: the quick_check verdict, the quarantine and the
 * file stamps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "kesto/core/time.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/database_commands.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/health/files.hpp"
#include "kesto/offline/health/health_check.hpp"
#include "support/fixture_db.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::health {
namespace {

using nlohmann::json;
using testing::run;
using namespace std::chrono_literals;

// Binary mode keeps the bytes as they are, so contents can be compared exactly. A file that cannot
// be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HealthCheck : public ::testing::Test {
 protected:
  // Runs before the temporary folder is destroyed, so the pools close while their files still
  // exist. The result is ignored because some tests leave no database open.
  void TearDown() override { (void)db::close_database(config(), name); }

  // These functions only build paths. A test that needs one of the folders must create it, and
  // some tests rely on its absence.
  std::filesystem::path config() const { return folder / "config"; }
  std::filesystem::path data() const { return folder / "data"; }
  std::filesystem::path db_path() const { return config() / "kesto_web_h.db"; }
  std::filesystem::path recovery() const { return data() / "recovery"; }

  Result<HealthReport> check() { return check_database_health(config(), data(), name); }

  // A database whose outbox tables are intact and whose later pages (a big
  // table) are overwritten with garbage.
  void make_damaged_database(int queue_rows, int journal_rows) {
    std::filesystem::create_directories(config());
    {
      // The inner scope closes the connection before the file is overwritten, so SQLite does not
      // write to it while the garbage goes in.
      auto conn = testing::open_fixture(db_path());
      testing::create_local_tables(conn, {"offline_queue", "offline_queue_journal"});
      for (int i = 0; i < queue_rows; ++i) {
        run(conn, "INSERT INTO offline_queue (client_uuid, type, status, payload_json) VALUES ('u" +
                      std::to_string(i) + "', 'sale', 'pending', '{\"a\":1}')");
      }
      for (int i = 0; i < journal_rows; ++i) {
        run(conn, "INSERT INTO offline_queue_journal (job_id, status, payload_json) VALUES (" + std::to_string(i + 1) +
                      ", 'pending', '{}')");
      }
      run(conn, "CREATE TABLE filler (id INTEGER PRIMARY KEY, data BLOB)");
      // 300 rows of 1000 random bytes make about 300,000 bytes, so the file grows far beyond the
      // small outbox tables and the overwritten pages can fall into filler.
      run(conn,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
          "INSERT INTO filler (data) SELECT randomblob(1000) FROM n");
    }
    testing::overwrite_pages(db_path(), 40, 10);
  }

  testing::TempFolder folder;
  std::string name = "sqlite:kesto_web_h.db";
};

TEST_F(HealthCheck, AMissingDatabaseIsHealthyAndNothingIsCreated) {
  auto report = check();
  ASSERT_TRUE(report) << report.error();
  // The members appear in the order they are written, not in name order as in a plain json object,
  // so this comparison also fixes their order.
  EXPECT_EQ(write_health_report(*report).dump(),
            R"({"ok":true,"quick_check":"ok","db_size_bytes":0,"wal_size_bytes":0,"needs_rebootstrap":false,)"
            R"("corrupt_backup_path":null,"rescued_outbox_path":null,"rescued_outbox_count":0,"quarantine_failed":false})");
  EXPECT_FALSE(std::filesystem::exists(db_path()));
  EXPECT_FALSE(std::filesystem::exists(data()));
  // An empty take shows that the check did not register pools for a file that is not there.
  EXPECT_FALSE(db::take_database_pools(db_path()));
}

TEST_F(HealthCheck, WithoutADataFolderTheCheckFails) {
  auto report = check_database_health(config(), std::nullopt, name);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), "failed to resolve app data directory for health/backup");
  // The data folder is given this time, so the error comes from the name alone, which may not
  // contain a path.
  auto named = check_database_health(config(), data(), "sqlite:a/b.db");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "invalid SQLite database name: sqlite:a/b.db");
}

TEST_F(HealthCheck, AHealthyDatabaseReportsItsSizesAndStaysOpen) {
  ASSERT_TRUE(db::exec_database(config(), name, "CREATE TABLE t (a)", nullptr));
  ASSERT_TRUE(db::exec_database(config(), name, "INSERT INTO t VALUES (1)", nullptr));
  auto report = check();
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->ok);
  EXPECT_EQ(report->quick_check, "ok");
  // The pools opened by the commands above are still open. SQLite removes the -wal file when the
  // last connection closes, so here it still exists and has a size to report.
  EXPECT_GT(report->wal_size_bytes, 0u);
  EXPECT_EQ(report->wal_size_bytes, std::filesystem::file_size(db_path().string() + "-wal"));
  EXPECT_EQ(report->db_size_bytes, std::filesystem::file_size(db_path()));
  EXPECT_FALSE(report->needs_rebootstrap);
  // The take succeeds only because the check left the pair registered. Once it is out of the
  // registry, the test has to shut it down itself.
  auto pools = db::take_database_pools(db_path());
  ASSERT_TRUE(pools);
  db::shutdown_pool_pair(*pools);
}

TEST_F(HealthCheck, ADamagedDatabaseIsRescuedQuarantinedAndReplaced) {
  // Two queue rows and one journal row, which give the rescued count of 3 below.
  make_damaged_database(2, 1);
  // Read before the check, because the counter is compared with its later value and not with a
  // fixed number.
  const auto before = db::table_version(db_path(), "products");
  auto report = check();
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->ok);
  EXPECT_NE(report->quick_check, "ok");
  EXPECT_TRUE(report->needs_rebootstrap);
  EXPECT_EQ(report->rescued_outbox_count, 3u);
  ASSERT_TRUE(report->rescued_outbox_path && report->corrupt_backup_path);

  // One stamp names both files.
  std::smatch match;
  const std::string rescue_name = std::filesystem::path(*report->rescued_outbox_path).filename().string();
  // The group captures the stamp, which must appear again in the name of the quarantined copy.
  ASSERT_TRUE(std::regex_match(rescue_name, match, std::regex(R"(rescued_outbox_(\d+_\d+)\.json)"))) << rescue_name;
  EXPECT_EQ(std::filesystem::path(*report->corrupt_backup_path).filename().string(), "corrupt_" + match[1].str() + ".db");

  const std::string text = read_file(*report->rescued_outbox_path);
  EXPECT_NE(text.back(), '\n');
  const json rescued = json::parse(text);
  EXPECT_EQ(rescued.dump(2), text);  // pretty-printed, members in name order
  EXPECT_EQ(rescued["db_name"], name);
  EXPECT_EQ(rescued["offline_queue"].size(), 2u);
  EXPECT_EQ(rescued["offline_queue"][1]["client_uuid"], "u1");
  EXPECT_EQ(rescued["offline_queue_journal"].size(), 1u);
  // This table was not created in the fixture. It still appears in the rescue file, as an empty
  // list, so a reader finds all three keys.
  EXPECT_EQ(rescued["offline_queue_legacy"], json::array());
  EXPECT_TRUE(std::regex_match(rescued["rescued_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_NE(text.find("\"offline_queue_legacy\": []"), std::string::npos);
  // No temporary file may be left beside the finished rescue file.
  EXPECT_FALSE(std::filesystem::exists(recovery() / (rescue_name + ".tmp")));

  EXPECT_FALSE(std::filesystem::exists(db_path()));
  // The counter rises although products is not among the tables set up here: replacing the file
  // counts as a change to tables the check did not see.
  EXPECT_EQ(db::table_version(db_path(), "products"), before + 1);

  // The next command starts a fresh, empty database.
  auto rows = db::query_database(config(), name, "SELECT count(*) n FROM sqlite_master", nullptr);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ((*rows)[0]["n"], 0);
  auto again = check();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ok);
}

TEST_F(HealthCheck, NoWriteVanishesWhileTheDatabaseIsMovedAside) {
  make_damaged_database(1, 0);
  std::atomic<int> written{0};
  std::atomic<bool> started{false};
  // Each batch creates the table if needed and inserts one row, w0 to w299, so it can succeed both
  // before and after the switch to the fresh file. Only batches that report success are counted.
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) {
      // The fresh database after the quarantine has no outbox table yet.
      auto counts = db::execute_batch(
          config(), name,
          {{"CREATE TABLE IF NOT EXISTS offline_queue (client_uuid, type, status, payload_json)", nullptr},
           {"INSERT INTO offline_queue (client_uuid, type, status, payload_json) VALUES ($1, 'sale', 'pending', '{}')",
            json::array({"w" + std::to_string(i)})}});
      if (counts) ++written;
      if (i == 20) started = true;
    }
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto report = check();
  // After the join the count is final and no further row can appear in the fresh database.
  writer.join();
  ASSERT_TRUE(report) << report.error();
  ASSERT_TRUE(report->needs_rebootstrap);
  ASSERT_TRUE(report->rescued_outbox_path);

  // Every outbox write that answered success is in the rescue file or in the
  // fresh database, never only in the quarantined copy.
  std::set<std::string> kept;
  const auto rescue_file = json::parse(read_file(*report->rescued_outbox_path));
  for (const auto& row : rescue_file["offline_queue"]) {
    const auto uuid = row["client_uuid"].get<std::string>();
    // The row u0 from the setup is rescued as well but was not written by the thread, so only
    // names starting with w count.
    if (uuid.starts_with('w')) kept.insert(uuid);
  }
  const auto rescued = kept.size();
  auto fresh = db::query_database(config(), name, "SELECT client_uuid FROM offline_queue", nullptr);
  ASSERT_TRUE(fresh) << fresh.error();
  for (const auto& row : *fresh) kept.insert(row["client_uuid"].get<std::string>());
  // The set drops duplicates, so equal sums mean that no row is both in the rescue file and in the
  // fresh database.
  EXPECT_EQ(kept.size(), rescued + fresh->size());
  // Equal counts mean that no successful write was lost and no failed one was kept.
  EXPECT_EQ(static_cast<int>(kept.size()), written.load());
  EXPECT_GT(written.load(), 20);
}

TEST_F(HealthCheck, AFileThatIsNotADatabaseIsQuarantinedWithoutARescueFile) {
  std::filesystem::create_directories(config());
  std::ofstream(db_path(), std::ios::binary) << std::string(8192, 'x');
  // The companion holds 9 bytes, the WAL size expected in the report.
  std::ofstream(db_path().string() + "-wal", std::ios::binary) << "wal bytes";
  auto report = check();
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->ok);
  // The file cannot even be opened, so the open error takes the place of the quick_check result,
  // and there are no tables to rescue rows from.
  EXPECT_TRUE(report->quick_check.starts_with("failed to open SQLite write pool: ")) << report->quick_check;
  EXPECT_TRUE(report->needs_rebootstrap);
  EXPECT_FALSE(report->quarantine_failed);
  EXPECT_EQ(report->rescued_outbox_count, 0u);
  EXPECT_FALSE(report->rescued_outbox_path);
  ASSERT_TRUE(report->corrupt_backup_path);
  // Both sizes describe the original files, although neither is at its old path any more when the
  // report arrives.
  EXPECT_EQ(report->db_size_bytes, 8192u);
  EXPECT_EQ(report->wal_size_bytes, 9u);
  const std::filesystem::path copy = *report->corrupt_backup_path;
  EXPECT_EQ(read_file(copy), std::string(8192, 'x'));
  EXPECT_FALSE(std::filesystem::exists(copy.string() + "-shm"));
  EXPECT_FALSE(std::filesystem::exists(db_path()));
  EXPECT_FALSE(std::filesystem::exists(db_path().string() + "-wal"));
}

TEST_F(HealthCheck, ADamagedDatabaseThatCannotBeMovedAsideIsReportedAsSuch) {
  std::filesystem::create_directories(config());
  std::ofstream(db_path(), std::ios::binary) << std::string(8192, 'x');
  std::filesystem::create_directories(data());
  // A regular file blocks the name of the recovery folder, so the folder cannot be created and the
  // database has nowhere to go.
  std::ofstream(recovery()) << "a file where the recovery folder goes";
  auto report = check();
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->ok);
  EXPECT_TRUE(report->needs_rebootstrap);
  EXPECT_TRUE(report->quarantine_failed);
  EXPECT_FALSE(report->corrupt_backup_path);
  // A failed quarantine leaves the original untouched at its path. The report still asks for a new
  // bootstrap, and quarantine_failed tells this case from a completed move.
  EXPECT_EQ(read_file(db_path()), std::string(8192, 'x'));
  const auto text = write_health_report(*report).dump();
  EXPECT_TRUE(text.ends_with(R"("needs_rebootstrap":true,"corrupt_backup_path":null,"rescued_outbox_path":null,)"
                             R"("rescued_outbox_count":0,"quarantine_failed":true})"))
      << text;
}

TEST_F(HealthCheck, ALockedDatabaseIsReportedAndLeftAlone) {
  std::filesystem::create_directories(config());
  auto holder = testing::open_fixture(db_path());
  run(holder, "CREATE TABLE t (a)");
  // In WAL mode BEGIN EXCLUSIVE alone would still let other connections read; the exclusive
  // locking mode keeps them out too.
  run(holder, "PRAGMA locking_mode = EXCLUSIVE");
  run(holder, "BEGIN EXCLUSIVE");
  run(holder, "INSERT INTO t VALUES (1)");
  auto report = check();
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->ok);
  EXPECT_NE(report->quick_check.find("locked"), std::string::npos) << report->quick_check;
  // A lock is not damage: the report is not ok, but nothing is moved and no recovery folder
  // appears.
  EXPECT_FALSE(report->needs_rebootstrap);
  EXPECT_FALSE(report->corrupt_backup_path);
  EXPECT_TRUE(std::filesystem::exists(db_path()));
  EXPECT_FALSE(std::filesystem::exists(recovery()));
  run(holder, "COMMIT");
}

TEST(QuickCheckFailure, OkInAnyCaseIsHealthy) {
  EXPECT_FALSE(quick_check_failure({"ok"}));
  EXPECT_FALSE(quick_check_failure({"OK"}));
  EXPECT_EQ(quick_check_failure({}), "quick_check returned no rows");
  EXPECT_EQ(quick_check_failure({"row 1 missing", "page 4 bad"}), "row 1 missing; page 4 bad");
  // Only a single ok row counts as healthy. Two of them are treated like any other messages and
  // joined with a semicolon.
  EXPECT_EQ(quick_check_failure({"ok", "ok"}), "ok; ok");
}

TEST(Quarantine, CopiesCompanionsThatExistAndMovesOnlyWhenAllCopied) {
  testing::TempFolder folder;
  const auto db = folder / "a.db";
  std::ofstream(db) << "db";
  std::ofstream(db.string() + "-wal") << "wal";
  // The stamp 1_0 gives corrupt_1_0.db, and a companion keeps its suffix after the full name, so
  // SQLite would find it beside the copy.
  auto moved = quarantine_corrupt_database(db, folder / "rec", "1_0");
  ASSERT_TRUE(moved.copy);
  EXPECT_TRUE(moved.moved);
  EXPECT_EQ(*moved.copy, folder / "rec" / "corrupt_1_0.db");
  EXPECT_EQ(read_file(folder / "rec" / "corrupt_1_0.db-wal"), "wal");
  EXPECT_FALSE(std::filesystem::exists(folder / "rec" / "corrupt_1_0.db-shm"));
  EXPECT_FALSE(std::filesystem::exists(db));

  // A companion that cannot be copied keeps every original in place.
  std::ofstream(db) << "db";
  // A directory with the companion's name exists but cannot be copied as a file, which makes the
  // quarantine fail after the main file was readable.
  std::filesystem::create_directories(db.string() + "-shm");
  auto kept = quarantine_corrupt_database(db, folder / "rec", "2_0");
  EXPECT_FALSE(kept.copy);
  EXPECT_FALSE(kept.moved);
  EXPECT_TRUE(std::filesystem::exists(db));
  // The failed attempt leaves no partial copy in the recovery folder.
  EXPECT_FALSE(std::filesystem::exists(folder / "rec" / "corrupt_2_0.db"));

  // A recovery folder that cannot be created moves nothing either.
  std::ofstream(folder / "plain") << "x";
  EXPECT_FALSE(quarantine_corrupt_database(db, folder / "plain" / "rec", "3_0").copy);
  EXPECT_TRUE(std::filesystem::exists(db));
}

TEST(FileStamp, SecondsAndACounter) {
  // With the clock fixed, both stamps share the same second, so only the counter can tell them
  // apart.
  core::ScopedClockOverride clock(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  const std::string first = unique_file_stamp();
  const std::string second = unique_file_stamp();
  EXPECT_TRUE(first.starts_with("1700000000_"));
  EXPECT_NE(first, second);
  // Skips the ten digits of the seconds and the underscore. The counter's start is not assumed,
  // since earlier calls in the same process may have raised it.
  const auto n = std::stoull(first.substr(11));
  EXPECT_EQ(second, "1700000000_" + std::to_string(n + 1));
  EXPECT_EQ(path_with_suffix("/x/a.db", "-wal"), std::filesystem::path("/x/a.db-wal"));
  // A missing file counts as size 0 and is not an error.
  EXPECT_EQ(file_size_or_zero("/nonexistent/file"), 0u);
}

}  // namespace
}  // namespace kesto::offline::health
