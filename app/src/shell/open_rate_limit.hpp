#pragma once
// At most one outside address handed to the system every interval: a page
// stuck in a loop of window.open() calls cannot flood the desktop. The
// addresses that come sooner are dropped, not queued.

#include <chrono>
#include <optional>

namespace kesto::app {

class OpenRateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{500};

  // True when an address may be opened at `now` (and notes it as opened).
  bool allow(Clock::time_point now) {
    if (last_ && now - *last_ < kInterval) return false;
    last_ = now;
    return true;
  }

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace kesto::app
