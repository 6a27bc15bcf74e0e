// A check-in on the attendance board with the shop's API offline, in the real
// window: the job waits in the shop's SQLite outbox with the device's time,
// the board shows it pending, and the server gets it once when it is back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class AttendanceWindowTest : public WindowTest {};

TEST_F(AttendanceWindowTest, ACheckInMadeOfflineIsShownPendingAndSentOnce) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const std::string db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const HarnessRun ran = run("attendance_offline.js", env, {"control=" + shop.host(), "dbName=" + db});
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  ASSERT_EQ(x["queued"].size(), 1u) << x.dump(2);
  EXPECT_EQ(x["queued"][0]["type"], "attendance_check_in");
  const json& payload = x["queued"][0]["payload"];
  EXPECT_EQ(payload["employee_id"], 1);
  EXPECT_EQ(payload["recorded_on_device"], true);
  ASSERT_TRUE(payload["check_in"].is_string()) << payload.dump(2);
  // The board shows the device's time (hours and minutes) while the job waits.
  EXPECT_EQ(x["pendingIn"], payload["check_in"].get<std::string>().substr(0, 5)) << x.dump(2);
  EXPECT_EQ(x["drained"], true) << x.dump(2);

  int sent = 0;
  for (const auto& request : shop.requests("/api/hr/attendance/check_in/"))
    if (request["method"] == "POST" && request["status"].is_number() && request["status"].get<int>() >= 200 && request["status"].get<int>() < 300) ++sent;
  EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace kesto::app
