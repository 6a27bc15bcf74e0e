/*
 * Runs the database commands (open, query, exec, batch, bulk upsert, close) against a real SQLite
 * file and checks their JSON results, their error texts and their effect on the table change
 * counters. The fixture's query and exec helpers record a test failure when the command fails, so
 * cases that expect an error call the command functions directly. Many cases take versions()
 * first, act, and then compare both the counters and the rows. Commands open the database on first
 * use, so few cases need to open it themselves.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/database_commands.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/db/registry.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::db {
namespace {

using nlohmann::json;
using namespace std::string_literals;

class DatabaseCommands : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the database is closed while its folder
  // object still exists. The result is dropped because a test may have closed the database
  // already, which also counts as success.
  void TearDown() override { (void)close_database(config(), name); }

  std::filesystem::path config() const { return folder / "config"; }
  // The file that name resolves to: the "sqlite:" prefix is dropped and the rest is a file
  // directly inside the config folder.
  std::filesystem::path db_path() const { return config() / "kesto_web_t.db"; }

  nlohmann::ordered_json query(const std::string& sql, const json& params = nullptr) {
    auto rows = query_database(config(), name, sql, params);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the test goes on with a null JSON value.
    EXPECT_TRUE(rows) << sql << ": " << (rows ? "" : rows.error());
    return rows ? *rows : nlohmann::ordered_json();
  }
  nlohmann::ordered_json exec(const std::string& sql, const json& params = nullptr) {
    auto result = exec_database(config(), name, sql, params);
    EXPECT_TRUE(result) << sql << ": " << (result ? "" : result.error());
    return result ? *result : nlohmann::ordered_json();
  }
  // Versions of the four mirrored tables.
  std::vector<std::uint64_t> versions() {
    std::vector<std::uint64_t> out;
    // Follows the order of mirrored_tables, so index 0 is products, the entry the cases below look
    // at.
    for (auto table : mirrored_tables) out.push_back(table_version(db_path(), table));
    return out;
  }

  testing::TempFolder folder;
  std::string name = "sqlite:kesto_web_t.db";
};

TEST_F(DatabaseCommands, OpenCreatesAWalDatabase) {
  auto opened = open_database(config(), name);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ((*opened)["db_name"], name);
  EXPECT_EQ((*opened)["path"], db_path().string());
  EXPECT_EQ((*opened)["journal_mode"], "wal");
  // SQLite reads a negative cache size as KiB instead of pages, so this is 16000 KiB.
  EXPECT_EQ((*opened)["cache_size"], -16000);
  std::vector<std::string> keys;
  for (auto& [key, value] : opened->items()) keys.push_back(key);
  // ordered_json keeps the order of insertion, so this fixes the order of the keys as well as
  // their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"db_name", "path", "journal_mode", "cache_size"}));
  EXPECT_TRUE(std::filesystem::exists(db_path()));
}

TEST_F(DatabaseCommands, NameErrorsComeBackUnchanged) {
  auto opened = open_database(config(), "sqlite:a/b.db");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "invalid SQLite database name: sqlite:a/b.db");
}

TEST_F(DatabaseCommands, QueryAndExecRouteAndMoveCounters) {
  exec("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT)");
  const auto before = versions();
  auto inserted = exec("INSERT INTO products (name) VALUES ($1)", json::array({"tea"}));
  EXPECT_EQ(inserted.dump(), R"({"rows_affected":1,"last_insert_id":1})");
  EXPECT_EQ(versions()[0], before[0] + 1);

  EXPECT_EQ(query("SELECT * FROM products").dump(), R"([{"id":1,"name":"tea"}])");
  EXPECT_EQ(query("SELECT * FROM products", json::array()).size(), 1u);
  EXPECT_EQ(versions()[0], before[0] + 1);  // reads move nothing

  // RETURNING makes this write give back rows, so it is sent through the query command. It still
  // has to count as a write: the counter goes from before + 1 to before + 2.
  EXPECT_EQ(query("UPDATE products SET name = 'milk' RETURNING name").dump(), R"([{"name":"milk"}])");
  EXPECT_EQ(versions()[0], before[0] + 2);

  auto none = exec("UPDATE products SET name = 'x' WHERE id = 99");
  EXPECT_EQ(none["rows_affected"], 0);
  // SQLite keeps the last inserted rowid of a connection until its next insert, so an UPDATE that
  // matches no row still reports the 1 of the "tea" row.
  EXPECT_EQ(none["last_insert_id"], 1);
}

TEST_F(DatabaseCommands, FailuresCarryTheirPrefixesAndMoveNothing) {
  exec("CREATE TABLE products (id INTEGER PRIMARY KEY)");
  const auto before = versions();
  struct Case {
    bool use_exec;
    std::string sql;
    json params;
    std::string prefix;
  };
  // SQLite compiles one statement at a time and leaves the rest of the text, so a second statement
  // must be refused or it would be dropped silently. The s suffix builds the string with its full
  // length; a plain literal would end at the NUL and test a shorter text.
  const std::vector<Case> cases = {
      {false, "SELECT * FROM missing", nullptr, "SQLite query failed: no such table: missing"},
      {true, "INSERT INTO products VALUES (1, 2)", nullptr, "SQLite exec failed: "},
      {false, "UPDATE products SET id = :x", json::array({1}), "SQLite query failed: unsupported parameter name"},
      {true, "DELETE FROM products; DELETE FROM products", nullptr, "SQLite exec failed: SQL text holds more"},
      {false, "SELECT 1; SELECT 2", nullptr, "SQLite query failed: SQL text holds more"},
      // SQLite would stop reading at the NUL and run what comes before it.
      {true, "DELETE FROM products\0 WHERE id = 1"s, nullptr, "SQLite exec failed: SQL text must not contain a NUL byte"},
      {false, "UPDATE products SET id = 2\0; SELECT 1"s, nullptr,
       "SQLite query failed: SQL text must not contain a NUL byte"},
  };
  for (const auto& c : cases) {
    const bool failed = c.use_exec ? !exec_database(config(), name, c.sql, c.params)
                                   : !query_database(config(), name, c.sql, c.params);
    ASSERT_TRUE(failed) << c.sql;
    // The command runs a second time to get its error text, which works because the first failure
    // changed nothing. The assertion above comes first, as error() may only be read from a failed
    // result.
    const std::string error = c.use_exec ? exec_database(config(), name, c.sql, c.params).error()
                                         : query_database(config(), name, c.sql, c.params).error();
    EXPECT_TRUE(error.starts_with(c.prefix)) << c.sql << ": " << error;
  }
  EXPECT_EQ(versions(), before);
}

TEST_F(DatabaseCommands, AStatementThatOnlyLooksLikeAReadCannotWrite) {
  exec("CREATE TABLE t (a)");
  // The classifier takes any PRAGMA without "=" for a read.
  auto result = query_database(config(), name, "PRAGMA user_version(5)", nullptr);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("SQLite query failed: ")) << result.error();
  EXPECT_EQ(query("PRAGMA user_version").dump(), R"([{"user_version":0}])");
}

TEST_F(DatabaseCommands, BatchIsAtomicAndBumpsOncePerTableAfterCommit) {
  exec("CREATE TABLE products (id INTEGER PRIMARY KEY, n)");
  exec("CREATE TABLE clients (id INTEGER PRIMARY KEY)");
  std::vector<std::string> order;
  std::mutex order_mutex;
  const auto key = database_registry_key(db_path());
  const auto committed_rows = std::make_shared<std::vector<nlohmann::ordered_json>>();
  const std::string db_name = name;
  const auto config_dir = config();
  register_table_change_listener(std::make_shared<const TableChangeListener>(
      [&, key](const std::filesystem::path& database, const std::string& table, std::uint64_t) {
        // The listener stays registered after this test, when order and the other locals it refers
        // to are gone. The key is captured by value, so this check touches none of them and bumps
        // of other databases return here.
        if (database != key) return;
        std::lock_guard lock(order_mutex);
        order.push_back(table);
        // Listeners run after the commit and may query.
        committed_rows->push_back(*query_database(config_dir, db_name, "SELECT count(*) c FROM products", nullptr));
      }));
  std::vector<SqlStatement> batch = {
      {"INSERT INTO products (n) VALUES ($1)", json::array({1})},
      {"INSERT INTO clients DEFAULT VALUES", nullptr},
      {"UPDATE products SET n = n + 1", json::array()},
  };
  auto counts = execute_batch(config(), name, batch);
  ASSERT_TRUE(counts) << counts.error();
  // One count per statement, in batch order. The UPDATE changes the single row that the first
  // statement inserted in the same transaction.
  EXPECT_EQ(counts->dump(), "[1,1,1]");
  {
    // The block gives the mutex back before the next batch runs, since the listener would need it
    // for any bump.
    std::lock_guard lock(order_mutex);
    // Statements 0 and 2 both write products, yet it is bumped once, at the place of its first
    // write.
    EXPECT_EQ(order, (std::vector<std::string>{"products", "clients"}));
    // The count was taken inside the products bump. A read on another connection sees no
    // uncommitted row, so a bump sent before the commit would have recorded 0.
    EXPECT_EQ((*committed_rows)[0].dump(), R"([{"c":1}])");
    order.clear();
  }

  std::vector<SqlStatement> failing = {
      {"INSERT INTO products (n) VALUES (5)", nullptr},
      {"INSERT INTO nowhere VALUES (1)", nullptr},
      {"INSERT INTO clients DEFAULT VALUES", nullptr},
  };
  auto failed = execute_batch(config(), name, failing);
  ASSERT_FALSE(failed);
  // Statements are numbered from zero, so #1 is the second. The count of 1 below is the row of the
  // first batch: the insert of 5 had no error of its own but was rolled back.
  EXPECT_TRUE(failed.error().starts_with("SQLite statement #1 failed: no such table: nowhere")) << failed.error();
  EXPECT_EQ(query("SELECT count(*) c FROM products").dump(), R"([{"c":1}])");
  std::lock_guard lock(order_mutex);
  // products was written before the failure, but a batch that rolls back must not announce any
  // table.
  EXPECT_TRUE(order.empty());
}

// The layer owns the transactions: a caller's COMMIT in a batch would end
// the batch's transaction early and leave later statements in autocommit.
TEST_F(DatabaseCommands, TransactionControlIsRefusedInEveryCommand) {
  exec("CREATE TABLE t (a)");
  const std::string cause = "transaction control statements are not allowed; "
                            "every statement and every batch runs in a transaction of its own";
  // Lower case, extra words, a leading comment and a trailing semicolon are included, so the check
  // cannot rest on comparing the whole text or its first characters.
  for (const std::string sql : {"BEGIN", "begin immediate", "COMMIT", "END", "ROLLBACK", "SAVEPOINT s", "RELEASE s",
                                "ROLLBACK TO s", "/* note */ BEGIN;"}) {
    SCOPED_TRACE(sql);
    auto executed = exec_database(config(), name, sql, nullptr);
    ASSERT_FALSE(executed);
    EXPECT_EQ(executed.error(), "SQLite exec failed: " + cause);
    auto queried = query_database(config(), name, sql, nullptr);
    ASSERT_FALSE(queried);
    EXPECT_EQ(queried.error(), "SQLite query failed: " + cause);

    // The refused statement stands between two good inserts, with a failing one at the end. Had a
    // COMMIT run, row 1 would be permanent and the error would name statement #3. Instead the
    // error names #1 and the count below is 0.
    auto batch = execute_batch(config(), name,
                               {{"INSERT INTO t VALUES (1)", nullptr}, {sql, nullptr}, {"INSERT INTO t VALUES (2)", nullptr},
                                {"INSERT INTO nope VALUES (3)", nullptr}});
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error(), "SQLite statement #1 failed: " + cause);
    EXPECT_EQ(query("SELECT count(*) c FROM t").dump(), R"([{"c":0}])");
  }
  // The layer's own transactions still work, and no refused BEGIN lingers.
  ASSERT_TRUE(execute_batch(config(), name, {{"INSERT INTO t VALUES (1)", nullptr}}));
  exec("INSERT INTO t VALUES (2)");
  // Closing before the count makes it read from a new connection. A row left in an open
  // transaction would be rolled back with its connection and be missing from the 2.
  ASSERT_TRUE(close_database(config(), name));
  EXPECT_EQ(query("SELECT count(*) c FROM t").dump(), R"([{"c":2}])");
}

TEST_F(DatabaseCommands, BatchOfReadsMovesNoCounter) {
  exec("CREATE TABLE products (id)");
  const auto before = versions();
  auto counts = execute_batch(config(), name, {{"SELECT * FROM products", nullptr}, {"VALUES (1)", nullptr}});
  ASSERT_TRUE(counts) << counts.error();
  // A read has an entry in the result too, so the positions still match those of the statements.
  EXPECT_EQ(counts->size(), 2u);
  EXPECT_EQ(versions(), before);
}

TEST_F(DatabaseCommands, BatchBindAndStatementErrorsAreNumbered) {
  exec("CREATE TABLE t (a)");
  auto named = execute_batch(config(), name, {{"INSERT INTO t VALUES (1)", nullptr}, {"INSERT INTO t VALUES (:a)", json::array({1})}});
  ASSERT_FALSE(named);
  EXPECT_TRUE(named.error().starts_with("SQLite statement #1 failed: unsupported parameter name")) << named.error();
  // The first insert is valid, so a count of 0 shows that a parameter error in a later statement
  // undoes the earlier ones as well.
  EXPECT_EQ(query("SELECT count(*) c FROM t").dump(), R"([{"c":0}])");

  auto truncated = execute_batch(config(), name, {{"INSERT INTO t VALUES (1)", nullptr}, {"INSERT INTO t VALUES (2)\0x"s, nullptr}});
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error(), "SQLite statement #1 failed: SQL text must not contain a NUL byte");
  EXPECT_EQ(query("SELECT count(*) c FROM t").dump(), R"([{"c":0}])");
}

TEST_F(DatabaseCommands, EmptyBatchAndEmptyUpsertCreateNoFile) {
  auto counts = execute_batch(config(), name, {});
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->dump(), "[]");
  // With no rows the call returns 0 before it checks the table name; "not valid!" would otherwise
  // be refused as an identifier.
  auto upserted = upsert_bulk(config(), name, "not valid!", {"id"}, json::array(), std::nullopt);
  ASSERT_TRUE(upserted);
  EXPECT_EQ(*upserted, 0);
  EXPECT_FALSE(std::filesystem::exists(db_path()));
  // Even these empty commands create the config folder; only the database file is held back.
  EXPECT_TRUE(std::filesystem::is_directory(config()));
}

TEST_F(DatabaseCommands, UpsertInsertsUpdatesAndSkips) {
  exec("CREATE TABLE products (id TEXT PRIMARY KEY, name, price)");
  const auto before = versions();
  // The object in the second row is stored as its JSON text. json::parse sorts object keys here,
  // so it reads back with "a" before "b".
  const json rows = json::parse(R"([["1", "tea", 2.5], ["2", "milk", {"b": 1, "a": 2}]])");
  EXPECT_EQ(upsert_bulk(config(), name, "Products", {"id", "name", "price"}, rows, std::nullopt).value(), 2);
  // The same two ids again: without the conflict column they would break the primary key. Rows
  // that are updated count as well, so the result is 2.
  EXPECT_EQ(upsert_bulk(config(), name, "Products", {"id", "name", "price"}, rows, "id").value(), 2);
  // The counter moves once per call, not per row: two calls with two rows each give + 2.
  // "Products" moves the counter of products.
  EXPECT_EQ(versions()[0], before[0] + 2);
  EXPECT_EQ(query("SELECT price FROM products WHERE id = '2'").dump(), R"([{"price":"{\"a\":2,\"b\":1}"}])");

  // Only the conflict column: existing ids are skipped and not counted.
  EXPECT_EQ(upsert_bulk(config(), name, "products", {"id"}, json::parse(R"([["1"], ["3"]])"), "id").value(), 1);
  // A later row with the same key updates the earlier one.
  EXPECT_EQ(upsert_bulk(config(), name, "products", {"id", "name"}, json::parse(R"([["4", "a"], ["4", "b"]])"), "id")
                .value(),
            2);
  // Rows are applied in order: the first inserts "a", the second updates it to "b", and both are
  // counted.
  EXPECT_EQ(query("SELECT name FROM products WHERE id = '4'").dump(), R"([{"name":"b"}])");
}

TEST_F(DatabaseCommands, UpsertErrorsLeaveNothingWritten) {
  exec("CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, code UNIQUE)");
  const auto before = versions();
  struct Case {
    std::string table;
    std::vector<std::string> columns;
    std::string rows;
    std::optional<std::string> conflict;
    std::string error;
  };
  // Rows are numbered from zero, so the short row is #1. "ID" is refused beside "id", so the
  // conflict column is matched by exact case. name has no unique constraint, so SQLite rejects it
  // as a conflict target and the error is reported for row #0.
  const std::vector<Case> cases = {
      {"products", {"id", "name"}, R"([["1", "a"], ["2"]])", std::nullopt,
       "bulk upsert row #1 length (1) does not match columns length (2)"},
      {"products", {"id", "name"}, R"([["1", "a"]])", "ID", "conflict column 'ID' must be present in columns"},
      {"products", {"id", "na-me"}, R"([["1", "a"]])", std::nullopt,
       "SQL identifier contains disallowed characters: na-me"},
      {"9products", {"id"}, R"([["1"]])", std::nullopt,
       "SQL identifier must start with ASCII letter or underscore: 9products"},
      {"products", {"id", "name"}, R"([["1", "a"], ["2", null]])", std::nullopt,
       "bulk upsert row #1 into 'products' failed: NOT NULL constraint failed: products.name"},
      {"products", {"id", "name"}, R"([["1", "a"]])", "name", "bulk upsert row #0 into 'products' failed: "},
      {"missing", {"id"}, R"([["1"]])", std::nullopt, "bulk upsert row #0 into 'missing' failed: no such table"},
  };
  for (const auto& c : cases) {
    auto result = upsert_bulk(config(), name, c.table, c.columns, json::parse(c.rows), c.conflict);
    ASSERT_FALSE(result) << c.error;
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
  }
  // In the NOT NULL case row #0 was valid and only row #1 failed, so an empty table shows that the
  // whole call is undone.
  EXPECT_EQ(query("SELECT count(*) c FROM products").dump(), R"([{"c":0}])");
  EXPECT_EQ(versions(), before);
}

TEST_F(DatabaseCommands, CloseIsIdempotentAndTheNextCommandReopens) {
  exec("CREATE TABLE t (a)");
  exec("INSERT INTO t VALUES (1)");
  // Success carries a JSON null, and it is the same for an open database, one already closed and
  // one never opened.
  EXPECT_EQ(close_database(config(), name).value(), nullptr);
  EXPECT_EQ(close_database(config(), name).value(), nullptr);
  EXPECT_EQ(close_database(config(), "sqlite:never_opened.db").value(), nullptr);
  EXPECT_EQ(query("SELECT a FROM t").dump(), R"([{"a":1}])");
}

TEST_F(DatabaseCommands, CloseWaitsForALongRead) {
  exec("CREATE TABLE t (a)");
  exec("INSERT INTO t VALUES (1)");
  // This handle shares the pools the reader will use, so their state can still be examined after
  // the close has taken them out of the registry.
  auto pools = get_or_open_pools(db_path());
  ASSERT_TRUE(pools);
  std::atomic<bool> started{false};
  std::thread reader([&] {
    // A recursive query that runs for a while on the read pool; closing
    // must neither cut it off nor return while it holds its connection.
    auto rows = query_database(config(), name,
                               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
                               "SELECT count(*) n FROM c",
                               nullptr);
    // Set once the query has ended. It frees the waiting loop below if the whole read fell between
    // two looks at in_use().
    started = true;
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ((*rows)[0]["n"], 3000000);
  });
  while (pools->read->in_use() == 0 && !started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(close_database(config(), name).value(), nullptr);
  EXPECT_TRUE(pools->read->closed());
  // Checked before the join: had the close returned early, the reader's connection would still be
  // counted here.
  EXPECT_EQ(pools->read->in_use(), 0u);
  reader.join();
  EXPECT_EQ(query("SELECT a FROM t").dump(), R"([{"a":1}])");
}

TEST_F(DatabaseCommands, HandlesOfAClosedPoolFailBehindTheirPrefix) {
  exec("CREATE TABLE t (a)");
  auto pools = get_or_open_pools(db_path());
  ASSERT_TRUE(pools);
  ASSERT_TRUE(close_database(config(), name));
  EXPECT_TRUE(pools_closed(*pools));
  // The handle taken before the close is still valid as an object, but it gives out no connection
  // and does not reopen the database. Only a new command does that.
  auto lease = pools->read->acquire();
  ASSERT_FALSE(lease);
  EXPECT_EQ(lease.error().message, pool_closed_message);
}

}  // namespace
}  // namespace kesto::offline::db
