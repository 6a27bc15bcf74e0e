// The projection queries on a shop database built from the shared layout:
// probes, row conversion, keys stored as integers, chunked IN lists, name
// maps, stored sale payment lines, the outbox and the run's one snapshot.

#include <gtest/gtest.h>

#include <charconv>
#include <random>

#include "kesto/core/decimal.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/db/pool.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/projections/client_statement.hpp"
#include "kesto/offline/projections/fund_statement.hpp"
#include "kesto/offline/projections/overlaid_rows.hpp"
#include "kesto/offline/projections/queries.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using testing::run;

// Runs the projection queries against a real SQLite database file. Rows are written through conn_,
// mostly in raw SQL, and read back through a ReadSnapshot begun on a pool for the same file, so a
// write shows only in a snapshot begun after it. The later tests open pools of their own and read
// repeatedly through them, to show that whatever a connection keeps between reads still follows
// changes to the schema and the outbox. The closing tests need no database and check how counts of
// cents become doubles.
class ProjectionQueries : public testing::ProjectionShop {
 protected:
  // Every call begins a new snapshot, so a test that writes after one call needs another call to
  // see the write. The checks are EXPECT because a gtest ASSERT returns without a value and cannot
  // stand in a function that returns one.
  ReadSnapshot snapshot() {
    auto pools = db::get_or_open_pools(file_);
    EXPECT_TRUE(pools.has_value());
    auto snap = ReadSnapshot::begin(*pools->read);
    EXPECT_TRUE(snap.has_value()) << snap.error();
    return std::move(*snap);
  }
};

TEST_F(ProjectionQueries, ProbesAndRows) {
  run(conn_, "CREATE VIEW a_view AS SELECT 1");
  auto snap = snapshot();
  EXPECT_TRUE(*sqlite_table_exists(snap, "sales"));
  // A view can be selected from like a table, but the probe answers for tables alone.
  EXPECT_FALSE(*sqlite_table_exists(snap, "a_view"));
  EXPECT_FALSE(*sqlite_table_exists(snap, "nothing"));
  // One row covers the conversions. Keys come out sorted, not in column order; of the two columns
  // named x the later value, 4, stays; 9e999 overflows to infinity, which JSON cannot hold, and
  // becomes null; a blob becomes base64 text.
  const auto rows = run_projection_query(snap, "SELECT 1 AS b, 2 AS a, 3 AS x, 4 AS x, 9e999 AS r, x'616263' AS blob");
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ((*rows)[0].dump(), R"({"a":2,"b":1,"blob":"YWJj","r":null,"x":4})");
  const auto missing = run_projection_query(snap, "SELECT * FROM \"nothing\"");
  ASSERT_FALSE(missing.has_value());
  // A statement that cannot be prepared is an error holding SQLite's own message, not an empty
  // result. Callers that accept a missing table must therefore probe for it first.
  EXPECT_EQ(missing.error(), "SQLite projection query failed: no such table: nothing");
}

TEST_F(ProjectionQueries, AnIdParameterFindsBothStorageClasses) {
  // The fund column keeps the storage class it is given: row a holds the integer 7 and row b the
  // text '7', which SQLite does not treat as equal.
  run(conn_, "INSERT INTO sales (id, fund, amount) VALUES ('a', 7, 1), ('b', '7', 2), ('c', 8, 3)");
  auto snap = snapshot();
  // The one id given is bound twice, as text to ?1 and as an integer to ?2, so the OR finds rows a
  // and b. The query below names ?1 alone and finds only the text row b.
  const auto rows = run_projection_query(snap, "SELECT id FROM sales WHERE fund = ?1 OR fund = ?2 ORDER BY id", "7");
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(json(*rows).dump(), R"([{"id":"a"},{"id":"b"}])");
  const auto text_only = run_projection_query(snap, "SELECT id FROM sales WHERE fund = ?1", "7");
  EXPECT_EQ(json(*text_only).dump(), R"([{"id":"b"}])");
  EXPECT_EQ(canonical_integer_id("7"), 7);
  EXPECT_EQ(canonical_integer_id("-12"), -12);
  // An id has an integer form only if that integer prints back as the very same text. "07" would
  // come back as "7" and "-0" as "0", so they could match rows of another id; the twenty nines do
  // not fit in 64 bits.
  for (const char* odd : {"07", "+7", "7.0", "", "-", "-0", "99999999999999999999", "7a"}) {
    EXPECT_EQ(canonical_integer_id(odd), std::nullopt) << odd;
  }
}

TEST_F(ProjectionQueries, RowsWhereInMatchIntegerKeysAndChunk) {
  run(conn_, "INSERT INTO sale_payments (id, sale, amount) VALUES ('p1', 7, 5), ('p2', '8', 6), ('p3', 9, 1)");
  run(conn_, "UPDATE sale_payments SET is_deleted = 1 WHERE id = 'p3'");
  auto snap = snapshot();
  // "7" finds the integer key of p1 and "8" the text key of p2, so both storage classes are
  // searched. "x" has no integer form and simply matches nothing, and p3 is left out because it is
  // marked deleted.
  const auto rows = load_rows_where_in(snap, "sale_payments", "sale", {"7", "8", "9", "x"}, "ORDER BY id");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0]["id"], "p1");

  // 401 ids: the last needs a statement of its own.
  std::vector<std::string> ids;
  // None of these 400 ids matches a row, so the single row expected below can come only from the
  // statement that carries the last id. If the remainder after a full chunk were dropped, the
  // result would be empty.
  for (int i = 0; i < 400; ++i) ids.push_back("k" + std::to_string(i));
  ids.push_back("7");
  const auto chunked = load_rows_where_in(snap, "sale_payments", "sale", ids, "");
  ASSERT_TRUE(chunked.has_value());
  EXPECT_EQ(chunked->size(), 1u);

  // A missing table gives no rows instead of an error, with or without ids to look for.
  EXPECT_TRUE(load_rows_where_in(snap, "missing_table", "sale", {}, "")->empty());
  EXPECT_TRUE(load_rows_where_in(snap, "missing_table", "sale", {"7"}, "")->empty());
  // The table exists here, so a failure of the statement itself must come through as an error that
  // names the table, and not be taken for an empty result.
  const auto broken = load_rows_where_in(snap, "sale_payments", "sale", {"7"}, "ORDER BY no_column");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "SQLite IN query on 'sale_payments' failed: no such column: no_column");
}

TEST_F(ProjectionQueries, NameMapsSkipUnreadableNames) {
  // Client 2 has a null name, 3 an empty one and 4 a number, and none of them counts as a name.
  // Client 5 is deleted and its name has spaces around it.
  run(conn_, "INSERT INTO clients (id, client_name, is_deleted) VALUES ('1', 'سعيد', 0), ('2', NULL, 0), "
             "('3', '', 0), ('4', 44, 0), ('5', ' خالد ', 1)");
  auto snap = snapshot();
  const auto names = load_id_name_map(snap, "clients", "client_name", {"1", "2", "3", "4", "5", "6"});
  ASSERT_TRUE(names.has_value());
  // Ids without a readable name, and id 6 with no row, are absent from the map and not mapped to
  // empty text, so a caller has to handle a missing key. A deleted client keeps its name here,
  // spaces included.
  EXPECT_EQ(*names, (IdNameMap{{"1", "سعيد"}, {"5", " خالد "}}));
  EXPECT_TRUE(load_id_name_map(snap, "no_table", "name", {})->empty());
}

TEST_F(ProjectionQueries, StoredPaymentLinesAttachToSales) {
  run(conn_, "INSERT INTO sale_payments (id, sale, amount, payment_method) VALUES "
             "('p1', 7, 5, 'cash'), ('p2', 'u8', 6, 'bank'), ('p3', 8, 7, 'cash'), ('p4', 'own', 1, 'cash')");
  auto snap = snapshot();
  // The four sales cover the ways to a line: 7 by its id, with an empty payments list that does
  // not count as having lines; 8 by its id and by its client_uuid; 9 by its client_uuid alone; and
  // "own", which already has a line, so the stored p4 must not replace it.
  std::vector<ProjectionRow> sales = {
      {{"id", "7"}, {"payments", json::array()}},
      {{"id", "8"}, {"client_uuid", "u8"}},
      {{"id", "9"}, {"client_uuid", "u8"}},
      {{"id", "own"}, {"payments", {{{"amount", 2}}}}},
  };
  const auto attached = attach_sale_payment_lines(snap, sales);
  ASSERT_TRUE(attached.has_value());
  EXPECT_EQ((*attached)[0]["payments"].size(), 1u);
  EXPECT_EQ((*attached)[1]["payments"][0]["id"], "p3");  // its id wins over its client_uuid
  EXPECT_EQ((*attached)[2]["payments"][0]["id"], "p2");
  EXPECT_EQ((*attached)[3]["payments"][0]["amount"], 2);
}

TEST_F(ProjectionQueries, OutboxRowsBecomeOperations) {
  // Rows 2 and 3 have a null and an empty type and are dropped, while the blank type of row 4 is
  // kept as it stands. The other rows mix nulls, blanks, numbers and broken JSON to show what each
  // field falls back to.
  run(conn_, "INSERT INTO offline_queue (id, type, status, payload_json, client_uuid, entity_id, created_at, "
             "optimistic_delta_json, before_snapshot_json) VALUES "
             "(1, 'sale', NULL, ' {\"a\":1} ', '  ', 42, 5, '', 'not json'), "
             "(2, NULL, 'pending', '{}', NULL, NULL, 1, NULL, NULL), "
             "(3, '', 'pending', '{}', NULL, NULL, 1, NULL, NULL), "
             "(4, '  ', 'failed', '[1]', 'u', 'e', NULL, NULL, '{\"b\":2}'), "
             "(5, 'payment', 'syncing', 'nope', NULL, NULL, 'late', NULL, NULL)");
  auto snap = snapshot();
  const auto ops = load_pending_outbox_ops(snap);
  ASSERT_TRUE(ops.has_value());
  ASSERT_EQ(ops->size(), 3u);
  EXPECT_EQ((*ops)[0].type, "  ");  // a null created_at sorts first
  EXPECT_EQ((*ops)[0].before_snapshot, (json{{"b", 2}}));
  // The payload '[1]' is valid JSON but not an object, so it reads as an empty object and code
  // that looks up members needs no check of its own.
  EXPECT_EQ((*ops)[0].payload, json::object());
  // A null status reads as pending. Failed and syncing operations are loaded as well, as the first
  // and last entries show.
  EXPECT_EQ((*ops)[1].status, "pending");
  EXPECT_EQ((*ops)[1].payload, (json{{"a", 1}}));
  // A blank client_uuid counts as none, whereas the empty delta two lines below stays an empty
  // text. The integer entity_id becomes the text "42", and a before snapshot that does not parse
  // is dropped without failing the load.
  EXPECT_EQ((*ops)[1].client_uuid, std::nullopt);
  EXPECT_EQ((*ops)[1].entity_id, "42");
  EXPECT_EQ((*ops)[1].optimistic_delta_json, "");
  EXPECT_EQ((*ops)[1].before_snapshot, std::nullopt);
  // The text 'late' reads as 0 yet its row comes last: the order is that of the stored values,
  // where SQLite puts nulls first, then numbers, then texts. Sorting again by the value read would
  // move it ahead of row 1.
  EXPECT_EQ((*ops)[2].created_at, 0);
  EXPECT_EQ((*ops)[2].status, "syncing");

  run(conn_, "DROP TABLE offline_queue");
  // The first snapshot still shows the table, so the check needs a second one begun after the
  // drop.
  auto after = snapshot();
  EXPECT_TRUE(load_pending_outbox_ops(after)->empty());
}

// A projection reads the operations of its types and those whose delta
// may name its balances; a value that is not text is kept, read as the
// operation reads it.
TEST_F(ProjectionQueries, AnInterestKeepsWhatCanReachItsRowsOrBalances) {
  // Kept are 1 for its type, 3 for a delta that names clients, 5 because its escaped key reads as
  // clients once the JSON is decoded, and 6 and 7 for a blob where text is usual. Dropped are 2,
  // which has no delta, 4, whose delta names funds only, and 8, because types are compared with
  // their case. A plain search of the delta's text would lose row 5.
  run(conn_, "INSERT INTO offline_queue (id, type, status, payload_json, created_at, optimistic_delta_json) VALUES "
             "(1, 'sale', 'pending', '{}', 1, NULL), "
             "(2, 'expense', 'pending', '{}', 2, NULL), "
             "(3, 'expense_edit', 'pending', '{}', 3, '{\"clients\":{\"7\":\"5.00\"}}'), "
             "(4, 'expense_edit', 'pending', '{}', 4, '{\"funds\":{\"1\":\"5.00\"}}'), "
             "(5, 'product_edit', 'pending', '{}', 5, '{\"\\u0063lients\":{\"7\":\"1.00\"}}'), "
             "(6, x'73616c65', 'pending', '{}', 6, NULL), "
             "(7, 'stock_movement', 'pending', '{}', 7, x'00'), "
             "(8, 'SALE', 'pending', '{}', 8, NULL)");
  auto snap = snapshot();
  constexpr std::array<std::string_view, 2> kTypes = {"sale", "payment"};
  const auto ops = load_pending_outbox_ops(snap, {kTypes, "clients"});
  ASSERT_TRUE(ops.has_value()) << ops.error();
  std::vector<std::optional<std::int64_t>> ids;
  for (const auto& op : *ops) ids.push_back(op.id);
  EXPECT_EQ(ids, (std::vector<std::optional<std::int64_t>>{1, 3, 5, 6, 7}));
  // Without an interest nothing is filtered, which shows that the three missing rows were held
  // back by the interest and not by their contents.
  EXPECT_EQ(load_pending_outbox_ops(snap)->size(), 8u);
}

TEST_F(ProjectionQueries, OneRunReadsOneSnapshot) {
  run(conn_, "INSERT INTO sales (id, amount) VALUES ('1', 1)");
  auto snap = snapshot();
  EXPECT_EQ(run_projection_query(snap, "SELECT id FROM sales")->size(), 1u);
  // A sync commits between two statements of the run.
  run(conn_, "INSERT INTO sales (id, amount) VALUES ('2', 2)");
  run(conn_, "INSERT INTO offline_queue (type, created_at) VALUES ('sale', 1)");
  EXPECT_EQ(run_projection_query(snap, "SELECT id FROM sales")->size(), 1u);
  // The outbox was not read before the commit, but it belongs to the same snapshot and must still
  // look empty. Otherwise a run could lay a new operation over stored rows older than it.
  EXPECT_TRUE(load_pending_outbox_ops(snap)->empty());
  auto next = snapshot();
  EXPECT_EQ(run_projection_query(next, "SELECT id FROM sales")->size(), 2u);
}

// A connection keeps the names of the tables and the statements it reads
// rows with: a table made or dropped and a column added on another
// connection show in the next snapshot, the rows read whole holding the
// new column.
TEST_F(ProjectionQueries, KeptNamesAndStatementsFollowTheSchema) {
  run(conn_, "INSERT INTO sales (id, fund, amount) VALUES ('s1', '7', 10)");
  run(conn_, "INSERT INTO sale_payments (id, sale, amount) VALUES ('p1', 's1', 5)");
  // The edit targets s1, so the sale passes through the overlay: its stored amount of 10 is read
  // as "12.00" in every round below.
  run(conn_, "INSERT INTO offline_queue (id, type, status, entity_id, payload_json, created_at) VALUES "
             "(1, 'sale_edit', 'pending', 's1', '{\"id\":\"s1\",\"amount\":\"12.00\"}', 1)");
  // The test uses a pool of its own and keeps it for all the reads, so that names and statements
  // kept from one read are there to go stale in the next.
  auto pool = db::Pool::open({.file = file_, .mode = db::Connection::Mode::read_only});
  ASSERT_TRUE(pool.has_value()) << pool.error().message;
  constexpr std::array<std::string_view, 1> kColumns = {"amount"};
  // Whether the made table exists, the members of the stored line and of
  // the sale the outbox reaches, on one snapshot of the pool.
  const auto read = [&] {
    auto snap = ReadSnapshot::begin(**pool);
    EXPECT_TRUE(snap.has_value()) << snap.error();
    const bool exists = *sqlite_table_exists(*snap, "made_later");
    const auto lines = load_rows_where_in(*snap, "sale_payments", "sale", {"s1"}, "");
    EXPECT_TRUE(lines.has_value() && lines->size() == 1u);
    auto ops = shared_pending_outbox_ops(*snap, {std::array<std::string_view, 1>{"sale_edit"}, "funds"});
    EXPECT_TRUE(ops.has_value());
    PendingOverlay overlay = *kept_pending_overlay(*snap, *ops);
    json sale;
    // Only the amount column is asked for, but a row the outbox touches is handed over whole. That
    // is why note_x is expected in the sale once the column exists.
    const auto streamed = for_each_overlaid_row(*snap, overlay, *ops, {"sales", "sale", "sale_date", true},
                                                "(fund = ?1 OR fund = ?2)", "7", kColumns,
                                                [&](const ProjectionRow& row, std::int64_t, bool overlaid) -> Status {
                                                  EXPECT_TRUE(overlaid);
                                                  sale = row;
                                                  return {};
                                                });
    EXPECT_TRUE(streamed.has_value()) << streamed.error();
    json stored_line;
    // note_x is asked for before the column exists. The line then comes without that member, and
    // after the column is added it comes with a null, since the stored row has no value for it.
    constexpr std::array<std::string_view, 2> kLineColumns = {"amount", "note_x"};
    const auto stored = for_each_stored_sale_line(*snap, kLineColumns, [&](const std::string& key, const ProjectionRow& line) {
      EXPECT_EQ(key, "s1");
      stored_line = line;
    });
    EXPECT_TRUE(stored.has_value()) << stored.error();
    return std::tuple(exists, lines.value_or(std::vector<ProjectionRow>{{}}).front().contains("note_x"),
                      sale.contains("note_x"), sale.value("amount", json()), stored_line);
  };
  const json line = {{"amount", 5}};
  const json noted = {{"amount", 5}, {"note_x", nullptr}};
  EXPECT_EQ(read(), std::tuple(false, false, false, json("12.00"), line));
  // The second read runs with names and statements already kept and must answer the same before
  // the schema changes.
  EXPECT_EQ(read(), std::tuple(false, false, false, json("12.00"), line));
  run(conn_, "CREATE TABLE made_later (id TEXT)");
  run(conn_, "ALTER TABLE sale_payments ADD COLUMN note_x TEXT");
  run(conn_, "ALTER TABLE sales ADD COLUMN note_x TEXT");
  // Three things have to be noticed at once: the new table, the new column in rows read whole, and
  // the new column in a line read by named columns.
  EXPECT_EQ(read(), std::tuple(true, true, true, json("12.00"), noted));
  run(conn_, "DROP TABLE made_later");
  // Dropping the table must be noticed too, so a name once found cannot be remembered for good.
  EXPECT_EQ(read(), std::tuple(false, true, true, json("12.00"), noted));
  (*pool)->close();
}

// The operations a connection keeps are read again after any change to a
// job, written on the reading connection itself or on another one: every
// statement answers as one read on a fresh connection does.
TEST_F(ProjectionQueries, KeptOutboxOperationsFollowEveryChangeToAJob) {
  // The client statement says when it was written: one moment for all of them.
  const core::ScopedClockOverride clock(std::chrono::sys_days(std::chrono::year{2024} / 6 / 1));
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', 0)");
  run(conn_, "INSERT INTO funds (id, fund_name) VALUES ('1', 'الصندوق')");
  run(conn_, "INSERT INTO sales (id, client, fund, amount, payment_type, sale_date) VALUES "
             "('s1', 7, 1, 10, 'cash', '2024-01-01')");
  const auto open_pool = [this] {
    auto pool = db::Pool::open({.file = file_});
    EXPECT_TRUE(pool.has_value()) << pool.error().message;
    return std::move(*pool);
  };
  // The answers of the statements read on one snapshot of the pool.
  const auto answers = [](db::Pool& pool) {
    auto snap = ReadSnapshot::begin(pool);
    EXPECT_TRUE(snap.has_value()) << snap.error();
    auto client = local_client_statement_text(*snap, {.client_id = "7"});
    EXPECT_TRUE(client.has_value()) << client.error();
    auto fund = local_fund_statement(*snap, {.fund_id = "1"}, "2024-06-01");
    EXPECT_TRUE(fund.has_value()) << fund.error();
    // Both statements are joined into one text, so a single comparison covers the client's and the
    // fund's answer.
    return client.value_or("") + "\n" + fund.value_or(json()).dump();
  };
  // This pool both writes and reads, while the registry's read pool only reads. Between them the
  // two rounds cover a change made on the reading pool itself and one made elsewhere.
  auto own = open_pool();
  auto registry = db::get_or_open_pools(file_);
  ASSERT_TRUE(registry.has_value()) << registry.error();
  const auto write_on_own = [&](const std::string& sql) {
    auto lease = own->acquire();
    ASSERT_TRUE(lease.has_value());
    ASSERT_TRUE((*lease)->execute(sql).has_value());
  };
  const auto write_elsewhere = [&](const std::string& sql) { run(conn_, sql); };
  // The changes run in order on one job: added, its status changed, its payload changed from 40 to
  // 45, then deleted. The text 40 occurs only in the amount, so replace touches nothing else. The
  // delete also frees id 1 for the second round.
  const std::string changes[] = {
      "INSERT INTO offline_queue (id, type, status, payload_json, created_at) VALUES (1, 'sale', 'pending', "
      "'{\"client_uuid\":\"u1\",\"client\":\"7\",\"fund\":\"1\",\"amount\":40,\"payment_type\":\"cash\","
      "\"sale_date\":\"2024-01-02\"}', 1)",
      "UPDATE offline_queue SET status = 'failed' WHERE id = 1",
      "UPDATE offline_queue SET payload_json = replace(payload_json, '40', '45') WHERE id = 1",
      "DELETE FROM offline_queue WHERE id = 1",
  };
  // The two lambdas have different types, and the list needs a single one, hence the std::function
  // around each.
  for (const auto& write : {std::function<void(const std::string&)>(write_on_own), std::function<void(const std::string&)>(write_elsewhere)}) {
    for (const auto& change : changes) {
      SCOPED_TRACE(change);
      // Both pools are read before the change, so each has had the chance to keep operations that
      // the change makes out of date.
      const std::string before = answers(*own);
      EXPECT_EQ(answers(*registry->read), before);
      write(change);
      // A pool opened after the change has nothing kept from before it, so its answer is the
      // reference for the other two.
      auto fresh_pool = open_pool();
      const std::string fresh = answers(*fresh_pool);
      fresh_pool->close();
      // The change has to alter the answer, or a reader still using its old operations would pass
      // the two checks below.
      EXPECT_NE(fresh, before);
      EXPECT_EQ(answers(*own), fresh);
      EXPECT_EQ(answers(*registry->read), fresh);
    }
  }
  own->close();
}

TEST(ProjectionValues, CentsAsDoublesAndTodaysDate) {
  EXPECT_EQ(cents_to_f64(0), 0.0);
  EXPECT_EQ(cents_to_f64(1), 0.01);
  EXPECT_EQ(cents_to_f64(-150), -1.5);
  EXPECT_EQ(cents_to_f64(1999), 19.99);
  EXPECT_EQ(date_prefix_slice("2024-05-01T10:00:00Z"), "2024-05-01");
}

// The double of an amount is the one its two-decimal text reads as, on
// both sides of the largest count a double holds exactly.
TEST(ProjectionValues, CentsAsDoublesReadAsTheirText) {
  // The expected value comes from writing the count exactly as decimal text and parsing that,
  // which gives the double nearest to the true amount: 1999 becomes "19.99" and then 19.99.
  const auto read = [](Int128 cents) {
    const std::string text = core::decimal_to_string(cents, 2);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  };
  // Up to 2^53 every whole number has its own double. Above it the count itself may be rounded on
  // conversion, and dividing by 100 then rounds a second time, which can miss the nearest double;
  // the amounts around and beyond this bound check for that.
  constexpr Int128 kExact = Int128{1} << 53;
  std::vector<Int128> amounts = {1,         5,          10,          15,          35,         105,
                                 999,       1005,       123456789,   4503599627370495, kExact - 1, kExact,
                                 kExact + 1, kExact * 3 + 7, Int128{1} << 80};
  std::mt19937_64 random(53);
  // The shift runs from 0 to 59 over and over, so the amounts range from full 64-bit values down
  // to 5-bit ones of at most 31 cents. The fixed seed gives the same amounts on each run.
  for (int i = 0; i < 2000; ++i) amounts.push_back(static_cast<Int128>(random() >> (i % 60)));
  for (const Int128 cents : amounts) {
    for (const Int128 signed_cents : {cents, -cents}) {
      EXPECT_EQ(cents_to_f64(signed_cents), read(signed_cents)) << core::decimal_to_string(signed_cents, 2);
    }
  }
}

}  // namespace
}  // namespace kesto::offline::projections
