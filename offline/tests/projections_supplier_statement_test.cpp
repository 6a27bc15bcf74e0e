// The supplier statement on small shop databases: debits and credits of
// each kind of line, the balance counted back from the current balance,
// the window, clearing details and the pending outbox.

#include <gtest/gtest.h>

#include "kesto/offline/projections/supplier_statement.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using testing::run;

class SupplierStatement : public testing::ProjectionShop {
 protected:
  json statement(SupplierStatementRequest request) {
    auto answer = local_supplier_statement(file_, request);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(json());
  }
};

TEST_F(SupplierStatement, LinesOfEachKind) {
  run(conn_, "INSERT INTO suppliers (id, supplier_name, contact_person, phone, balance, is_deleted) VALUES "
             "('3', 'مورد الخليل', 'أبو سالم', 599000000, '1,000.00', 1)");
  // The supplier may be stored as an integer; paid parts count for any type but cash and bank.
  run(conn_, "INSERT INTO purchases (id, supplier, amount, payment_type, paid_cash, paid_bank, purchase_date) VALUES "
             "('p1', 3, 1000, 'credit', 300, 200, '2024-01-01'), ('p2', '3', 80, NULL, NULL, NULL, '2024-01-02'),"
             "('p3', 3, 70, 'cash', NULL, NULL, '2024-01-03'), ('p4', 3, 50, 'credit', 60, 0, '2024-01-04'),"
             "('p5', 3, 90, 'mixed', 40, 10, '2024-01-05'), ('p6', 4, 90, 'credit', 0, 0, '2024-01-05'),"
             "('p7', 3, -5, 'credit', 0, 0, '2024-01-05')");
  run(conn_, "INSERT INTO supplier_payments (id, supplier, amount, discount, payment_method, clearing_info, "
             "clearing_payer_name, payment_date) VALUES "
             "('sp1', 3, 100, 5, 'cash', NULL, NULL, '2024-01-06'),"
             "('sp2', 3, 10, 0, 'clearing', NULL, 'سعيد', '2024-01-07'),"
             "('sp3', 3, 10, 0, 'clearing', '{\"payer\": 1}', NULL, '2024-01-08'),"
             "('sp4', 3, 10, 0, 'clearing', 'not json', NULL, '2024-01-09')");
  run(conn_, "INSERT INTO purchase_returns (id, supplier, total_amount, return_date) VALUES "
             "('pr1', 3, 25, '2024-01-10'), ('pr2', 3, NULL, '2024-01-11')");
  run(conn_, "UPDATE purchase_returns SET is_cancelled = '1' WHERE id = 'pr2'");

  const json answer = statement({.supplier_id = "3"});
  EXPECT_EQ(answer["supplier_name"], "مورد الخليل");  // a deleted supplier still names its statement
  EXPECT_EQ(answer["contact_person"], "أبو سالم");
  EXPECT_EQ(answer["phone"], "599000000");
  EXPECT_EQ(answer["current_balance"], 1000.0);
  const struct {
    std::string id;
    double debit;
    double credit;
    bool affecting;
    std::string label;
  } expected[] = {
      {"pr1", 0, 25, true, "مرتجع شراء"},  {"sp4", 0, 10, true, "دفعة مقاصة"}, {"sp3", 0, 10, true, "دفعة مقاصة"},
      {"sp2", 0, 10, true, "دفعة مقاصة"},  {"sp1", 0, 105, true, "سند صرف"},   {"p5", 40, 0, true, "فاتورة شراء"},
      {"p4", 0, 0, false, "فاتورة شراء"}, {"p3", 0, 0, false, "فاتورة شراء"}, {"p2", 80, 0, true, "فاتورة شراء"},
      {"p1", 500, 0, true, "فاتورة شراء"},
  };
  const json& lines = answer["transactions"];
  ASSERT_EQ(lines.size(), std::size(expected));
  double balance = 1000;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(lines[i]["id"], e.id);
    EXPECT_EQ(lines[i]["debit"], e.debit) << e.id;
    EXPECT_EQ(lines[i]["credit"], e.credit) << e.id;
    EXPECT_EQ(lines[i]["effect"], e.debit - e.credit) << e.id;
    EXPECT_EQ(lines[i]["is_affecting_balance"], e.affecting) << e.id;
    EXPECT_EQ(lines[i]["type_label"], e.label) << e.id;
    EXPECT_EQ(lines[i]["balance_after"], balance) << e.id;
    balance -= e.debit - e.credit;
  }
  EXPECT_EQ(lines[4]["discount"], 5.0);
  EXPECT_EQ(lines[3]["clearing_info"], json({{"customer_paid_via", nullptr}, {"is_clearing", true}, {"payer_name", "سعيد"}}));
  EXPECT_EQ(lines[2]["clearing_info"], json({{"payer", 1}}));
  EXPECT_EQ(lines[1]["clearing_info"], nullptr);
  EXPECT_EQ(lines[8]["payment_type"], "credit");
  EXPECT_EQ(answer["total_debit"], 620.0);
  EXPECT_EQ(answer["total_credit"], 160.0);
}

TEST_F(SupplierStatement, TheWindowHidesLinesButKeepsBalances) {
  run(conn_, "INSERT INTO suppliers (id, supplier_name, balance) VALUES ('3', 'مورد', 100)");
  run(conn_, "INSERT INTO purchases (id, supplier, amount, payment_type, created_at) VALUES "
             "('jan', 3, 10, 'credit', '2024-01-10'), ('feb', 3, 20, 'credit', '2024-02-10T09:00:00Z'),"
             "('mar', 3, 30, 'credit', '2024-03-10'), ('undated', 3, 1, 'credit', '')");
  run(conn_, "INSERT INTO supplier_payments (id, supplier, amount, payment_date) VALUES ('same', 3, 5, '2024-02-10T09:00:00Z')");
  const struct {
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::vector<std::string> ids;
    double debit;
  } cases[] = {
      {"2024-02-01", "2024-02-28", {"same", "feb", "undated"}, 21},
      {"2024-02-10T08:30:00", std::nullopt, {"mar", "same", "feb", "undated"}, 51},
      {"10/02/2024", std::nullopt, {"mar", "same", "feb", "jan", "undated"}, 61},
      {"2024-03-01", "2024-02-01", {"undated"}, 1},
  };
  for (const auto& c : cases) {
    const json answer = statement({.supplier_id = "3", .start_date = c.start, .end_date = c.end});
    std::vector<std::string> ids;
    for (const auto& line : answer["transactions"]) ids.push_back(line["id"].get<std::string>());
    EXPECT_EQ(ids, c.ids) << c.start.value_or("-");
    EXPECT_EQ(answer["total_debit"], c.debit) << c.start.value_or("-");
  }
  const json feb = statement({.supplier_id = "3", .start_date = "2024-02-01", .end_date = "2024-02-28"});
  EXPECT_EQ(feb["transactions"][0]["balance_after"], 70.0);  // 100 less March's 30
  EXPECT_EQ(statement({.supplier_id = ""})["transactions"], json::array());
}

TEST_F(SupplierStatement, PendingOutbox) {
  run(conn_, "INSERT INTO suppliers (id, supplier_name, balance) VALUES ('3', 'مورد', 0)");
  run(conn_, "INSERT INTO supplier_payments (id, supplier, amount, payment_date) VALUES "
             "('sp1', 3, 100, '2024-01-01'), ('sp2', 3, 7, '2024-01-01')");
  queue("supplier_payment_edit", {{"id", "sp1"}, {"amount", "150.00"}}, "sp1");
  queue("supplier_payment_cancel", {{"id", "sp2"}}, "sp2");
  queue("purchase", {{"client_uuid", "job-1"}, {"supplier", "3"}, {"amount", 40}, {"payment_type", "credit"},
                     {"purchase_date", "2024-01-02"}});
  for (const bool base_includes : {false, true}) {
    const json answer = statement({.supplier_id = "3", .base_includes_pending_creates = base_includes});
    const json& lines = answer["transactions"];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["debit"], 40.0);
    EXPECT_EQ(lines[0]["is_pending_sync"], true);
    EXPECT_EQ(lines[1]["credit"], 150.0);
    // The edit takes 50 more off, the cancellation gives 7 back, the create adds 40 unless counted already.
    EXPECT_EQ(answer["current_balance"], base_includes ? -43.0 : -3.0) << base_includes;
    EXPECT_EQ(lines[0]["balance_after"], answer["current_balance"]);
  }
}

}  // namespace
}  // namespace kesto::offline::projections
