/*
 * Runs WAL checkpoints and database backups on SQLite files in a temporary folder and checks both
 * the returned result and what is left on disk. The fixture ties the two sides together: the
 * database called "sqlite:kesto_web_m.db" is the file kesto_web_m.db under config(), and copies
 * land in data/backups. Rows written through exec are what a checkpoint or copy has to carry over,
 * so they come before the call under test. The refusal and damage tests then list the backup
 * folder to prove it is still empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <sqlite3.h>

#include "kesto/core/time.hpp"
#include "kesto/offline/db/database_commands.hpp"
#include "kesto/offline/health/maintenance.hpp"
#include "support/fixture_db.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::health {
namespace {

class Maintenance : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the database is closed while folder still exists.
  void TearDown() override { (void)db::close_database(config(), name); }
  std::filesystem::path config() const { return folder / "config"; }
  std::filesystem::path backups() const { return folder / "data" / "backups"; }
  // A failed ASSERT_TRUE here leaves exec, not the calling test, which goes on with its next
  // statement.
  void exec(const std::string& sql) { ASSERT_TRUE(db::exec_database(config(), name, sql, nullptr)); }
  Result<std::string> backup(const std::optional<std::string>& dest) {
    return backup_database(config(), folder / "data", name, dest);
  }
  std::vector<std::string> backup_files() {
    std::vector<std::string> names;
    // directory_iterator throws when the folder is missing, so data/backups must exist by the time
    // this is called, even after a refused backup.
    for (const auto& entry : std::filesystem::directory_iterator(backups())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  }

  testing::TempFolder folder;
  std::string name = "sqlite:kesto_web_m.db";
};

TEST_F(Maintenance, PassiveAndTruncatingCheckpoints) {
  exec("CREATE TABLE t (a)");
  exec("INSERT INTO t VALUES (1)");
  auto passive = checkpoint_wal(config(), name, false);
  ASSERT_TRUE(passive) << passive.error();
  EXPECT_EQ(passive->busy, 0);
  EXPECT_GT(passive->log_frames, 0);
  // A passive checkpoint copies the frames into the database but leaves them in the log, so both
  // counts are equal and above zero. The truncating one below empties the log, hence its zero
  // counts and the -wal file of 0 bytes.
  EXPECT_EQ(passive->checkpointed_frames, passive->log_frames);
  auto truncated = checkpoint_wal(config(), name, true);
  ASSERT_TRUE(truncated) << truncated.error();
  EXPECT_EQ(write_wal_checkpoint_result(*truncated).dump(), R"({"busy":0,"log_frames":0,"checkpointed_frames":0})");
  EXPECT_EQ(std::filesystem::file_size(config() / "kesto_web_m.db-wal"), 0u);
}

TEST_F(Maintenance, BackupFileNames) {
  struct Case {
    std::string name;
    std::string error;  // empty when accepted
  };
  // The message shows which check refuses a name. Three spaces fail on length, not on outer
  // whitespace, so a blank name counts as empty. A space inside a name passes both of those checks
  // and falls to the character check.
  const std::vector<Case> cases = {
      {"pre_unified_1700000000000.db", ""},
      {std::string(128, 'a'), ""},
      {std::string(129, 'a'), "invalid backup filename length"},
      {"   ", "invalid backup filename length"},
      {" a.db", "backup filename must not have leading or trailing whitespace"},
      {"a.db\n", "backup filename must not have leading or trailing whitespace"},
      {"a/b.db", "invalid backup filename: a/b.db"},
      {"a\\b.db", "invalid backup filename: a\\b.db"},
      {"a..b.db", "invalid backup filename: a..b.db"},
      {".hidden.db", "invalid backup filename: .hidden.db"},
      {"c:a.db", "invalid backup filename: c:a.db"},
      {"/abs.db", "invalid backup filename: /abs.db"},
      {"a b.db", "backup filename contains disallowed characters: a b.db"},
      {"caf\xC3\xA9.db", "backup filename contains disallowed characters: caf\xC3\xA9.db"},
  };
  for (const auto& c : cases) {
    auto result = validate_backup_filename(c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST_F(Maintenance, BackupWritesAConsistentCopyUnderTheChosenName) {
  exec("CREATE TABLE t (a)");
  exec("INSERT INTO t VALUES (42)");
  // With the clock held at one second, both generated names share 1700000000, and the digits after
  // it must keep them apart.
  core::ScopedClockOverride clock(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  auto first = backup(std::nullopt);
  auto second = backup(std::string("  "));
  ASSERT_TRUE(first && second) << (first ? second.error() : first.error());
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(std::regex_match(std::filesystem::path(*first).filename().string(),
                               std::regex(R"(kesto_web_m_backup_1700000000_\d+\.db)")))
      << *first;
  auto named = backup(std::string("pre_unified_1.db"));
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(*named, (backups() / "pre_unified_1.db").string());
  exec("INSERT INTO t VALUES (43)");
  ASSERT_TRUE(backup(std::string("pre_unified_1.db")));  // replaces the earlier copy

  auto copy = testing::open_fixture(*named);
  auto stmt = copy.prepare("SELECT group_concat(a) FROM t");
  ASSERT_TRUE(stmt && stmt->step().value());
  // The named copy was first made with 42 alone, so "42,43" proves that the second backup replaced
  // it.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0)), "42,43");
  EXPECT_EQ(backup_files().size(), 3u);  // no temporary file left
}

TEST_F(Maintenance, BackupRefusalsWriteNothing) {
  exec("CREATE TABLE t (a)");
  auto refused = backup(std::string("../escape.db"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid backup filename: ../escape.db");
  EXPECT_TRUE(backup_files().empty());
  auto no_data = backup_database(config(), std::nullopt, name, std::nullopt);
  ASSERT_FALSE(no_data);
  EXPECT_EQ(no_data.error(), "failed to resolve app data directory for health/backup");
}

TEST_F(Maintenance, AFailingCopyLeavesNoFileBehind) {
  // A database whose pages are damaged opens, but cannot be copied.
  std::filesystem::create_directories(config());
  {
    // The inner block ends conn before its file is overwritten. The 300 blobs of 1000 bytes give
    // the table enough pages for the damage to hit row data, which a copy has to read.
    auto conn = testing::open_fixture(config() / "kesto_web_m.db");
    testing::run(conn, "CREATE TABLE filler (id INTEGER PRIMARY KEY, data BLOB)");
    testing::run(conn,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO filler (data) SELECT randomblob(1000) FROM n");
  }
  testing::overwrite_pages(config() / "kesto_web_m.db", 20, 20);
  auto result = backup(std::string("broken.db"));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("SQLite VACUUM INTO backup failed: ")) << result.error();
  EXPECT_TRUE(backup_files().empty());
}

}  // namespace
}  // namespace kesto::offline::health
