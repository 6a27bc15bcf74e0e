// Arabic in the real window: a word carrying tanween, shadda or sukun sits
// on the same baseline as the same letters without marks. The baseline of a
// word is found in the snapshot as the row with the most ink (Arabic letters
// join along it); the marks only add ink above and below.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "subprocess.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

struct Gray {
  int width = 0;
  int height = 0;
  std::string pixels;
  [[nodiscard]] bool ink(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]) < 128; }
};

// The snapshot as 8-bit grey levels (ImageMagick writes a binary PGM).
Gray read_gray(const fs::path& png) {
  const fs::path pgm = fs::path(png).replace_extension(".pgm");
  testing_support::run_process({"/usr/bin/convert", png.string(), "-colorspace", "Gray", "-depth", "8", pgm.string()}, display_environment(), "",
                               std::chrono::seconds(30));
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int max = 0;
  Gray g;
  in >> magic >> g.width >> g.height >> max;
  in.get();
  g.pixels.assign(std::istreambuf_iterator<char>(in), {});
  if (magic != "P5" || g.pixels.size() < static_cast<size_t>(g.width) * g.height) return {};
  return g;
}

// The row of the box [x, y, w, h] with the most ink: the word's baseline.
int baseline(const Gray& g, const json& box) {
  const int x0 = box[0], y0 = box[1], w = box[2], h = box[3];
  int best = -1, most = -1;
  for (int y = std::max(0, y0); y < std::min(g.height, y0 + h); ++y) {
    int n = 0;
    for (int x = std::max(0, x0); x < std::min(g.width, x0 + w); ++x) n += g.ink(x, y) ? 1 : 0;
    if (n > most) most = n, best = y;
  }
  return best;
}

class ArabicTextWindowTest : public WindowTest {};

TEST_F(ArabicTextWindowTest, WordsWithTanweenShaddaAndSukunSitOnTheBaselineOfTheSameWordsWithoutMarks) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  const HarnessRun ran = run("arabic_marks.js", environment());
  ASSERT_EQ(ran.exit_code, 0);
  const json& x = ran.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  ASSERT_EQ(x["ratio"], 1) << x.dump(2);
  ASSERT_FALSE(ran.ended.empty());
  const fs::path picture = keep_snapshot(ran.ended, "arabic-marks.png");
  const Gray g = read_gray(picture);
  ASSERT_GT(g.width, 0);
  ASSERT_EQ(x["words"].size(), 5u);
  for (const json& pair : x["words"]) {
    const int marked = baseline(g, pair["marked"]);
    const int plain = baseline(g, pair["plain"]);
    EXPECT_LE(std::abs(marked - plain), 2) << "marked at " << marked << ", plain at " << plain << ": " << pair.dump() << "\n" << x["fonts"].dump();
  }
}

}  // namespace
}  // namespace kesto::app
