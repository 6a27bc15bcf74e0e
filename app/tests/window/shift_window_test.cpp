// A shift opened, given a cash movement and closed with the shop's API
// offline, in the real window: the three jobs wait in the shop's SQLite
// outbox and are pushed in order once the server is back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class ShiftWindowTest : public WindowTest {};

TEST_F(ShiftWindowTest, AShiftOpenedAndClosedOfflineIsPushedInOrder) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const std::string db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const HarnessRun ran = run("shift_offline.js", env, {"control=" + shop.host(), "dbName=" + db});
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  ASSERT_EQ(x["queued"].size(), 3u) << x.dump(2);
  EXPECT_EQ(x["queued"][0]["type"], "shift_open");
  EXPECT_EQ(x["queued"][0]["payload"]["opening_float"], 100);
  EXPECT_EQ(x["queued"][1]["type"], "cash_movement");
  EXPECT_EQ(x["queued"][1]["payload"]["movement_type"], "drop");
  EXPECT_EQ(x["queued"][2]["type"], "shift_close");
  EXPECT_EQ(x["queued"][2]["payload"]["counted_cash"], 70);
  EXPECT_EQ(x["queued"][2]["payload"]["local_totals"]["expected_cash"], "70.00");
  EXPECT_EQ(x["drained"], true) << x.dump(2);

  // The server got them in the order they were made, each once.
  std::vector<std::string> pushed;
  for (const auto& request : shop.requests("/api/shifts/*"))
    if (request["method"] == "POST" && request["status"].is_number() && request["status"].get<int>() >= 200 && request["status"].get<int>() < 300)
      pushed.push_back(request["path"].get<std::string>());
  ASSERT_EQ(pushed.size(), 3u) << json(pushed).dump(2);
  EXPECT_EQ(pushed[0], "/api/shifts/");
  EXPECT_TRUE(pushed[1].ends_with("/cash-movements/")) << pushed[1];
  EXPECT_TRUE(pushed[2].ends_with("/close/")) << pushed[2];
}

}  // namespace
}  // namespace kesto::app
