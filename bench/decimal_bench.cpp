// Decimal text reading and writing against the standard library's number
// conversions as the floor: short money texts and 40-digit texts.

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kesto/core/decimal.hpp"

namespace {

using kesto::core::Int128;

// At most two fraction digits, so scale 2 holds each amount exactly; lengths and one negative sign
// vary the work per text.
const std::vector<std::string> kMoneyTexts = {"12.50", "0.99", "1234.56", "-7.25", "100", "249999.99", "3.5", "18.00"};
const std::vector<std::string> kLongTexts = {
    "1234567890123456789012345678.901234567890", "-9876543210987654321098765432.109876543210",
    "5555555555555555555555555555.555555555555", "1000000000000000000000000000.000000000001"};

void parse_decimal(benchmark::State& state, const std::vector<std::string>& texts, unsigned scale) {
  for (auto _ : state) {
    // The full qualification is needed: the unqualified name would find this benchmark function
    // instead of the library's parser.
    for (const std::string& text : texts) benchmark::DoNotOptimize(kesto::core::parse_decimal(text, scale));
  }
  // Counts texts, not passes, so lists of different lengths compare per number: 1000 iterations
  // over the eight money texts give 8000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void from_chars_double(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // Left unset because from_chars writes it only on success; a text it rejects, such as one
      // with a leading plus sign, would leave it indeterminate.
      double value;
      benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value));
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

std::vector<Int128> parsed(const std::vector<std::string>& texts, unsigned scale) {
  std::vector<Int128> values;
  for (const std::string& text : texts) values.push_back(*kesto::core::parse_decimal(text, scale));
  return values;
}

// Rounds each text to the nearest double, so the 40-digit texts keep only about 17 significant
// digits; std::stod throws if a text does not start with a number.
std::vector<double> parsed_doubles(const std::vector<std::string>& texts) {
  std::vector<double> values;
  for (const std::string& text : texts) values.push_back(std::stod(text));
  return values;
}

void decimal_to_chars(benchmark::State& state, const std::vector<std::string>& texts, unsigned scale) {
  // Converted before the loop so that parsing stays out of the measured time.
  const auto values = parsed(texts, scale);
  std::array<char, kesto::core::kMaxDecimalChars> buffer{};
  for (auto _ : state) {
    for (Int128 value : values) benchmark::DoNotOptimize(kesto::core::decimal_to_chars(buffer.data(), value, scale));
    // Each value overwrites the same buffer, so this makes the compiler treat the written
    // characters as observed and not drop the stores.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void to_chars_double(benchmark::State& state, const std::vector<std::string>& texts) {
  const auto values = parsed_doubles(texts);
  // Ample room: the shortest form that reads back as the same double takes at most 24 characters.
  std::array<char, 64> buffer{};
  for (auto _ : state) {
    for (double value : values) benchmark::DoNotOptimize(std::to_chars(buffer.data(), buffer.data() + buffer.size(), value));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// The money amounts as 64-bit counts of hundredths: the cheapest exact form.
void to_chars_int64(benchmark::State& state) {
  std::vector<std::int64_t> values;
  // At scale 2, "12.50" becomes 1250 and "3.5" becomes 350; the largest amount gives 24999999, so
  // the narrowing loses nothing. The loop then writes these integers without a decimal point.
  for (Int128 value : parsed(kMoneyTexts, 2)) values.push_back(static_cast<std::int64_t>(value));
  std::array<char, 32> buffer{};
  for (auto _ : state) {
    for (std::int64_t value : values) benchmark::DoNotOptimize(std::to_chars(buffer.data(), buffer.data() + buffer.size(), value));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

BENCHMARK_CAPTURE(parse_decimal, money_scale2, kMoneyTexts, 2);
BENCHMARK_CAPTURE(from_chars_double, money, kMoneyTexts);
BENCHMARK_CAPTURE(parse_decimal, digits40_scale6, kLongTexts, 6);
BENCHMARK_CAPTURE(from_chars_double, digits40, kLongTexts);
BENCHMARK_CAPTURE(decimal_to_chars, money_scale2, kMoneyTexts, 2);
BENCHMARK_CAPTURE(to_chars_double, money, kMoneyTexts);
BENCHMARK(to_chars_int64);
BENCHMARK_CAPTURE(decimal_to_chars, digits40_scale12, kLongTexts, 12);
// The double side writes only the digits needed to read the same double back, far fewer than 40,
// so this floor does less work per item.
BENCHMARK_CAPTURE(to_chars_double, digits40, kLongTexts);

}  // namespace

// Stays outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
