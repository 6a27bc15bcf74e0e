// The reports without the server in the real window: the mirror loaded from
// the fake shop, the API taken offline, and the dashboard, the statements of
// a client, a supplier and a fund and the operations log built on the device
// by the native commands, showing what the server showed before; a native
// command that fails leaves the page to build the same figures itself from
// the mirror's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "kesto/core/time.hpp"
#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class ReportsWindowTest : public WindowTest {};

// An amount as the server sends it (a number or its text) or as a screen shows it ("1,250.50 ₪"), in thousandths;
// none when there is no figure in it.
std::optional<long long> thousandths(const json& value) {
  if (value.is_number()) return std::llround(value.get<double>() * 1000);
  if (!value.is_string()) return std::nullopt;
  std::string digits;
  for (const char c : value.get<std::string>())
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
  if (digits.empty()) return std::nullopt;
  return std::llround(std::stod(digits) * 1000);
}

const std::vector<std::string> kLocalCommands = {"local_client_statement", "local_dashboard_summary", "local_fund_statement",
                                                 "local_operations", "local_supplier_statement"};

TEST_F(ReportsWindowTest, OfflineTheNativeCommandsBuildTheReportsAndTheScriptPathAgreesWhenOneFails) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  auto env = environment();
  const auto started = shop.start();
  ASSERT_TRUE(started) << started.error();
  // A client, a supplier and a fund made through the shop's API before the device first loads its mirror,
  // with all their trade made there too (a credit sale, a receipt into the fund and a purchase on account with
  // part paid from it), so that the mirror's rows of these three are the documents the server's figures come from.
  httplib::Client api("127.0.0.1", shop.port());
  const httplib::Headers signed_in{{"Authorization", "Bearer " + shop.access_token("admin", "admin1234")}};
  const auto post = [&](const std::string& path, const json& body) {
    const auto reply = api.Post("/api/" + path, signed_in, body.dump(), "application/json");
    EXPECT_TRUE(reply && reply->status / 100 == 2) << path << ": " << (reply ? reply->body : "no answer");
    return reply && reply->status / 100 == 2 ? json::parse(reply->body, nullptr, false) : json();
  };
  const auto get = [&](const std::string& path) {
    const auto reply = api.Get("/api/" + path, signed_in);
    EXPECT_TRUE(reply && reply->status == 200) << path;
    return reply && reply->status == 200 ? json::parse(reply->body, nullptr, false) : json();
  };
  const std::string client = post("clients/", {{"client_name", "زبون كشف الجهاز"}, {"phone", "0599000111"}}).value("id", json()).dump();
  const std::string supplier = post("suppliers/", {{"supplier_name", "مورد كشف الجهاز"}, {"phone", "0599000222"}}).value("id", json()).dump();
  const std::string fund = post("funds/", {{"fund_name", "صندوق كشف الجهاز"}, {"fund_type", "cash"}}).value("id", json()).dump();
  ASSERT_FALSE(HasFailure());
  post("sales/", {{"client", json::parse(client)}, {"amount", "40.00"}, {"payment_type", "credit"}, {"sale_date", "2026-12-01T09:00:00Z"},
                  {"items", {{{"product", 1}, {"quantity", 1}, {"price", "40.00"}}}}});
  post("payments/", {{"client", json::parse(client)}, {"amount", "15.00"}, {"transaction_type", "receipt"}, {"payment_method", "cash"},
                     {"fund", json::parse(fund)}, {"payment_date", "2026-12-02T09:00:00Z"}});
  post("purchases/", {{"supplier", json::parse(supplier)}, {"amount", "70.00"}, {"payment_type", "credit"}, {"paid_cash", "10.00"},
                      {"paid_cash_fund", json::parse(fund)}, {"purchase_date", "2026-12-03T09:00:00Z"},
                      {"items", {{{"product", 1}, {"quantity", 1}, {"unit_price", "70.00"}}}}});
  // Today's trade: a cash sale, a receipt from the new client into the default fund and an expense.
  // A few seconds apart, so that the log's order is the time's. Their times come from the shop server's
  // clock, whose today the server's and the window's figures both take, never from this process's.
  const std::int64_t server_now = kesto::core::parse_timestamp_micros(get("health/").value("time", "")) / 1'000'000;
  ASSERT_GT(server_now, 0);
  const auto ago = [server_now](int seconds) {
    const std::time_t at = static_cast<std::time_t>(server_now - seconds);
    std::tm utc{};
    gmtime_r(&at, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%FT%TZ", &utc);
    return std::string(stamp);
  };
  post("sales/", {{"amount", "12.50"}, {"payment_type", "cash"}, {"fund", 1}, {"sale_date", ago(3)}, {"items", {{{"product", 1}, {"quantity", 1}, {"price", "12.50"}}}}});
  post("payments/", {{"client", json::parse(client)}, {"amount", "5.00"}, {"transaction_type", "receipt"}, {"payment_method", "cash"}, {"fund", 1}, {"payment_date", ago(2)}});
  post("expenses/", {{"amount", "4.00"}, {"category", 2}, {"description", "فاتورة الشهر"}, {"fund", 1}, {"expense_date", ago(1)}});
  ASSERT_FALSE(HasFailure());
  // The server's figures, read before the device goes offline: 40 − 15 − 5 owed by the client, 70 − 10 owed to the
  // supplier, 15 in and 10 out of the fund.
  const json server = {{"client", get("clients/" + client + "/statement/?scope=lifetime").value("current_balance", json())},
                       {"supplier", get("suppliers/" + supplier + "/statement/").value("current_balance", json())},
                       {"fund", get("funds/" + fund + "/statement/").value("current_balance", json())}};
  const HarnessRun road = run("shop_road.js", env, {"shop=" + shop.host(), "shopName=متجر كستو التجريبي"});
  ASSERT_EQ(road.exit_code, 0);
  ASSERT_FALSE(road.result.contains("failed")) << road.result.dump(2);

  const std::vector<std::string> args = {"control=" + shop.host(), "client=" + client, "supplier=" + supplier, "fund=" + fund};
  const HarnessRun ran = run("reports_offline.js", env, args);
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  for (const auto& command : kLocalCommands)
    EXPECT_NE(std::ranges::find(x["calls"], json(command)), x["calls"].end()) << command << x.dump(2);
  // The three statements built on the device show the balances the server gave before it went away.
  for (const char* screen : {"client", "supplier", "fund"}) {
    ASSERT_TRUE(thousandths(server[screen])) << screen << server.dump();
    EXPECT_EQ(thousandths(x["offline"][screen]), thousandths(server[screen])) << screen << ": " << x["offline"][screen] << " shown, " << server[screen] << " on the server";
  }

  // The dashboard built on the device shows the server's figures, today's and the whole trade's, and the log its rows
  // and summary, row for row: kind, id, party and amount (the device's feed reads no number of a document the
  // server made: the mirror's tables have no column for it).
  for (const char* part : {"today", "dashboard"})
    EXPECT_EQ(x["offline"][part], x["online"][part]) << part << ": " << x["offline"][part].dump(2) << " offline, " << x["online"][part].dump(2) << " online";
  const auto log_rows = [](json rows) {
    for (auto& row : rows) row.erase(2);
    return rows;
  };
  const json& online_log = x["online"]["operations"];
  const json& offline_log = x["offline"]["operations"];
  EXPECT_EQ(log_rows(offline_log["rows"]), log_rows(online_log["rows"])) << offline_log.dump(2) << " offline, " << online_log.dump(2) << " online";
  for (const char* card : {"in", "out", "count"}) EXPECT_EQ(offline_log[card], online_log[card]) << card;
  const std::string period = x["online"]["today"].value("period", "");
  const std::string day = period.substr(0, period.find(".."));
  const json today = get("audit/dashboard-summary/?start_date=" + day + "&end_date=" + day);
  const json whole = get("audit/dashboard-summary/");
  // What was shown online is what the server computes (and not a figure both sides lack); a negative expected: any.
  struct Shown {
    const char* part;
    const char* card;
    json server;
    long long expected;
  };
  for (const Shown& card : std::vector<Shown>{{"today", "sales", today["sales"]["total"], 12'500},
                                              {"today", "debts", today["debts"]["clients"]["total"], -1},
                                              {"dashboard", "sales", whole["sales"]["total"], 52'500},
                                              {"dashboard", "purchases", whole["purchases"]["total"], 70'000},
                                              {"dashboard", "funds", whole["funds"]["total_cash"], -1}}) {
    ASSERT_TRUE(thousandths(card.server)) << card.part << " " << card.card;
    if (card.expected >= 0) EXPECT_EQ(thousandths(card.server), card.expected) << card.part << " " << card.card;
    EXPECT_EQ(thousandths(x["online"][card.part][card.card]), thousandths(card.server)) << card.part << " " << card.card << ": " << x["online"][card.part].dump();
  }
  EXPECT_EQ(x["online"]["today"]["count"], "1 فاتورة");
  EXPECT_EQ(x["online"]["dashboard"]["count"], "2 فاتورة");
  const json log = get("audit/operations/?date_range=all&page_size=200");
  EXPECT_EQ(x["online"]["operations"]["rows"].size(), log.value("count", 0)) << x["online"]["operations"].dump(2);
  EXPECT_EQ(x["online"]["operations"]["count"], std::to_string(log.value("count", 0)));

  // The client statement's command refused: the page builds the statement from the mirror's rows instead.
  env["KESTO_HARNESS_FAIL_COMMAND"] = "local_client_statement";
  const HarnessRun fallback = run("reports_offline.js", env, args);
  ASSERT_EQ(fallback.exit_code, 0);
  const json& y = fallback.result;
  ASSERT_FALSE(y.contains("failed")) << y.dump(2);
  EXPECT_NE(std::ranges::find(y["calls"], json("local_client_statement")), y["calls"].end()) << y.dump(2);
  EXPECT_EQ(y["offline"]["client"], x["offline"]["client"]) << y.dump(2);
}

}  // namespace
}  // namespace kesto::app
