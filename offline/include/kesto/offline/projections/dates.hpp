#pragma once
// Calendar dates as the projections use them: ten-character YYYY-MM-DD
// texts compared as texts. Instants that must be ordered go through
// core::parse_timestamp_micros instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::offline::projections {

// The first ten characters of the trimmed text when they read as
// DDDD-DD-DD (month and day values are not checked), else none.
std::optional<std::string> date_prefix_of(std::optional<std::string_view> text);

// True without bounds and for a value that does not begin with a date;
// otherwise whether its date lies within the inclusive bounds (byte-wise).
bool date_in_range(std::optional<std::string_view> value, const std::optional<std::string>& start,
                   const std::optional<std::string>& end);

// The date `days` days after the date the text begins with, in the
// proleptic Gregorian calendar; out-of-range months and days carry over,
// an unreadable year reads as 2026 and an unreadable month or day as 1. A
// text shorter than ten bytes comes back unchanged.
std::string date_add_days(std::string_view date, std::int64_t days);

// The Arabic name of the date's weekday; "" for a text shorter than ten bytes.
std::string arabic_weekday_name(std::string_view date);

// Milliseconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ" in UTC (the fraction
// dropped), for any 64-bit count: years past 9999 take more digits.
std::string utc_iso_of_millis(std::int64_t millis);

// `given` when present, else today's date in UTC.
std::string today_or_utc_date(std::optional<std::string> given);

}  // namespace kesto::offline::projections
