// The supermarket till in the real window: its full-screen button goes
// through the shell's window switch (not the page's own request, which the
// web view would keep inside the window), and back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class SupermarketWindowTest : public WindowTest {};

TEST_F(SupermarketWindowTest, TheFullScreenButtonSwitchesTheWindowThroughTheShell) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const HarnessRun ran = run("supermarket_fullscreen.js", env);
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["before"], false);
  EXPECT_EQ(x["on"], true) << x.dump(2);
  EXPECT_EQ(x["buttonOn"], "إنهاء ملء الشاشة");
  EXPECT_EQ(x["off"], true) << x.dump(2);
  EXPECT_EQ(x["buttonOff"], "ملء الشاشة");
  // Scanning still works in full screen, and the box keeps the focus.
  EXPECT_EQ(x["total"], "12.50");
  EXPECT_EQ(x["focused"], "sm-scan");
  EXPECT_FALSE(ran.ended.empty());
}

}  // namespace
}  // namespace kesto::app
