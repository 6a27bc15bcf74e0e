#pragma once
// Exact fixed-point numbers. A ScaledDecimal is a signed 128-bit count of
// units of 10^-scale; the scale is not stored with the value, every caller
// knows the scale of what it holds (money 2, unit costs 4, quantities 6).
// Arithmetic on them goes through the checked_* helpers: an overflow is an
// absent value, never a wrapped one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::core {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

using ScaledDecimal = Int128;

// Scales whose power of ten comes from a table; larger ones are computed.
inline constexpr unsigned kMaxTableScale = 18;

// Enough for any value at any scale up to 38: a sign, 39 digits, the point.
inline constexpr std::size_t kMaxDecimalChars = 48;

// 10^k, or none when it does not fit 128 bits (k above 38).
std::optional<UInt128> pow10_u128(unsigned k);

// Reads a decimal text at `scale`: Unicode white space around it, an
// optional sign, digits with at most one ".", an optional exponent ("1.5e3",
// "2E-2"). Fraction digits beyond the scale are rounded half away from zero
// on the first cut digit. None for malformed text and for any overflow.
// Allocates nothing, however long the text.
std::optional<ScaledDecimal> parse_decimal(std::string_view text, unsigned scale);

// Writes `value` at `scale` with exactly `scale` fraction digits ("-0.05",
// "0.0000", "7" at scale 0) into [first, first + kMaxDecimalChars) and
// answers the end of the text. A scale above 38 stops the program.
char* decimal_to_chars(char* first, ScaledDecimal value, unsigned scale);

// decimal_to_chars as a string.
std::string decimal_to_string(ScaledDecimal value, unsigned scale);

// A scale-6 value without trailing fraction zeros: "1.5", "1", "0.000001", "0".
std::string decimal6_to_trimmed_string(ScaledDecimal value);

// numerator / divisor rounded half away from zero; none for a zero divisor
// and when the quotient does not fit.
std::optional<Int128> div_round_half_away(Int128 numerator, Int128 divisor);

inline std::optional<Int128> checked_add(Int128 a, Int128 b) {
  Int128 sum;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

inline std::optional<Int128> checked_sub(Int128 a, Int128 b) {
  Int128 difference;
  if (__builtin_sub_overflow(a, b, &difference)) return std::nullopt;
  return difference;
}

inline std::optional<Int128> checked_mul(Int128 a, Int128 b) {
  Int128 product;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

inline std::optional<Int128> checked_neg(Int128 a) { return checked_sub(0, a); }

// |a|; none for the most negative value, whose magnitude does not fit.
inline std::optional<Int128> checked_abs(Int128 a) { return a < 0 ? checked_neg(a) : std::optional<Int128>(a); }

}  // namespace kesto::core
