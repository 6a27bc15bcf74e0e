// At most one outside address every half second; the rest are dropped.

#include <gtest/gtest.h>

#include "shell/open_rate_limit.hpp"
#include "shell/window_size.hpp"

namespace kesto::app {
namespace {

using std::chrono::milliseconds;

TEST(OpenRateLimit, LetsOneThroughEveryHalfSecond) {
  OpenRateLimit limit;
  const auto start = OpenRateLimit::Clock::time_point{} + std::chrono::hours(1);
  std::vector<int> opened;
  // Ten in a loop, then a few more over the next second.
  for (int ms : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 499, 500, 700, 999, 1000, 1600})
    if (limit.allow(start + milliseconds(ms))) opened.push_back(ms);
  EXPECT_EQ(opened, (std::vector<int>{0, 500, 1000, 1600}));
}

TEST(OpenedWindowSize, TakesTheAskedSizeOnlyWhenItIsOne) {
  struct Case {
    int width, height, expected_width, expected_height;
  };
  for (const Case c : {Case{1024, 768, 1024, 768}, Case{800, 600, 800, 600}, Case{0, 0, 1024, 768},
                       Case{-5, 600, 1024, 600}, Case{99999, 99999, 1024, 768}, Case{199, 200, 1024, 200},
                       Case{8192, 8193, 8192, 768}}) {
    const WindowSize size = opened_window_size(c.width, c.height);
    EXPECT_EQ(size.width, c.expected_width) << c.width;
    EXPECT_EQ(size.height, c.expected_height) << c.height;
  }
}

}  // namespace
}  // namespace kesto::app
