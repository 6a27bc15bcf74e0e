/*
 * Runs JSON values into SQLite and back through an in-memory database. Most tests go through one
 * helper that prepares a statement, binds a JSON list to its parameters and reads the rows as a
 * JSON array, so that the expected result is a short text. The others look at the limits around
 * that path: nesting depth, parameter names and numbers, Base64 for blobs, and statements that
 * must not be prepared.
 */
#include <array>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "kesto/offline/db/base64.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::db {
namespace {

using nlohmann::json;

// An in-memory database belongs to its connection alone, so every test starts empty and nothing is
// left on disk. EXPECT is used here and in query because the fatal ASSERT forms need a function
// that returns void.
Connection memory_db() {
  auto conn = Connection::open(":memory:", Connection::Mode::read_write_create, std::chrono::milliseconds(100));
  EXPECT_TRUE(conn.has_value());
  return std::move(*conn);
}

// With the default null for params nothing is bound, which suits SQL without parameters; a
// parameter left in the text then reads as NULL.
json query(Connection& conn, const std::string& sql, const json& params = nullptr) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << (stmt ? "" : stmt.error().message);
  auto bound = bind_json_params(*stmt, params);
  EXPECT_TRUE(bound.has_value()) << (bound ? "" : bound.error().message);
  auto rows = rows_to_json_array(*stmt);
  EXPECT_TRUE(rows.has_value());
  return *rows;
}

TEST(RowToJson, ValuesByStorageClassWithMembersInNameOrder) {
  auto conn = memory_db();
  // The columns are selected as b, a, c, d, e but come out sorted, since a json object keeps its
  // members in name order. The blob has the two bytes 00 and FF, which Base64 writes as AP8=.
  const json rows = query(conn, "SELECT 1 AS b, 2.5 AS a, NULL AS c, x'00FF' AS d, 'hi' AS e");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dump(), R"({"a":2.5,"b":1,"c":null,"d":"AP8=","e":"hi"})");
}

TEST(RowToJson, RepeatedColumnKeepsTheLaterValue) {
  auto conn = memory_db();
  EXPECT_EQ(query(conn, "SELECT 1 AS x, 2 AS x").dump(), R"([{"x":2}])");
}

TEST(RowToJson, NonFiniteRealInvalidTextAndEmptyBlob) {
  auto conn = memory_db();
  // 1e999 is too large for a double and becomes infinity, which JSON cannot express, so it reads
  // as null. The byte FF is not valid UTF-8, so that text is null too. An empty blob stays an
  // empty string and is not confused with NULL.
  const json rows = query(conn, "SELECT 1e999 AS inf, -1e999 AS ninf, CAST(x'FF61' AS TEXT) AS bad, x'' AS empty");
  EXPECT_EQ(rows[0].dump(), R"({"bad":null,"empty":"","inf":null,"ninf":null})");
}

TEST(RowToJson, StoredClassDecidesNotTheDeclaredType) {
  auto conn = memory_db();
  // Column v has no declared type, so SQLite converts nothing on insert: '12' stays text and 12
  // stays an integer.
  ASSERT_TRUE(conn.execute("CREATE TABLE t (id TEXT PRIMARY KEY, v)"));
  ASSERT_TRUE(conn.execute("INSERT INTO t VALUES ('a', '12'), ('b', 12)"));
  EXPECT_EQ(query(conn, "SELECT v FROM t ORDER BY id").dump(), R"([{"v":"12"},{"v":12}])");
}

// One row object refilled row by row gives each row as a fresh one does,
// whatever class each column held in the row before (a long text after a
// short one, a number or NULL after a text, invalid UTF-8 after valid).
TEST(ForEachJsonRowOf, ARefilledRowReadsAsAFreshOne) {
  auto conn = memory_db();
  const std::string sql =
      "WITH v(n, a, b, c, kept) AS (VALUES (1, 'short', 'x', 'skip', 1), (2, 'a text longer than any kept in place', NULL, 'skip', 0),"
      " (3, 7, 'y', 'skip', 1), (4, NULL, 2.5, 'skip', 1), (5, x'00FF', CAST(x'C328' AS TEXT), 'skip', 1),"
      " (6, '', 'z', 'skip', 1), (7, 'again', x'', 'skip', 1)) SELECT * FROM v";
  // Only these three columns go into the row objects; c and kept are read from the query but left
  // out.
  constexpr std::array<std::string_view, 3> kColumns = {"a", "b", "n"};
  auto fresh = conn.prepare(sql + " WHERE kept = 1");
  ASSERT_TRUE(fresh.has_value());
  const auto expected = rows_to_json_array_of(*fresh, kColumns);
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(expected->size(), 6u);
  auto refilled = conn.prepare(sql);
  ASSERT_TRUE(refilled.has_value());
  json rows = json::array();
  // Column 4 is kept, so the filter drops row 2 and six of the seven rows arrive, the same ones
  // that WHERE kept = 1 selects above. The callback must copy the row, because the same object is
  // refilled for the next one.
  const auto kept = for_each_json_row_of(
      *refilled, kColumns, [](const Statement& stmt) { return sqlite3_column_int(stmt.get(), 4) == 1; },
      [&rows](const json& row) { rows.push_back(row); });
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(rows.dump(), expected->dump());
}

TEST(BindJsonParam, StoresEachJsonKind) {
  auto conn = memory_db();
  // The fifth value is 2^63 - 1, the largest integer SQLite stores, and the sixth is one more, so
  // it is bound as a real. Booleans become 1 and 0, and arrays and objects become their compact
  // JSON text.
  const json params = json::parse(R"([null, true, false, -5, 9223372036854775807, 9223372036854775808,
                                      1.5, "text", [1, "a"], {"b": 1, "a": 2}])");
  const json rows = query(conn,
                          "SELECT typeof(?1) t1, typeof(?2) t2, ?2 v2, ?3 v3, ?4 v4, typeof(?5) t5, ?5 v5,"
                          " typeof(?6) t6, ?6 v6, ?7 v7, ?8 v8, ?9 v9, ?10 v10",
                          params);
  const json& row = rows[0];
  EXPECT_EQ(row["t1"], "null");
  EXPECT_EQ(row["t2"], "integer");
  EXPECT_EQ(row["v2"], 1);
  EXPECT_EQ(row["v3"], 0);
  EXPECT_EQ(row["v4"], -5);
  EXPECT_EQ(row["t5"], "integer");
  EXPECT_EQ(row["v5"], 9223372036854775807LL);
  EXPECT_EQ(row["t6"], "real");
  EXPECT_EQ(row["v6"].get<double>(), 9223372036854775808.0);
  EXPECT_EQ(row["v7"], 1.5);
  EXPECT_EQ(row["v8"], "text");
  EXPECT_EQ(row["v9"], R"([1,"a"])");
  EXPECT_EQ(row["v10"], R"({"a":2,"b":1})");
}

// Arrays nested `levels` deep, built without recursion.
json nested_arrays(int levels) {
  // The pointer follows the innermost array. Each array gets exactly one element, so no later push
  // moves the one it points to. One level gives [], two give [[]], and n levels print as 2n
  // characters.
  json root = json::array();
  json* at = &root;
  for (int i = 1; i < levels; ++i) {
    at->push_back(json::array());
    at = &at->back();
  }
  return root;
}

TEST(BindJsonParam, RefusesValuesNestedDeeperThan128Levels) {
  auto conn = memory_db();
  auto stmt = conn.prepare("SELECT length(?1) AS n");
  ASSERT_TRUE(stmt);
  // 129 is the first depth refused; 70000 lies far beyond it and must end in the same error.
  for (const int levels : {129, 70000}) {
    const auto bound = bind_json_param(*stmt, 1, nested_arrays(levels));
    ASSERT_FALSE(bound) << levels;
    EXPECT_EQ(bound.error(), "failed to serialize JSON parameter: nested deeper than 128 levels");
  }
  // 128 levels are still accepted: 128 opening and 128 closing brackets make the length 256.
  EXPECT_EQ(query(conn, "SELECT length(?1) AS n", json::array({nested_arrays(128)})), json::parse(R"([{"n":256}])"));
}

TEST(BindJsonParams, MapsParametersByNumber) {
  auto conn = memory_db();
  const json params = json::array({10, 20, 30});
  struct Case {
    std::string sql;
    std::string rows;
  };
  // The list holds 10, 20 and 30, so a numbered parameter n reads n times ten. In the case with ?2
  // at both ends, these two give 20, while the bare marks between them count on their own and give
  // 10 and then 20.
  const std::vector<Case> cases = {
      {"SELECT ? a, ? b", R"([{"a":10,"b":20}])"},
      {"SELECT $2 a, $1 b, $2 c", R"([{"a":20,"b":10,"c":20}])"},
      {"SELECT ?3 a, ?1 b", R"([{"a":30,"b":10}])"},
      // Each "?" takes the value after the previous "?"'s, whatever
      // numbered parameters stand between them (SQLite gives this "?" the
      // index 4 and leaves 1 and 2 unused).
      {"SELECT ?3 a, ? b", R"([{"a":30,"b":10}])"},
      {"SELECT ?, ?3 a, ? b", R"([{"?":10,"a":30,"b":20}])"},
      {"SELECT ?2 a, ? b, ? c, ?2 d", R"([{"a":20,"b":10,"c":20,"d":20}])"},
      {"SELECT $2 a, ? b", R"([{"a":20,"b":10}])"},
      // A "?" in a quoted text, a quoted name or a comment is no parameter.
      {"SELECT ?3 a, '?' AS \"?\", '?' AS [x?], ? /* ? */ b -- ?\n", R"([{"?":"?","a":30,"b":10,"x?":"?"}])"},
      {"SELECT ?3 a, 'it''s ?' s, ? b", R"([{"a":30,"b":10,"s":"it's ?"}])"},
      {"SELECT ?2 a$1, ? b", R"([{"a$1":20,"b":10}])"},
      // The first number beyond the list stops binding: it and all later stay NULL.
      {"SELECT $1 a, $4 b, $2 c", R"([{"a":10,"b":null,"c":null}])"},
      {"SELECT 1 a", R"([{"a":1}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(query(conn, c.sql, params).dump(), c.rows) << c.sql;
  // A null or empty list binds nothing and is no error.
  EXPECT_EQ(query(conn, "SELECT ? a", nullptr).dump(), R"([{"a":null}])");
  EXPECT_EQ(query(conn, "SELECT ? a", json::array()).dump(), R"([{"a":null}])");
}

TEST(BindJsonParams, RefusesNamedParameters) {
  auto conn = memory_db();
  // SQLite itself accepts these names, so prepare succeeds and the refusal comes when the
  // parameters are bound. In the last case one named parameter is enough to refuse the statement,
  // even after a valid ?1.
  for (const std::string sql : {"SELECT :x", "SELECT @x", "SELECT $x", "SELECT ?1, $name"}) {
    auto stmt = conn.prepare(sql);
    ASSERT_TRUE(stmt) << sql;
    auto bound = bind_json_params(*stmt, json::array({1}));
    ASSERT_FALSE(bound) << sql;
    EXPECT_TRUE(bound.error().statement_error);
    EXPECT_NE(bound.error().message.find("unsupported parameter name"), std::string::npos);
  }
}

TEST(Base64, StandardAlphabetWithPadding) {
  auto encode = [](std::string_view text) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  // The bytes FB FF split into the six-bit groups 62, 63 and 60, which covers the two symbols +
  // and / that the other cases do not reach.
  EXPECT_EQ(encode("\xFB\xFF"), "+/8=");
}

TEST(EncodeRows, CompactText) {
  EXPECT_EQ(encode_rows_response(json::parse(R"([{"b":1,"a":"x"}])")), R"([{"a":"x","b":1}])");
  EXPECT_EQ(encode_rows_response(json::array()), "[]");
}

TEST(Prepare, RefusesASecondStatementButNotTrailingComments) {
  auto conn = memory_db();
  EXPECT_TRUE(conn.prepare("SELECT 1;"));
  EXPECT_TRUE(conn.prepare("SELECT 1; -- done\n /* really */ ;"));
  auto two = conn.prepare("SELECT 1; SELECT 2");
  ASSERT_FALSE(two);
  EXPECT_NE(two.error().message.find("more than one statement"), std::string::npos);
  // The table does not exist, so the second statement could not be compiled either; the whole text
  // is still refused.
  EXPECT_FALSE(conn.prepare("SELECT 1; DROP TABLE missing"));
}

TEST(Connection, BoundParameterLimitIs32766) {
  auto conn = memory_db();
  // Preparing is enough to meet the limit, since SQLite checks the number of a parameter while it
  // parses the statement.
  EXPECT_TRUE(conn.prepare("SELECT ?32766"));
  auto over = conn.prepare("SELECT ?32767");
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().message.find("32766"), std::string::npos) << over.error().message;
}

}  // namespace
}  // namespace kesto::offline::db
