// The reports without the server in the real window: the mirror loaded from
// the fake shop, the API taken offline, and the dashboard, the statements of
// a client, a supplier and a fund and the operations log built on the device
// by the native commands; a native command that fails leaves the page to
// build the same figures itself from the mirror's rows.
#include <gtest/gtest.h>

#include <algorithm>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class ReportsWindowTest : public WindowTest {};

// The dashboard offline sometimes shows its saved copy rather than asking the device (not settled yet),
// so its command is not required here.
const std::vector<std::string> kLocalCommands = {"local_client_statement", "local_fund_statement", "local_operations",
                                                 "local_supplier_statement"};

TEST_F(ReportsWindowTest, OfflineTheNativeCommandsBuildTheReportsAndTheScriptPathAgreesWhenOneFails) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  auto env = environment();
  const auto started = shop.start();
  ASSERT_TRUE(started) << started.error();
  // Documents of the shop, made through its API before the device first loads its mirror:
  // a credit sale, a receipt and a purchase on account with part paid.
  httplib::Client api("127.0.0.1", shop.port());
  const httplib::Headers signed_in{{"Authorization", "Bearer " + shop.access_token("admin", "admin1234")}};
  const auto post = [&](const std::string& path, const json& body) {
    const auto reply = api.Post("/api/" + path, signed_in, body.dump(), "application/json");
    ASSERT_TRUE(reply) << path;
    ASSERT_EQ(reply->status / 100, 2) << path << ": " << reply->body;
  };
  ASSERT_NO_FATAL_FAILURE(post("sales/", {{"client", 1}, {"amount", "40.00"}, {"payment_type", "credit"}, {"sale_date", "2026-12-01T09:00:00Z"},
                                          {"items", {{{"product", 1}, {"quantity", 1}, {"price", "40.00"}}}}}));
  ASSERT_NO_FATAL_FAILURE(post("payments/", {{"client", 1}, {"amount", "15.00"}, {"transaction_type", "receipt"}, {"payment_method", "cash"},
                                             {"fund", 1}, {"payment_date", "2026-12-02T09:00:00Z"}}));
  ASSERT_NO_FATAL_FAILURE(post("purchases/", {{"supplier", 1}, {"amount", "70.00"}, {"payment_type", "credit"}, {"paid_cash", "20.00"},
                                              {"paid_cash_fund", 1}, {"purchase_date", "2026-12-03T09:00:00Z"},
                                              {"items", {{{"product", 1}, {"quantity", 1}, {"unit_price", "70.00"}}}}}));
  const HarnessRun road = run("shop_road.js", env, {"shop=" + shop.host(), "shopName=متجر كستو التجريبي"});
  ASSERT_EQ(road.exit_code, 0);
  ASSERT_FALSE(road.result.contains("failed")) << road.result.dump(2);

  const HarnessRun ran = run("reports_offline.js", env, {"control=" + shop.host()});
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  for (const auto& command : kLocalCommands)
    EXPECT_NE(std::ranges::find(x["calls"], json(command)), x["calls"].end()) << command << x.dump(2);
  // Every screen showed figures built on the device (the fake shop's mirror holds its own demo trade
  // besides the documents above, so they are not the server's figures).
  for (const char* screen : {"client", "supplier", "fund"}) EXPECT_FALSE(x["offline"][screen].get<std::string>().empty()) << screen;
  EXPECT_NE(x["offline"]["operations"], "0");


  // The client statement's command refused: the page builds the statement from the mirror's rows instead.
  env["KESTO_HARNESS_FAIL_COMMAND"] = "local_client_statement";
  const HarnessRun fallback = run("reports_offline.js", env, {"control=" + shop.host()});
  ASSERT_EQ(fallback.exit_code, 0);
  const json& y = fallback.result;
  ASSERT_FALSE(y.contains("failed")) << y.dump(2);
  EXPECT_NE(std::ranges::find(y["calls"], json("local_client_statement")), y["calls"].end()) << y.dump(2);
  EXPECT_EQ(y["offline"]["client"], x["offline"]["client"]) << y.dump(2);
}

}  // namespace
}  // namespace kesto::app
