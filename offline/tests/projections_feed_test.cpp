// The operations feed on small shop databases: sections and their items,
// the pending outbox over them, filters, order and pages.

#include <map>

#include <gtest/gtest.h>

#include "kesto/core/time.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/projections/operations_feed.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using testing::run;

// Tests write rows through conn_ and jobs through queue(), then read the feed back by the path in
// file_.
class OperationsFeed : public testing::ProjectionShop {
 protected:
  json feed(const LocalOperationsParams& params = {}) {
    auto answer = local_operations(file_, params);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    // A failed feed becomes a null JSON value, so the test goes on to its own expectations instead
    // of reading an answer that is not there.
    return answer.value_or(json());
  }
};

// Puts one row in each of eight sections, dated from May 8 down to May 1. The feed is newest
// first, so an item's index tells its section: 0 is the sale, 7 the transfer.
TEST_F(OperationsFeed, EachSectionWritesItsItem) {
  run(conn_, "INSERT INTO clients (id, client_name) VALUES ('7', 'سعيد')");
  run(conn_, "INSERT INTO suppliers (id, supplier_name) VALUES ('3', 'مورد الخليل')");
  // Fund 1 is deleted but named, and fund 2 is live with an empty name. The transfer below uses
  // both: its source still shows its name, its destination gets a general word for a fund.
  run(conn_, "INSERT INTO funds (id, fund_name, is_deleted) VALUES ('1', 'الصندوق الرئيسي', 1), ('2', '', 0)");
  run(conn_, "INSERT INTO expense_categories (id, name) VALUES ('4', 'كهرباء')");
  // Covers number and default handling: the text '1,234.50' loses its comma, 2.5 gains a second
  // decimal, and a NULL payment type reads as cash.
  run(conn_, "INSERT INTO sales (id, client, amount, discount, payment_type, fund, sale_date, note) VALUES "
             "('s1', 7, '1,234.50', 2.5, NULL, 1, '2024-05-08', 'ملاحظة')");
  // With the extra column the row holds both a NULL total_amount and an amount of 9. The expected
  // "0.00" shows that a total_amount that is there wins even when null, and 9 is not used.
  run(conn_, "ALTER TABLE sale_returns ADD COLUMN amount");
  run(conn_, "INSERT INTO sale_returns (id, client, total_amount, amount, refund_method, return_date, reversed_return) "
             "VALUES ('r1', '7', NULL, 9, 'credit', '2024-05-07', 15)");
  run(conn_, "INSERT INTO purchase_returns (id, supplier, total_amount, return_date) VALUES ('pr1', 3, 4, '2024-05-06')");
  // The row gets both notes and note, and the item must take its text from notes.
  run(conn_, "ALTER TABLE client_payments ADD COLUMN note");
  run(conn_, "INSERT INTO client_payments (id, client, amount, discount, transaction_type, notes, note, payment_date) "
             "VALUES ('cp1', 7, 20, 1, 'Receipt', 'n', 'ignored', '2024-05-05')");
  // Fund 99 does not exist, so fundName must be empty, not an error. The empty purchase_date makes
  // the item take its date from created_at, set by the next statement.
  run(conn_, "INSERT INTO purchases (id, supplier, amount, discount_amount, invoice_number, fund, purchase_date) "
             "VALUES ('p1', 3, 100, 12.5, 'INV-9', 99, '')");
  // This timestamp places the purchase between the client payment of May 5 and the supplier
  // payment of May 3, which keeps the indexes below right.
  run(conn_, "UPDATE purchases SET created_at = '2024-05-04T08:00:00Z'");
  run(conn_, "INSERT INTO supplier_payments (id, supplier, amount, payment_date) VALUES ('sp1', '3', 30, '2024-05-03')");
  run(conn_, "INSERT INTO expenses (id, category, amount, description, created_at) VALUES ('e1', 4, 5, 'فاتورة', "
             "'2024-05-02')");
  run(conn_, "INSERT INTO fund_transfers (id, source_fund, dest_fund, amount, created_at) VALUES "
             "('t1', 1, 2, 50, '2024-05-01')");
  const json answer = feed();
  // Must hold before items are read by index, so this is an ASSERT and stops the test on a wrong
  // count.
  ASSERT_EQ(answer["count"], 8);
  const json& items = answer["results"];
  const json sale = items[0];
  EXPECT_EQ(sale["counterparty"], "سعيد");
  EXPECT_EQ(sale["amount"], "1234.50");
  EXPECT_EQ(sale["discount"], "2.50");
  EXPECT_EQ(sale["paymentMethodRaw"], "cash");
  EXPECT_EQ(sale["paymentMethod"], "نقدي");
  EXPECT_EQ(sale["fundName"], "الصندوق الرئيسي");  // a deleted fund still names its documents
  EXPECT_EQ(sale["serial"], nullptr);
  EXPECT_EQ(items[1]["amount"], "0.00");  // total_amount present, even null
  EXPECT_EQ(items[1]["paymentMethod"], "آجل");
  EXPECT_EQ(items[1]["reversedOperationId"], "15");
  EXPECT_EQ(items[2]["counterpartyId"], "3");
  EXPECT_EQ(items[2]["paymentMethod"], "على الحساب");
  EXPECT_EQ(items[3]["typeLabel"], "سند صرف");
  // The payment row stores a discount of 1, yet its item has no such key at all.
  EXPECT_FALSE(items[3].contains("discount"));
  EXPECT_EQ(items[3]["note"], "n");
  EXPECT_EQ(items[4]["date"], "2024-05-04T08:00:00Z");
  EXPECT_EQ(items[4]["recipient"], "INV-9");
  EXPECT_EQ(items[4]["paymentMethod"], "آجل");
  EXPECT_EQ(items[4]["fundName"], "");
  EXPECT_EQ(items[5]["counterparty"], "مورد الخليل");
  EXPECT_EQ(items[6]["counterparty"], "كهرباء");
  EXPECT_EQ(items[7]["counterparty"], "الصندوق الرئيسي");
  EXPECT_EQ(items[7]["recipient"], "صندوق");
  // A transfer shows its two funds as counterparty and recipient, so it carries no fundName key.
  EXPECT_FALSE(items[7].contains("fundName"));
  // Comparing the dumped text pins the full set of keys as well as the values: a key added,
  // dropped or changed from null to an empty string fails here. The JSON object writes its keys in
  // sorted order, so the text is stable.
  EXPECT_EQ(answer["results"][7].dump(),
            R"({"amount":"50.00","client_uuid":null,"counterparty":"الصندوق الرئيسي","counterpartyKind":"fund",)"
            R"("created_by_name":"","date":"2024-05-01","direction":"internal","id":"t1","is_cancelled":false,)"
            R"("is_pending_sync":false,"note":"","paymentMethod":"تحويل","paymentMethodRaw":"transfer",)"
            R"("recipient":"صندوق","serial":null,"type":"transfer","typeLabel":"تحويل"})");
}

TEST_F(OperationsFeed, APendingTransferCancelShowsAndFilters) {
  run(conn_, "INSERT INTO fund_transfers (id, amount, created_at) VALUES ('t1', 5, '2024-05-01'), ('t2', 6, '2024-05-02')");
  // The cancel exists just as a job aimed at t1, and its last attempt failed. It must still show
  // t1 as cancelled and carry the job's status, while t2 stays active.
  queue("fund_transfer_cancel", json::object(), "t1", "failed");
  LocalOperationsParams cancelled;
  cancelled.status = "cancelled";
  const json answer = feed(cancelled);
  ASSERT_EQ(answer["count"], 1);
  EXPECT_EQ(answer["results"][0]["id"], "t1");
  EXPECT_EQ(answer["results"][0]["is_cancelled"], true);
  EXPECT_EQ(answer["results"][0]["sync_status"], "failed");
  LocalOperationsParams active;
  // The spaces around the word must be ignored. With t1 cancelled by its job, t2 is the one row
  // left.
  active.status = " active ";
  EXPECT_EQ(feed(active)["count"], 1);
}

TEST_F(OperationsFeed, PendingCreatesAndEditsJoinTheFeed) {
  run(conn_, "INSERT INTO sales (id, client_uuid, amount, sale_date) VALUES ('s1', 'u1', 10, '2024-05-01'), "
             "('s0', 'u0', 3, '2024-04-30')");
  queue("sale", {{"client_uuid", "u1"}, {"amount", 10}});           // already on the server
  queue("sale", {{"client_uuid", "u2"}, {"amount", 7}, {"sale_date", "2024-05-03"}});
  // The edit names its row by id, so it changes the note of s0 in place and adds no row.
  queue("sale_note_edit", {{"note", "edited"}}, "s0", "syncing");
  // A mixed payment holds several payments in one job, and each becomes a row of its own.
  queue("payment_mixed", {{"client_uuid", "m"}, {"payments", {{{"amount", 1}}, {{"amount", 2}}}}});
  const json answer = feed();
  // Two stored sales, one new sale for u2 and two lines of the mixed payment make five. The job
  // for u1 adds none, as s1 already carries that client_uuid.
  ASSERT_EQ(answer["count"], 5);
  EXPECT_EQ(answer["results"][0]["amount"], "7.00");
  EXPECT_EQ(answer["results"][0]["is_pending_sync"], true);
  EXPECT_EQ(answer["results"][0]["sync_status"], "pending");
  EXPECT_EQ(answer["results"][1]["is_pending_sync"], false);  // the server's copy; its create adds no row
  const json& edited = answer["results"][2];
  EXPECT_EQ(edited["note"], "edited");
  EXPECT_EQ(edited["sync_status"], "syncing");
}

// Ids the feed makes up for pending rows carry their job's identity: a
// create without an id never takes a server row's id, and the lines of two
// anonymous mixed payments never share one.
TEST_F(OperationsFeed, MadeUpIdsOfPendingRowsNeverCollide) {
  // The stored id '1' equals the number of the first job, so a made-up id that was the bare job
  // number would clash with it.
  run(conn_, "INSERT INTO sales (id, amount, sale_date) VALUES ('1', 100, '2024-05-01')");
  queue("sale", {{"amount", 50}, {"sale_date", "2024-05-02"}});  // job 1, no id of its own
  // Without a client_uuid the line ids come from the job number and the line's index: job 2 gives
  // q2-0 and q2-1. The index alone would repeat in job 3.
  queue("payment_mixed", {{"payments", {{{"amount", 1}}, {{"amount", 2}}}}});
  queue("payment_mixed", {{"payments", {{{"amount", 3}}}}});
  // Supplier jobs keep their list under "lines", where client jobs use "payments". Both give ids
  // of the same form.
  queue("supplier_payment_mixed", {{"lines", {{{"amount", 4}}}}});
  queue("supplier_payment_mixed", {{"lines", {{{"amount", 5}}}}});
  LocalOperationsParams params;
  // The page must hold all seven rows, since the map below is filled from one page.
  params.page_size = 50;
  const json answer = feed(params);
  ASSERT_EQ(answer["count"], 7) << answer.dump();
  std::map<std::string, std::string> amounts;
  // Two items with one id would overwrite each other here and leave fewer than the seven pairs
  // expected.
  for (const auto& item : answer["results"]) amounts[item["id"]] = item["amount"];
  EXPECT_EQ(amounts, (std::map<std::string, std::string>{{"1", "100.00"},
                                                         {"q1", "50.00"},
                                                         {"q2-0", "1.00"},
                                                         {"q2-1", "2.00"},
                                                         {"q3-0", "3.00"},
                                                         {"q4-0", "4.00"},
                                                         {"q5-0", "5.00"}}));
}

TEST_F(OperationsFeed, RowsOfOneInstantKeepOneOrderAcrossPages) {
  // Rowid order differs from id order; dates are date-only, all at midnight.
  for (const char* id : {"s9", "s1", "s5", "s3", "s7", "s2"}) {
    run(conn_, std::string("INSERT INTO sales (id, amount, sale_date) VALUES ('") + id + "', 1, '2024-05-01')");
  }
  std::vector<std::string> seen;
  // Each page is a separate call that collects and sorts again. If ties could fall differently
  // between calls, a sale would appear on two pages and another on none.
  for (std::uint64_t page = 1; page <= 3; ++page) {
    LocalOperationsParams params;
    params.page = page;
    params.page_size = 2;
    const json answer = feed(params);
    EXPECT_EQ(answer["count"], 6) << answer.dump();
    for (const auto& item : answer["results"]) seen.push_back(item["id"]);
  }
  // Ties keep the order of insertion: s9 and s1 on page 1, s5 and s3 on page 2, s7 and s2 on page
  // 3.
  EXPECT_EQ(seen, (std::vector<std::string>{"s9", "s1", "s5", "s3", "s7", "s2"}));
}

TEST_F(OperationsFeed, MissingTablesAndAMissingJoinedTable) {
  // A database without the queue table must still give a feed, just with nothing pending over it.
  run(conn_, "DROP TABLE offline_queue");
  run(conn_, "DROP TABLE funds");
  run(conn_, "INSERT INTO sales (id, amount, fund) VALUES ('s1', 1, 1)");
  // A section whose own table is gone is left out, and the sale is still listed. The missing funds
  // table costs the sale its fund name and no more.
  run(conn_, "DROP TABLE purchases");
  EXPECT_EQ(feed()["results"][0]["fundName"], "");
  run(conn_, "INSERT INTO supplier_payments (id, amount) VALUES ('sp', 1)");
  // A table that a section's query joins is different from the section's own table: without
  // suppliers the query fails, and the whole feed returns that error instead of a partial list.
  run(conn_, "DROP TABLE suppliers");
  const auto broken = local_operations(file_, {});
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "SQLite projection query failed: no such table: suppliers");
}

TEST(FeedPage, EdgesOfPaging) {
  const auto entries = [](std::size_t count) {
    std::vector<OperationFeedEntry> list(count);
    for (std::size_t i = 0; i < count; ++i) {
      // The keys repeat as 0, 1, 2, 0, 1, 2, so there are ties for the sort to keep in order.
      list[i].time_key = static_cast<std::int64_t>(i % 3);
      list[i].item = {{"n", i}};
    }
    return list;
  };
  // Pages round up and are never fewer than one: 25 entries at 20 give 2, none give 1. next is
  // null from the last page on, while previous is page - 1 even far past the end. The largest
  // values guard against wrapping: for 5 entries at the largest size, the usual count + size - 1
  // would wrap to 3 and divide to 0 pages, where 1 is expected.
  const struct {
    std::size_t count;
    std::uint64_t page;
    std::uint64_t size;
    std::size_t results;
    std::uint64_t pages;
    json next;
    json previous;
  } cases[] = {
      {0, 1, 20, 0, 1, nullptr, nullptr},
      {0, 2, 20, 0, 1, nullptr, "page=1"},
      {20, 3, 20, 0, 1, nullptr, "page=2"},
      {40, 2, 20, 20, 2, nullptr, "page=1"},
      {40, 1, 20, 20, 2, "page=2", nullptr},
      {25, 2, 20, 5, 2, nullptr, "page=1"},
      {5, 1, 1000000, 5, 1, nullptr, nullptr},
      {5, std::numeric_limits<std::uint64_t>::max(), 2, 0, 3, nullptr, "page=18446744073709551614"},
      {5, 2, std::numeric_limits<std::uint64_t>::max(), 0, 1, nullptr, "page=1"},
  };
  for (const auto& c : cases) {
    const json answer = feed_page_result(entries(c.count), c.page, c.size);
    EXPECT_EQ(answer["results"].size(), c.results) << c.count << " " << c.page;
    EXPECT_EQ(answer["total_pages"], c.pages) << c.count << " " << c.page;
    EXPECT_EQ(answer["next"], c.next) << c.count << " " << c.page;
    EXPECT_EQ(answer["previous"], c.previous) << c.count << " " << c.page;
    EXPECT_EQ(answer["count"], c.count);
  }
  // Newest first; equal keys keep their collected order.
  const json sorted = feed_page_result(entries(6), 1, 6)["results"];
  // For six entries, key 2 belongs to n 2 and 5, key 1 to 1 and 4, key 0 to 0 and 3. Each pair
  // stays in the order it was collected.
  EXPECT_EQ(sorted.dump(), R"([{"n":2},{"n":5},{"n":1},{"n":4},{"n":0},{"n":3}])");
}

TEST(FeedFilter, MethodStatusDatesAndSearch) {
  // Cases without today_iso take today from this clock, so "today" and "week" are measured from
  // March 10, 2024, until the test ends.
  const core::ScopedClockOverride clock(std::chrono::sys_days(std::chrono::year{2024} / 3 / 10));
  OperationFeedEntry entry;
  entry.date = "2024-03-05T10:00:00Z";
  entry.method = "cash";
  entry.counterparty = "Ahmad أحمد";
  entry.note = "فاتورة مياه ١٥٠";
  entry.amount = "1150.00";
  // Holds the entry by reference, so a later change to it is seen by the next call. Each call
  // builds a new filter.
  const auto matches = [&](LocalOperationsParams params) {
    return operation_entry_matches(make_feed_filter(params, feed_today(params)), entry);
  };
  // A method is matched by exact case, a status is not, and " all " filters nothing. A blank
  // date_from leaves date_range in force, but "word" displaces it and then limits nothing, so the
  // entry passes although it is not from today. In searches, letter case, hamza, final ha forms
  // and Arabic digits are folded. A search of spaces matches everything, while "---" is a real
  // search that finds nothing.
  const struct {
    LocalOperationsParams params;
    bool expected;
  } cases[] = {
      {{.method = "cash"}, true},
      {{.method = "Cash"}, false},
      {{.method = " all "}, true},
      {{.status = "cancelled"}, false},
      {{.status = "Active"}, true},
      {{.date_range = "week"}, true},
      {{.date_range = "today"}, false},
      {{.date_range = "today", .date_from = "  "}, false},
      {{.date_range = "today", .date_from = "word"}, true},
      {{.date_range = "today", .today_iso = "2024-03-05T23:30:00+03:00"}, true},
      {{.date_range = "month", .today_iso = "10/05/2024"}, true},
      {{.date_to = "2024-03-04"}, false},
      {{.search = "AHMAD"}, true},
      {{.search = "احمد"}, true},
      {{.search = "150"}, true},
      {{.search = "١٥٠"}, true},
      {{.search = "مياة"}, true},
      {{.search = "---"}, false},
      {{.search = "   "}, true},
      {{.search = "غير موجود"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.params), c.expected) << c.params.search.value_or("") << c.params.method.value_or("")
                                             << c.params.date_range.value_or("") << c.params.status.value_or("");
  }
  // The folded search never meets the amount.
  entry.note = "";
  LocalOperationsParams arabic_digits;
  // These digits fold to 1150, which the amount "1150.00" contains. With the note empty no other
  // field could match, so false shows that the folded form is not tried on the amount.
  arabic_digits.search = "١١٥٠";
  EXPECT_FALSE(matches(arabic_digits));
}

// One filter goes through every row of a feed: what it remembers of the texts
// it has tried answers each entry as a fresh filter would, whatever came
// before it (a text that held the search, one that did not, the same text in
// another field, an entry whose only hit is its amount).
TEST(FeedFilter, ASearchAnswersEveryEntryAsAFreshFilterDoes) {
  const auto entry_of = [](std::string counterparty, std::string note, std::string amount) {
    OperationFeedEntry entry;
    entry.date = "2024-03-05T10:00:00Z";
    entry.method = "cash";
    entry.counterparty = std::move(counterparty);
    entry.note = std::move(note);
    entry.amount = std::move(amount);
    return entry;
  };
  // The order matters, as a reused filter meets these texts in turn. Entry 3 repeats entry 0 after
  // misses in between, entry 5 has the same name in the note instead, and entry 4 can match "150"
  // by its amount alone.
  const std::vector<OperationFeedEntry> entries = {
      entry_of("أحمد علي", "", "10.00"),      entry_of("سعيد", "", "10.00"),
      entry_of("سعيد", "لأحمد", "10.00"),     entry_of("أحمد علي", "", "10.00"),
      entry_of("سعيد", "", "150.00"),         entry_of("", "أحمد علي", "10.00"),
      entry_of("", "", "10.00"),              entry_of("AHMAD", "سعيد", "10.00"),
  };
  for (const std::string search : {"احمد", "Ahmad", "150", "سعيد", "علي"}) {
    const LocalOperationsParams params{.search = search};
    // One filter is kept for the whole list, while the comparison below builds a new one per
    // entry. Passing the day as text keeps the clock out of it.
    const OperationFeedFilter reused = make_feed_filter(params, "2024-03-10");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(operation_entry_matches(reused, entries[i]),
                operation_entry_matches(make_feed_filter(params, "2024-03-10"), entries[i]))
          << search << " " << i;
    }
  }
  // The folded search finds the name with its hamza in every row that holds it.
  const OperationFeedFilter folded = make_feed_filter({.search = "احمد"}, "2024-03-10");
  std::vector<bool> found;
  for (const auto& entry : entries) found.push_back(operation_entry_matches(folded, entry));
  // The loop above would also pass if both filters were wrong in the same way, so this pins the
  // answers themselves. Entry 2 matches inside a longer word of its note, and entry 7 does not,
  // because folding does not turn Latin "AHMAD" into the Arabic name.
  EXPECT_EQ(found, (std::vector<bool>{true, false, true, true, false, true, false, false}));
}

}  // namespace
}  // namespace kesto::offline::projections
