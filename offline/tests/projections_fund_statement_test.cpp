// The fund statement on small shop databases: what each kind of document
// brings into or takes out of the fund, the running balance, totals, days,
// the period, pages and the pending outbox.

#include <array>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "kesto/offline/projections/fund_statement.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using testing::run;

// The statement takes its day as an argument instead of asking the clock, so the today_* figures
// stay the same on whatever day the tests run. RunningBalancesTiesAndThePeriod dates one deposit
// on this day.
constexpr std::string_view kToday = "2024-05-09";

// Tests write rows through conn_ or queue outbox jobs, then read the same database file back
// through its connection pools. Each call of statement() begins a new snapshot, so a test can
// write, read, write again and compare the two answers.
class FundStatement : public testing::ProjectionShop {
 protected:
  // The checks are EXPECT, because ASSERT needs a function that returns void. When the projection
  // fails, the error text is reported and a null json comes back, so this helper does not suit a
  // test that expects an error. The error is read only once the check has failed.
  json statement(FundStatementRequest request) {
    auto pools = db::get_or_open_pools(file_);
    EXPECT_TRUE(pools.has_value());
    auto snapshot = ReadSnapshot::begin(*pools->read);
    EXPECT_TRUE(snapshot.has_value());
    auto answer = local_fund_statement(*snapshot, request, kToday);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(json());
  }
  // Every transaction of the fund on one page.
  json whole(std::string fund = "1") { return statement({.fund_id = std::move(fund), .page_size = 0}); }


  // id -> (type, type_label, signed_amount) of every transaction.
  static std::map<std::string, std::tuple<std::string, std::string, double>> by_id(const json& answer) {
    // Keying by id drops the order of the list and folds two transactions with the same id into
    // one. Tests that care about order or repeats must look at the transactions array or at a
    // count as well.
    std::map<std::string, std::tuple<std::string, std::string, double>> rows;
    for (const auto& t : answer["transactions"]) {
      rows[t["id"].get<std::string>()] = {t["type"].get<std::string>(), t["type_label"].get<std::string>(),
                                          t["signed_amount"].get<double>()};
    }
    return rows;
  }
};

// Each insert mixes documents that move fund 1 with near misses that must not. The misses are
// proved by their absence from the expected map, so a new row here needs either an entry there or
// a reason to be left out.
TEST_F(FundStatement, EachKindOfDocumentMovesTheFund) {
  run(conn_, "INSERT INTO clients (id, client_name) VALUES ('7', 'سعيد')");
  run(conn_, "INSERT INTO suppliers (id, supplier_name) VALUES ('3', 'مورد الخليل')");
  run(conn_, "INSERT INTO expense_categories (id, name) VALUES ('4', 'كهرباء')");
  // The balance is text with a thousands separator, the currency has spaces and lower case, and
  // the type is empty. They must come out as 1000.0, USD and cash. Fund 2 gives its name to the
  // transfer labels.
  run(conn_, "INSERT INTO funds (id, fund_name, balance, currency_code, fund_type) VALUES "
             "('1', 'الصندوق', '1,000.00', ' usd ', ''), ('2', 'البنك', 0, NULL, 'bank')");
  // Ids written as integers by the sync must match the fund's text id.
  run(conn_, "INSERT INTO client_payments (id, client, amount, transaction_type, payment_method, fund, payment_date) VALUES "
             "('cp1', 7, 20, 'receipt', 'cash', 1, '2024-05-01'), ('cp2', 7, 5, NULL, 'cash', '1', '2024-05-01'),"
             "('cp3', 7, 6, 'Receipt', 'cash', 1, '2024-05-01'), ('cp4', 7, 9, 'receipt', 'offset', 1, '2024-05-01'),"
             "('cp5', 7, 0, 'receipt', 'cash', 1, '2024-05-01'), ('cp6', 7, 9, 'receipt', 'cash', 2, '2024-05-01')");
  // sp1 paid by bank takes 30 out of the fund. sp2 differs only in its clearing method, and that
  // keeps it out of the statement although it names the same fund.
  run(conn_, "INSERT INTO supplier_payments (id, supplier, amount, payment_method, fund, payment_date) VALUES "
             "('sp1', 3, 30, 'bank', 1, '2024-05-02'), ('sp2', 3, 30, 'clearing', 1, '2024-05-02')");
  // s4 has no stored lines and is a plain cash sale, so its own amount of 12 counts. s5 has no
  // lines either, but a mixed sale cannot say how much was cash, so it brings in nothing.
  run(conn_, "INSERT INTO sales (id, client, amount, payment_type, fund, sale_date) VALUES "
             "('s1', NULL, 150, 'mixed', 1, '2024-05-03'), ('s2', 7, 50, 'mixed', 1, '2024-05-03'),"
             "('s3', NULL, 50, 'mixed', 2, '2024-05-03'), ('s4', NULL, 12, 'cash', 1, '2024-05-03'),"
             "('s5', NULL, 12, 'mixed', 1, '2024-05-03'), ('s6', NULL, 40, 'mixed', 2, '2024-05-03'),"
             "('s7', NULL, 12, 'cash', 1, '2024-05-03')");
  // s7 is otherwise the same as s4, so the cancel flag alone must remove it.
  run(conn_, "UPDATE sales SET is_cancelled = 1 WHERE id = 's7'");
  // s1 brings in 100, as its credit line is no money in the fund. s2 brings 50 less 20 change, a
  // net 30. s3 was paid into fund 2 but its change came out of fund 1, so here it is a return of
  // 20. s6 is the reverse: 40 came into fund 1 and the 15 of change left fund 2, so the full 40
  // stays.
  run(conn_, "INSERT INTO sale_payments (id, sale, payment_method, amount, fund, return_amount, return_fund) VALUES "
             "('l1', 's1', 'cash', 100, 1, NULL, NULL), ('l2', 's1', 'credit', 50, 1, NULL, NULL),"
             "('l3', 's2', 'cash', 50, 1, 20, NULL), ('l4', 's3', 'cash', 50, 2, 20, '1'),"
             "('l5', 's6', 'cash', 40, 1, 15, 2)");
  // A refund on credit hands out no money, so r2 leaves the fund alone while r1 takes out 8.
  run(conn_, "INSERT INTO sale_returns (id, total_amount, refund_method, fund, return_date) VALUES "
             "('r1', 8, 'cash', 1, '2024-05-04'), ('r2', 8, 'credit', 1, '2024-05-04')");
  // p1 is on credit, so just the 40 paid at once leaves the fund, not the 100. p2 is a cash
  // purchase with no paid parts stored and takes its whole amount of 70. p3 is on credit with
  // nothing paid and does not appear.
  run(conn_, "INSERT INTO purchases (id, supplier, amount, payment_type, paid_cash, paid_bank, fund, purchase_date) VALUES "
             "('p1', 3, 100, 'credit', 40, NULL, 1, '2024-05-05'), ('p2', 3, 70, 'cash', NULL, NULL, 1, '2024-05-05'),"
             "('p3', 3, 70, 'credit', 0, 0, 1, '2024-05-05')");
  // An incoming transfer counts in the receiving fund's currency: t1 adds its dest_amount of 370,
  // not the 100 that left fund 2. An outgoing one counts the source amount, so t2 takes 10
  // although its dest_amount is 0. The hours put t2 after t1 within the day.
  run(conn_, "INSERT INTO fund_transfers (id, source_fund, dest_fund, amount, dest_amount, source_currency, "
             "dest_currency, created_at) VALUES ('t1', 2, 1, 100, 370, 'usd', 'ils', '2024-05-06T09:00'),"
             "('t2', 1, 2, 10, 0, NULL, NULL, '2024-05-06T10:00')");
  run(conn_, "INSERT INTO expenses (id, category, amount, fund, created_at) VALUES ('e1', 4, 5, 1, '2024-05-07')");
  // The deposit type is matched with its case: auto_feed gets the automatic label, while AUTO_FEED
  // falls back to the ordinary deposit label. The amount counts either way.
  run(conn_, "INSERT INTO fund_deposits (id, fund, amount, deposit_type, created_at) VALUES "
             "('d1', 1, 60, 'auto_feed', '2024-05-08'), ('d2', 1, 1, 'AUTO_FEED', '2024-05-08')");

  const json answer = whole();
  using Row = std::tuple<std::string, std::string, double>;
  // Client payments take their direction from transaction_type, also with its case. receipt and
  // NULL bring money in, while cp3's Receipt is taken as a payment out to the client. cp4 is an
  // offset, cp5 has a zero amount and cp6 belongs to fund 2, so none of the three is listed.
  const std::map<std::string, Row> expected = {
      {"cp1", {"client_payment", "دفعة من عميل (سعيد)", 20}},
      {"cp2", {"client_payment", "دفعة من عميل (سعيد)", 5}},
      {"cp3", {"client_payment", "سند صرف لعميل (سعيد)", -6}},
      {"sp1", {"supplier_payment", "دفعة لمورد (مورد الخليل)", -30}},
      {"s1", {"quick_sale", "بيع نقدي/بنكي", 100}},
      {"s2", {"quick_sale", "بيع نقدي/بنكي لعميل سعيد", 30}},
      {"s3", {"sale_return", "رد فكة من فاتورة بيع", -20}},
      {"s4", {"quick_sale", "بيع نقدي/بنكي", 12}},
      {"s6", {"quick_sale", "بيع نقدي/بنكي", 40}},
      {"r1", {"sale_return", "مرتجع بيع", -8}},
      {"p1", {"quick_purchase", "شراء من (مورد الخليل)", -40}},
      {"p2", {"quick_purchase", "شراء نقدي/بنكي من (مورد الخليل)", -70}},
      {"t1", {"transfer_in", "تحويل وارد من (البنك)", 370}},
      {"t2", {"transfer_out", "تحويل صادر إلى (البنك)", -10}},
      {"e1", {"expense", "مصروف (كهرباء)", -5}},
      {"d1", {"deposit", "تغذية تلقائية", 60}},
      {"d2", {"deposit", "إيداع", 1}},
  };
  // Comparing the whole map checks both sides at once: a listed document that should not count
  // fails just like a missing one.
  EXPECT_EQ(by_id(answer), expected);

  EXPECT_EQ(answer["current_balance"], 1000.0);
  EXPECT_EQ(answer["currency_code"], "USD");
  EXPECT_EQ(answer["fund_name"], "الصندوق");
  EXPECT_EQ(answer["fund_type"], "cash");
  // The totals add net movements: s2 gives 30 here, not 50 in and 20 out. In is 638 and out is
  // 189, so the opening balance works out as 1000 - 638 + 189 = 551.
  EXPECT_EQ(answer["total_in"], 20 + 5 + 100 + 30 + 12 + 40 + 370 + 60 + 1);
  EXPECT_EQ(answer["total_out"], 6 + 30 + 20 + 8 + 40 + 70 + 10 + 5);
  // The list runs newest first, and the walk is anchored on the stored balance, so the first row
  // must end exactly at current_balance.
  const json& newest = answer["transactions"][0];
  EXPECT_EQ(newest["balance_after"], 1000.0);
  // The two deposits of the 8th and the expense of the 7th take places 0 to 2, so the later
  // transfer t2 is at 3 and t1 at 4.
  const json& transfer = answer["transactions"][3];
  EXPECT_EQ(transfer["id"], "t2");
  EXPECT_EQ(answer["transactions"][4]["source_currency"], "USD");
  EXPECT_EQ(answer["transactions"][4]["dest_amount"], 370.0);
  EXPECT_EQ(answer["daily_totals"]["2024-05-06"], json({{"in", 370.0}, {"out", 10.0}}));
  // The count also catches a document listed twice, which by_id would have hidden.
  EXPECT_EQ(answer["reconciliation"]["transactions_count"], expected.size());
  EXPECT_EQ(answer["warning"], nullptr);
  EXPECT_EQ(answer["offline_estimate"], true);
}

// Each table's rows are read with the columns its movement reads, whatever
// else the table holds: here every table has every column any movement
// reads (a layout may add them), and each row sets those of its own kind
// that change its movement, its label, its date, its note or its flags.
TEST_F(FundStatement, EachTableReadsTheColumnsOfItsOwnMovement) {
  // The array size must equal the number of names. A larger size would leave empty names at the
  // end, and the loop below would try to add them as columns.
  constexpr std::array<std::string_view, 47> kEveryColumn = {
      "amount", "bank_fund", "base_amount", "cash_fund", "category", "category_name", "client", "client_name",
      "client_uuid", "created_at", "deposit_type", "description", "dest_amount", "dest_currency", "dest_fund",
      "exchange_rate", "expense_date", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync", "is_reversal",
      "lines", "local_pending", "note", "notes", "paid_bank", "paid_cash", "payment_date", "payment_method",
      "payment_type", "payments", "payments_json", "purchase_date", "reason", "refund_method", "return_date",
      "sale_date", "source_currency", "source_description", "source_fund", "supplier", "supplier_name", "sync_status",
      "total_amount", "transaction_type",
  };
  for (const std::string table : {"client_payments", "supplier_payments", "sales", "sale_returns", "purchases",
                                  "expenses", "fund_transfers", "fund_deposits"}) {
    // SQLite refuses to add a column that the table already has, so the present ones are read
    // first.
    std::set<std::string> has;
    for (const auto& column : testing::query_rows(file_, "PRAGMA table_info(\"" + table + "\")")) {
      has.insert(column["name"]);
    }
    for (const auto name : kEveryColumn) {
      const std::string column(name);
      // The columns are added without a type, so SQLite keeps each value as it is written, integer
      // or text, and rows that do not set the column hold NULL.
      if (!has.contains(column)) run(conn_, "ALTER TABLE \"" + table + "\" ADD COLUMN \"" + column + "\"");
    }
  }
  // No clients, suppliers or expense categories are inserted here, so the names in the labels have
  // to come from the name columns of the documents themselves.
  run(conn_, "INSERT INTO funds (id, fund_name, balance) VALUES ('1', 'الصندوق', 0), ('2', 'البنك', 0)");
  // cp1 is a refund and so goes out. Its payment_date must win over the earlier created_at, and
  // its stored sync_status of failed must survive instead of turning into pending. cp2 and cp3
  // would each count as 20 in, but for the two updates that follow.
  run(conn_, "INSERT INTO client_payments (id, client, client_name, amount, transaction_type, payment_method, fund, "
             "payment_date, created_at, note, is_pending_sync, sync_status) VALUES "
             "('cp1', 7, 'سعيد', 20, 'refund', 'cash', 1, '2024-05-01', '2024-04-01', 'ملاحظة', 1, 'failed'),"
             "('cp2', 7, 'سعيد', 20, 'receipt', 'cash', 1, '2024-05-01', NULL, NULL, 0, NULL),"
             "('cp3', 7, 'سعيد', 20, 'receipt', 'cash', 1, '2024-05-01', NULL, NULL, 0, NULL)");
  // A reversal does not move the fund, whatever its amount.
  run(conn_, "UPDATE client_payments SET is_reversal = 1 WHERE id = 'cp2'");
  // A negative total_amount voids the row even though its amount is still 20.
  run(conn_, "UPDATE client_payments SET total_amount = -1 WHERE id = 'cp3'");
  // With no date stored, the date comes out as an empty string, and the payment is still listed.
  // local_pending alone, without a sync_status, is enough to mark the row as pending.
  run(conn_, "INSERT INTO supplier_payments (id, supplier, supplier_name, amount, payment_method, fund, payment_date, "
             "notes, local_pending) VALUES ('sp1', 3, 'مورد الخليل', 30, 'bank', 1, NULL, 'دفعة', 1)");
  // No sale_payments rows exist for s1, so its lines come from payments_json: 7 in cash is what
  // counts, not the sale amount of 50.
  run(conn_, "INSERT INTO sales (id, client, client_name, amount, payment_type, fund, sale_date, notes, payments_json) "
             "VALUES ('s1', 7, 'سعيد', 50, 'mixed', 1, '2024-05-03', 'بيع', "
             "'[{\"payment_method\": \"cash\", \"amount\": 7, \"fund\": \"1\"}]')");
  // total_amount is read before amount, so 8 goes out and not 80.
  run(conn_, "INSERT INTO sale_returns (id, total_amount, amount, refund_method, fund, return_date, note) VALUES "
             "('r1', 8, 80, 'bank', 1, '2024-05-04', 'مرتجع')");
  // The purchase itself names fund 2, but its cash and bank parts each name fund 1, once as a
  // number and once as text. Both parts leave fund 1: 5 + 3 = 8.
  run(conn_, "INSERT INTO purchases (id, supplier, supplier_name, amount, payment_type, fund, cash_fund, bank_fund, "
             "paid_cash, paid_bank, purchase_date, notes) VALUES "
             "('p1', 3, 'مورد الخليل', 100, 'credit', 2, 1, '1', 5, 3, '2024-05-05', 'شراء')");
  run(conn_, "INSERT INTO fund_transfers (id, source_fund, dest_fund, amount, dest_amount, source_currency, "
             "dest_currency, exchange_rate, base_amount, created_at, notes) VALUES "
             "('t1', 2, 1, 10, 37, 'usd', 'ils', 3.7, 10, '2024-05-06', 'تحويل')");
  // expense_date wins over created_at, which lies a month earlier.
  run(conn_, "INSERT INTO expenses (id, category, category_name, amount, fund, payment_method, expense_date, "
             "created_at, note) VALUES ('e1', 4, 'كهرباء', 5, 1, 'cash', '2024-05-07', '2024-04-07', 'فاتورة')");
  run(conn_, "INSERT INTO fund_deposits (id, fund, amount, deposit_type, created_at, source_description) VALUES "
             "('d1', 1, 60, 'auto_feed', '2024-05-08', 'وصف')");

  const json answer = whole();
  json got = json::object();
  for (const auto& t : answer["transactions"]) {
    // value() turns a missing sync_status into null, so a row without the key can be compared with
    // the expected nullptr.
    got[t["id"].get<std::string>()] = {t["type_label"], t["date"], t["notes"], t["signed_amount"],
                                       t["is_pending_sync"], t.value("sync_status", json())};
  }
  const json expected = {
      {"cp1", {"سند صرف لعميل (سعيد)", "2024-05-01", "ملاحظة", -20.0, true, "failed"}},
      {"sp1", {"دفعة لمورد (مورد الخليل)", "", "دفعة", -30.0, true, "pending"}},
      {"s1", {"بيع نقدي/بنكي لعميل سعيد", "2024-05-03", "بيع", 7.0, false, nullptr}},
      {"r1", {"مرتجع بيع", "2024-05-04", "مرتجع", -8.0, false, nullptr}},
      {"p1", {"شراء من (مورد الخليل)", "2024-05-05", "شراء", -8.0, false, nullptr}},
      {"t1", {"تحويل وارد من (البنك)", "2024-05-06", "تحويل", 37.0, false, nullptr}},
      {"e1", {"مصروف (كهرباء)", "2024-05-07", "فاتورة", -5.0, false, nullptr}},
      {"d1", {"تغذية تلقائية", "2024-05-08", "وصف", 60.0, false, nullptr}},
  };
  EXPECT_EQ(got, expected);
  for (const auto& t : answer["transactions"]) {
    // The exchange fields belong to the transfer, so they are checked on t1 alone. Its presence
    // has been checked by the comparison above, without which this loop could pass by finding
    // nothing.
    if (t["id"] != "t1") continue;
    EXPECT_EQ(t["source_currency"], "USD");
    EXPECT_EQ(t["dest_currency"], "ILS");
    EXPECT_EQ(t["exchange_rate"], 3.7);
    EXPECT_EQ(t["dest_amount"], 37.0);
    EXPECT_EQ(t["base_amount"], 10.0);
  }
}

// A sale is paid by its stored lines whatever their fund, found by id or
// client_uuid; many stored lines of other funds' sales change nothing.
TEST_F(FundStatement, StoredLinesOfOtherSalesChangeNothing) {
  run(conn_, "INSERT INTO funds (id, fund_name, balance) VALUES ('1', 'الصندوق', 0)");
  // The fourth sale has an integer id as well as a client_uuid, so stored lines can reach it in
  // two ways.
  run(conn_, "INSERT INTO sales (id, client_uuid, amount, payment_type, fund, sale_date) VALUES "
             "('s1', NULL, 150, 'mixed', 1, '2024-05-03'), ('s2', NULL, 30, 'cash', 1, '2024-05-03'),"
             "('s3', NULL, 50, 'cash', 2, '2024-05-03'), (44, 'u4', 25, 'mixed', 1, '2024-05-03'),"
             "('s5', NULL, 12, 'cash', 1, '2024-05-03')");
  // s2's one line is in another fund: it is paid by that line, not by its type.
  run(conn_, "INSERT INTO sale_payments (id, sale, payment_method, amount, fund, return_amount, return_fund) VALUES "
             "('l1', 's1', 'cash', 100, 1, NULL, NULL), ('l2', 's1', 'credit', 50, 1, NULL, NULL),"
             "('l3', 's2', 'cash', 30, 2, NULL, NULL), ('l4', 's3', 'cash', 50, 2, 20, '1'),"
             "('l5', 'u4', 'cash', 25, 1, NULL, NULL), ('l6', '44', 'cash', 5, 1, NULL, NULL)");
  using Row = std::tuple<std::string, std::string, double>;
  // s2 is missing although it is a cash sale of fund 1, since its money went to fund 2. Sale 44
  // has a line of 5 under its id and one of 25 under u4: the lines found by id win and the two are
  // not added, so it counts 5 and not 30.
  const std::map<std::string, Row> expected = {
      {"s1", {"quick_sale", "بيع نقدي/بنكي", 100}},
      {"s3", {"sale_return", "رد فكة من فاتورة بيع", -20}},
      {"44", {"quick_sale", "بيع نقدي/بنكي", 5}},
      {"s5", {"quick_sale", "بيع نقدي/بنكي", 12}},
  };
  const json before = whole();
  EXPECT_EQ(by_id(before), expected);
  // The 300 extra sales and their lines all belong to fund 9. Each list is built as one insert,
  // with a comma before every row but the first.
  std::string others = "INSERT INTO sales (id, amount, payment_type, fund, sale_date) VALUES ";
  std::string lines = "INSERT INTO sale_payments (id, sale, payment_method, amount, fund) VALUES ";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    others += (i > 0 ? ", ('o" : "('o") + n + "', 10, 'cash', 9, '2024-05-04')";
    lines += (i > 0 ? ", ('m" : "('m") + n + "', 'o" + n + "', 'cash', 10, 9)";
  }
  run(conn_, others);
  run(conn_, lines);
  const json after = whole();
  // The whole transactions are compared, running balances included, so a shift in order or balance
  // would show as well as an extra row.
  EXPECT_EQ(after["transactions"], before["transactions"]);
  EXPECT_EQ(after["total_in"], before["total_in"]);
  EXPECT_EQ(after["current_balance"], before["current_balance"]);
}

TEST_F(FundStatement, RunningBalancesTiesAndThePeriod) {
  run(conn_, "INSERT INTO funds (id, fund_name, balance) VALUES ('1', 'الصندوق', 100)");
  // a and b share the same instant to test the order of ties, and soon is no date at all.
  run(conn_, "INSERT INTO fund_deposits (id, fund, amount, created_at) VALUES "
             "('a', 1, 10, '2024-05-01T10:00:00Z'), ('b', 1, 20, '2024-05-01T10:00:00Z'),"
             "('c', 1, 30, '2024-05-09T08:00:00Z'), ('undated', 1, 5, 'soon')");
  // A zero expense is still listed, unlike the zero client payment cp5 in the first test.
  run(conn_, "INSERT INTO expenses (id, amount, fund, created_at) VALUES ('x', 0, 1, '2024-05-02')");
  const json all = whole();
  // Opening = 100 - 65 = 35; undated first (time 0), then a, b (list order), x, c.
  std::vector<std::tuple<std::string, double, double>> walk;
  for (const auto& t : all["transactions"]) {
    walk.emplace_back(t["id"].get<std::string>(), t["balance_before"].get<double>(), t["balance_after"].get<double>());
  }
  // Ties keep their list order in the walk, a before b, so in the newest-first answer b stands
  // above a. Read from the bottom, the balance goes 35, 40, 50, 70, 70, 100.
  const std::vector<std::tuple<std::string, double, double>> newest_first = {
      {"c", 70, 100}, {"x", 70, 70}, {"b", 50, 70}, {"a", 40, 50}, {"undated", 35, 40}};
  EXPECT_EQ(walk, newest_first);
  // A day whose one document moves nothing still gets its entry, with zeros. The undated deposit
  // belongs to no day, so five documents give three days.
  EXPECT_EQ(all["daily_totals"]["2024-05-02"], json({{"in", 0.0}, {"out", 0.0}}));
  EXPECT_EQ(all["daily_totals"].size(), 3u);
  EXPECT_EQ(all["today_date"], kToday);
  EXPECT_EQ(all["today_in"], 30.0);
  EXPECT_EQ(all["today_out"], 0.0);

  // The start is cut to its day: x is dated the 2nd without a time and would otherwise fall before
  // 23:00. The undated deposit passes the period filter, and c on the 9th lies past the end.
  const json period = statement({.fund_id = "1", .start_date = "2024-05-02T23:00", .end_date = "2024-05-08"});
  std::vector<std::string> ids;
  for (const auto& t : period["transactions"]) ids.push_back(t["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "undated"}));
  EXPECT_EQ(period["transactions"][0]["balance_before"], 70.0);  // earlier documents still count
  // The period narrows the list but not the totals: 65 is the whole history, while the listed rows
  // bring in just 5.
  EXPECT_EQ(period["total_in"], 65.0);
  // Bounds that are not dates are ignored, so all five documents are found.
  const json unbounded = statement({.fund_id = "1", .start_date = "someday", .end_date = "never"});
  EXPECT_EQ(unbounded["pagination"]["total_count"], 5);
}

// Only a document stored as waiting to be sent is marked so: the ones read
// after it are not.
TEST_F(FundStatement, APendingDocumentMarksItselfAlone) {
  run(conn_, "INSERT INTO funds (id, fund_name, balance) VALUES ('1', 'الصندوق', 0)");
  // Unmarked rows sit between the two pending ones, so a mark carried over from one row to the
  // next would be seen, in whichever direction the rows are read.
  run(conn_, "INSERT INTO expenses (id, amount, fund, created_at, local_pending) VALUES "
             "('e1', 1, 1, '2024-05-01', 1), ('e2', 2, 1, '2024-05-02', 0), ('e3', 3, 1, '2024-05-03', NULL),"
             "('e4', 4, 1, '2024-05-04', 1)");
  const json answer = whole();
  std::map<std::string, json> marks;
  for (const auto& t : answer["transactions"]) {
    marks[t["id"].get<std::string>()] = {t["is_pending_sync"], t.value("sync_status", json())};
  }
  EXPECT_EQ(marks, (std::map<std::string, json>{{"e1", {true, "pending"}}, {"e2", {false, nullptr}},
                                                {"e3", {false, nullptr}}, {"e4", {true, "pending"}}}));
}

TEST_F(FundStatement, Pages) {
  run(conn_, "INSERT INTO funds (id, fund_name, balance) VALUES ('1', 'الصندوق', 0)");
  for (int i = 0; i < 45; ++i) {
    // Two deposits fall on each day: 0 and 1 on the 1st, up to 44 on the 23rd, so the dates stay
    // within April.
    const int day = i / 2 + 1;
    run(conn_, "INSERT INTO fund_deposits (id, fund, amount, created_at) VALUES ('d" + std::to_string(i) +
                   "', 1, 1, '2024-04-" + (day < 10 ? "0" : "") + std::to_string(day) + "')");
  }
  // Page 0 is served as page 1, and size 0 puts everything on one page whatever page is asked. A
  // page past the end is empty but reports its own number. The largest values guard the
  // arithmetic: in 64 bits (page - 1) * size would wrap to 2 and list 43 rows, and rounding up 45
  // + size - 1 would wrap and give 0 pages.
  const struct {
    std::uint64_t page;
    std::uint64_t size;
    std::size_t listed;
    bool has_next;
    std::uint64_t pages;
    std::uint64_t reported_page;
  } cases[] = {
      {1, 20, 20, true, 3, 1},   {2, 20, 20, true, 3, 2},  {3, 20, 5, false, 3, 3}, {4, 20, 0, false, 3, 4},
      {0, 20, 20, true, 3, 1},   {1, 0, 45, false, 1, 1},  {7, 0, 45, false, 1, 7},
      {UINT64_MAX, UINT64_MAX, 0, false, 1, UINT64_MAX}, {1, UINT64_MAX, 45, false, 1, 1},
  };
  for (const auto& c : cases) {
    const json answer = statement({.fund_id = "1", .page = c.page, .page_size = c.size});
    const json& pagination = answer["pagination"];
    EXPECT_EQ(answer["transactions"].size(), c.listed) << c.page << "/" << c.size;
    EXPECT_EQ(pagination["has_next"], c.has_next) << c.page << "/" << c.size;
    EXPECT_EQ(pagination["total_pages"], c.pages) << c.page << "/" << c.size;
    EXPECT_EQ(pagination["page"], c.reported_page);
    EXPECT_EQ(pagination["page_size"], c.size);
    EXPECT_EQ(pagination["total_count"], 45);
  }
}

TEST_F(FundStatement, PendingOutboxBothWays) {
  run(conn_, "INSERT INTO funds (id, fund_name, balance) VALUES ('1', 'الصندوق', 100)");
  run(conn_, "INSERT INTO expenses (id, amount, fund, created_at) VALUES ('e1', 10, 1, '2024-05-01'), "
             "('e2', 7, 1, '2024-05-01')");
  // The deposit exists in the outbox alone, so it must appear in the list without a row in
  // fund_deposits.
  queue("fund_deposit", {{"client_uuid", "job-1"}, {"fund", "1"}, {"amount", "25.00"}, {"created_at", "2024-05-08"}});
  queue("expense_cancel", {{"id", "e2"}}, "e2");
  // The flag says whether the stored balance already holds documents created offline. If not, the
  // deposit is added: 100 + 25 + 7 = 132. If so, it is not added twice: 100 + 7 = 107. The list
  // itself is the same both times.
  for (const bool base_includes : {false, true}) {
    const json answer = statement({.fund_id = "1", .page_size = 0, .base_includes_pending_creates = base_includes});
    const auto rows = by_id(answer);
    EXPECT_FALSE(rows.contains("e2"));  // cancelled in the outbox
    ASSERT_EQ(answer["transactions"].size(), 2u);
    EXPECT_EQ(answer["transactions"][0]["is_pending_sync"], true);
    EXPECT_EQ(answer["transactions"][0]["signed_amount"], 25.0);
    EXPECT_EQ(answer["transactions"][0]["balance_after"], answer["current_balance"]);
    // The mirror balance already holds e2's 7 out; its cancellation gives them back.
    EXPECT_EQ(answer["current_balance"], base_includes ? 107.0 : 132.0) << base_includes;
  }
}

TEST_F(FundStatement, NoFundNoTablesAndOverflow) {
  // An unknown fund is no error: it gives a complete but empty answer, with currency_code left out
  // and one page in total.
  const json empty = whole("9");
  EXPECT_EQ(empty["fund_name"], "");
  EXPECT_EQ(empty["fund_type"], "cash");
  EXPECT_FALSE(empty.contains("currency_code"));
  EXPECT_EQ(empty["current_balance"], 0.0);
  EXPECT_EQ(empty["transactions"], json::array());
  EXPECT_EQ(empty["daily_totals"], json::object());
  EXPECT_EQ(empty["pagination"]["total_pages"], 1);

  // Dropped tables must read as empty ones. The pending deposit then makes up the whole statement,
  // starting from a balance of 0.
  run(conn_, "DROP TABLE fund_deposits");
  run(conn_, "DROP TABLE funds");
  queue("fund_deposit", {{"client_uuid", "job-1"}, {"fund", "9"}, {"amount", 4}, {"created_at", "2024-05-08"}});
  const json pending_only = whole("9");
  EXPECT_EQ(pending_only["transactions"].size(), 1u);
  EXPECT_EQ(pending_only["current_balance"], 4.0);

  // An amount too large for the statement's arithmetic must fail the whole statement, not be
  // skipped or cut down.
  run(conn_, "INSERT INTO expenses (id, amount, fund, created_at) VALUES ('huge', '100000000000000000000000000000000000', "
             "9, '2024-05-01')");
  // The snapshot is opened by hand because statement() treats an error as a test failure.
  auto pools = db::get_or_open_pools(file_);
  ASSERT_TRUE(pools.has_value());
  auto snapshot = ReadSnapshot::begin(*pools->read);
  ASSERT_TRUE(snapshot.has_value());
  const auto answer = local_fund_statement(*snapshot, {.fund_id = "9"}, kToday);
  ASSERT_FALSE(answer.has_value());
  // The error text is compared whole, so its spelling is part of what callers get.
  EXPECT_EQ(answer.error(), "overflow in kessto_core::statements::finalize_fund_statement");
}

}  // namespace
}  // namespace kesto::offline::projections
