// local_operations end to end through kesto-invoke on a seeded shop: the
// figures of every filter against plain SQL over the fixture's side tables
// (never the code under test), paging edges, key order, a golden answer,
// missing tables and odd stored values.

#include <atomic>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "invoke_session.hpp"
#include "shop_folder.hpp"
#include "kesto/core/decimal.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/db/values.hpp"
#include "shop_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
using testing_support::ShopFolder;
using testing_support::scalar;
namespace db = offline::db;

// Sends local_operations requests through an InvokeSession and checks the answers in two settings.
// The first suite builds one seeded shop, shared by its tests, and holds a second, read-only
// connection to the same database file, from which the expected counts and sums are taken in SQL.
// The small shop gives each test a folder of its own, into which the test writes tables and rows
// before asking for the feed. Requests go out as JSON and come back as an object holding either
// "ok" or "error", which the helpers unwrap or pass on whole.
constexpr const char* kDb = "sqlite:shop.db";

// A missing "ok" is recorded as a non-fatal failure with the first 500 characters of the answer,
// and null is returned, so the calling test goes on running after it.
json ok(const json& answer) {
  EXPECT_TRUE(answer.contains("ok")) << answer.dump().substr(0, 500);
  return answer.contains("ok") ? answer["ok"] : json();
}

// Documents and created rows of a condition, as plain SQL. `docs` filters
// fixture_documents d (with e its effective cancelled flag), `rows` the
// created rows of fixture_jobs j.
std::int64_t expected_count(db::Connection& conn, const std::string& docs, const std::string& rows) {
  // The inner select works out e for each document: cancelled in its own row, or the target of a
  // cancel job. A create job counts by rows_added, not as one, and COALESCE turns the NULL that
  // SUM gives over no rows into 0. With both conditions "0" the result is therefore 0 + 0 and not
  // NULL.
  return scalar(conn,
                "SELECT (SELECT COUNT(*) FROM (SELECT d.*, (d.cancelled = 1 OR EXISTS (SELECT 1 FROM fixture_jobs c "
                "WHERE c.kind = 'cancel' AND c.target = d.id)) AS e FROM fixture_documents d) d WHERE d.deleted = 0 AND (" +
                    docs + ")) + (SELECT COALESCE(SUM(rows_added), 0) FROM fixture_jobs j WHERE j.kind = 'create' AND (" +
                    rows + "))");
}

// The tests share one shop and one session because the fixture is costly to repeat and the
// requests made here only read. A test that wrote to the shop would change the figures of those
// running after it.
class OperationsFeedEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ShopFolder();
    // The fixed seed gives the same shop on each run. The file must be written before the
    // read-only connection opens it, and the session comes last, so its requests find the finished
    // shop. A failed ASSERT leaves this function at once with the later pointers still null.
    ASSERT_TRUE(testing::write_shop_fixture(folder_->db_file(), {.seed = 23, .documents = 800, .jobs = 120}).has_value());
    auto conn = db::Connection::open(folder_->db_file(), db::Connection::Mode::read_only, std::chrono::milliseconds(1000));
    ASSERT_TRUE(conn.has_value());
    truth_ = new db::Connection(std::move(*conn));
    session_ = new InvokeSession(folder_->environment());
  }
  static void TearDownTestSuite() {
    // The session and the connection go before the folder that holds their database. Deleting a
    // pointer that setup never filled does nothing.
    delete session_;
    delete truth_;
    delete folder_;
  }

  // Unwraps the answer, so a test that expects an error has to call the session itself.
  static json feed(const json& params) {
    return ok(session_->call("local_operations", {{"dbName", kDb}, {"params", params}}));
  }
  // Every item of a request (one page as large as the feed).
  static json all(json params) {
    // The size has to exceed the number of items in the feed, or the figures taken from this page
    // would miss the rest. Because params is a copy, the caller's object stays as it was.
    params["page_size"] = 100000;
    return feed(params)["results"];
  }

  static inline ShopFolder* folder_ = nullptr;
  static inline db::Connection* truth_ = nullptr;
  static inline InvokeSession* session_ = nullptr;
};

TEST_F(OperationsFeedEndToEnd, CountsAndAmountsMatchTheFixture) {
  // An empty object sets no filter, so the feed holds each document not marked deleted and each
  // created row. That is what the conditions "1" and "1" select in SQL.
  const json items = all(json::object());
  EXPECT_EQ(static_cast<std::int64_t>(items.size()), expected_count(*truth_, "1", "1"));
  core::Int128 sum = 0;
  std::size_t pending = 0;
  for (const auto& item : items) {
    // Amounts are summed as whole hundredths, so no rounding enters the comparison with the cents
    // of the side tables: "1500.00" adds 150000.
    sum += *core::parse_decimal(item["amount"].get<std::string>(), 2);
    pending += item["is_pending_sync"].get<bool>() ? 1 : 0;
  }
  // A document counts with the cents of its latest edit job that carries an amount, else with its
  // own. One stored at 500 and edited to 700 and then 900 adds 900, while a later edit that
  // changes no amount leaves the 900 standing. A create job adds its cents once, however many rows
  // it made, and nothing if it made none.
  const std::int64_t expected_sum = scalar(
      *truth_,
      "SELECT (SELECT SUM(COALESCE((SELECT j.cents FROM fixture_jobs j WHERE j.kind = 'edit' AND j.target = d.id AND "
      "j.cents IS NOT NULL ORDER BY j.job DESC LIMIT 1), d.cents)) FROM fixture_documents d WHERE d.deleted = 0) + "
      "(SELECT SUM(cents) FROM fixture_jobs WHERE kind = 'create' AND rows_added > 0)");
  EXPECT_EQ(static_cast<std::int64_t>(sum), expected_sum);
  // Guards the test itself: with no pending item in the fixture, the sums could agree without the
  // queued jobs ever having been merged in.
  EXPECT_GT(pending, 0u);
}

TEST_F(OperationsFeedEndToEnd, EveryFilterAgainstSql) {
  // Each row pairs a request with two SQL conditions, one for stored documents and one for create
  // jobs, and "0" means that side adds nothing. Both spellings of a member appear, such as type
  // and opType. The week case counts seven days back from the day given, so 2024-06-10 starts at
  // 2024-06-03. The note search matches documents with an edit job that has no cents.
  const struct {
    json params;
    std::string docs;
    std::string rows;
  } cases[] = {
      {{{"type", "sale"}}, "d.section = 'sale'", "j.section = 'sale'"},
      {{{"opType", " transfer "}}, "d.section = 'transfer'", "j.section = 'transfer'"},
      {{{"type", "purchase_return"}}, "d.section = 'purchase_return'", "j.section = 'purchase_return'"},
      {{{"type", "fund_transfer"}}, "0", "0"},
      {{{"method", "cash"}}, "d.method = 'cash'", "j.method = 'cash'"},
      {{{"method", "credit"}, {"type", "all"}}, "d.method = 'credit'", "j.method = 'credit'"},
      {{{"status", "cancelled"}}, "d.e", "0"},
      {{{"status", "active"}}, "NOT d.e", "1"},
      {{{"date_from", "2024-03-01"}, {"date_to", "2024-03-31"}},
       "d.date10 BETWEEN '2024-03-01' AND '2024-03-31'", "j.date10 BETWEEN '2024-03-01' AND '2024-03-31'"},
      {{{"dateRange", "week"}, {"todayIso", "2024-06-10T09:00:00+03:00"}}, "d.date10 >= '2024-06-03'",
       "j.date10 >= '2024-06-03'"},
      {{{"date_range", "today"}, {"today_iso", "2024-06-10"}}, "d.date10 = '2024-06-10'", "j.date10 = '2024-06-10'"},
      // Search: hamza, alef maksura and teh marbuta forms, Arabic-Indic digits, letter case.
      {{{"search", "احمد"}}, "d.counterparty LIKE '%أحمد%'", "j.counterparty LIKE '%أحمد%'"},
      {{{"search", "مصطفي"}}, "d.counterparty LIKE '%مصطفى%'", "j.counterparty LIKE '%مصطفى%'"},
      {{{"search", "فاطمه"}}, "d.counterparty LIKE '%فاطمة%'", "j.counterparty LIKE '%فاطمة%'"},
      {{{"search", "امنة"}}, "d.counterparty LIKE '%آمنة%'", "j.counterparty LIKE '%آمنة%'"},
      {{{"search", " ٥٠ "}}, "d.counterparty LIKE '%٥٠%' OR d.recipient LIKE '%50%'", "j.counterparty LIKE '%٥٠%'"},
      {{{"search", "AHMAD store"}}, "d.counterparty LIKE '%Ahmad Store%'", "j.counterparty LIKE '%Ahmad Store%'"},
      {{{"search", "ملاحظة معدلة"}}, "EXISTS (SELECT 1 FROM fixture_jobs n WHERE n.kind = 'edit' AND n.target = d.id "
                                       "AND n.cents IS NULL)", "0"},
      {{{"search", "احمد"}, {"type", "payment"}, {"method", "bank"}},
       "d.counterparty LIKE '%أحمد%' AND d.section = 'payment' AND d.method = 'bank'",
       "j.counterparty LIKE '%أحمد%' AND j.section = 'payment' AND j.method = 'bank'"},
  };
  // The page size goes into a copy, so a failure message prints the filter as the table has it.
  for (const auto& c : cases) {
    json params = c.params;
    params["page_size"] = 100000;
    const json answer = feed(params);
    EXPECT_EQ(answer["count"].get<std::int64_t>(), expected_count(*truth_, c.docs, c.rows)) << c.params.dump();
    // The count covers the whole feed and the results just one page; they agree here because the
    // page is large enough to hold everything.
    EXPECT_EQ(answer["results"].size(), answer["count"].get<std::size_t>());
  }
}

TEST_F(OperationsFeedEndToEnd, PagesCoverTheFeedInOneOrder) {
  // The feed read as one page is the reference that the smaller pages are put together and
  // compared with.
  const json everything = all(json::object());
  const std::size_t count = everything.size();
  // More than 60 items make at least three pages of 30, so there is a middle page with both a next
  // and a previous.
  ASSERT_GT(count, 60u);
  // Newest first, by instant (a date with an offset can name the day before).
  for (std::size_t i = 1; i < count; ++i) {
    // Compared as instants because the texts would mislead: 2024-03-01T00:30:00+03:00 is 21:30 UTC
    // on 29 February. Equal neighbours are allowed, as two operations can share an instant.
    ASSERT_GE(core::parse_timestamp_micros(everything[i - 1]["date"].get<std::string>()),
              core::parse_timestamp_micros(everything[i]["date"].get<std::string>()))
        << everything[i - 1]["date"] << " " << everything[i]["date"];
  }
  // Paging through 30 at a time gives the same items, none twice.
  json paged = json::array();
  // Division rounded up: 61 items give (61 + 29) / 30 = 3 pages, and 60 give 2.
  const std::size_t pages = (count + 29) / 30;
  for (std::size_t page = 1; page <= pages; ++page) {
    const json answer = feed({{"page", page}, {"page_size", 30}});
    EXPECT_EQ(answer["total_pages"], pages);
    // The links are short texts such as "page=2", not addresses, and null stands at either end of
    // the feed.
    EXPECT_EQ(answer["next"], page < pages ? json("page=" + std::to_string(page + 1)) : json(nullptr));
    EXPECT_EQ(answer["previous"], page > 1 ? json("page=" + std::to_string(page - 1)) : json(nullptr));
    for (const auto& item : answer["results"]) paged.push_back(item);
  }
  // Compares order and full content at once, so an item repeated, lost or moved at a page border
  // fails here. That needs an order that stays the same between requests, also among items of
  // equal date.
  EXPECT_EQ(paged, everything);
  // Page 0 is answered as page 1, down to the page number in the answer.
  EXPECT_EQ(feed({{"page", 0}, {"page_size", 30}}), feed({{"page", 1}, {"page_size", 30}}));
  EXPECT_EQ(feed({{"page", pages}, {"page_size", 30}})["results"].size(), count - (pages - 1) * 30);
  // An exact multiple: the last page is full and has no next.
  const json exact = feed({{"page", 2}, {"page_size", count / 2}, {"type", "all"}});
  // Only an even count divides into two full pages. With 201 items the size would be 100 and a
  // third page would hold the last one, so these checks are skipped.
  if (count % 2 == 0) {
    EXPECT_EQ(exact["results"].size(), count / 2);
    EXPECT_EQ(exact["next"], nullptr);
    EXPECT_EQ(exact["total_pages"], 2);
  }
  // The largest page number must give an empty page. An offset computed as page times size would
  // overflow 64 bits and could wrap round to real items.
  const json beyond = feed({{"page", std::numeric_limits<std::uint64_t>::max()}, {"page_size", 30}});
  EXPECT_TRUE(beyond["results"].empty());
  EXPECT_EQ(beyond["next"], nullptr);
  // Null params take the default size of 20, while a size of 0 is raised to 1 and does not give an
  // empty page.
  EXPECT_EQ(feed(nullptr)["page_size"], 20);
  EXPECT_EQ(feed({{"page_size", 0}})["results"].size(), 1u);
}

TEST_F(OperationsFeedEndToEnd, KeysComeInByteOrder) {
  // The raw text is needed because nlohmann::json sorts its keys while parsing and would hide the
  // order sent. ordered_json keeps the keys as they stood in the text.
  const std::string text = session_->call_text("local_operations", {{"dbName", kDb}, {"params", {{"page_size", 50}}}});
  const auto answer = nlohmann::ordered_json::parse(text)["ok"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"count", "next", "offline_estimate", "page", "page_size", "previous",
                                            "results", "total_pages"}));
  for (const auto& item : answer["results"]) {
    // The empty string sorts before any key, so the first comparison holds. std::string compares
    // byte by byte, which puts a prefix first: "type" before "typeLabel".
    std::string previous;
    for (const auto& [key, value] : item.items()) {
      EXPECT_LT(previous, key) << item.dump();
      previous = key;
    }
  }
}

TEST_F(OperationsFeedEndToEnd, RefusedParamsReadNothing) {
  // Two spellings of one member are refused even when their values agree. Numbers are not
  // converted, so -1, 1.5 and "1" all fail, as do an array of eleven elements and a bare number.
  for (const json params : {json{{"type", "sale"}, {"op_type", "sale"}}, json{{"page_size", 1}, {"pageSize", 1}},
                            json{{"page", -1}}, json{{"page", 1.5}}, json{{"page", "1"}},
                            json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), json(5)}) {
    // The database named here does not exist, so an attempt to open it before the params are read
    // would show as another error or as a new file.
    const json answer = session_->call("local_operations", {{"dbName", "sqlite:not-there.db"}, {"params", params}});
    ASSERT_TRUE(answer.contains("error")) << params.dump();
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with("invalid args `params` for command `local_operations`: "))
        << answer.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(folder_->db_file().parent_path() / "not-there.db"));
}

// A small shop of its own, written through db_exec.
class SmallShop : public ::testing::Test {
 protected:
  // folder_ is declared before session_ because members are built in that order and the session
  // takes its environment from the folder. They are destroyed in reverse, so the session ends
  // while the folder still exists.
  SmallShop() : session_(folder_.environment()) {}
  void exec(const std::string& sql) {
    ok(session_.call("db_exec", {{"dbName", "sqlite:small.db"}, {"sql", sql}}));
  }
  // Returns the answer still wrapped, unlike the feed of the seeded suite, so a test can look at
  // "error" or pass it to ok.
  json feed(const json& params = json::object()) {
    return session_.call("local_operations", {{"dbName", "sqlite:small.db"}, {"params", params}});
  }

  ShopFolder folder_;
  InvokeSession session_;
};

TEST_F(SmallShop, GoldenAnswer) {
  exec("CREATE TABLE clients (id TEXT PRIMARY KEY, client_name)");
  exec("CREATE TABLE funds (id TEXT PRIMARY KEY, fund_name)");
  exec("CREATE TABLE client_payments (id TEXT PRIMARY KEY, client, amount, discount, payment_method, fund, notes, "
       "payment_date, is_deleted, is_cancelled, client_uuid, group_id, serial)");
  exec("CREATE TABLE offline_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT, status TEXT, payload_json TEXT, "
       "entity_id TEXT, client_uuid TEXT, created_at INTEGER)");
  exec("INSERT INTO clients VALUES ('7', 'سعيد')");
  exec("INSERT INTO funds VALUES ('1', 'الصندوق')");
  // The values call for conversion: '1,500' must come out as "1500.00" and 2 as "2.00", and the
  // number 7 must find the client whose id is the text '7'.
  exec("INSERT INTO client_payments VALUES ('p1', 7, '1,500', 2, 'cash', 1, 'دفعة', '2024-05-01', 0, 0, 'u1', "
       "'g1', 'R-1')");
  // The row itself says it is not cancelled. The queued cancel changes that even though its status
  // is failed, and that status is what sync_status shows.
  exec("INSERT INTO offline_queue (type, status, payload_json, entity_id, created_at) VALUES "
       "('payment_cancel', 'failed', '{}', 'p1', 5)");
  const std::string text =
      session_.call_text("local_operations", {{"dbName", "sqlite:small.db"}, {"params", {{"type", "payment"}}}});
  // Compared as text, so key order, the null links, the two decimals and the unescaped Arabic
  // letters are all fixed by this test.
  EXPECT_EQ(text,
            R"({"ok":{"count":1,"next":null,"offline_estimate":true,"page":1,"page_size":20,"previous":null,)"
            R"("results":[{"amount":"1500.00","client_uuid":"u1","counterparty":"سعيد","counterpartyKind":"client",)"
            R"("created_by_name":"","date":"2024-05-01","direction":"in","discount":"2.00","fundName":"الصندوق",)"
            R"("group_id":"g1","id":"p1","is_cancelled":true,"is_pending_sync":true,"note":"دفعة",)"
            R"("paymentMethod":"نقدي","paymentMethodRaw":"cash","serial":"R-1","sync_status":"failed",)"
            R"("type":"payment","typeLabel":"سند قبض"}],"total_pages":1}})");
}

TEST_F(SmallShop, MissingTablesAnswerAndAMissingJoinedTableFails) {
  ok(session_.call("db_open", {{"dbName", "sqlite:small.db"}}));
  // With no tables at all the feed is empty rather than an error, and still counts as one page.
  const json empty = ok(feed());
  EXPECT_EQ(empty["count"], 0);
  EXPECT_EQ(empty["total_pages"], 1);
  exec("CREATE TABLE expenses (id TEXT PRIMARY KEY, amount, created_at, is_deleted, category)");
  exec("INSERT INTO expenses VALUES ('e1', 5, '2024-01-01', 0, 1)");
  // A missing main table is skipped, but once expenses exists the table joined to it must exist
  // too. The sale request after this succeeds because it has no need to read expenses.
  EXPECT_EQ(feed()["error"], "SQLite projection query failed: no such table: expense_categories");
  EXPECT_EQ(ok(feed({{"type", "sale"}}))["count"], 0);
}

TEST_F(SmallShop, OddStoredValuesTakeTheirFallbacks) {
  exec("CREATE TABLE sales (id TEXT PRIMARY KEY, client, amount, discount, payment_type, sale_date, created_at, "
       "is_deleted, is_cancelled, note, purchaser, fund)");
  exec("CREATE TABLE clients (id TEXT PRIMARY KEY, client_name)");
  exec("CREATE TABLE offline_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT, status TEXT, payload_json TEXT, "
       "entity_id TEXT, client_uuid TEXT, created_at INTEGER, before_snapshot_json TEXT, optimistic_delta_json TEXT)");
  // The client is a blob, the amount and discount are not numbers, and the note is text whose
  // bytes C3 28 are not valid UTF-8. The answer must still be JSON that parses.
  exec("INSERT INTO sales VALUES ('s1', x'FF', 'abc', 'x', 7, 'not a date', NULL, NULL, 'maybe', CAST(x'C328' AS TEXT), "
       "NULL, NULL)");
  exec("INSERT INTO sales VALUES ('s4', NULL, 1, NULL, NULL, NULL, NULL, 'no', NULL, NULL, NULL, NULL)");
  exec("INSERT INTO sales VALUES ('s2', NULL, 1e308, NULL, NULL, '99999-99-99T99:99', NULL, NULL, 2, NULL, '  ', NULL)");
  exec("INSERT INTO sales VALUES (3, NULL, -5, 0, 'card', '2024-02-30', NULL, 0, 0, NULL, NULL, 1.5)");
  // AUTOINCREMENT numbers these jobs 1 to 5. The first three are creates and become q1, q2 and q3
  // despite their broken status, payload or time. The edit that names no entity and the job
  // without a type add nothing.
  exec("INSERT INTO offline_queue (type, status, payload_json, created_at) VALUES "
       "('sale', NULL, '[1,2]', NULL), ('sale', '', 'not json', 'late'), ('sale', 'pending', '{\"amount\":\"1,5\"}', "
       "99999999999999), ('sale_edit', 'pending', '\"text\"', 1), (NULL, 'pending', '{}', 1)");
  // An edit of s2 with a null amount and a snapshot that is not valid JSON must leave s2 in the
  // feed. The total is then three stored sales plus three creates.
  exec("INSERT INTO offline_queue (type, status, payload_json, entity_id, before_snapshot_json, optimistic_delta_json, "
       "created_at) VALUES ('sale_edit', 'pending', '{\"amount\": null}', 's2', '[', '{\"funds\": 5}', 2)");
  // s4 is left out by its is_deleted text; the creates take ids made of
  // their queue ids, so the one queued as 3 is not taken for the sale 3.
  const json answer = ok(feed({{"page_size", 100}}));
  EXPECT_EQ(answer["count"], 6);
  std::set<std::string> ids;
  for (const auto& item : answer["results"]) ids.insert(item["id"].get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{"s1", "s2", "3", "q1", "q2", "q3"}));
  for (const auto& item : answer["results"]) {
    EXPECT_TRUE(item["amount"].is_string()) << item.dump();
    EXPECT_TRUE(item["date"].is_string()) << item.dump();
  }
  // The text abc is stored only as the amount of s1, which the search does not match.
  EXPECT_EQ(ok(feed({{"search", "abc"}}))["count"], 0);
  EXPECT_EQ(ok(feed({{"status", "cancelled"}}))["count"], 1);  // the integer 2 is truthy, "maybe" is not
}

}  // namespace
}  // namespace kesto::app
