#include "kesto/core/decimal.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kesto/core/text.hpp"

namespace kesto::core {
namespace {

constexpr UInt128 kUInt128Max = ~UInt128{0};
constexpr UInt128 kTwoPow127 = UInt128{1} << 127;
constexpr std::uint64_t kTenPow19 = 10000000000000000000ULL;
constexpr unsigned kMaxU64Digits = 19;  // every 19-digit number fits 64 bits
constexpr std::size_t kMaxU128Digits = 39;

constexpr std::array<UInt128, 39> kPowersOfTen = [] {
  std::array<UInt128, 39> powers{};
  UInt128 power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned digit_value(char c) { return static_cast<unsigned>(c - '0'); }

UInt128 magnitude(Int128 value) { return value < 0 ? UInt128{0} - static_cast<UInt128>(value) : static_cast<UInt128>(value); }

// Applies the sign to a magnitude; 2^127 fits only as the negative bound.
std::optional<Int128> with_sign(UInt128 magnitude, bool negative) {
  if (magnitude < kTwoPow127) {
    const auto value = static_cast<Int128>(magnitude);
    return negative ? -value : value;
  }
  if (magnitude == kTwoPow127 && negative) return std::numeric_limits<Int128>::min();
  return std::nullopt;
}

// The exponent after "e": an optional sign and at least one digit, as a
// signed 64-bit number.
std::optional<std::int64_t> parse_exponent(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const unsigned digit = digit_value(c);
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? static_cast<std::int64_t>(std::uint64_t{0} - value) : static_cast<std::int64_t>(value);
}

// The significant digits of a mantissa: from its first non-zero digit to its
// end, with at most one "." among them that does not count as a digit.
class SignificantDigits {
 public:
  // `point` is the position of the "." in `text`, or npos.
  SignificantDigits(std::string_view text, std::size_t point)
      : text_(text), point_(point), count_(text.size() - (point == std::string_view::npos ? 0 : 1)) {}

  std::size_t count() const { return count_; }

  unsigned digit(std::size_t n) const { return digit_value(text_[point_ != std::string_view::npos && n >= point_ ? n + 1 : n]); }

  // The number formed by the first n digits; none when it overflows.
  std::optional<UInt128> leading_value(std::size_t n) const {
    if (n > kMaxU128Digits) return std::nullopt;  // the first digit is not 0
    UInt128 value = 0;
    std::size_t index = 0;
    while (n > 0) {
      // Gather up to 19 digits in 64 bits, then fold them in at once.
      std::uint64_t chunk = 0;
      unsigned chunk_digits = 0;
      for (; n > 0 && chunk_digits < kMaxU64Digits; ++index) {
        if (text_[index] == '.') continue;
        chunk = chunk * 10 + digit_value(text_[index]);
        ++chunk_digits;
        --n;
      }
      if (__builtin_mul_overflow(value, kPowersOfTen[chunk_digits], &value)) return std::nullopt;
      if (__builtin_add_overflow(value, UInt128{chunk}, &value)) return std::nullopt;
    }
    return value;
  }

 private:
  std::string_view text_;
  std::size_t point_;
  std::size_t count_;
};

// The magnitude of the value at the target scale, given the significant
// digits and k = exponent - fraction digits + scale.
std::optional<UInt128> scaled_magnitude(const SignificantDigits& digits, std::int64_t k) {
  if (k >= 0) {
    const auto value = digits.leading_value(digits.count());
    const auto power = pow10_u128(k > 38 ? 39U : static_cast<unsigned>(k));
    UInt128 product;
    if (!value || !power || __builtin_mul_overflow(*value, *power, &product)) return std::nullopt;
    return product;
  }
  const std::uint64_t cut = std::uint64_t{0} - static_cast<std::uint64_t>(k);
  if (cut > digits.count()) return UInt128{0};
  const std::size_t kept = digits.count() - static_cast<std::size_t>(cut);
  // Half away from zero: only the first cut digit decides.
  const bool round_up = digits.digit(kept) >= 5;
  if (kept == 0) return UInt128{round_up ? 1U : 0U};
  auto value = digits.leading_value(kept);
  if (!value || (round_up && *value == kUInt128Max)) return std::nullopt;
  return round_up ? *value + 1 : *value;
}

// Writes v in decimal.
char* write_unsigned(char* out, UInt128 v) {
  if (v <= std::numeric_limits<std::uint64_t>::max()) {
    return std::to_chars(out, out + kMaxU64Digits + 1, static_cast<std::uint64_t>(v)).ptr;
  }
  out = write_unsigned(out, v / kTenPow19);
  const auto low = static_cast<std::uint64_t>(v % kTenPow19);
  char digits[kMaxU64Digits + 1];
  const char* end = std::to_chars(digits, digits + sizeof digits, low).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  std::memset(out, '0', kMaxU64Digits - length);
  std::memcpy(out + (kMaxU64Digits - length), digits, length);
  return out + kMaxU64Digits;
}

// Writes v in decimal, left-padded with zeros to `width` digits (v has at
// most `width` digits).
char* write_padded(char* out, UInt128 v, unsigned width) {
  char digits[kMaxU128Digits];
  const char* end = write_unsigned(digits, v);
  const auto length = static_cast<std::size_t>(end - digits);
  std::memset(out, '0', width - length);
  std::memcpy(out + (width - length), digits, length);
  return out + width;
}

}  // namespace

std::optional<UInt128> pow10_u128(unsigned k) {
  if (k >= kPowersOfTen.size()) return std::nullopt;
  return kPowersOfTen[k];
}

std::optional<ScaledDecimal> parse_decimal(std::string_view raw, unsigned scale) {
  std::string_view text = trim_unicode_white_space(raw);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;

  // The mantissa runs up to the first "e" or "E": digits and at most one ".".
  std::size_t point = std::string_view::npos;
  std::size_t first_significant = std::string_view::npos;
  bool any_digit = false;
  std::size_t e = 0;
  for (; e < text.size(); ++e) {
    const char c = text[e];
    if (is_digit(c)) {
      any_digit = true;
      if (c != '0' && first_significant == std::string_view::npos) first_significant = e;
    } else if (c == '.' && point == std::string_view::npos) {
      point = e;
    } else if (c == 'e' || c == 'E') {
      break;
    } else {
      return std::nullopt;
    }
  }
  const std::string_view mantissa = text.substr(0, e);
  std::int64_t exponent = 0;
  if (e < text.size()) {
    const auto parsed = parse_exponent(text.substr(e + 1));
    if (!parsed) return std::nullopt;
    exponent = *parsed;
  }
  if (!any_digit) return std::nullopt;
  if (first_significant == std::string_view::npos) return ScaledDecimal{0};

  const auto fraction_digits =
      static_cast<std::int64_t>(point == std::string_view::npos ? 0 : mantissa.size() - point - 1);
  std::int64_t k;
  if (__builtin_sub_overflow(exponent, fraction_digits, &k) ||
      __builtin_add_overflow(k, static_cast<std::int64_t>(scale), &k)) {
    return std::nullopt;
  }
  const std::size_t significant_point =
      point != std::string_view::npos && point > first_significant ? point - first_significant : std::string_view::npos;
  const auto value =
      scaled_magnitude(SignificantDigits(mantissa.substr(first_significant), significant_point), k);
  if (!value) return std::nullopt;
  return with_sign(*value, negative);
}

char* decimal_to_chars(char* out, ScaledDecimal value, unsigned scale) {
  const auto power = pow10_u128(scale);
  if (!power) {
    std::fputs("scale <= 18\n", stderr);
    std::abort();
  }
  if (value < 0) *out++ = '-';
  const UInt128 units = magnitude(value);
  if (scale == 0) return write_unsigned(out, units);
  if (units <= std::numeric_limits<std::uint64_t>::max() && scale < kMaxU64Digits) {
    // The common case in 64-bit arithmetic: 128-bit division is a library call.
    const auto small = static_cast<std::uint64_t>(units);
    const auto small_power = static_cast<std::uint64_t>(*power);
    out = std::to_chars(out, out + kMaxU64Digits + 1, small / small_power).ptr;
    *out++ = '.';
    return write_padded(out, small % small_power, scale);
  }
  out = write_unsigned(out, units / *power);
  *out++ = '.';
  return write_padded(out, units % *power, scale);
}

std::string decimal_to_string(ScaledDecimal value, unsigned scale) {
  char buffer[kMaxDecimalChars];
  return std::string(buffer, decimal_to_chars(buffer, value, scale));
}

std::string decimal6_to_trimmed_string(ScaledDecimal value) {
  if (value == 0) return "0";
  char buffer[kMaxDecimalChars];
  std::string_view text(buffer, static_cast<std::size_t>(decimal_to_chars(buffer, value, 6) - buffer));
  while (text.back() == '0') text.remove_suffix(1);
  if (text.back() == '.') text.remove_suffix(1);
  return std::string(text);
}

std::optional<Int128> div_round_half_away(Int128 numerator, Int128 divisor) {
  if (divisor == 0) return std::nullopt;
  const UInt128 a = magnitude(numerator);
  const UInt128 b = magnitude(divisor);
  UInt128 quotient, remainder;
  if (a <= std::numeric_limits<std::uint64_t>::max() && b <= std::numeric_limits<std::uint64_t>::max()) {
    quotient = static_cast<std::uint64_t>(a) / static_cast<std::uint64_t>(b);
    remainder = static_cast<std::uint64_t>(a) % static_cast<std::uint64_t>(b);
  } else {
    quotient = a / b;
    remainder = a % b;
  }
  if (remainder >= b - remainder) ++quotient;
  return with_sign(quotient, (numerator < 0) != (divisor < 0));
}

}  // namespace kesto::core
