#include "kesto/offline/db/clock.hpp"

#include <chrono>

#include "kesto/core/time.hpp"

namespace kesto::offline::db {

std::int64_t unix_time_millis() {
  const auto since_epoch = core::clock_now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

}  // namespace kesto::offline::db
