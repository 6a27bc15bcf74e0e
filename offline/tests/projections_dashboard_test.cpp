// The dashboard on small shop databases: the sections of a period, the
// recent operations and their names, debts and funds with the pending
// outbox, the stock, trends and chart, the margin and overflow.

#include <limits>
#include <string_view>

#include <gtest/gtest.h>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/projections/dashboard.hpp"
#include "projections/dashboard_parts.hpp"
#include "projections/saturating.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using testing::run;

// Gives each test a shop database to fill through conn_ and queue(), and one call that computes
// the whole dashboard from what is stored and pending at that moment.
class Dashboard : public testing::ProjectionShop {
 protected:
  json summary(DashboardRequest request = {}) {
    // A fixed day keeps the trends and the chart independent of the machine's clock. Tests that
    // depend on another day pass their own.
    if (!request.today_iso) request.today_iso = "2024-05-10T09:00:00Z";
    auto answer = local_dashboard_summary(file_, request);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(json());
  }
};

TEST_F(Dashboard, SectionsOfThePeriod) {
  // Four of these sales count in May: the undated one is kept despite the bounds, while 'before'
  // lies outside them and the negative 'void' is dropped. 100 + 1000 + 100 + 7 gives the total of
  // 1207.00.
  run(conn_, "INSERT INTO sales (id, amount, payment_type, sale_date) VALUES "
             "('cash', 100, 'cash', '2024-05-02'), ('mixed', '1,000.00', 'mixed', '2024-05-02'),"
             "('lines', 100, 'cash', '2024-05-03'), ('before', 999, 'cash', '2024-04-30'),"
             "('undated', 7, 'card', NULL), ('void', -5, 'cash', '2024-05-02')");
  // Payment lines take the place of the sale's own payment type: 'lines' splits into 60 cash and
  // 40 credit. 'Cash' with a capital matches no method, and the negative card line is ignored, or
  // bank would fall from 7 to 2.
  run(conn_, "INSERT INTO sale_payments (id, sale, payment_method, amount) VALUES ('l1', 'lines', 'cash', 60),"
             "('l2', 'lines', 'credit', 40), ('l3', 'lines', 'Cash', 9), ('l4', 'lines', 'card', -5)");
  // A credit purchase owes what its paid parts leave open, but not less than zero: 'credit' leaves
  // 100 - 30 = 70, and 'over' leaves 0 although 40 + 20 exceeds its 50.
  run(conn_, "INSERT INTO purchases (id, amount, payment_type, paid_cash, paid_bank, purchase_date) VALUES "
             "('credit', 100, 'credit', 30, NULL, '2024-05-02'), ('over', 50, 'credit', 40, 20, '2024-05-02'),"
             "('bank', 80, 'bank', 80, 0, '2024-05-02')");
  run(conn_, "UPDATE purchases SET is_cancelled = 1 WHERE id = 'bank'");
  // A bank purchase counts its full 80 as bank even though paid_cash holds 80. Bank is then 20 +
  // 80 = 100 and cash 30 + 40 = 70.
  run(conn_, "INSERT INTO purchases (id, amount, payment_type, paid_cash, purchase_date) VALUES "
             "('bank2', 80, 'bank', 80, '2024-05-02')");
  run(conn_, "INSERT INTO expenses (id, amount, created_at) VALUES ('e1', 12.5, '2024-05-04')");
  // A missing type counts as a receipt but an empty one as money going out: 50 - 20 - 1 + 4 = 33.
  // Clearing and offset entries move no cash, so they enter neither the total nor the count.
  run(conn_, "INSERT INTO client_payments (id, transaction_type, amount, payment_method, payment_date) VALUES "
             "('in', 'receipt', 50, 'cash', '2024-05-02'), ('out', 'payment', 20, 'cash', '2024-05-02'),"
             "('empty', '', 1, 'cash', '2024-05-02'), ('untyped', NULL, 4, 'cash', '2024-05-02'),"
             "('clearing', 'receipt', 99, 'clearing', '2024-05-02'), ('offset', 'receipt', 99, 'offset', '2024-05-02')");
  // The method is compared with its case: 'offset' is left out, but 'Offset' counts, giving 30 + 5
  // = 35.
  run(conn_, "INSERT INTO supplier_payments (id, amount, payment_method, payment_date) VALUES "
             "('sp1', 30, 'cash', '2024-05-02'), ('sp2', 99, 'offset', '2024-05-02'), ('sp3', 5, 'Offset', '2024-05-02')");

  const json answer = summary({.start_date = "2024-05-01T00:00:00", .end_date = "2024-05-31"});
  EXPECT_EQ(answer["period"], json({{"end_date", "2024-05-31"}, {"start_date", "2024-05-01"}}));
  // The parts need not add up to the total. The 'mixed' sale has no payment lines, so its 1000 is
  // in the total but in none of cash, bank and credit.
  EXPECT_EQ(answer["sales"], json({{"bank", "7.00"}, {"cash", "160.00"}, {"count", 4}, {"credit", "40.00"},
                                   {"total", "1207.00"}}));
  EXPECT_EQ(answer["purchases"], json({{"bank", "100.00"}, {"cash", "70.00"}, {"count", 3}, {"credit", "70.00"},
                                       {"total", "230.00"}}));
  EXPECT_EQ(answer["expenses"], json({{"count", 1}, {"total", "12.50"}}));
  EXPECT_EQ(answer["client_payments"], json({{"count", 4}, {"total", "33.00"}}));
  EXPECT_EQ(answer["supplier_payments"], json({{"count", 2}, {"total", "35.00"}}));
  // in: 160 + 7 + 33; out: 70 + 100 + 35 + 12.50
  EXPECT_EQ(answer["cash_flow"], json({{"inflow", "200.00"}, {"net", "-17.50"}, {"outflow", "217.50"}}));
  // Net surplus is 1207 - 230 = 977, and the expenses of 12.50 bring operating to 964.50. That is
  // 79.9 percent of sales, cut to 79 rather than rounded up.
  EXPECT_EQ(answer["profit"], json({{"gross_margin_pct", 79}, {"net_surplus", "977.00"}, {"operating", "964.50"}}));
  EXPECT_EQ(answer["offline_estimate"], true);

  // A start date that is not a date sets no bound.
  const json unbounded = summary({.start_date = "01/05/2024"});
  EXPECT_EQ(unbounded["period"]["start_date"], nullptr);
  // Without the lower bound the April sale 'before' joins the four others, while 'void' stays out.
  EXPECT_EQ(unbounded["sales"]["count"], 5);
}

TEST_F(Dashboard, RecentOperationsNewestFirstWithTheirNames) {
  // Client 7 is deleted but must still lend its name to old operations. Client 8 has an empty
  // name, which is treated like having no client.
  run(conn_, "INSERT INTO clients (id, client_name, is_deleted) VALUES ('7', 'سعيد', 1), ('8', '', 0)");
  run(conn_, "INSERT INTO suppliers (id, supplier_name) VALUES ('3', 'مورد الخليل')");
  run(conn_, "INSERT INTO expense_categories (id, name) VALUES ('c1', 'كهرباء')");
  // The first sale stores its client as an integer and the second as text, so the name lookup has
  // to match both forms.
  run(conn_, "INSERT INTO sales (id, client, amount, payment_type, note, sale_date) VALUES "
             "('s-named', 7, 10, 'cash', 'ملاحظة', '2024-05-09T10:00:00Z'),"
             "('s-empty-name', '8', 10, 'cash', NULL, '2024-05-09T09:00:00Z'),"
             "('s-none', NULL, 10, 'cash', NULL, '2024-05-09T08:00:00Z'), ('s-undated', NULL, 10, 'cash', NULL, NULL)");
  run(conn_, "INSERT INTO purchases (id, supplier, amount, invoice_number, purchase_date) VALUES "
             "('p1', 3, 20, 'INV-9', '2024-05-09T10:00:00Z')");
  run(conn_, "INSERT INTO expenses (id, category, amount, description, created_at) VALUES "
             "('e1', 'c1', 5, 'فاتورة', '2024-05-08')");
  run(conn_, "INSERT INTO supplier_payments (id, supplier, amount, payment_method, payment_date) VALUES "
             "('sp1', 3, 1, 'cash', '2024-05-09T10:00:00Z')");
  // These five dates run from 2024-05-01 to 2024-05-05. With the seven operations above they make
  // twelve, so the limit of ten drops 'cp0', the oldest dated one, and the undated sale.
  for (int i = 0; i < 5; ++i) {
    run(conn_, "INSERT INTO client_payments (id, client, amount, payment_method, payment_date) VALUES ('cp" +
                   std::to_string(i) + "', 7, 1, 'cash', '2024-05-0" + std::to_string(i + 1) + "')");
  }
  const json recent = summary()["recent_operations"];
  ASSERT_EQ(recent.size(), 10u);  // of twelve
  std::vector<std::string> ids;
  for (const auto& item : recent) ids.push_back(item["id"].get<std::string>());
  // The first three share one timestamp, and the tie is settled by kind: sale, purchase, supplier
  // payment.
  EXPECT_EQ(ids, (std::vector<std::string>{"s-named", "p1", "sp1", "s-empty-name", "s-none", "e1", "cp4", "cp3", "cp2",
                                           "cp1"}));
  EXPECT_EQ(recent[0], json({{"amount", "10.00"}, {"date", "2024-05-09T10:00:00Z"}, {"details", "ملاحظة"},
                             {"id", "s-named"}, {"name", "سعيد"}, {"payment_type", "cash"}, {"serial", "s-named"},
                             {"type", "sale"}, {"type_label", "فاتورة مبيعات"}}));
  // A purchase shows its invoice number as serial, while the sale above, which has none, falls
  // back to its id.
  EXPECT_EQ(recent[1]["serial"], "INV-9");
  EXPECT_EQ(recent[1]["name"], "مورد الخليل");
  EXPECT_EQ(recent[2]["type_label"], "دفعة سداد مورد");
  EXPECT_EQ(recent[3]["name"], "زبون نقدي");  // client 8 has an empty name
  EXPECT_EQ(recent[4]["name"], "زبون نقدي");
  EXPECT_EQ(recent[5]["name"], "كهرباء");
  EXPECT_EQ(recent[5]["payment_type"], "");  // the mirror's expenses have no payment method
  EXPECT_EQ(recent[6]["type_label"], "سند قبض زبون");

  // Undated operations come after every dated one.
  run(conn_, "DELETE FROM client_payments");
  const json fewer = summary()["recent_operations"];
  ASSERT_EQ(fewer.size(), 7u);
  EXPECT_EQ(fewer.back()["id"], "s-undated");
  EXPECT_EQ(fewer.back()["date"], "");
}

TEST_F(Dashboard, DebtsAndFundsWithThePendingOutbox) {
  // The flags cover several stored forms: the text 'FALSE' makes client 3 inactive and keeps its
  // 50 out of the debts, while the NULL of client 4 counts as active. Client 9 has a negative
  // balance, so it is no debtor.
  run(conn_, "INSERT INTO clients (id, client_name, phone, balance, is_active) VALUES "
             "('1', 'أ', '0599', '100.00', 1), ('2', 'ب', NULL, 0, 1), ('3', 'ج', NULL, 50, 'FALSE'),"
             "('4', 'د', NULL, 30, NULL), ('5', 'ه', NULL, 30, 1), ('6', 'و', NULL, 60, 1), ('7', 'ز', NULL, 70, 1),"
             "('8', 'ح', NULL, 80, 1), ('9', 'ط', NULL, -10, 1)");
  run(conn_, "INSERT INTO suppliers (id, supplier_name, balance) VALUES ('1', 'مورد', 40), ('2', 'آخر', 0)");
  run(conn_, "INSERT INTO funds (id, fund_name, fund_type, balance, is_active, is_default) VALUES "
             "('1', 'الصندوق', NULL, 100, 1, 1), ('2', 'البنك', 'bank', 50, 1, 0), ('3', 'قديم', 'cash', 500, 0, 0),"
             "('4', 'سالب', 'cash', -20, 1, 0), ('5', 'محذوف', 'cash', 9, 1, 0)");
  // Client 1 paid off, client 2 owes 25 from a pending credit sale.
  queue("payment", {{"client_uuid", "job-1"}, {"client", "1"}, {"amount", 100}, {"fund", "1"},
                    {"payment_date", "2024-05-10"}});
  queue("sale", {{"client_uuid", "job-2"}, {"client", "2"}, {"amount", 25}, {"payment_type", "credit"},
                 {"sale_date", "2024-05-10"}});
  // A pending deletion hides the fund at once: fund 5 is missing from the list, and its 9 from the
  // total.
  queue("fund_edit", {{"id", "5"}, {"is_deleted", true}}, "5");

  const json answer = summary();
  std::vector<std::string> debtors;
  for (const auto& entry : answer["top_debtors"]) debtors.push_back(entry["id"].get<std::string>());
  // Five entries are listed although six clients owe. Client 2, with 25, comes sixth, and clients
  // 4 and 5 tie at 30.
  EXPECT_EQ(debtors, (std::vector<std::string>{"8", "7", "6", "4", "5"}));  // equal balances in row order
  EXPECT_EQ(answer["top_debtors"][0], json({{"balance", "80.00"}, {"id", "8"}, {"name", "ح"}, {"phone", ""}}));
  // Client 1 drops to 0 and client 2 rises to 25, so the debts are 25 + 30 + 30 + 60 + 70 + 80 =
  // 295.
  EXPECT_EQ(answer["debts"]["clients"], json({{"count", 6}, {"total", "295.00"}}));
  EXPECT_EQ(answer["debts"]["suppliers"], json({{"count", 1}, {"total", "40.00"}}));
  EXPECT_EQ(answer["top_suppliers"], json::array({{{"balance", "40.00"}, {"id", "1"}, {"name", "مورد"}, {"phone", ""}}}));
  // Inactive and negative funds are still listed, and a fund stored without a type is shown as
  // "cash". Fund 1 has gained the pending payment: 100 + 100 = 200.
  EXPECT_EQ(answer["funds"]["list"],
            json::array({{{"balance", "200.00"}, {"fund_name", "الصندوق"}, {"fund_type", "cash"}, {"id", "1"},
                          {"is_active", true}, {"is_default", true}},
                         {{"balance", "50.00"}, {"fund_name", "البنك"}, {"fund_type", "bank"}, {"id", "2"},
                          {"is_active", true}, {"is_default", false}},
                         {{"balance", "500.00"}, {"fund_name", "قديم"}, {"fund_type", "cash"}, {"id", "3"},
                          {"is_active", false}, {"is_default", false}},
                         {{"balance", "-20.00"}, {"fund_name", "سالب"}, {"fund_type", "cash"}, {"id", "4"},
                          {"is_active", true}, {"is_default", false}}}));
  // The total takes active funds of either type, negative ones included: 200 + 50 - 20. The
  // inactive fund's 500 is listed but not added.
  EXPECT_EQ(answer["funds"]["total_cash"], "230.00");
  EXPECT_EQ(answer["sales"]["count"], 1);  // the pending sale
  EXPECT_EQ(answer["trends"]["daily_client_debts"], "25.00");

  // A base that already holds the pending creates leaves their deltas out.
  const json base = summary({.base_includes_pending_creates = true});
  // Client 1 keeps its stored 100 and client 2 its 0, so the six debtors are now 1, 4, 5, 6, 7 and
  // 8: 100 + 30 + 30 + 60 + 70 + 80 = 370.
  EXPECT_EQ(base["debts"]["clients"], json({{"count", 6}, {"total", "370.00"}}));
  // The payment's 100 is left out, but the pending deletion of fund 5 still applies: 100 + 50 - 20
  // = 130, not 139.
  EXPECT_EQ(base["funds"]["total_cash"], "130.00");
}

TEST_F(Dashboard, Inventory) {
  run(conn_, "INSERT INTO products (id, product_name, barcode, stock_quantity, min_stock_alert, purchase_price, "
             "is_active) VALUES "
             "('zero', 'صفر', '0012', 0, 0, 1, 1),"              // low: 0 <= 0
             "('no-alert', 'بلا حد', NULL, -3, NULL, 1, 1),"      // never low
             "('blank-alert', 'فارغ', NULL, -3, '', 1, 1),"       // never low
             "('text-alert', 'نص', 5, '-1', 'كثير', 1, NULL),"    // alert reads 0
             "('value', 'قيمة', NULL, 2.5, 1, '10.00', 1),"       // 25.00, low (2.5 > 1? no)
             "('tiny', 'قليل', NULL, '0.0004', NULL, 1, 1),"      // 0.00
             "('half', 'نصف', NULL, '0.0015', NULL, 2.5, 1),"     // 0.01
             "('off', 'موقوف', NULL, -9, 100, 5, 0),"             // not counted
             "('pending', 'معلق', NULL, 10, 4, 0, 1)");           // a pending sale takes 8
  // The sale lowers 'pending' from 10 to 2, which is under its alert of 4. The stored stock alone
  // would not list it.
  queue("sale", {{"client_uuid", "job-1"}, {"amount", 8}, {"payment_type", "cash"},
                 {"items", {{{"product", "pending"}, {"quantity", 8}, {"price", 1}}}}, {"sale_date", "2024-05-10"}});
  const json inventory = summary()["inventory"];
  EXPECT_EQ(inventory["products_count"], 8);
  // This is 25.00 from 'value' plus 0.01 from 'half'. Negative stock adds nothing; otherwise the
  // three rows at -3, -3 and -1 would take 7 off the total.
  EXPECT_EQ(inventory["total_value"], "25.01");
  EXPECT_EQ(inventory["low_stock_count"], 3);
  ASSERT_EQ(inventory["low_stock"].size(), 3u);
  // An alert that is not a number reads as 0, so -1 is low. The barcode stored as the integer 5
  // comes out as text, and '0012' further down keeps its leading zeros.
  EXPECT_EQ(inventory["low_stock"][0], json({{"barcode", "5"}, {"id", "text-alert"}, {"min_stock_alert", "0.00"},
                                             {"product_name", "نص"}, {"purchase_price", "1.00"},
                                             {"stock_quantity", "-1.00"}}));
  EXPECT_EQ(inventory["low_stock"][1]["id"], "zero");
  EXPECT_EQ(inventory["low_stock"][1]["barcode"], "0012");
  EXPECT_EQ(inventory["low_stock"][2]["id"], "pending");
  EXPECT_EQ(inventory["low_stock"][2]["stock_quantity"], "2.00");

  // Seven low products: six listed, lowest first, the later of equal stocks last.
  run(conn_, "DELETE FROM products");
  // Products 'e' and 'f' tie at 5 for the sixth place. The earlier row takes it, while
  // low_stock_count still reports all seven.
  run(conn_, "INSERT INTO products (id, stock_quantity, min_stock_alert) VALUES ('a', 3, 9), ('b', 1, 9), ('c', 2, 9),"
             "('d', -1, 9), ('e', 5, 9), ('f', 5, 9), ('g', 4, 9)");
  const json seven = summary()["inventory"];
  EXPECT_EQ(seven["low_stock_count"], 7);
  std::vector<std::string> ids;
  for (const auto& entry : seven["low_stock"]) ids.push_back(entry["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "b", "c", "a", "g", "e"}));

  // A missing products table gives an empty inventory, not a failed summary.
  run(conn_, "DROP TABLE products");
  EXPECT_EQ(summary()["inventory"], json({{"low_stock", json::array()}, {"low_stock_count", 0}, {"products_count", 0},
                                          {"total_value", "0.00"}}));
}

// Pending edits of products reach the stock figures row by row: one taken
// off the shelf leaves the count and the value, one given a price or an
// alert is valued and listed by them, and two edits of one product apply in
// their order. Rows the outbox does not name stay as stored.
TEST_F(Dashboard, PendingProductEditsReachTheStock) {
  // Each row tests one effect: 'kept' has no edit, 'off' loses its 4 * 10 of value, 'priced' goes
  // from 0 to 3 * 4, 'back' returns to the shelf, and 'twice' receives an alert and then a price.
  run(conn_, "INSERT INTO products (id, product_name, stock_quantity, min_stock_alert, purchase_price, is_active) VALUES "
             "('kept', 'باق', 2, NULL, '1.50', 1), ('off', 'موقوف', 4, NULL, 10, 1), ('priced', 'مسعر', 3, NULL, 0, 1),"
             "('alert', 'منبه', 1, NULL, 1, 1), ('twice', 'مرتان', 5, 1, 2, 1), ('back', 'عائد', 6, 9, 1, 0)");
  queue("product_edit", {{"id", "off"}, {"is_active", false}}, "off");
  queue("product_edit", {{"id", "priced"}, {"purchase_price", "4.00"}}, "priced");
  queue("product_edit", {{"id", "alert"}, {"min_stock_alert", 2}}, "alert");
  queue("product_edit", {{"id", "twice"}, {"min_stock_alert", 9}}, "twice");
  queue("product_edit", {{"id", "twice"}, {"purchase_price", 3}}, "twice");
  queue("product_edit", {{"id", "back"}, {"is_active", true}}, "back");
  const json inventory = summary()["inventory"];
  EXPECT_EQ(inventory["products_count"], 5);
  EXPECT_EQ(inventory["total_value"], "37.00");  // 3.00 + 12.00 + 1.00 + 15.00 + 6.00
  std::vector<std::string> low;
  for (const auto& entry : inventory["low_stock"]) low.push_back(entry["id"].get<std::string>());
  // The list follows the stock, not the queue: 1, 5 and 6, each at or under its alert of 2, 9 and
  // 9.
  EXPECT_EQ(low, (std::vector<std::string>{"alert", "twice", "back"}));
  // The second edit of 'twice' changes the price without undoing the alert set by the first, so
  // both new values show.
  EXPECT_EQ(inventory["low_stock"][1]["purchase_price"], "3.00");
  EXPECT_EQ(inventory["low_stock"][1]["min_stock_alert"], "9.00");
}

TEST_F(Dashboard, TrendsAndChartDays) {
  run(conn_, "INSERT INTO sales (id, amount, payment_type, sale_date) VALUES ('s1', 30, 'credit', '2024-03-01'),"
             "('s2', 12, 'cash', '2024-02-29T23:00:00'), ('s3', 5, 'credit', '2024-02-20')");
  // The dates sit around the windows that end on 2024-03-01. The week takes 'week' but not
  // 'eight': 10 + 20 = 30. The month reaches back 30 days to 2024-01-31: 10 + 20 + 40 + 80 = 150.
  // 'old' lies one day too early, and 'tomorrow' is in neither.
  run(conn_, "INSERT INTO purchases (id, amount, payment_type, purchase_date) VALUES ('today', 10, 'cash', '2024-03-01'),"
             "('week', 20, 'cash', '2024-02-24'), ('eight', 40, 'cash', '2024-02-22'), ('month', 80, 'cash', '2024-01-31'),"
             "('old', 160, 'cash', '2024-01-30'), ('tomorrow', 320, 'cash', '2024-03-02')");
  // The day's client payments are net: 50 received less 20 refunded is 30, with the clearing entry
  // left out.
  run(conn_, "INSERT INTO client_payments (id, transaction_type, amount, payment_method, payment_date) VALUES "
             "('in', 'receipt', 50, 'cash', '2024-03-01'), ('out', 'refund', 20, 'cash', '2024-03-01'),"
             "('clear', 'receipt', 99, 'clearing', '2024-03-01')");
  // Trends and the chart ignore the period.
  const json leap = summary({.start_date = "2025-01-01", .today_iso = "2024-03-01T23:30:00+03:00"});
  EXPECT_EQ(leap["sales"]["count"], 0);
  EXPECT_EQ(leap["trends"], json({{"daily_client_debts", "30.00"}, {"daily_client_payments", "30.00"},
                                  {"daily_purchases", "10.00"}, {"monthly_purchases", "150.00"},
                                  {"weekly_purchases", "30.00"}}));
  // The seven days end with today and cross the leap day, so 2024-02-29 needs its own place. The
  // sale made at 23:00 that day falls there, and days without sales read "0.00".
  EXPECT_EQ(leap["chart"]["dates"], json({"2024-02-24", "2024-02-25", "2024-02-26", "2024-02-27", "2024-02-28",
                                          "2024-02-29", "2024-03-01"}));
  EXPECT_EQ(leap["chart"]["labels"], json({"السبت", "الأحد", "الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة"}));
  EXPECT_EQ(leap["chart"]["sales"], json({"0.00", "0.00", "0.00", "0.00", "0.00", "12.00", "30.00"}));
  EXPECT_EQ(leap["chart"]["purchases"], json({"20.00", "0.00", "0.00", "0.00", "0.00", "0.00", "10.00"}));

  // Going back six days crosses a year end, a February of 28 days and a month end. The last case
  // also has a time and an offset, and its day is the one written in the text.
  const struct {
    const char* today;
    const char* first;
  } ends[] = {{"2025-01-02", "2024-12-27"}, {"2023-03-01", "2023-02-23"}, {"2024-05-01T23:30:00+03:00", "2024-04-25"}};
  for (const auto& c : ends) {
    const json chart = summary({.today_iso = c.today})["chart"];
    EXPECT_EQ(chart["dates"][0], c.first) << c.today;
    EXPECT_EQ(chart["dates"][6], std::string(c.today).substr(0, 10)) << c.today;
  }
}

// A pending credit sale without an id of its own is not taken for the
// server's row that happens to carry its queue id: its debt stays counted.
TEST_F(Dashboard, APendingCreateIsNotWithdrawnForAServerRowOfItsQueueId) {
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('c', 'سعيد', 100)");
  run(conn_, "INSERT INTO sales (id, client, amount, payment_type, sale_date) VALUES ('1', 'c', 100, 'credit', "
             "'2024-05-01')");
  queue("sale", {{"client", "c"}, {"amount", 50}, {"payment_type", "credit"}, {"sale_date", "2024-05-02"}});
  const json answer = summary({.start_date = "2024-05-01", .end_date = "2024-05-31", .today_iso = "2024-05-10"});
  // The stored 100 and the pending 50 make 150. If the create were taken as already stored, this
  // would be 100 and the sales count 1.
  EXPECT_EQ(answer["debts"]["clients"]["total"], "150.00");
  EXPECT_EQ(answer["sales"]["count"], 2);
  EXPECT_EQ(answer["sales"]["total"], "150.00");
}

TEST_F(Dashboard, EmptyShop) {
  const json empty = summary({.today_iso = "2024-05-10"});
  EXPECT_EQ(empty["sales"]["total"], "0.00");
  // Without sales there is nothing to divide by, and the margin is defined as 0.
  EXPECT_EQ(empty["profit"]["gross_margin_pct"], 0);
  EXPECT_EQ(empty["funds"], json({{"list", json::array()}, {"total_cash", "0.00"}}));
  EXPECT_EQ(empty["recent_operations"], json::array());
  EXPECT_EQ(empty["chart"]["sales"].size(), 7u);
}

// One absurd row (a sum beyond the 128-bit range) is left out and counted,
// or a figure made of such sums is written null and named; every other
// figure stands.
TEST_F(Dashboard, AnAbsurdRowLeavesTheRestStanding) {
  // One such value still fits (1e38 hundredths); two leave the 128-bit range.
  constexpr std::string_view kHuge = "'1000000000000000000000000000000000000'";
  // The fund and the product are left alone by the loop below, so their totals of 20.00 and 2 * 3
  // = 6.00 must hold in every case.
  run(conn_, "INSERT INTO funds (id, fund_name, balance) VALUES ('f', 'الصندوق', 20)");
  run(conn_, "INSERT INTO products (id, product_name, stock_quantity, purchase_price) VALUES ('p', 'قلم', 2, 3)");
  struct Case {
    std::vector<std::string> setup;
    std::uint64_t skipped;
    std::vector<std::string> overflow;
  };
  // The first two cases leave rows out: the second huge sale no longer fits the running sum, and a
  // balance of 1e39 does not fit by itself. In the third, each section's sum fits, but purchases
  // plus expenses do not. No row is skipped there, and the three figures built on both sums become
  // null.
  const Case cases[] = {
      {{core::str_cat("INSERT INTO sales (id, amount, payment_type, sale_date) VALUES ('a', ", kHuge,
                      ", 'cash', '2024-05-01'), ('b', ", kHuge, ", 'cash', '2024-05-01'), ('c', 1, 'cash', '2024-05-02')")},
       1, {}},
      {{"INSERT INTO clients (id, client_name, balance) VALUES ('1', 'أ', 1e39), ('2', 'ب', 1), ('3', 'ج', -1e39)"},
       2, {}},
      {{core::str_cat("INSERT INTO purchases (id, amount, payment_type, purchase_date) VALUES ('a', ", kHuge,
                      ", 'cash', '2024-01-01')"),
        core::str_cat("INSERT INTO expenses (id, amount, created_at) VALUES ('e', ", kHuge, ", '2024-01-01')")},
       0, {"cash_flow.outflow", "cash_flow.net", "profit.operating"}},
  };
  for (const auto& c : cases) {
    // Rows from the previous case would change the sums and the skipped count, so the four tables
    // the cases use are emptied first.
    for (const char* table : {"sales", "clients", "purchases", "expenses"}) run(conn_, std::string("DELETE FROM ") + table);
    for (const auto& statement : c.setup) run(conn_, statement);
    const json answer = summary({.today_iso = "2024-05-10"});
    const auto& label = c.setup.front();
    // The defaults let a case without skipped rows or overflow pass when the answer omits those
    // keys.
    EXPECT_EQ(answer.value("skipped_rows", std::uint64_t{0}), c.skipped) << label;
    EXPECT_EQ(answer.value("overflow", std::vector<std::string>{}), c.overflow) << label;
    for (const auto& name : c.overflow) {
      // An overflow name is section and figure joined by a dot: "cash_flow.net" is looked up as
      // answer["cash_flow"]["net"].
      const auto dot = name.find('.');
      EXPECT_TRUE(answer[name.substr(0, dot)][name.substr(dot + 1)].is_null()) << label << name;
    }
    EXPECT_EQ(answer["funds"]["total_cash"], "20.00") << label;
    EXPECT_EQ(answer["inventory"]["total_value"], "6.00") << label;
  }
}

TEST_F(Dashboard, AnAbsurdRowIsLeftOutOfItsOwnSectionOnly) {
  run(conn_, "INSERT INTO sales (id, amount, payment_type, sale_date) VALUES ('a', "
             "'1000000000000000000000000000000000000', 'cash', '2024-05-01'), ('b', "
             "'1000000000000000000000000000000000000', 'cash', '2024-05-01'), ('c', 1, 'cash', '2024-05-02')");
  run(conn_, "INSERT INTO clients (id, client_name, balance) VALUES ('1', 'أ', 1e39), ('2', 'ب', 1)");
  run(conn_, "INSERT INTO purchases (id, amount, payment_type, purchase_date) VALUES ('p', 4, 'cash', '2024-05-03')");
  const json answer = summary({.today_iso = "2024-05-10"});
  EXPECT_EQ(answer["skipped_rows"], 2);  // the second huge sale, the client of 1e39
  EXPECT_EQ(answer["sales"]["count"], 2);
  // The first huge sale fits and is kept, and the small sale after the skipped one is still added,
  // hence the final 1.
  EXPECT_EQ(answer["sales"]["total"], "1000000000000000000000000000000000001.00");
  EXPECT_EQ(answer["purchases"], (json{{"count", 1}, {"total", "4.00"}, {"cash", "4.00"}, {"bank", "0.00"},
                                       {"credit", "0.00"}}));
  EXPECT_EQ(answer["debts"]["clients"], (json{{"count", 1}, {"total", "1.00"}}));
  EXPECT_EQ(answer["top_debtors"].size(), 1u);
  // Sales 'a' and 'c' and the purchase remain. The skipped sale 'b' is missing here too, not just
  // from the totals.
  EXPECT_EQ(answer["recent_operations"].size(), 3u);
  EXPECT_FALSE(answer.contains("overflow"));
}

// The margin is operating * 100 / sales, cut toward zero: -1250 of 10000 is -12.5 and gives -12.
// Sales of zero or less give 0. A result outside the 64-bit range is held at the nearest limit.
TEST(DashboardFigures, GrossMarginIsExactAndClamped) {
  constexpr Int128 kMax = detail::kInt128Max;
  constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
  constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
  // The cases near kMax cannot be computed by first multiplying by 100 in 128 bits, and a double
  // would round kMax - 1 up to kMax and give 100 instead of 99. With sales of 100 the percentage
  // equals operating, so those rows test the exact 64-bit limits and one step past them.
  const struct {
    Int128 operating;
    Int128 sales;
    std::int64_t pct;
  } cases[] = {
      {5000, 20000, 25},      {-1250, 10000, -12},  {20000, 30000, 66},     {100, 0, 0},
      {100, -5, 0},           {kMax, 1, kI64Max},   {-kMax - 1, 1, kI64Min}, {kMax, kMax, 100},
      {kMax - 1, kMax, 99},   {-(kMax - 1), kMax, -99}, {kMax / 3, kMax, 33},
      {Int128(kI64Max), 100, kI64Max},  {Int128(kI64Max) + 1, 100, kI64Max},
      {-Int128(kI64Max) - 1, 100, kI64Min}, {-Int128(kI64Max) - 2, 100, kI64Min},
      {Int128(kI64Max / 100 + 1) * 100, 100, kI64Max},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::gross_margin_pct(c.operating, c.sales), c.pct)
        << core::decimal_to_string(c.operating, 0) << " / " << core::decimal_to_string(c.sales, 0);
  }
}

// Stock is rounded half up to thousandths before it is multiplied, and the product is rounded half
// up to hundredths. So 1500 millionths become 2 thousandths, and 2 * 250 / 1000 = 0.5 gives 1.
TEST(DashboardFigures, StockValueRounding) {
  // The pair 499 and 500 straddles half a thousandth: the first rounds to no stock at all, the
  // second to 0.001, worth 100 at a price of 100'000. In the last case the product is held at the
  // 128-bit limit before the division by 1000, so the expected value is far below the price.
  const struct {
    Int128 stock;  // millionths
    Int128 price;  // hundredths
    Int128 value;  // hundredths
  } cases[] = {
      {2'500'000, 1000, 2500}, {400, 100, 0}, {1500, 250, 1}, {499, 100'000, 0}, {500, 100'000, 100},
      {1'000'000, detail::kInt128Max, detail::kInt128Max / 1000 + 1},
  };
  for (const auto& c : cases) {
    // The failing case is named by its stock, written with six decimals because it is held in
    // millionths.
    EXPECT_EQ(detail::stock_value(c.stock, c.price), c.value) << core::decimal_to_string(c.stock, 6);
  }
}

}  // namespace
}  // namespace kesto::offline::projections
