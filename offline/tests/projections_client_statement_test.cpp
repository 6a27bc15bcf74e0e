// The client statement on small shop databases: what each document does to
// the client's balance, the lifetime ledger, the period and its totals,
// returns that name no client, item lines, purchasers and notes, and the
// pending outbox.

#include <gtest/gtest.h>

#include "kesto/core/time.hpp"
#include "kesto/offline/projections/client_statement.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using testing::run;

class ClientStatement : public testing::ProjectionShop {
 protected:
  json statement(ClientStatementRequest request) {
    auto answer = local_client_statement(file_, request);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(json());
  }
};

TEST_F(ClientStatement, EachDocumentMovesTheBalance) {
  run(conn_, "INSERT INTO clients (id, client_name, phone, balance) VALUES ('7', 'سعيد', '0599', '1,000.00')");
  run(conn_, "ALTER TABLE sales ADD COLUMN rounding");
  // The client may be stored as an integer.
  run(conn_, "INSERT INTO sales (id, client, amount, discount, rounding, payment_type, sale_date, purchaser, note) VALUES "
             "('s1', 7, '1,250.00', '10', 'x', 'credit', '2024-01-01', ' أحمد ', 'تسليم مساءً'),"
             "('s2', '7', 100, 0, 0.5, 'cash', '2024-01-02', 'أحمد', 'فاتورة بيع عبر الموبايل'),"
             "('s3', 7, 60, 0, 0, 'mixed', '2024-01-03', 'احمد', NULL),"
             "('s4', 8, 60, 0, 0, 'credit', '2024-01-03', 'غريب', 'غريب'),"
             "('s5', 7, 60, 0, 0, 'credit', '2024-01-03', 'ملغاة', NULL)");
  run(conn_, "UPDATE sales SET is_cancelled = 1 WHERE id = 's5'");
  // s3 paid 80 cash and gave 20 back on account: a negative credit line.
  run(conn_, "INSERT INTO sale_payments (id, sale, payment_method, amount) VALUES "
             "('l1', 's3', 'cash', 80), ('l2', 's3', 'credit', -20)");
  run(conn_, "INSERT INTO sale_items (id, sale, product_name, quantity, price) VALUES ('i1', 's1', 'شاي', 2, 5)");
  run(conn_, "INSERT INTO client_payments (id, client, amount, discount, transaction_type, payment_method, payment_date) "
             "VALUES ('p1', 7, 200, 5, 'receipt', 'cash', '2024-01-04'), ('p2', 7, 30, 9, 'refund', 'cash', '2024-01-05'),"
             "('p3', 7, 10, 0, NULL, 'offset', '2024-01-06'), ('p4', 7, 10, 0, NULL, 'clearing', '2024-01-07')");
  // A return of the client's sale that names no client still belongs to it.
  run(conn_, "INSERT INTO sale_returns (id, client, sale, total_amount, refund_method, return_date) VALUES "
             "('r1', 7, 's1', 50, 'credit', '2024-01-08'), ('r2', NULL, 's1', 40, 'cash', '2024-01-09'),"
             "('r3', '', 's4', 40, 'credit', '2024-01-09')");

  const json answer = statement({.client_id = "7"});
  EXPECT_EQ(answer["client_name"], "سعيد");
  EXPECT_EQ(answer["phone"], "0599");
  EXPECT_EQ(answer["current_balance"], 1000.0);
  EXPECT_EQ(answer["scope"], "lifetime");
  EXPECT_EQ(answer["reset_date"], nullptr);
  const struct {
    std::string id;
    std::string label;
    double effect;
    bool affecting;
  } expected[] = {
      {"r2", "مرتجع بيع", 0, false},     {"r1", "مرتجع بيع", -50, true},  {"p4", "دفعة مقاصة", -10, true},
      {"p3", "مقاصّة", -10, true},        {"p2", "سند صرف", 30, true},    {"p1", "سند قبض", -205, true},
      {"s3", "فاتورة بيع", -20, true},    {"s2", "فاتورة بيع", 0, false}, {"s1", "فاتورة بيع", 1250, true},
  };
  const json& lines = answer["transactions"];
  ASSERT_EQ(lines.size(), std::size(expected));
  double balance = 1000;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(lines[i]["id"], e.id);
    EXPECT_EQ(lines[i]["type_label"], e.label) << e.id;
    EXPECT_EQ(lines[i]["effect"], e.effect) << e.id;
    EXPECT_EQ(lines[i]["is_affecting_balance"], e.affecting) << e.id;
    EXPECT_EQ(lines[i]["balance_after"], balance) << e.id;
    balance -= e.effect;
  }
  const json& s1 = lines[8];
  EXPECT_EQ(s1["amount"], 1250.0);  // a stored text with a thousands separator
  EXPECT_EQ(s1["discount"], 10.0);
  EXPECT_EQ(s1["invoice_discount"], 10.0);
  EXPECT_EQ(s1["rounding"], 0.0);
  EXPECT_EQ(s1["items"].size(), 1u);
  EXPECT_EQ(s1["items"][0]["product_name"], "شاي");
  EXPECT_EQ(lines[4]["transaction_type"], "payment");
  EXPECT_EQ(lines[4]["discount"], 0.0);
  EXPECT_EQ(answer["total_sales"], 1410.0);
  EXPECT_EQ(answer["total_payments"], 200 - 30 + 10 + 10);
  EXPECT_EQ(answer["known_purchasers"], json({"احمد", "أحمد"}));
  EXPECT_EQ(answer["known_notes"], json({"تسليم مساءً"}));
}

TEST_F(ClientStatement, ThePeriodListsButTheLedgerKeepsEverything) {
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', 100)");
  run(conn_, "INSERT INTO sales (id, client, amount, payment_type, sale_date) VALUES "
             "('jan', 7, 10, 'credit', '2024-01-10'), ('feb', 7, 20, 'credit', '2024-02-10'),"
             "('mar', 7, 30, 'credit', '2024-03-10'), ('undated', 7, 1, 'credit', 'soon')");
  const json answer = statement({.client_id = "7", .start_date = "2024-02-01", .end_date = "2024-02-28T00:00"});
  std::vector<std::string> ids;
  for (const auto& line : answer["transactions"]) ids.push_back(line["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"feb", "undated"}));
  EXPECT_EQ(answer["transactions"][0]["balance_after"], 70.0);
  EXPECT_EQ(answer["total_sales"], 21.0);
  EXPECT_EQ(statement({.client_id = ""})["transactions"], json::array());
}

TEST_F(ClientStatement, NotesStopAtFifty) {
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', 0)");
  for (int i = 0; i < 60; ++i) {
    run(conn_, "INSERT INTO sales (id, client, amount, payment_type, created_at, note, purchaser) VALUES ('s" +
                   std::to_string(i) + "', 7, 1, 'cash', '2024-01-01T00:00:" + (i < 10 ? "0" : "") + std::to_string(i) +
                   "Z', 'ملاحظة " + std::to_string(i) + "', 'p" + std::to_string(i) + "')");
  }
  const json answer = statement({.client_id = "7"});
  ASSERT_EQ(answer["known_notes"].size(), 50u);
  EXPECT_EQ(answer["known_notes"][0], "ملاحظة 59");
  EXPECT_EQ(answer["known_notes"][49], "ملاحظة 10");
  EXPECT_EQ(answer["known_purchasers"].size(), 60u);
}

TEST_F(ClientStatement, PendingOutboxBothWays) {
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', 50)");
  run(conn_, "INSERT INTO client_payments (id, client, amount, payment_date) VALUES ('p1', 7, 20, '2024-01-01')");
  queue("payment_cancel", {{"id", "p1"}}, "p1");
  queue("sale", {{"client_uuid", "job-1"}, {"client", "7"}, {"amount", 40}, {"payment_type", "credit"},
                 {"sale_date", "2024-01-02"}});
  for (const bool base_includes : {false, true}) {
    const json answer = statement({.client_id = "7", .base_includes_pending_creates = base_includes});
    const json& lines = answer["transactions"];
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["is_pending_sync"], true);
    // The cancelled receipt gives its 20 back; the create adds 40 unless counted already.
    EXPECT_EQ(answer["current_balance"], base_includes ? 70.0 : 110.0) << base_includes;
    EXPECT_EQ(lines[0]["balance_after"], answer["current_balance"]);
  }
}


// The statement reads the outbox operations of its own client; another
// client's count only where they reach its documents or balance.
TEST_F(ClientStatement, AnotherClientsPendingDocumentsCountWhereTheyReachThisOne) {
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', 50), ('8', 'غريب', 0)");
  // Written by the page and waiting to be sent: its job names it by its client_uuid.
  run(conn_, "INSERT INTO sales (id, client_uuid, client, amount, payment_type, sale_date, local_pending) VALUES "
             "('s1', 'u-1', 7, 30, 'credit', '2024-01-01', 1)");
  queue("sale", {{"client_uuid", "u-1"}, {"client", "8"}, {"amount", 30}, {"payment_type", "credit"}}, "", "failed");
  queue("sale", {{"client_uuid", "u-2"}, {"client", "8"}, {"amount", 99}, {"payment_type", "credit"},
                 {"sale_date", "2024-01-02"}});
  queue("payment_mixed", {{"id", "m1"}, {"client", "8"}, {"payment_date", "2024-01-03"},
                          {"payments", {{{"payment_method", "cash"}, {"amount", 10}, {"client", "7"}},
                                        {{"payment_method", "cash"}, {"amount", 4}}}}});
  queue("expense_edit", {{"amount", 1}}, "e1");
  run(conn_, "UPDATE offline_queue SET optimistic_delta_json = '{\"clients\":{\"7\":\"5.00\"}}' "
             "WHERE type = 'expense_edit'");
  queue("stock_movement", {{"product", "p1"}, {"quantity", 1}});

  const json answer = statement({.client_id = "7"});
  const json& lines = answer["transactions"];
  ASSERT_EQ(lines.size(), 2u) << lines.dump();
  EXPECT_EQ(lines[0]["id"], "m1-0");
  EXPECT_EQ(lines[0]["effect"], -10.0);
  EXPECT_EQ(lines[1]["id"], "s1");
  // The other client's job names this sale: its status is the sale's.
  EXPECT_EQ(lines[1]["sync_status"], "failed");
  EXPECT_EQ(answer["current_balance"], 45.0);
}


// The statement reads the columns the table has at each call, also when one
// is added between two calls on the same connection.
TEST_F(ClientStatement, AColumnAddedBetweenCallsIsRead) {
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', 0)");
  run(conn_, "INSERT INTO sales (id, client, amount, payment_type, sale_date) VALUES ('s1', 7, 10, 'cash', '2024-01-01')");
  EXPECT_EQ(statement({.client_id = "7"})["transactions"][0]["rounding"], 0.0);
  run(conn_, "ALTER TABLE sales ADD COLUMN rounding");
  run(conn_, "UPDATE sales SET rounding = 0.5");
  EXPECT_EQ(statement({.client_id = "7"})["transactions"][0]["rounding"], 0.5);
}

// A sale's stored item and payment lines, read through their tables while
// these hold few rows beside the client's sales, and looked up sale by sale
// once they hold many: the same lines either way, matched as stored (a text
// byte for byte, a number as the integer id it equals), those stored as a
// number before those stored as text, each in table order.
TEST_F(ClientStatement, StoredLinesAreTheSameReadThroughOrLookedUp) {
  const core::ScopedClockOverride clock(std::chrono::sys_days{std::chrono::December / 31 / 2026} + std::chrono::hours(22) +
                                        std::chrono::minutes(15));
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', 0)");
  run(conn_, "INSERT INTO sales (id, client, amount, payment_type, sale_date) VALUES "
             "('s1', 7, 100, 'credit', '2024-01-01'), ('12', 7, 100, 'mixed', '2024-01-02'),"
             "('s4', 8, 100, 'credit', '2024-01-03')");
  for (int i = 0; i < 10; ++i) {
    run(conn_, "INSERT INTO sales (id, client, amount, payment_type, sale_date) VALUES ('x" + std::to_string(i) +
                   "', 7, 1, 'cash', '2024-02-01')");
  }
  run(conn_, "INSERT INTO sale_items (id, sale, product_name, quantity, price, is_deleted) VALUES "
             "('a', '12', 'text', 1, 1, NULL), ('b', 12, 'integer', 1, 1, NULL), ('c', 's1', 'first', 1, 1, NULL),"
             "('d', 12.0, 'real', 1, 1, NULL), ('e', ' 12', 'spaced', 1, 1, NULL), ('f', 's1', 'deleted', 1, 1, 1),"
             "('g', 's4', 'other', 1, 1, NULL), ('h', 12, 'integer again', 1, 1, 0), ('i', 's1', 'second', 1, 1, NULL),"
             "('j', 12.5, 'fraction', 1, 1, NULL)");
  run(conn_, "INSERT INTO sale_payments (id, sale, payment_method, amount) VALUES "
             "('l1', 12, 'cash', 30), ('l2', '12', 'credit', 70), ('l3', 's4', 'credit', 100), ('l4', 'S1', 'credit', 5)");
  const auto products = [](const json& answer, const std::string& sale) {
    std::vector<std::string> names;
    for (const auto& line : answer["transactions"]) {
      if (line["id"] != sale) continue;
      for (const auto& item : line["items"]) names.push_back(item["product_name"].get<std::string>());
    }
    return names;
  };
  const json few = statement({.client_id = "7"});
  // 12.0 is written "12.0": the sale's key is not its own.
  EXPECT_EQ(products(few, "12"), (std::vector<std::string>{"integer", "integer again", "text"}));
  EXPECT_EQ(products(few, "s1"), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(few["transactions"][10]["id"], "12");
  EXPECT_EQ(few["transactions"][10]["credit_amount"], 70.0);
  EXPECT_EQ(few["transactions"][11]["credit_amount"], 100.0);
  EXPECT_EQ(few["current_balance"], 0.0);

  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    run(conn_, "INSERT INTO sale_items (id, sale, product_name) VALUES ('o" + n + "', 'o" + n + "', 'other')");
    run(conn_, "INSERT INTO sale_payments (id, sale, payment_method, amount) VALUES ('o" + n + "', 'o" + n + "', 'credit', 1)");
  }
  EXPECT_EQ(statement({.client_id = "7"}).dump(), few.dump());
}

}  // namespace
}  // namespace kesto::offline::projections
