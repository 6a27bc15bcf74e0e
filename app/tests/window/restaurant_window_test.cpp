// The restaurant till in the desktop window: a table's pre-bill goes out as a
// document through the native print command and, once settled in cash, its
// receipt to the shop's network printer (a loopback listener); the bill is
// settled once for a double press; and the table's QR label names the shop,
// not the page.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "capture_listener.hpp"
#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::CaptureListener;

class RestaurantWindowTest : public WindowTest {};

TEST_F(RestaurantWindowTest, APreBillAndTheSettledReceiptPrintNativelyAndTheQrLinkNamesTheShop) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  CaptureListener printer;
  testing_support::ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun prefs = run("till_print.js", env, {"port=" + std::to_string(printer.port()), "phase=prefs"});
  ASSERT_EQ(prefs.result["prefs"], "set") << prefs.result.dump(2);

  const HarnessRun ran = run("restaurant_till.js", env);
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["net"], "86.35");
  EXPECT_FALSE(x.value("failedNotice", true)) << x.dump(2);

  std::vector<std::string> prints;
  for (const auto& line : ran.trace)
    if (line.starts_with("done:print_")) prints.push_back(line.substr(5));
  // The pre-bill is a document (a PDF through the system's printing); the receipt a raster to the receipt printer.
  EXPECT_EQ(prints, (std::vector<std::string>{"print_pdf_native ok", "print_escpos_tcp ok"})) << json(prints).dump();
  const auto receipts = printer.wait_for_deliveries(1, std::chrono::seconds(10));
  ASSERT_EQ(receipts.size(), 1u);
  // A cash bill opens the drawer: the printer's reset, then the pulse.
  const std::string with_pulse{'\x1b', '\x40', '\x1b', '\x70', '\x00', '\x19', '\xfa'};
  EXPECT_EQ(receipts[0].substr(0, with_pulse.size()), with_pulse);

  // One settle reached the server for the double press.
  int settles = 0;
  for (const auto& request : shop.requests("/api/restaurant/orders/*/settle/"))
    if (request["method"] == "POST") ++settles;
  EXPECT_EQ(settles, 1);

  // The page lives at the desktop's own origin; the label sends guests to the shop.
  EXPECT_NE(x["pageOrigin"].get<std::string>().find("kesto"), std::string::npos) << x.dump(2);
  EXPECT_EQ(x["qrLink"], "http://" + shop.host() + "/menu/demo-table-2") << x.dump(2);
  EXPECT_EQ(x["qrLocal"], true) << "a loopback shop is flagged on the label";
}

}  // namespace
}  // namespace kesto::app
