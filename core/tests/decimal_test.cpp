/*
 * Pins down the 128-bit fixed-point decimal functions: text to scaled integer and back, rounded
 * division, checked arithmetic and powers of ten. Many tests walk a table and compare both sides
 * as text through show(), so that a number and a missing value meet in one EXPECT_EQ and print
 * readably. Expected integers beyond the reach of a literal come from big(), which does not depend
 * on parse_decimal. Other tests read reference rows from a file or draw seeded random operands,
 * and check a round trip or a mathematical property instead of fixed results.
 */
#include "kesto/core/decimal.hpp"

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kesto::core {
namespace {

// kMax is 2^127 - 1 and kMin is -2^127, so kMin has no positive counterpart. Many boundary cases
// below rest on this asymmetry.
constexpr Int128 kMax = std::numeric_limits<Int128>::max();
constexpr Int128 kMin = std::numeric_limits<Int128>::min();

// Reads an integer text of any size (test expectations only).
Int128 big(std::string_view text) {
  // After an optional minus the text must hold decimal digits only, and their value must fit 128
  // bits, since the unsigned sum wraps modulo 2^128.
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  UInt128 magnitude = 0;
  for (char c : text) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  // Negating in the unsigned type keeps kMin reachable: its magnitude 2^127 does not fit Int128,
  // but 0 - 2^127 is again 2^127 in UInt128 and converts to -2^127.
  return negative ? static_cast<Int128>(UInt128{0} - magnitude) : static_cast<Int128>(magnitude);
}

// Writes at scale 0, so the raw scaled integer appears without a point. Comparing through it
// relies on decimal_to_string, which has its own tests against literal texts.
std::string show(std::optional<Int128> value) { return value ? decimal_to_string(*value, 0) : "none"; }

// The expected integer is the value times 10^scale, so "12.5" at scale 2 expects 1250. An empty
// optional means that the text must be refused.
struct ParseCase {
  std::string text;
  unsigned scale;
  std::optional<Int128> expected;
};

// Uses EXPECT rather than ASSERT, so one wrong case does not hide the rest of its table.
void expect_parses(const ParseCase& c) {
  EXPECT_EQ(show(parse_decimal(c.text, c.scale)), show(c.expected)) << "text \"" << c.text << "\" at scale " << c.scale;
}

TEST(ParseDecimal, ReadsSignsPointsAndExponents) {
  // White space around the number is skipped, including U+00A0 and U+3000. The exponent applies
  // before rounding: "2.5e-1" at scale 1 is 0.25, hence 2.5 tenths, which rounds to 3.
  const ParseCase cases[] = {
      {"  12.5  ", 2, 1250},
      {"\u00a012.5\u3000\n", 2, 1250},
      {"+3", 0, 3},
      {"-0", 2, 0},
      {"0.000", 2, 0},
      {"0e9", 2, 0},
      {"-0.0e-5", 2, 0},
      {"5.", 0, 5},
      {".5", 1, 5},
      {"-.5", 1, -5},
      {"5.e2", 0, 500},
      {"00012.3400", 2, 1234},
      {"1e3", 0, 1000},
      {"1e+3", 0, 1000},
      {"1e00003", 0, 1000},
      {"1e0", 0, 1},
      {"1e-0", 0, 1},
      {"1E-2", 2, 1},
      {"0.5e1", 0, 5},
      {"2.5e-1", 1, 3},
      {"-2.5e-1", 1, -3},
      {"123e-1", 0, 12},
      {"125e-1", 0, 13},
      {"-125e-1", 0, -13},
      {"12", 6, 12000000},
      {"7", 18, big("7000000000000000000")},
      {"0.123456789", 12, 123456789000},
  };
  for (const auto& c : cases) expect_parses(c);
}

TEST(ParseDecimal, RoundsHalfAwayFromZeroOnTheFirstCutDigit) {
  // One digit is enough to decide: a first cut digit of 5 or more means at least a half whatever
  // follows, and 4 or less means below it. "1.005" at scale 2 keeps 100 and cuts 5, giving 101.
  // The digits of the last case, read without the point, form 2^128 - 1, so adding 5 before
  // dividing by 10 would wrap in UInt128.
  const ParseCase cases[] = {
      {"0.005", 2, 1},
      {"-0.005", 2, -1},
      {"0.0049999", 2, 0},  // only the first cut digit counts
      {"0.0005", 2, 0},     // fewer digits kept than cut
      {"0.0095", 2, 1},     // as many kept as cut: the first kept digit rounds
      {"0.0094", 2, 1},
      {"0.0044", 2, 0},
      {"5e-1", 0, 1},
      {"4e-1", 0, 0},
      {"5e-2", 0, 0},
      {"1.005", 2, 101},
      {"-1.005", 2, -101},
      {"1.004999", 2, 100},
      {"2.675", 2, 268},  // no binary floating point on the way
      {"0.125", 2, 13},
      {"-0.125", 2, -13},
      {"9.995", 2, 1000},
      {"-9.995", 2, -1000},
      {"1.2345" + std::string(30, '7'), 2, 123},
      {"1234567890.125" + std::string(990, '0'), 2, 123456789013},
      {"0." + std::string(300, '0') + "9", 2, 0},
      {"34028236692093846346337460743176821145.5", 0, big("34028236692093846346337460743176821146")},
  };
  for (const auto& c : cases) expect_parses(c);
}

TEST(ParseDecimal, RejectsMalformedTexts) {
  // A text is refused as a whole: the readable start of "12.5abc" does not count. Digits, minus
  // sign and decimal separator must be the ASCII ones, and U+200B is not skipped as white space.
  const std::string texts[] = {
      "", "   ", "\u3000", "-", "+", "+-5", "--5", "5-", "- 5", ".", "-.", "1.2.3", "1 000", "1,000", "1_000",
      "١٢", "١٢.٥", "12٫5", "5e", "5e+", "5e-", "1e5e3", "1e5.0", "1e 5", "e5", ".e5", "0x10", "inf", "nan",
      "1\u00a02", "\u200b5", "5\u200b", "12.5abc", "−5",
  };
  for (const auto& text : texts) {
    // Repeated at several scales because a malformed text must be refused whatever the scale.
    for (unsigned scale : {0U, 2U, 6U}) expect_parses({text, scale, std::nullopt});
  }
}

TEST(ParseDecimal, HonoursTheSigned128BitBoundaries) {
  // The range applies to the rounded result together with its sign. At scale 2,
  // "-1701411834604692317316873037158841057.275" has a magnitude ending in 727.5, which rounds to
  // 2^127: allowed with a minus, refused without one. Ending in .285 it rounds to 2^127 + 1 and is
  // refused for both signs.
  const ParseCase cases[] = {
      {"-170141183460469231731687303715884105728", 0, kMin},
      {"170141183460469231731687303715884105728", 0, std::nullopt},
      {"+170141183460469231731687303715884105728", 0, std::nullopt},
      {"170141183460469231731687303715884105727", 0, kMax},
      {"-170141183460469231731687303715884105727", 0, -kMax},
      {"-170141183460469231731687303715884105729", 0, std::nullopt},
      {"-1701411834604692317316873037158841057.28", 2, kMin},
      {"-1701411834604692317316873037158841057.275", 2, kMin},  // rounds onto the bound
      {"1701411834604692317316873037158841057.275", 2, std::nullopt},
      {"1701411834604692317316873037158841057.274", 2, kMax},
      {"-1701411834604692317316873037158841057.285", 2, std::nullopt},
      {"340282366920938463463374607431768211455", 0, std::nullopt},  // the largest unsigned value
      {"340282366920938463463374607431768211455.5", 0, std::nullopt},
      {"340282366920938463463374607431768211456", 0, std::nullopt},
      {"1" + std::string(39, '0'), 0, std::nullopt},
      {"0000000000" "170141183460469231731687303715884105727", 0, kMax},  // leading zeros do not count
      {"1.70141183460469231731687303715884105727e38", 0, kMax},
      {"-1.70141183460469231731687303715884105728e38", 0, kMin},
  };
  for (const auto& c : cases) expect_parses(c);
}

TEST(ParseDecimal, HonoursTheExponentLimits) {
  // The exponent must fit a signed 64-bit integer even where the value would be zero, so
  // "0e9223372036854775807" gives 0 and one more is refused. A hugely negative exponent that fits
  // just rounds to 0. At scale 38, "5e-39" is exactly half a unit and becomes 1.
  const ParseCase cases[] = {
      {"1e38", 0, big("100000000000000000000000000000000000000")},
      {"1e36", 2, big("100000000000000000000000000000000000000")},
      {"1.7e38", 0, big("170000000000000000000000000000000000000")},
      {"1.71e38", 0, std::nullopt},
      {"1e39", 0, std::nullopt},  // 10^39 does not fit 128 bits
      {"1e37", 2, std::nullopt},
      {"1e100", 0, std::nullopt},
      {"1e9223372036854775807", 0, std::nullopt},
      {"1e9223372036854775807", 2, std::nullopt},  // exponent + scale leaves 64 bits
      {"1e9223372036854775808", 0, std::nullopt},  // exponent does not fit 64 bits
      {"0e9223372036854775807", 2, 0},
      {"0e9223372036854775808", 2, std::nullopt},
      {"1e-9223372036854775808", 0, 0},
      {"1e-9223372036854775808", 2, 0},
      {"1e-9223372036854775809", 0, std::nullopt},
      {"0.1e-9223372036854775808", 2, std::nullopt},  // exponent - fraction digits leaves 64 bits
      {"1e-38", 38, 1},
      {"5e-39", 38, 1},
      {"4e-39", 38, 0},
  };
  for (const auto& c : cases) expect_parses(c);
}

// Texts generated once by an independent reference (Python's decimal module,
// make_decimal_golden.py beside the file).
TEST(ParseDecimal, AgreesWithTheReferenceOnGoldenTexts) {
  // The macro has to be a string literal, since the path is joined to it by literal concatenation.
  std::ifstream golden(KESTO_TEST_DATA_DIR "/decimal_golden.jsonl");
  ASSERT_TRUE(golden) << "missing decimal_golden.jsonl";
  std::string line;
  std::size_t count = 0;
  while (std::getline(golden, line)) {
    // One line holds one JSON array: text, scale, and the expected integer or null for a refusal.
    // The integer is itself stored as text, because the JSON library keeps integers exactly only
    // up to 64 bits.
    const auto row = nlohmann::json::parse(line);
    const auto text = row[0].get<std::string>();
    const auto scale = row[1].get<unsigned>();
    const std::optional<Int128> expected =
        row[2].is_null() ? std::nullopt : std::optional<Int128>(big(row[2].get<std::string>()));
    EXPECT_EQ(show(parse_decimal(text, scale)), show(expected)) << "text \"" << text << "\" at scale " << scale;
    ++count;
  }
  // An empty or shortened file would otherwise pass without comparing much.
  EXPECT_GT(count, 1000u);
}

TEST(DecimalToString, WritesExactlyScaleFractionDigits) {
  // Zeros are padded up to the scale, so -5 at scale 2 is "-0.05". The values around 2^64 =
  // 18446744073709551616, and 30000000000000000005 with its run of inner zeros, would expose a
  // writer that works in 64-bit pieces and loses leading zeros of the lower one.
  const struct {
    Int128 value;
    unsigned scale;
    const char* expected;
  } cases[] = {
      {0, 4, "0.0000"},
      {0, 0, "0"},
      {-1, 2, "-0.01"},
      {100, 0, "100"},
      {12345, 4, "1.2345"},
      {-5, 2, "-0.05"},
      {7, 0, "7"},
      {-1250, 2, "-12.50"},
      {1, 38, "0.00000000000000000000000000000000000001"},
      {big("10000000000000000000"), 0, "10000000000000000000"},
      {big("18446744073709551615"), 19, "1.8446744073709551615"},
      {big("18446744073709551616"), 0, "18446744073709551616"},
      {big("18446744073709551616"), 2, "184467440737095516.16"},
      {big("30000000000000000005"), 0, "30000000000000000005"},
      {big("-30000000000000000005"), 20, "-0.30000000000000000005"},
      {kMin, 0, "-170141183460469231731687303715884105728"},
      {kMax, 0, "170141183460469231731687303715884105727"},
      {kMin, 18, "-170141183460469231731.687303715884105728"},
      {kMin, 38, "-1.70141183460469231731687303715884105728"},
      {kMax, 12, "170141183460469231731687303.715884105727"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_to_string(c.value, c.scale), c.expected);
}

TEST(DecimalToStringDeathTest, StopsOnAScaleBeyond38) {
  EXPECT_DEATH(decimal_to_string(1, 39), "scale <= 18");
}

TEST(Decimal6ToTrimmedString, DropsTrailingFractionZeros) {
  // The values are at scale 6. Only zeros behind the point go, and the point goes with them when
  // no fraction is left: 1000000 becomes "1", while 10^12 keeps its whole part as "1000000".
  const struct {
    Int128 value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {10, "0.00001"},
      {1500000, "1.5"},
      {1000000, "1"},
      {-250000, "-0.25"},
      {1, "0.000001"},
      {-1, "-0.000001"},
      {120, "0.00012"},
      {big("1000000000000"), "1000000"},
      {kMin, "-170141183460469231731687303715884.105728"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal6_to_trimmed_string(c.value), c.expected);
}

TEST(DecimalText, RoundTripsAtEveryScale) {
  std::mt19937_64 random(7);
  for (unsigned scale = 0; scale <= 38; ++scale) {
    // This is the value 1 at the given scale. Every scale up to 38 has a power, so the dereference
    // is valid, and 10^38 still fits Int128. Its neighbours, such as 99 and 100 at scale 2, cross
    // from "0.99" to "1.00".
    const UInt128 unit = *pow10_u128(scale);
    std::vector<Int128> values = {0, 1, -1, kMax, kMin, static_cast<Int128>(unit), -static_cast<Int128>(unit),
                                  static_cast<Int128>(unit) - 1, 1 - static_cast<Int128>(unit)};
    for (int i = 0; i < 50; ++i) {
      const UInt128 bits = (UInt128{random()} << 64) | random();
      // The random shift spreads the values over all magnitudes instead of leaving nearly all of
      // them close to 128 bits. With a shift of 0 the top bit may be set, which gives a negative
      // value.
      values.push_back(static_cast<Int128>(bits >> (random() % 127)));
      // Shifting by at least 1 clears the top bit, so the cast is not negative and its negation
      // cannot overflow.
      values.push_back(-static_cast<Int128>(bits >> (1 + random() % 126)));
    }
    for (Int128 value : values) {
      const std::string text = decimal_to_string(value, scale);
      ASSERT_EQ(show(parse_decimal(text, scale)), show(value)) << text << " at scale " << scale;
      // At scale 0 there is no point to find: find() would return npos and the expression would
      // yield the whole length.
      if (scale > 0) ASSERT_EQ(text.size() - text.find('.') - 1, scale) << text;
    }
  }
}

TEST(DivRoundHalfAway, RoundsByTheSignOfTheQuotient) {
  // Halves move away from zero by the sign of the quotient, so -5 / 2 and 5 / -2 both give -3.
  // Only a zero divisor and kMin / -1, whose result 2^127 does not fit, have no answer. The cases
  // against kMax need care with the remainder: twice 2^126 is 2^127, already one beyond Int128.
  const struct {
    Int128 numerator;
    Int128 divisor;
    std::optional<Int128> expected;
  } cases[] = {
      {5, 2, 3},
      {-5, 2, -3},
      {5, -2, -3},
      {-5, -2, 3},
      {7, 2, 4},
      {-7, 2, -4},
      {1, 2, 1},
      {-1, 2, -1},
      {1, 3, 0},
      {-1, 3, 0},
      {4, 3, 1},
      {-4, -3, 1},
      {5, 3, 2},
      {5, -3, -2},
      {0, 5, 0},
      {0, -5, 0},
      {80'0000'000000, 7'000000, 114286},  // 80 at scale 10 / 7 at scale 6 = 11.4286
      {kMin, 1, kMin},
      {kMin, -1, std::nullopt},
      {kMax, -1, -kMax},
      {kMax, 1, kMax},
      {kMax, 2, Int128{1} << 126},  // 2^126 - 1/2 rounds away from zero
      {kMin, 2, -(Int128{1} << 126)},
      {kMin, 3, big("-56713727820156410577229101238628035243")},
      {kMax, kMax, 1},
      {kMin, kMin, 1},
      {kMin, kMax, -1},
      {Int128{1} << 126, kMax, 1},        // just above a half
      {(Int128{1} << 126) - 1, kMax, 0},  // just below a half
      {-((Int128{1} << 126) - 1), kMax, 0},
      {5, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(div_round_half_away(c.numerator, c.divisor)), show(c.expected))
        << show(c.numerator) << " / " << show(c.divisor);
  }
}

// |n - q·d| is at most |d|/2, and on an exact half q lies away from zero.
TEST(DivRoundHalfAway, IsTheNearestQuotientForRandomOperands) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    // Operands start as 64-bit values, so the products and doubled errors below stay within 128
    // bits. The shift varies their size.
    const auto numerator = static_cast<Int128>(static_cast<std::int64_t>(random()) >> (random() % 63));
    auto divisor = static_cast<Int128>(static_cast<std::int64_t>(random()) >> (random() % 63));
    // A zero divisor has no quotient, and the result is dereferenced without a check.
    if (divisor == 0) divisor = 1;
    const Int128 q = *div_round_half_away(numerator, divisor);
    const Int128 error = numerator - q * divisor;
    const Int128 twice_error = 2 * (error < 0 ? -error : error);
    const Int128 magnitude = divisor < 0 ? -divisor : divisor;
    ASSERT_LE(twice_error, magnitude) << show(numerator) << " / " << show(divisor);
    // On a tie both neighbours pass the bound above, so the direction is checked separately. For 5
    // / 2, q = 3 gives a product of 6, greater than 5, while q = 2 would give 4 and fail.
    if (twice_error == magnitude) {
      const Int128 product = q * divisor;
      ASSERT_GT(product < 0 ? -product : product, numerator < 0 ? -numerator : numerator);
    }
  }
}

TEST(CheckedArithmetic, FailsInsteadOfWrapping) {
  // Failure depends on the exact result, not on the size of the operands: 2^64 × 2^63 is 2^127 and
  // fails, but its negative is kMin and fits. Likewise 0 - kMin fails while -1 - kMin is exactly
  // kMax.
  EXPECT_EQ(show(checked_add(kMax, 1)), "none");
  EXPECT_EQ(show(checked_add(kMin, -1)), "none");
  EXPECT_EQ(show(checked_add(kMax, kMin)), "-1");
  EXPECT_EQ(show(checked_sub(kMin, 1)), "none");
  EXPECT_EQ(show(checked_sub(0, kMin)), "none");
  EXPECT_EQ(show(checked_sub(-1, kMin)), show(kMax));
  EXPECT_EQ(show(checked_mul(Int128{1} << 64, Int128{1} << 63)), "none");
  EXPECT_EQ(show(checked_mul(-(Int128{1} << 64), Int128{1} << 63)), show(kMin));
  EXPECT_EQ(show(checked_mul(kMax, -1)), show(-kMax));
  EXPECT_EQ(show(checked_mul(kMin, -1)), "none");
  EXPECT_EQ(show(checked_neg(kMin)), "none");
  EXPECT_EQ(show(checked_neg(kMax)), show(-kMax));
  EXPECT_EQ(show(checked_abs(kMin)), "none");
  EXPECT_EQ(show(checked_abs(-5)), "5");
}

TEST(Pow10U128, CoversEveryPowerThatFits) {
  UInt128 expected = 1;
  // The last step multiplies 10^38 once more. That product exceeds 2^128 and wraps, which is
  // defined for an unsigned type, and it is not read.
  for (unsigned k = 0; k <= 38; ++k, expected *= 10) {
    ASSERT_TRUE(pow10_u128(k).has_value()) << k;
    EXPECT_TRUE(*pow10_u128(k) == expected) << k;
  }
  EXPECT_FALSE(pow10_u128(39).has_value());
  EXPECT_FALSE(pow10_u128(1000).has_value());
}

}  // namespace
}  // namespace kesto::core
