#pragma once
// Time text shared by the native subsystems: the current UTC time as ISO 8601
// text, and date or date-time text turned into microseconds since the epoch.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::core {

// The current time as every subsystem reads it: the system clock, unless a
// fixed time was set with set_clock_override. Safe from any thread.
std::chrono::system_clock::time_point clock_now();

// Makes clock_now (and so utc_now_iso) answer `time` until it is called again
// with std::nullopt. For tests that need reproducible time stamps.
void set_clock_override(std::optional<std::chrono::system_clock::time_point> time);

// Holds a fixed time for the lifetime of the object, then restores the
// system clock.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(std::chrono::system_clock::time_point time) { set_clock_override(time); }
  ~ScopedClockOverride() { set_clock_override(std::nullopt); }
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;
};

// `time` as "YYYY-MM-DDTHH:MM:SSZ" in UTC, whole seconds (the fraction is
// dropped); a time before 1970 is written as 1970-01-01T00:00:00Z.
std::string format_utc_iso(std::chrono::system_clock::time_point time);

// format_utc_iso(clock_now()).
std::string utc_now_iso();

// Microseconds since 1970-01-01T00:00:00Z named by a date ("2024-01-15") or
// a date and time with optional seconds, fraction and zone offset
// ("2024-01-15T10:30:45.123456+03:00"); 0 when the text does not start with
// a date. Month and day are not range-checked: they carry over.
std::int64_t parse_timestamp_micros(std::string_view text);

}  // namespace kesto::core
