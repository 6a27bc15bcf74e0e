// Accounting and the frame's badges in the real window: the unread inbox
// and the news in the frame; the ledger's checks, a currency revaluation posted once, the cash flow from
// the ledger, the capital report's rings, the audit log's Telegram switch;
// web push reports itself unavailable (the desktop runs no service worker).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class AccountingWindowTest : public WindowTest {};

TEST_F(AccountingWindowTest, BadgesRevaluationReportsAndTheTelegramSwitch) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  shop.control("POST", "seed-parties", json::object());

  const HarnessRun ran = run("accounting_window.js", env, {"control=" + shop.host()});
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  // Four unread in the inbox; a note newer than any seen on this device.
  EXPECT_EQ(x["badge"], 4) << x.dump(2);
  EXPECT_EQ(x["news"], true) << x.dump(2);
  EXPECT_EQ(x["checks"].size(), 5u) << x.dump(2);
  EXPECT_NE(x["fxLoss"].get<std::string>().find("10.00"), std::string::npos) << x.dump(2);
  EXPECT_NE(x["closingCash"].get<std::string>().find("174.50"), std::string::npos) << x.dump(2);
  EXPECT_GT(x["slices"].get<int>(), 0) << x.dump(2);
  EXPECT_EQ(x["scrolled"], true) << x.dump(2);
  EXPECT_EQ(x["telegramBefore"], false) << x.dump(2);
  EXPECT_EQ(x["telegramAfter"], true) << x.dump(2);
  EXPECT_EQ(x["push"], "unsupported") << x.dump(2);

  // Two clicks on the post button made one revaluation.
  int posted = 0;
  for (const auto& request : shop.requests("/api/ledger/fx-revaluation/"))
    if (request["method"] == "POST" && request["status"] == 201) ++posted;
  EXPECT_EQ(posted, 1);
  int puts = 0;
  for (const auto& request : shop.requests("/api/telegram/settings/"))
    if (request["method"] == "PUT") ++puts;
  EXPECT_EQ(puts, 1);
}

}  // namespace
}  // namespace kesto::app
