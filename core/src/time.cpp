#include "kesto/core/time.hpp"

#include <atomic>
#include <cstdio>
#include <limits>

#include "kesto/core/text.hpp"

namespace kesto::core {
namespace {

using std::chrono::system_clock;

// Nanoseconds since the epoch of the fixed time, or kNoOverride.
constexpr std::int64_t kNoOverride = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> clock_override{kNoOverride};

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysPer400Years = 146097;
// Days from 0000-03-01 (the start of the 400-year cycles) to 1970-01-01.
constexpr std::int64_t kEpochShift = 719468;

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian date of a day count from 1970-01-01 (days >= 0). Years
// start on March 1st so that the leap day is the last day of a year.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + kEpochShift;
  const std::int64_t era = z / kDaysPer400Years;
  const std::int64_t day_of_era = z - era * kDaysPer400Years;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 = March
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Day count from 1970-01-01 of a proleptic Gregorian date. Month and day are
// not range-checked: a month of 0 or 13 or a day of 0 or 32 carries over.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t shifted_month = month <= 2 ? month + 9 : month - 3;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era = 365 * year_of_era + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPer400Years + day_of_era - kEpochShift;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `digits` (at least one, ASCII only) as a number; none otherwise.
std::optional<std::int64_t> read_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A short decimal with an optional "+" in front ("05", "+5").
std::optional<std::int64_t> read_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return read_digits(text);
}

// A short decimal with an optional "+" or "-" in front ("05", "+5", "-5").
std::optional<std::int64_t> read_signed(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
    auto magnitude = read_digits(text);
    if (!magnitude) return std::nullopt;
    return -*magnitude;
  }
  return read_unsigned(text);
}

// The zone offset in seconds from what follows the time: "+03:00", "+0300",
// "+03", "-05"; anything else, "Z" among it, is UTC.
std::int64_t offset_seconds(std::string_view zone) {
  if (zone.empty() || (zone.front() != '+' && zone.front() != '-')) return 0;
  const std::int64_t sign = zone.front() == '-' ? -1 : 1;
  const std::string_view after = zone.substr(1);
  if (after.size() < 2) return 0;
  const std::int64_t hours = read_signed(after.substr(0, 2)).value_or(0);
  std::int64_t minutes = 0;
  if (after.size() == 4) {
    minutes = read_signed(after.substr(2, 2)).value_or(0);
  } else if (after.size() >= 5) {
    minutes = read_signed(after[2] == ':' ? after.substr(3, 2) : after.substr(2, 2)).value_or(0);
  }
  return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

system_clock::time_point clock_now() {
  const std::int64_t fixed = clock_override.load(std::memory_order_acquire);
  if (fixed == kNoOverride) return system_clock::now();
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(std::chrono::nanoseconds(fixed)));
}

void set_clock_override(std::optional<system_clock::time_point> time) {
  const std::int64_t value =
      time ? std::chrono::duration_cast<std::chrono::nanoseconds>(time->time_since_epoch()).count() : kNoOverride;
  clock_override.store(value, std::memory_order_release);
}

std::string format_utc_iso(system_clock::time_point time) {
  std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  if (seconds < 0) seconds = 0;
  const CivilDate date = civil_from_days(seconds / kSecondsPerDay);
  const std::int64_t of_day = seconds % kSecondsPerDay;
  char buffer[40];
  const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                                   static_cast<long long>(date.year), date.month, date.day,
                                   static_cast<long long>(of_day / 3600), static_cast<long long>(of_day % 3600 / 60),
                                   static_cast<long long>(of_day % 60));
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string utc_now_iso() { return format_utc_iso(clock_now()); }

std::int64_t parse_timestamp_micros(std::string_view raw) {
  const std::string_view text = trim_unicode_white_space(raw);
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return 0;
  const auto year = read_signed(text.substr(0, 4));
  const auto month = read_unsigned(text.substr(5, 2));
  const auto day = read_unsigned(text.substr(8, 2));
  if (!year || !month || !day) return 0;
  const std::int64_t days = days_from_civil(*year, *month, *day);

  std::int64_t hour = 0, minute = 0, second = 0, micros = 0, offset = 0;
  const std::string_view rest = text.size() > 11 ? text.substr(11) : std::string_view{};
  if (text.size() > 10 && (text[10] == ' ' || text[10] == 'T') && rest.size() >= 5) {
    hour = read_unsigned(rest.substr(0, 2)).value_or(0);
    minute = read_unsigned(rest.substr(3, 2)).value_or(0);
    std::size_t cursor = 5;
    if (rest.size() >= 8 && rest[5] == ':') {
      second = read_unsigned(rest.substr(6, 2)).value_or(0);
      cursor = 8;
    }
    if (cursor < rest.size() && rest[cursor] == '.') {
      ++cursor;
      // The first six digits are the microseconds; later ones are ignored.
      int taken = 0;
      for (; cursor < rest.size() && is_digit(rest[cursor]); ++cursor) {
        if (taken < 6) {
          micros = micros * 10 + (rest[cursor] - '0');
          ++taken;
        }
      }
      for (; taken < 6; ++taken) micros *= 10;
    }
    offset = offset_seconds(rest.substr(cursor));
  }
  return (days * kSecondsPerDay + hour * 3600 + minute * 60 + second - offset) * 1000000 + micros;
}

}  // namespace kesto::core
