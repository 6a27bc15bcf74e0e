// The database commands end to end through kesto-invoke: the page's opening
// sequence, writes that persist across restarts, damaged and locked files,
// bad input and concurrent use.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "invoke_session.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/sqlite.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
namespace layout = offline::db::layout;

// The sqlite: prefix is not part of the file name: db_file() ends in kesto_web_e2e.db, and one
// test opens the bare name to show that both lead to the same path.
constexpr const char* kDb = "sqlite:kesto_web_e2e.db";

// Gives each test its own folder tree and passes it to the invoked process through the XDG
// variables, so sessions within one test share a database and separate tests do not. The static
// helpers wrap a command's JSON arguments and unwrap its answer. Sessions are locals of the test
// bodies, so they are destroyed before the destructor deletes the tree.
class DbCommandsEndToEnd : public testing::Test {
 protected:
  DbCommandsEndToEnd() {
    static std::atomic<int> counter{0};
    // The pid separates test processes running side by side, and the counter separates fixtures
    // within one process.
    root_ = std::filesystem::temp_directory_path() /
            ("kesto-db-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
  }
  ~DbCommandsEndToEnd() override { std::filesystem::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    // HOME names a folder that should not exist, so a path built from it instead of the XDG
    // variables would miss the test tree and not land in a real home.
    return {{"HOME", "/nonexistent-home"},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }
  // The expected locations are spelled out here rather than asked of the program: the database
  // lies under the config folder, backups and rescued data under the data folder.
  std::filesystem::path config_dir() const { return root_ / "config" / "app.kesto.desktop"; }
  std::filesystem::path data_dir() const { return root_ / "data" / "app.kesto.desktop"; }
  std::filesystem::path db_file() const { return config_dir() / "kesto_web_e2e.db"; }

  // A failed expectation does not stop the test. An error answer is recorded with its full text
  // and turns into null, which is also what a command without a result returns.
  static json ok(const json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.contains("ok") ? answer["ok"] : json();
  }
  // An answer without an error yields an empty string, so a comparison with the expected text
  // fails as well.
  static std::string error(const json& answer) {
    EXPECT_TRUE(answer.contains("error")) << answer.dump();
    return answer.value("error", "");
  }
  // Params left at null mean a statement without parameters; otherwise pass a JSON array in
  // placeholder order.
  static json exec(InvokeSession& s, const std::string& sql, json params = nullptr) {
    return ok(s.call("db_exec", {{"dbName", kDb}, {"sql", sql}, {"params", params}}));
  }
  static json query(InvokeSession& s, const std::string& sql, json params = nullptr) {
    return ok(s.call("db_query", {{"dbName", kDb}, {"sql", sql}, {"params", params}}));
  }
  static std::set<std::string> columns_of(InvokeSession& s, const std::string& table) {
    std::set<std::string> names;
    for (const auto& row : query(s, "PRAGMA table_info(\"" + table + "\")")) names.insert(row["name"].get<std::string>());
    return names;
  }

  // The page's opening sequence: open, connection pragmas, the migration of
  // the shared layout, and its document tables.
  static void open_and_migrate(InvokeSession& s) {
    ok(s.call("db_open", {{"dbName", kDb}}));
    for (const char* pragma : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;", "PRAGMA busy_timeout=5000;"}) {
      ok(s.call("db_query", {{"dbName", kDb}, {"sql", pragma}}));
    }
    const auto& definition = layout::local_layout();
    // A new SQLite file reports user_version 0, so 0 stands for a fresh database and 1 or more for
    // one that went through an earlier migration.
    const auto version = query(s, "PRAGMA user_version")[0]["user_version"].get<int>();
    if (version < definition.schema_version) {
      // Brings an older table up to the wanted columns. At version 0 the CREATE statement has just
      // built the table whole, so there is nothing to look up. Added columns have no declared type
      // and read as NULL in existing rows. For the four-column products table of the upgrade test
      // this adds 47 columns, giving 51.
      auto add_missing = [&](const std::string& table, const std::vector<std::string>& wanted) {
        if (version == 0) return;
        const auto have = columns_of(s, table);
        for (const auto& column : wanted) {
          if (!have.contains(column)) exec(s, "ALTER TABLE \"" + table + "\" ADD COLUMN \"" + column + "\"");
        }
      };
      for (const auto& table : definition.mirror_tables) {
        const auto statements = layout::mirror_table_statements(table);
        // The first statement creates the table. The rest wait until the missing columns are in
        // place, because a statement such as an index may name a column that an older table lacks.
        exec(s, statements[0]);
        add_missing(table.table, table.columns);
        for (std::size_t i = 1; i < statements.size(); ++i) exec(s, statements[i]);
      }
      for (const auto& table : definition.local_tables) {
        const auto statements = layout::local_table_statements(table);
        exec(s, statements[0]);
        // Local table columns are records rather than plain strings, so their names are collected
        // for add_missing.
        std::vector<std::string> names;
        for (const auto& column : table.columns) names.push_back(column.name);
        add_missing(table.table, names);
        for (std::size_t i = 1; i < statements.size(); ++i) exec(s, statements[i]);
      }
      if (version >= 1) {
        // Repairs rows written before the flag was kept. The NULL test covers a column that was
        // added a moment ago: a weighted product with NULL or 0 becomes 1, and a product of
        // another type keeps its value.
        exec(s, "UPDATE products SET is_weighted = 1 WHERE product_type = 'weighted' AND (is_weighted IS NULL OR "
                "is_weighted = 0)");
      }
      exec(s, "PRAGMA user_version = " + std::to_string(definition.schema_version));
    }
    // These statements run on every open, outside the version check, so they must be harmless on
    // tables that already exist.
    for (const auto& table : definition.document_tables) {
      for (const auto& statement : layout::document_table_statements(table)) exec(s, statement);
    }
  }

  std::filesystem::path root_;
};

TEST_F(DbCommandsEndToEnd, OpeningSequenceOnAFreshDatabaseThenWorkThatPersists) {
  {
    // The inner scope ends this session before the second one starts, so what is read later has to
    // come from disk.
    InvokeSession s(environment());
    open_and_migrate(s);
    std::set<std::string> tables;
    for (const auto& row : query(s, "SELECT name FROM sqlite_master WHERE type = 'table'")) tables.insert(row["name"]);
    const auto& definition = layout::local_layout();
    for (const auto& t : definition.mirror_tables) EXPECT_TRUE(tables.contains(t.table)) << t.table;
    for (const auto& t : definition.local_tables) EXPECT_TRUE(tables.contains(t.table)) << t.table;
    for (const auto& t : definition.document_tables) EXPECT_TRUE(tables.contains(t.table)) << t.table;
    // The loops above would also pass on empty lists. These counts pin the layout's size, so
    // adding a table or a products column means changing the numbers here too.
    EXPECT_EQ(definition.mirror_tables.size(), 39u);
    EXPECT_EQ(definition.local_tables.size(), 12u);
    EXPECT_EQ(definition.document_tables.size(), 15u);
    EXPECT_EQ(query(s, "PRAGMA user_version")[0]["user_version"], 19);
    EXPECT_EQ(columns_of(s, "products").size(), 51u);
    // In LIKE an underscore matches any single character, so the pattern accepts any name with at
    // least one character before the word updated.
    const auto indexes = query(s, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%_updated'");
    std::set<std::string> updated;
    for (const auto& row : indexes) updated.insert(row["name"]);
    EXPECT_EQ(updated.size(), 36u + 1u);  // 36 mirror tables, and held_invoices' own
    EXPECT_FALSE(updated.contains("idx_products_category_updated"));
    EXPECT_FALSE(updated.contains("idx_warehouses_updated"));

    // Writes, a batch and a bulk upsert.
    EXPECT_EQ(exec(s, "INSERT INTO local_meta (key, value) VALUES ($1, $2)", {"mobile_sync_bootstrapped", "1"}),
              json::parse(R"({"last_insert_id":1,"rows_affected":1})"));
    // A statement may be an object with sql and params or an array that starts with the SQL text;
    // this batch mixes both. The UPDATE finds the client inserted just before it, so the answer
    // has one affected row for each: [1,1].
    auto batch = s.call("execute_sqlite_batch_tx",
                        {{"dbName", kDb},
                         {"statements", json::array({{{"sql", "INSERT INTO clients (id, client_name) VALUES ($1, $2)"},
                                                      {"params", {"c1", "سامر"}}},
                                                     json::array({"UPDATE clients SET phone = '1' WHERE id = 'c1'"})})}});
    EXPECT_EQ(ok(batch), json::parse("[1,1]"));
    json rows = json::array();
    // Values follow the order of the columns argument: i = 3 gives ["p3", "tea 3", 1.5].
    for (int i = 0; i < 100; ++i) rows.push_back({"p" + std::to_string(i), "tea " + std::to_string(i), i * 0.5});
    auto upserted = s.call("db_upsert_bulk", {{"dbName", kDb},
                                              {"table", "products"},
                                              {"columns", {"id", "product_name", "sale_price"}},
                                              {"rows", rows}});
    EXPECT_EQ(ok(upserted), 100);
    // An exit code of 0 shows that the first process ended normally before its data is read again.
    EXPECT_EQ(s.finish(), 0);
  }
  // A new process sees everything.
  InvokeSession s(environment());
  open_and_migrate(s);
  EXPECT_EQ(query(s, "SELECT count(*) n FROM products")[0]["n"], 100);
  EXPECT_EQ(query(s, "SELECT client_name, phone FROM clients"), json::parse(R"([{"client_name":"سامر","phone":"1"}])"));
  EXPECT_EQ(query(s, "SELECT value FROM local_meta WHERE key = ?", {"mobile_sync_bootstrapped"}),
            json::parse(R"([{"value":"1"}])"));
}

TEST_F(DbCommandsEndToEnd, OpeningSequenceUpgradesAnOlderDatabase) {
  {
    InvokeSession s(environment());
    ok(s.call("db_open", {{"dbName", kDb}}));
    // Builds an old database by hand with two cut-down tables. The other layout tables are absent,
    // so the upgrade has to create some tables and extend others.
    exec(s, "CREATE TABLE products (id TEXT PRIMARY KEY, product_name, product_type, is_weighted)");
    exec(s, "INSERT INTO products VALUES ('w', 'cheese', 'weighted', 0), ('u', 'tea', 'unit', 0)");
    exec(s, "CREATE TABLE offline_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, client_uuid TEXT, type TEXT)");
    // Any version from 1 to 18 would reach both the column check and the is_weighted repair; 0
    // would skip them.
    exec(s, "PRAGMA user_version = 17");
  }
  InvokeSession s(environment());
  open_and_migrate(s);
  EXPECT_EQ(query(s, "PRAGMA user_version")[0]["user_version"], 19);
  EXPECT_EQ(columns_of(s, "products").size(), 51u);
  EXPECT_TRUE(columns_of(s, "offline_queue").contains("next_attempt_at"));
  // Both rows began with 0. Only w is of type weighted, so it alone turns to 1.
  EXPECT_EQ(query(s, "SELECT id, is_weighted FROM products ORDER BY id"),
            json::parse(R"([{"id":"u","is_weighted":0},{"id":"w","is_weighted":1}])"));
  // A database at the current version runs no migration statement.
  const json before = query(s, "SELECT count(*) n FROM sqlite_master");
  open_and_migrate(s);
  EXPECT_EQ(query(s, "SELECT count(*) n FROM sqlite_master"), before);
}

TEST_F(DbCommandsEndToEnd, BadInputGetsItsTextAndWritesNothing) {
  InvokeSession s(environment());
  ok(s.call("db_open", {{"dbName", kDb}}));
  // A real table lets the later cases get past the name checks, and it stays empty if no rejected
  // command leaves a row behind.
  exec(s, "CREATE TABLE products (id TEXT PRIMARY KEY, name)");
  struct Case {
    std::string command;
    json args;
    std::string error;  // exact, or a prefix when it ends with "…"
  };
  const std::string long_name(129, 'a');
  // Positions in the messages count from 0: row #1 is the second row, with one value for two
  // columns, and statement #1 is the insert into nowhere. The valid insert before that one must be
  // rolled back. A single row of two strings needs json::array, since nlohmann would read {{"1",
  // "x"}} as the object {"1": "x"}.
  const std::vector<Case> cases = {
      {"db_open", {{"dbName", ""}}, "SQLite database name must not be empty"},
      {"db_open", {{"dbName", "sqlite:"}}, "SQLite database name must not be empty"},
      {"db_query", {{"dbName", " a.db"}, {"sql", "SELECT 1"}}, "SQLite database name must not contain leading or trailing whitespace"},
      {"db_exec", {{"dbName", "sqlite:a/b.db"}, {"sql", "SELECT 1"}}, "invalid SQLite database name: sqlite:a/b.db"},
      {"db_close", {{"dbName", "a..b.db"}}, "invalid SQLite database name: a..b.db"},
      {"db_open", {{"dbName", "c:a.db"}}, "invalid SQLite database name: c:a.db"},
      {"db_open", {{"dbName", "SQLITE:a.db"}}, "invalid SQLite database name: SQLITE:a.db"},
      {"db_open", {{"dbName", "."}}, "invalid SQLite database filename: ."},
      {"db_upsert_bulk", {{"dbName", kDb}, {"table", long_name}, {"columns", {"id"}}, {"rows", {{"1"}}}},
       "invalid SQL identifier length: " + long_name},
      {"db_upsert_bulk", {{"dbName", kDb}, {"table", "1products"}, {"columns", {"id"}}, {"rows", {{"1"}}}},
       "SQL identifier must start with ASCII letter or underscore: 1products"},
      {"db_upsert_bulk", {{"dbName", kDb}, {"table", "products"}, {"columns", {"id", "na me"}}, {"rows", json::array({json::array({"1", "x"})})}},
       "SQL identifier contains disallowed characters: na me"},
      {"db_upsert_bulk",
       {{"dbName", kDb}, {"table", "products"}, {"columns", {"id", "name"}}, {"rows", {{"1", "x"}, {"2"}}}},
       "bulk upsert row #1 length (1) does not match columns length (2)"},
      {"execute_sqlite_batch_tx",
       {{"dbName", kDb},
        {"statements",
         {{{"sql", "INSERT INTO products VALUES ('a', 1)"}}, {{"sql", "INSERT INTO nowhere VALUES (1)"}},
          {{"sql", "INSERT INTO products VALUES ('b', 2)"}}}}},
       "SQLite statement #1 failed: no such table: nowhere"},
      {"db_exec", {{"dbName", kDb}, {"sql", "INSERT INTO products VALUES (:id, 1)"}, {"params", {"x"}}},
       "SQLite exec failed: unsupported parameter name :id…"},
      {"db_exec", {{"dbName", kDb}, {"sql", "INSERT INTO products VALUES ('c', 1); DELETE FROM products"}},
       "SQLite exec failed: SQL text holds more than one statement…"},
      {"db_query", {{"dbName", kDb}, {"sql", "SELECT ?32767"}}, "SQLite query failed: …"},
      {"db_query", {{"dbName", kDb}}, "invalid args `sql` for command `db_query`: …"},
      {"db_query", {{"dbName", kDb}, {"sql", "SELECT 1"}, {"params", "x"}}, "invalid args `params` for command `db_query`: …"},
      {"db_backup", {{"dbName", kDb}, {"destFilename", "a/b.db"}}, "invalid backup filename: a/b.db"},
      {"execute_sqlite_batch_tx", {{"dbName", kDb}, {"statements", "x"}},
       "invalid args `statements` for command `execute_sqlite_batch_tx`: invalid type: string \"x\", expected a "
       "sequence"},
      {"execute_sqlite_batch_tx",
       {{"dbName", kDb}, {"statements", json::array({json::object({{"params", json::array()}})})}},
       "invalid args `statements` for command `execute_sqlite_batch_tx`: missing field `sql`"},
      {"db_upsert_bulk", {{"dbName", kDb}, {"table", "products"}, {"columns", {"id", 7}}, {"rows", {{"1"}}}},
       "invalid args `columns` for command `db_upsert_bulk`: invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    const std::string text = error(s.call(c.command, c.args));
    if (c.error.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, so cutting three leaves the prefix: "SQLite query
      // failed: …" is checked as "SQLite query failed: ".
      EXPECT_TRUE(text.starts_with(c.error.substr(0, c.error.size() - 3))) << c.command << ": " << text;
    } else {
      EXPECT_EQ(text, c.error) << c.command;
    }
  }
  // An oversized statement: more placeholders than SQLite binds.
  std::string many = "SELECT ?";
  // One placeholder plus 32766 more makes 32767, one above SQLite's default limit.
  for (int i = 1; i < 32767; ++i) many += ",?";
  EXPECT_TRUE(error(s.call("db_query", {{"dbName", kDb}, {"sql", many}})).starts_with("SQLite query failed: "));
  // Covers all the cases at once, including row 'a' from the batch that failed at its second
  // statement.
  EXPECT_EQ(query(s, "SELECT count(*) n FROM products")[0]["n"], 0);

  // Every JSON kind as a parameter.
  const json kinds = json::parse(R"([null, true, -7, 18446744073709551615, 2.5, "نص", [1, {"b": 2, "a": 1}], {"z": 0}])");
  // True arrives as 1. The large number exceeds the signed 64-bit maximum of 9223372036854775807,
  // so it is bound as a real. Arrays and objects are bound as JSON text; their keys come back
  // sorted because nlohmann's default object already orders them before sending.
  const json row = query(s, "SELECT typeof($1) t1, $2 b, $3 i, typeof($4) t4, $5 r, $6 s, $7 a, $8 o", kinds)[0];
  EXPECT_EQ(row, json::parse(R"({"t1":"null","b":1,"i":-7,"t4":"real","r":2.5,"s":"نص","a":"[1,{\"a\":1,\"b\":2}]","o":"{\"z\":0}"})"));
}

TEST_F(DbCommandsEndToEnd, EmptyBatchAndUpsertCreateNoFile) {
  InvokeSession s(environment());
  // Nothing has opened the database yet, so empty work has to be answered before a connection is
  // made; opening one would create the file that the last check rules out.
  EXPECT_EQ(ok(s.call("execute_sqlite_batch_tx", {{"dbName", kDb}, {"statements", json::array()}})), json::array());
  EXPECT_EQ(ok(s.call("db_upsert_bulk", {{"dbName", kDb}, {"table", "x"}, {"columns", {"id"}}, {"rows", json::array()}})), 0);
  // Closing a database that was never opened is no error and answers null.
  EXPECT_EQ(ok(s.call("db_close", {{"dbName", kDb}})), nullptr);
  EXPECT_FALSE(std::filesystem::exists(db_file()));
}

TEST_F(DbCommandsEndToEnd, SimultaneousFirstOpensAndACloseDuringALongRead) {
  InvokeSession s(environment());
  // send() gives back an id without waiting for the result, so the two opens can overlap. They use
  // the prefixed and the bare name, and equal paths show that both mean one file.
  const int first = s.send("db_open", {{"dbName", kDb}});
  const int second = s.send("db_open", {{"dbName", "kesto_web_e2e.db"}});
  EXPECT_EQ(ok(s.answer(first))["path"], ok(s.answer(second))["path"]);

  // Counting to four million keeps the query busy, so the close is meant to arrive while it is
  // still running.
  const int read = s.send("db_query", {{"dbName", kDb},
                                       {"sql", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                               "WHERE x < 4000000) SELECT count(*) n FROM c"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the read has its connection by then
  const int close = s.send("db_close", {{"dbName", kDb}});
  // Closing waits for the read, which finishes whole.
  EXPECT_EQ(ok(s.answer(close)), nullptr);
  EXPECT_EQ(ok(s.answer(read)), json::parse(R"([{"n":4000000}])"));
  // No db_open comes in between: a query after a close opens the database again by itself.
  EXPECT_EQ(query(s, "SELECT 1 one"), json::parse(R"([{"one":1}])"));  // reopened
}

TEST_F(DbCommandsEndToEnd, FourReadersAndAWriterLoseNothing) {
  InvokeSession s(environment());
  exec(s, "CREATE TABLE soak (id INTEGER PRIMARY KEY, v)");
  constexpr int writes = 400;
  std::vector<int> write_ids;
  std::vector<int> read_ids;
  // Everything is sent before the first answer is collected, so requests pile up and can overlap.
  // Every fourth write goes through the batch command, making 100 batches and 300 plain inserts,
  // and four reads follow each write, 1600 in all.
  for (int i = 0; i < writes; ++i) {
    if (i % 4 == 0) {
      write_ids.push_back(s.send("execute_sqlite_batch_tx",
                                 {{"dbName", kDb},
                                  {"statements", {{{"sql", "INSERT INTO soak (v) VALUES ($1)"}, {"params", {i}}}}}}));
    } else {
      write_ids.push_back(s.send("db_exec", {{"dbName", kDb}, {"sql", "INSERT INTO soak (v) VALUES ($1)"}, {"params", {i}}}));
    }
    for (int r = 0; r < 4; ++r) read_ids.push_back(s.send("db_query", {{"dbName", kDb}, {"sql", "SELECT count(*) n FROM soak"}}));
  }
  for (int id : write_ids) ok(s.answer(id));
  for (int id : read_ids) {
    const json rows = ok(s.answer(id));
    // The order in which reads and writes run is not fixed, so a read may see any count from 0 to
    // 400.
    const auto n = rows[0]["n"].get<int>();
    EXPECT_GE(n, 0);
    EXPECT_LE(n, writes);
  }
  // Each write stores its own loop index. A total of 400 shows that none was lost, and 400
  // distinct values show that none was stored twice in place of another.
  EXPECT_EQ(query(s, "SELECT count(*) n, count(DISTINCT v) d FROM soak"), json::parse(R"([{"d":400,"n":400}])"));
}

class DamagedDatabase : public DbCommandsEndToEnd {
 protected:
  // Prepares a database with one row in the queue, one in its journal and a large table to damage.
  // The filler is created last, so its pages go to the end of the file, away from the queue: 2000
  // rows of 1000 bytes, four to a 4096-byte page, take about 500 pages.
  void write_outbox_and_filler() {
    InvokeSession s(environment());
    open_and_migrate(s);
    exec(s, "INSERT INTO offline_queue (client_uuid, type, status, payload_json, created_at) VALUES ('j1', 'sale', "
            "'pending', '{}', 1)");
    exec(s, "INSERT INTO offline_queue_journal (job_id, client_uuid, status, payload_json) VALUES (1, 'j1', "
            "'pending', '{}')");
    exec(s, "CREATE TABLE filler (id INTEGER PRIMARY KEY, data BLOB)");
    exec(s, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO filler (data) SELECT randomblob(1000) FROM n");
    // Moves the write-ahead log into the main file and empties it. Otherwise the newest pages
    // could still be in the log, and damage to the main file might not be seen.
    ok(s.call("db_wal_checkpoint", {{"dbName", kDb}, {"truncate", true}}));
    EXPECT_EQ(s.finish(), 0);
  }
};

TEST_F(DamagedDatabase, OverwrittenPagesAreRescuedQuarantinedAndReplaced) {
  write_outbox_and_filler();
  // Counts pages of 4096 bytes, SQLite's default page size.
  const auto pages = static_cast<int>(std::filesystem::file_size(db_file()) / 4096);
  {
    // Opening with in and out together keeps the existing content; out alone would truncate the
    // file.
    std::fstream out(db_file(), std::ios::in | std::ios::out | std::ios::binary);
    // Damage starts 300 pages before the end and covers 100, so it falls within the filler. The
    // header, the schema and the queue tables stay readable, which is what makes a rescue
    // possible.
    out.seekp(static_cast<std::streamoff>(pages - 300) * 4096);
    const std::string garbage(100 * 4096, '\x5a');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  InvokeSession s(environment());
  const json report = ok(s.call("db_health_check", {{"dbName", kDb}}));
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["needs_rebootstrap"], true);
  // One row from offline_queue and one from offline_queue_journal.
  EXPECT_EQ(report["rescued_outbox_count"], 2);
  const std::filesystem::path rescue = report["rescued_outbox_path"].get<std::string>();
  const std::filesystem::path copy = report["corrupt_backup_path"].get<std::string>();
  EXPECT_EQ(rescue.parent_path(), data_dir() / "recovery");
  EXPECT_TRUE(std::filesystem::exists(copy));
  std::ifstream in(rescue);
  const json rescued = json::parse(in);
  EXPECT_EQ(rescued["offline_queue"][0]["client_uuid"], "j1");
  EXPECT_EQ(rescued["db_name"], kDb);
  // The next commands work on a fresh database.
  EXPECT_EQ(query(s, "SELECT count(*) n FROM sqlite_master"), json::parse(R"([{"n":0}])"));
  // The replacement holds no tables at all, so a caller told needs_rebootstrap has to run the
  // opening sequence again.
  EXPECT_EQ(ok(s.call("db_health_check", {{"dbName", kDb}}))["ok"], true);
}

TEST_F(DamagedDatabase, AFileThatIsNotSqliteIsQuarantined) {
  // No session has run yet, so the test creates the folder itself.
  std::filesystem::create_directories(config_dir());
  std::ofstream(db_file(), std::ios::binary) << std::string(10000, 'k');
  InvokeSession s(environment());
  const json report = ok(s.call("db_health_check", {{"dbName", kDb}}));
  EXPECT_EQ(report["needs_rebootstrap"], true);
  // A file of repeated letters has no SQLite header, so there are no tables to rescue from and the
  // path is null. The bad file is still kept as a copy, and db_size_bytes reports its 10000 bytes.
  EXPECT_EQ(report["rescued_outbox_path"], nullptr);
  EXPECT_EQ(report["db_size_bytes"], 10000);
  EXPECT_TRUE(std::filesystem::exists(report["corrupt_backup_path"].get<std::string>()));
  ok(s.call("db_open", {{"dbName", kDb}}));
  EXPECT_EQ(query(s, "PRAGMA quick_check"), json::parse(R"([{"quick_check":"ok"}])"));
}

TEST_F(DamagedDatabase, ALockedDatabaseIsLeftAlone) {
  {
    // Creates a sound database and ends the session, so the test's own connection can take the
    // lock without competition.
    InvokeSession s(environment());
    exec(s, "CREATE TABLE t (a)");
  }
  auto holder = offline::db::Connection::open(db_file(), offline::db::Connection::Mode::read_write,
                                              std::chrono::milliseconds(1000));
  ASSERT_TRUE(holder);
  // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read. The exclusive locking
  // mode keeps them out as well, so the health check cannot get at the file.
  ASSERT_TRUE(holder->execute("PRAGMA locking_mode = EXCLUSIVE"));
  ASSERT_TRUE(holder->execute("BEGIN EXCLUSIVE"));
  InvokeSession s(environment());
  const json report = ok(s.call("db_health_check", {{"dbName", kDb}}));
  // A lock is not damage: the check reports failure but asks for no rebuild, leaves the file in
  // place and writes no recovery folder.
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["needs_rebootstrap"], false);
  EXPECT_EQ(report["corrupt_backup_path"], nullptr);
  EXPECT_TRUE(std::filesystem::exists(db_file()));
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "recovery"));
  ASSERT_TRUE(holder->execute("COMMIT"));
}

TEST_F(DbCommandsEndToEnd, RecordsWriteTheirMembersInTheirOwnOrder) {
  InvokeSession s(environment());
  // Compares raw text, because parsed JSON objects are equal whatever their member order. The path
  // goes through dump() to get the same quoting and escaping as in the answer. A negative
  // cache_size is in KiB, so -16000 means 16000 KiB.
  EXPECT_EQ(s.call_text("db_open", {{"dbName", kDb}}),
            R"({"ok":{"db_name":"sqlite:kesto_web_e2e.db","path":)" + json(db_file().string()).dump() +
                R"(,"journal_mode":"wal","cache_size":-16000}})");
  exec(s, "CREATE TABLE t (a)");
  EXPECT_EQ(s.call_text("db_exec", {{"dbName", kDb}, {"sql", "INSERT INTO t VALUES (1)"}}),
            R"({"ok":{"rows_affected":1,"last_insert_id":1}})");
  // A truncating checkpoint leaves the log at zero bytes, hence the zero counts here and the
  // wal_size_bytes of 0 further down.
  EXPECT_EQ(s.call_text("db_wal_checkpoint", {{"dbName", kDb}, {"truncate", true}}),
            R"({"ok":{"busy":0,"log_frames":0,"checkpointed_frames":0}})");
  // Read after the checkpoint, once the inserted row is in the main file, so the size matches what
  // the health check reports.
  const auto db_size = std::filesystem::file_size(db_file());
  EXPECT_EQ(s.call_text("db_health_check", {{"dbName", kDb}}),
            R"({"ok":{"ok":true,"quick_check":"ok","db_size_bytes":)" + std::to_string(db_size) +
                R"(,"wal_size_bytes":0,"needs_rebootstrap":false,"corrupt_backup_path":null,)"
                R"("rescued_outbox_path":null,"rescued_outbox_count":0,"quarantine_failed":false}})");
}

TEST_F(DbCommandsEndToEnd, CheckpointAndBackup) {
  InvokeSession s(environment());
  exec(s, "CREATE TABLE t (a)");
  exec(s, "INSERT INTO t VALUES (1)");
  // Without the truncate argument the log keeps its frames after they are copied, so log_frames
  // stays above 0; the truncating call that follows reports zeros.
  const json passive = ok(s.call("db_wal_checkpoint", {{"dbName", kDb}}));
  EXPECT_EQ(passive["busy"], 0);
  EXPECT_GT(passive["log_frames"].get<int>(), 0);
  const json truncated = ok(s.call("db_wal_checkpoint", {{"dbName", kDb}, {"truncate", true}}));
  EXPECT_EQ(truncated, json::parse(R"({"busy":0,"checkpointed_frames":0,"log_frames":0})"));
  // With no destFilename the program makes up the name itself, starting with the database's stem
  // and _backup_. A given name, as in the next call, is used unchanged in the same folder.
  const std::filesystem::path backup = ok(s.call("db_backup", {{"dbName", kDb}})).get<std::string>();
  EXPECT_EQ(backup.parent_path(), data_dir() / "backups");
  EXPECT_TRUE(backup.filename().string().starts_with("kesto_web_e2e_backup_"));
  const json named = ok(s.call("db_backup", {{"dbName", kDb}, {"destFilename", "pre_unified_1.db"}}));
  EXPECT_EQ(named, (data_dir() / "backups" / "pre_unified_1.db").string());
}

}  // namespace
}  // namespace kesto::app
