// A purchase invoice with its photo saved while the shop's API is offline, in
// the real window: the invoice waits in the shop's SQLite outbox with the
// photo as a file of the job in the blob store, and both reach the server
// once, together, when it is back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

class PurchaseWindowTest : public WindowTest {};

TEST_F(PurchaseWindowTest, AnInvoiceSavedOfflineKeepsItsPhotoInTheBlobStoreAndIsSentOnceWithIt) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const std::string db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const HarnessRun ran = run("purchase_offline.js", env, {"control=" + shop.host(), "dbName=" + db});
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_TRUE(x["path"].get<std::string>().starts_with("/purchases/offline-p-")) << x.dump(2);
  ASSERT_EQ(x["jobs"].size(), 1u) << x.dump(2);
  const json payload = json::parse(x["jobs"][0]["payload_json"].get<std::string>());
  EXPECT_EQ(payload["invoice_number"], "WIN-77");
  EXPECT_FALSE(payload.contains("invoice_image"));
  ASSERT_EQ(x["files"].size(), 1u) << x.dump(2);
  EXPECT_EQ(x["files"][0]["field"], "invoice_image");
  EXPECT_EQ(x["files"][0]["filename"], "paper.png");
  EXPECT_EQ(x["files"][0]["size_bytes"], 10);
  EXPECT_EQ(x["drained"], true) << x.dump(2);
  EXPECT_EQ(x["filesLeft"].size(), 0u);

  // One invoice at the server, with its photo.
  int sent = 0;
  for (const auto& request : shop.requests("/api/purchases/"))
    if (request["method"] == "POST" && request["status"] == 201) ++sent;
  EXPECT_EQ(sent, 1);
  json mine;
  for (const auto& p : shop.control("GET", "documents?collection=purchases"))
    if (p.value("invoice_number", "") == "WIN-77") mine = p;
  ASSERT_FALSE(mine.is_null());
  EXPECT_TRUE(mine["invoice_image"].get<std::string>().ends_with("paper.png")) << mine.dump(2);
  EXPECT_EQ(mine["client_uuid"], x["jobs"][0]["client_uuid"]);
}

}  // namespace
}  // namespace kesto::app
