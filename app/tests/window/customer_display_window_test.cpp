// The customer display in the real desktop: the till opens it from its
// header as the application's second window, and a cash sale made at the
// till is followed there through the broadcast channel both windows share.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class CustomerDisplayWindowTest : public WindowTest {};

TEST_F(CustomerDisplayWindowTest, TheSecondWindowFollowsARealSaleAndReturnsToItsWelcome) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const HarnessRun ran = run("till_customer_display.js", env);
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["titleBefore"], "فتح شاشة الزبون على الشاشة الثانية");
  EXPECT_EQ(x["titleConnected"], "شاشة الزبون متصلة — انقر للفتح أو التركيز");
  // Two scans of one product: one line of 2 at 12.50.
  EXPECT_EQ(x["cart"]["rows"], 1) << x.dump(2);
  EXPECT_EQ(x["cart"]["grand"], "25.00");
  EXPECT_EQ(x["paid"], json({{"total", "25.00"}, {"change", "5.00"}})) << x.dump(2);
  // The paid sale stays 6 s, then the welcome.
  EXPECT_GE(x["completedShownMs"].get<int>(), 5000);
  EXPECT_LE(x["completedShownMs"].get<int>(), 12000);
  EXPECT_EQ(x["windows"], 2);

  // The sale is a real one: at the server, with the number the till shows.
  const json sales = shop.control("GET", "documents?collection=sales");
  ASSERT_EQ(sales.size(), 1u) << sales.dump(2);
  EXPECT_EQ(sales[0]["serial"], x["saleNumber"]);
  EXPECT_EQ(sales[0]["amount"], "25.00") << sales[0].dump(2);

  EXPECT_FALSE(keep_snapshot(root_ / "out" / "window-0.png", "customer-display-till.png").empty());
  EXPECT_FALSE(keep_snapshot(root_ / "out" / "window-1.png", "customer-display-cart.png").empty());
}

}  // namespace
}  // namespace kesto::app
