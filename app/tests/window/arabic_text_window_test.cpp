// Arabic in the real window: a word that ends with tanween, shadda or sukun
// sits on the same baseline as the same letters without marks, its letters
// joined as they are without marks. The baseline of a word is found in the
// snapshot as the row with the most ink (Arabic letters join along it); the
// marks only add ink above and below. A letter cut off from its word would
// widen it: the word as the page writes it is as wide as the word as typed.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::ShopServer;

// The row of the box [x, y, w, h] with the most dark pixels: the word's baseline.
int baseline(cairo_surface_t* picture, const json& box) {
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const unsigned char* data = cairo_image_surface_get_data(picture);
  const int x0 = box[0], y0 = box[1], w = box[2], h = box[3];
  int best = -1, most = -1;
  for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
    int n = 0;
    for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
      const auto* px = data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;  // B, G, R, A
      n += (px[0] + px[1] + px[2]) / 3 < 128 ? 1 : 0;
    }
    if (n > most) most = n, best = y;
  }
  return best;
}

class ArabicTextWindowTest : public WindowTest {};

TEST_F(ArabicTextWindowTest, WordsEndingWithTanweenShaddaOrSukunSitOnTheBaselineOfTheSameLettersWithoutMarks) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun ran = run("arabic_marks.js", env);
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  ASSERT_EQ(x["ratio"], 1) << x.dump(2);
  // The page writes a non-joiner after each word-final mark: in what it echoes, its own texts and its placeholders.
  EXPECT_EQ(x["written"], "نقداً\u200C اسماً\u200C جديداً\u200C صنفاً\u200C محمّد عدوّ\u200C قُلْ\u200C");
  EXPECT_EQ(x["emptyCart"], "السلة فارغة — امسح صنفاً\u200C أو اختره");
  EXPECT_EQ(x["placeholder"], "ابحث عن زبون أو اكتب اسماً\u200C جديداً\u200C...");
  EXPECT_EQ(x["cashTitle"], "الدفع نقداً\u200C");
  EXPECT_FALSE(keep_snapshot(root_ / "out" / "till-cash.png", "arabic-marks-till-cash.png").empty());

  const fs::path kept = keep_snapshot(ran.ended, "arabic-marks.png");
  ASSERT_FALSE(kept.empty());
  cairo_surface_t* picture = cairo_image_surface_create_from_png(kept.c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(x["words"].size(), 7u);
  for (const json& word : x["words"]) {
    const int page = baseline(picture, word["page"]);
    const int plain = baseline(picture, word["plain"]);
    // The word as typed, without the page's mending, for the record: WebKit raises it when it ends with a mark.
    std::cout << word["text"].get<std::string>() << ": as the page writes it " << page << ", as typed " << baseline(picture, word["typed"])
              << ", without marks " << plain << "\n";
    EXPECT_LE(std::abs(page - plain), 2) << word.dump();
    EXPECT_LE(std::abs(word["page"][2].get<int>() - word["typed"][2].get<int>()), 1) << word.dump();
  }
  cairo_surface_destroy(picture);
}

}  // namespace
}  // namespace kesto::app
