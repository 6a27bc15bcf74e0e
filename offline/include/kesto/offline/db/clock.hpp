#pragma once

#include <cstdint>

namespace kesto::offline::db {

// Milliseconds since 1970-01-01T00:00:00Z by the shared clock
// (kesto::core::clock_now); 0 when the clock reads a time before 1970.
std::int64_t unix_time_millis();

}  // namespace kesto::offline::db
