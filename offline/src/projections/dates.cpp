/*
 * Turns calendar dates into day counts and back, and builds day arithmetic, weekday names and UTC
 * timestamps on those counts. day_number cuts the text into parts and gives the count from
 * 1970-01-01; civil_from_days and append_date lead back to text. Range checks skip the counts and
 * compare ten-character date prefixes as text.
 */
#include "kesto/offline/projections/dates.hpp"

#include <array>

#include "kesto/core/text.hpp"
#include "kesto/core/time.hpp"

namespace kesto::offline::projections {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A sign and digits filling the whole part, or none.
std::optional<std::int64_t> read_part(std::string_view part) {
  std::size_t i = 0;
  bool negative = false;
  if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
    negative = part[0] == '-';
    i = 1;
  }
  // An empty part or a lone sign has no digits, so it is refused instead of read as zero.
  if (i == part.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < part.size(); ++i) {
    if (!is_digit(part[i])) return std::nullopt;
    value = value * 10 + (part[i] - '0');
  }
  return negative ? -value : value;
}

// Days since 1970-01-01 of a proleptic Gregorian date (March-based years).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Months outside 1..12 carry into the year first.
  year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
  // Month 13 becomes January of the next year and month 0 December of the year before. The year is
  // adjusted first because it needs the month before wrapping.
  month = ((month - 1) % 12 + 12) % 12 + 1;
  // January and February count to the previous year, which puts the leap day at the year's end.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t m = month > 2 ? month - 3 : month + 9;
  // The fraction gives the days before month m: 155 / 5 = 31 for m = 1, 308 / 5 = 61 for m = 2. A
  // day past the month's end runs on, so 2024-02-30 counts as 1 March.
  const std::int64_t day_of_year = (153 * m + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

struct Civil {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

Civil civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Takes the leap days out first, so dividing by 365 gives a year within 0..399.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Needs at least 8 characters, or substr throws; both callers check for 10. A part that is no
// number falls back to 2026, 1 or 1.
std::int64_t day_number(std::string_view date) {
  const std::int64_t year = read_part(date.substr(0, 4)).value_or(2026);
  const std::int64_t month = read_part(date.substr(5, 2)).value_or(1);
  const std::int64_t day = read_part(date.substr(8, 2)).value_or(1);
  return days_from_civil(year, month, day);
}

// The sign does not count toward the width: -5 at width 4 gives "-0005".
void append_padded(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out += digits;
}

// YYYY-MM-DD, the year at least four digits.
void append_date(std::string& out, const Civil& civil) {
  append_padded(out, civil.year, 4);
  out.push_back('-');
  append_padded(out, civil.month, 2);
  out.push_back('-');
  append_padded(out, civil.day, 2);
}

}  // namespace

std::optional<std::string> date_prefix_of(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = core::trim_unicode_white_space(*text);
  if (trimmed.size() < 10) return std::nullopt;
  // Checks the shape only, so month 13 passes here and is carried later by days_from_civil.
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? trimmed[i] != '-' : !is_digit(trimmed[i])) return std::nullopt;
  }
  return std::string(trimmed.substr(0, 10));
}

bool date_in_range(std::optional<std::string_view> value, const std::optional<std::string>& start,
                   const std::optional<std::string>& end) {
  if (!start && !end) return true;
  const auto date = date_prefix_of(value);
  // A value without a date prefix is kept, whatever the bounds, and both bounds are inclusive.
  if (!date) return true;
  if (start && *date < *start) return false;
  if (end && *date > *end) return false;
  return true;
}

std::string date_add_days(std::string_view date, std::int64_t days) {
  if (date.size() < 10) return std::string(date);
  std::string out;
  append_date(out, civil_from_days(day_number(date) + days));
  return out;
}

std::string arabic_weekday_name(std::string_view date) {
  static constexpr std::array<std::string_view, 7> names = {"الأحد",   "الإثنين", "الثلاثاء", "الأربعاء",
                                                           "الخميس", "الجمعة",  "السبت"};
  if (date.size() < 10) return {};
  // Day 0 was a Thursday, index 4 in a list that starts on Sunday. The second modulo keeps days
  // before 1970 within 0..6.
  const std::int64_t index = ((day_number(date) + 4) % 7 + 7) % 7;
  return std::string(names[static_cast<std::size_t>(index)]);
}

std::string utc_iso_of_millis(std::int64_t millis) {
  constexpr std::int64_t kMillisPerDay = 86'400'000;
  std::int64_t days = millis / kMillisPerDay;
  std::int64_t rest = millis % kMillisPerDay;
  // Division truncates toward zero, so -1 ms is first day 0 with rest -1, then day -1 with rest
  // 86399999: 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += kMillisPerDay;
    --days;
  }
  const std::int64_t seconds = rest / 1000;
  std::string out;
  append_date(out, civil_from_days(days));
  out.push_back('T');
  append_padded(out, seconds / 3600, 2);
  out.push_back(':');
  append_padded(out, seconds / 60 % 60, 2);
  out.push_back(':');
  append_padded(out, seconds % 60, 2);
  out.push_back('Z');
  return out;
}

std::string today_or_utc_date(std::optional<std::string> given) {
  if (given) return std::move(*given);
  return core::utc_now_iso().substr(0, 10);
}

}  // namespace kesto::offline::projections
