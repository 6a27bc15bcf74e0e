// The internal chat and the radar in the real window: the chat socket
// connects through the web view, a message goes to the shop's channel, one
// written while the shop's API is offline waits in the chat outbox and is
// sent once when it is back; the radar lists the shop's alerts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class ChatWindowTest : public WindowTest {};

TEST_F(ChatWindowTest, TheSocketConnectsAMessageWrittenOfflineIsSentOnceAndTheRadarLists) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  // The window reads the shop's settings afresh when it starts the scenario.
  shop.control("POST", "seed-chat", json::object());

  const HarnessRun ran = run("chat_window.js", env, {"control=" + shop.host()});
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["socket"], true) << x.dump(2);
  EXPECT_EQ(x["pending"], true) << x.dump(2);
  EXPECT_EQ(x["outbox"], 1) << x.dump(2);
  EXPECT_EQ(x["flushed"], true) << x.dump(2);
  EXPECT_GT(x["alerts"].get<int>(), 0) << x.dump(2);

  // Each message reached the channel once.
  int sent = 0;
  for (const auto& request : shop.requests("/api/chat/rooms/1/messages/"))
    if (request["method"] == "POST" && request["status"] == 201) ++sent;
  EXPECT_EQ(sent, 2);
}

}  // namespace
}  // namespace kesto::app
