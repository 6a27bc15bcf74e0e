#include "kesto/core/time.hpp"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace kesto::core {
namespace {

using std::chrono::system_clock;

system_clock::time_point at_seconds(std::int64_t seconds) { return system_clock::time_point(std::chrono::seconds(seconds)); }

TEST(UtcNowIso, WritesTheFixedClockAsIsoText) {
  const struct {
    system_clock::time_point time;
    const char* expected;
  } cases[] = {
      {at_seconds(0), "1970-01-01T00:00:00Z"},
      {at_seconds(1709622489), "2024-03-05T07:08:09Z"},
      {at_seconds(1709622489) + std::chrono::milliseconds(999), "2024-03-05T07:08:09Z"},  // fraction dropped
      {at_seconds(1709208000), "2024-02-29T12:00:00Z"},
      {at_seconds(951868799), "2000-02-29T23:59:59Z"},
      {at_seconds(9223372036), "2262-04-11T23:47:16Z"},  // the last second the clock holds
      {at_seconds(-1), "1970-01-01T00:00:00Z"},  // before the epoch counts as the epoch
      {at_seconds(-86400 * 365), "1970-01-01T00:00:00Z"},
      {at_seconds(0) - std::chrono::nanoseconds(1), "1970-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    ScopedClockOverride clock(c.time);
    EXPECT_EQ(utc_now_iso(), c.expected);
  }
}

TEST(UtcNowIso, FollowsTheSystemClockWithoutOverride) {
  const auto before = std::chrono::floor<std::chrono::seconds>(system_clock::now());
  const std::string now = utc_now_iso();
  const auto after = system_clock::now();
  ASSERT_EQ(now.size(), 20u);
  const std::int64_t micros = parse_timestamp_micros(now);
  EXPECT_GE(micros, std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count());
  EXPECT_LE(micros, std::chrono::duration_cast<std::chrono::microseconds>(after.time_since_epoch()).count());
}

// The hand-written calendar against the standard library's, one day every
// 13 days from 1970 to 2262, and back through the parser.
TEST(UtcNowIso, AgreesWithTheStandardCalendar) {
  using namespace std::chrono;
  for (std::int64_t day = 0; day < 106000; day += 13) {
    const sys_days date{days(day)};
    const year_month_day ymd{date};
    const auto time = system_clock::time_point(date) + hours(23) + minutes(4) + seconds(5);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d-%02u-%02uT23:04:05Z", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    const std::string text = format_utc_iso(time);
    ASSERT_EQ(text, expected);
    ASSERT_EQ(parse_timestamp_micros(text), duration_cast<microseconds>(time.time_since_epoch()).count()) << text;
  }
}

TEST(ParseTimestampMicros, ReadsDatesTimesFractionsAndOffsets) {
  const struct {
    std::string text;
    std::int64_t expected;
  } cases[] = {
      {"1970-01-01", 0},
      {"2024-01-15", 1705276800000000},
      {"  2024-01-15 \t", 1705276800000000},
      {"\u00a0\u30002024-01-15\u2029", 1705276800000000},
      {"2024-01-15T10:30", 1705314600000000},
      {"2024-01-15 10:30:45.123456Z", 1705314645123456},
      {"2024-01-15T10:30:45.1234567", 1705314645123456},  // seventh digit ignored, not rounded
      {"2024-01-15T10:30:45.9999999", 1705314645999999},
      {"2024-01-15T10:30:45.5", 1705314645500000},
      {"2024-01-15T10:30:45.", 1705314645000000},
      {"2024-01-15T10:30:45+03:00", 1705303845000000},
      {"2024-01-15T10:30:45+0300", 1705303845000000},
      {"2024-01-15T10:30:45.5-01:00", 1705318245500000},
      {"2024-01-15T10:30+05:30", 1705294800000000},
      {"2024-01-15T10:30+05", 1705296600000000},
      {"2024-01-15T10:30+053", 1705296600000000},
      {"2024-01-15T10:30-05", 1705332600000000},
      {"2024-01-15T10:30+5", 1705314600000000},  // one character after the sign: UTC
      {"2024-01-15T10:30:45Z", 1705314645000000},
      {"2024-01-15T10:30:45 garbage", 1705314645000000},
      {"2024-01-15X10:30", 1705276800000000},
      {"2024-01-15T10:3", 1705276800000000},  // fewer than five characters of time
      {"2024-01-15Tab:cd", 1705276800000000},
      {"2024-01-15T10:30:xx", 1705314600000000},
      {"2024-01-15T10:\u0663\u0660", 1705312800000000},  // a non-ASCII minute counts as 0
      {"2024-13-01", 1735689600000000},
      {"2024-00-10", 1702166400000000},
      {"2024-03-00", 1709164800000000},
      {"2024-01-32", 1706745600000000},
      {"2024-+1-15", 1705276800000000},
      {"1969-12-31", -86400000000},
      {"0001-01-01", -62135596800000000},
      {"0000-03-01", -62162035200000000},
      {"-001-03-01", -62193657600000000},
      {"+024-01-15", -61408627200000000},
      {"2024/01/15", 0},
      {"15-01-2024", 0},
      {"2024-1-15", 0},
      {"2024-01-1", 0},
      {"", 0},
      {" \t\n ", 0},
      {"2024-0a-15", 0},
      {"\u0662\u0660\u0662\u0664-01-15", 0},
      {"2024--1-15", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_timestamp_micros(c.text), c.expected) << "text: " << c.text;
}

TEST(ParseTimestampMicros, LaterInstantsGiveLargerValues) {
  const char* ordered[] = {"2024-01-15T10:30:45+03:00", "2024-01-15T10:30:45Z", "2024-01-15T10:30:45.000001",
                           "2024-01-15T10:31", "2024-01-16"};
  for (std::size_t i = 1; i < std::size(ordered); ++i) {
    EXPECT_LT(parse_timestamp_micros(ordered[i - 1]), parse_timestamp_micros(ordered[i])) << ordered[i];
  }
}

}  // namespace
}  // namespace kesto::core
