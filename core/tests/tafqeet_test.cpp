/*
 * Compares the Arabic wording of money amounts with fixed sentences, first through the whole
 * conversion from decimal text, then through the counted-noun step alone, and last from doubles.
 * The conversion splits an amount into main units and subunits, words each nonzero part as a
 * counted noun and frames the result with fixed opening and closing words. An amount it cannot
 * word gives an empty string, which the tables use as the expected text for refused input.
 */
#include "kesto/core/tafqeet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kesto::core {
namespace {

struct TextCase {
  std::string amount;
  std::string currency;
  std::string words;
};

// One amount per currency, checked by hand against the tables.
TEST(Tafqeet, EveryCurrency) {
  // The currency sets how many decimals are read: 0.25 KWD is 250 subunits, not 25, and 1500.6 YER
  // has no subunit, so it rounds to 1501. A zero main part is left out when there are subunits.
  const TextCase cases[] = {
      {"12.35", "ILS", "فقط اثنا عشر شيكلاً وخمس وثلاثون أغورة لا غير"},
      {"1234.567", "JOD", "فقط ألف ومئتان وأربعة وثلاثون ديناراً وخمسمائة وسبعة وستون فلساً لا غير"},
      {"3.01", "SAR", "فقط ثلاثة ريالات وهللة واحدة لا غير"},
      {"1500.6", "YER", "فقط ألف وخمسمائة وواحد ريال لا غير"},
      {"2.02", "AED", "فقط درهمان وفلسان لا غير"},
      {"100.5", "EGP", "فقط مائة جنيه وخمسون قرشاً لا غير"},
      {"0.25", "KWD", "فقط مئتان وخمسون فلساً لا غير"},
      {"11.11", "QAR", "فقط أحد عشر ريالاً وأحد عشر درهماً لا غير"},
      {"5.005", "BHD", "فقط خمسة دنانير وخمسة فلوس لا غير"},
      {"1.001", "OMR", "فقط ريال واحد وبيسة واحدة لا غير"},
      {"250000", "IQD", "فقط مئتان وخمسون ألف دينار لا غير"},
      {"21", "LBP", "فقط واحدة وعشرون ليرة لا غير"},
      {"3", "SYP", "فقط ثلاث ليرات لا غير"},
      {"10.1", "MAD", "فقط عشرة دراهم وعشرة سنتيمات لا غير"},
      {"1000", "DZD", "فقط ألف دينار لا غير"},
      {"2.5", "TND", "فقط ديناران وخمسمائة مليم لا غير"},
      {"0.001", "LYD", "فقط درهم واحد لا غير"},
      {"99.99", "SDG", "فقط تسعة وتسعون جنيهاً وتسعة وتسعون قرشاً لا غير"},
      {"1.2", "MRU", "فقط أوقية واحدة وعشرون خمساً لا غير"},
      {"2", "SOS", "فقط شلنان لا غير"},
      {"13", "DJF", "فقط ثلاثة عشر فرنكاً لا غير"},
      {"1000000", "KMF", "فقط مليون فرنك لا غير"},
      {"1.99", "USD", "فقط دولار واحد وتسعة وتسعون سنتاً لا غير"},
      {"2.02", "EUR", "فقط اثنان يورو وسنتان لا غير"},
      {"7.07", "GBP", "فقط سبعة جنيهات وسبعة بنسات لا غير"},
      {"12.5", "TRY", "فقط اثنتا عشرة ليرة وخمسون قرشاً لا غير"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amount_to_arabic_words(c.amount, c.currency, std::nullopt), c.words) << c.amount << " " << c.currency;
    // An unknown code falls back to ILS, so this proves that the entry found is the currency's own
    // and not the fallback.
    EXPECT_EQ(find_tafqeet_currency(c.currency).code, c.currency);
  }
}

struct CountCase {
  UInt128 n;
  std::string words;
};

// Counted with the shekel (masculine): the noun form by the last two digits,
// group words in the accusative after 11 to 99 only when more follows.
TEST(Tafqeet, GrammarBoundaries) {
  constexpr UInt128 billion = 1'000'000'000;
  // One and two are shown by the noun itself, but only when they are the whole number: 102 is
  // written as a hundred and two followed by the singular. 103 ends in 3 and takes the plural like
  // 3 does, and 111 takes the accusative like 11. The thousand in 11000 stands directly before the
  // noun and stays plain, while in 11500 more follows and it changes form.
  const CountCase cases[] = {
      {0, "صفر شيكل"},
      {1, "شيكل واحد"},
      {2, "شيكلان"},
      {3, "ثلاثة شواكل"},
      {10, "عشرة شواكل"},
      {11, "أحد عشر شيكلاً"},
      {19, "تسعة عشر شيكلاً"},
      {20, "عشرون شيكلاً"},
      {21, "واحد وعشرون شيكلاً"},
      {99, "تسعة وتسعون شيكلاً"},
      {100, "مائة شيكل"},
      {101, "مائة وواحد شيكل"},
      {102, "مائة واثنان شيكل"},
      {103, "مائة وثلاثة شواكل"},
      {110, "مائة وعشرة شواكل"},
      {111, "مائة وأحد عشر شيكلاً"},
      {115, "مائة وخمسة عشر شيكلاً"},
      {125, "مائة وخمسة وعشرون شيكلاً"},
      {200, "مئتان شيكل"},
      {999, "تسعمائة وتسعة وتسعون شيكلاً"},
      {1000, "ألف شيكل"},
      {1001, "ألف وواحد شيكل"},
      {2000, "ألفان شيكل"},
      {2500, "ألفان وخمسمائة شيكل"},
      {3000, "ثلاثة آلاف شيكل"},
      {10000, "عشرة آلاف شيكل"},
      {11000, "أحد عشر ألف شيكل"},
      {11500, "أحد عشر ألفاً وخمسمائة شيكل"},
      {15000, "خمسة عشر ألف شيكل"},
      {100000, "مائة ألف شيكل"},
      {102000, "مائة واثنان ألف شيكل"},
      {103000, "مائة وثلاثة آلاف شيكل"},
      {999999, "تسعمائة وتسعة وتسعون ألفاً وتسعمائة وتسعة وتسعون شيكلاً"},
      {1000000, "مليون شيكل"},
      {2000000, "مليونان شيكل"},
      {5000000, "خمسة ملايين شيكل"},
      {15000001, "خمسة عشر مليوناً وواحد شيكل"},
      {15000000, "خمسة عشر مليون شيكل"},
      {billion, "مليار شيكل"},
      {2 * billion, "ملياران شيكل"},
      {3 * billion, "ثلاثة مليارات شيكل"},
      {12 * billion + 1, "اثنا عشر ملياراً وواحد شيكل"},
      {1'250'000'000, "مليار ومئتان وخمسون مليون شيكل"},
      {1000 * billion, "ألف مليار شيكل"},
      {1000 * billion + 5, "ألف مليار وخمسة شواكل"},
      {1'000'001 * billion, "مليون وواحد مليار شيكل"},
  };
  const TafqeetNoun& shekel = find_tafqeet_currency("ILS").main;
  for (const auto& c : cases) {
    // The cast is for printing, as streams have no operator for 128-bit integers. The largest
    // case, about 10^15, still fits in 64 bits.
    EXPECT_EQ(arabic_counted_noun(c.n, shekel, false), c.words) << static_cast<unsigned long long>(c.n);
  }
}

TEST(Tafqeet, FeminineCounts) {
  // The numerals 3 to 10 take the opposite form to the masculine table, and 11 and 12 change in
  // both of their words.
  const CountCase cases[] = {
      {1, "ليرة واحدة"},       {2, "ليرتان"},           {3, "ثلاث ليرات"},
      {8, "ثماني ليرات"},      {10, "عشر ليرات"},       {11, "إحدى عشرة ليرة"},
      {12, "اثنتا عشرة ليرة"}, {18, "ثماني عشرة ليرة"}, {21, "واحدة وعشرون ليرة"},
      {102, "مائة واثنتان ليرة"},
      // Group counts stay masculine; only the last part agrees with the noun.
      {3003, "ثلاثة آلاف وثلاث ليرات"},
  };
  const TafqeetNoun& lira = find_tafqeet_currency("LBP").main;
  for (const auto& c : cases) {
    EXPECT_EQ(arabic_counted_noun(c.n, lira, true), c.words) << static_cast<unsigned long long>(c.n);
  }
  // Two is otherwise written by the dual noun alone. Here the numeral is spelled out before the
  // noun, and the next check does the same in the feminine with a noun whose forms are all alike.
  EXPECT_EQ(arabic_counted_noun(2, find_tafqeet_currency("EUR").main, false), "اثنان يورو");
  EXPECT_EQ(arabic_counted_noun(2, {"x", "x", "x", "x"}, true), "اثنتان x");
}

TEST(Tafqeet, LargestAndTooLarge) {
  // Above a billion the count of billions is worded as a number of its own, which repeats the
  // word. The digits split as 170, 141183460, 469231731, 687303715 and 884105727. This shared text
  // stops at 105700 in the last group, so that the two limits can add 27 and 28.
  const std::string largest =
      "مائة وسبعون ملياراً ومائة وواحد وأربعون مليوناً ومائة وثلاثة وثمانون ألفاً وأربعمائة وستون ملياراً وأربعمائة "
      "وتسعة وستون مليوناً ومئتان وواحد وثلاثون ألفاً وسبعمائة وواحد وثلاثون ملياراً وستمائة وسبعة وثمانون مليوناً "
      "وثلاثمائة وثلاثة آلاف وسبعمائة وخمسة عشر ملياراً وثمانمائة وأربعة وثمانون مليوناً ومائة وخمسة آلاف وسبعمائة";
  // The limits are those of a signed 128-bit integer, so the negative side reaches one further.
  // They apply after scaling to subunits: the ILS amount has fewer main units, but times 100 it is
  // 2^127, one too many. Thousands separators are refused rather than skipped.
  const TextCase cases[] = {
      {"170141183460469231731687303715884105727", "YER", "فقط " + largest + " وسبعة وعشرون ريالاً لا غير"},
      {"-170141183460469231731687303715884105728", "YER", "فقط سالب " + largest + " وثمانية وعشرون ريالاً لا غير"},
      {"170141183460469231731687303715884105728", "YER", ""},
      {"1701411834604692317316873037158841057.28", "ILS", ""},
      {"1e40", "ILS", ""},
      {"abc", "ILS", ""},
      {"", "ILS", ""},
      {"1,000", "ILS", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amount_to_arabic_words(c.amount, c.currency, std::nullopt), c.words) << c.amount;
  }
}

struct DoubleCase {
  double amount;
  std::string currency;
  // Without a value the currency's own number of decimals applies.
  std::optional<std::uint32_t> decimals;
  std::string words;
};

TEST(Tafqeet, FloatingPointAmounts) {
  const double infinity = std::numeric_limits<double>::infinity();
  // The sign is dropped when rounding leaves nothing, so -0.004 reads as plain zero. Halves round
  // up in size: 12.5 at 0 decimals gives 13. The double nearest 1.005 lies slightly below it, yet
  // at two decimals it gives one subunit, so the result follows the decimal digits. The chosen
  // decimals also set the count of subunits: 1.234 at 3 gives 234 of them.
  const DoubleCase cases[] = {
      {0, "", std::nullopt, "فقط صفر شيكل لا غير"},
      {-0.0, "", std::nullopt, "فقط صفر شيكل لا غير"},
      {0.01, "", std::nullopt, "فقط أغورة واحدة لا غير"},
      {0.02, "", std::nullopt, "فقط أغورتان لا غير"},
      {0.5, "", std::nullopt, "فقط خمسون أغورة لا غير"},
      {-0.5, "", std::nullopt, "فقط سالب خمسون أغورة لا غير"},
      {2, "", std::nullopt, "فقط شيكلان لا غير"},
      {12.5, "ILS", std::nullopt, "فقط اثنا عشر شيكلاً وخمسون أغورة لا غير"},
      {12.35, "ILS", std::nullopt, "فقط اثنا عشر شيكلاً وخمس وثلاثون أغورة لا غير"},
      {12.345, "ILS", std::nullopt, "فقط اثنا عشر شيكلاً وخمس وثلاثون أغورة لا غير"},
      {0.004, "ILS", std::nullopt, "فقط صفر شيكل لا غير"},
      {-0.004, "ILS", std::nullopt, "فقط صفر شيكل لا غير"},
      {-3, "ILS", std::nullopt, "فقط سالب ثلاثة شواكل لا غير"},
      {1250000000, "", std::nullopt, "فقط مليار ومئتان وخمسون مليون شيكل لا غير"},
      {2, "EUR", std::nullopt, "فقط اثنان يورو لا غير"},
      {1234.567, "JOD", std::nullopt, "فقط ألف ومئتان وأربعة وثلاثون ديناراً وخمسمائة وسبعة وستون فلساً لا غير"},
      {11, "LBP", std::nullopt, "فقط إحدى عشرة ليرة لا غير"},
      // Decimals: 0, 2 and 3 are taken, anything else gives the currency's own.
      {12.5, "ILS", 0, "فقط ثلاثة عشر شيكلاً لا غير"},
      {12.5, "ILS", 1, "فقط اثنا عشر شيكلاً وخمسون أغورة لا غير"},
      {12.5, "ILS", 5, "فقط اثنا عشر شيكلاً وخمسون أغورة لا غير"},
      {1.234, "ILS", 3, "فقط شيكل واحد ومئتان وأربع وثلاثون أغورة لا غير"},
      {1.005, "JOD", 2, "فقط دينار واحد وفلس واحد لا غير"},
      {0.5, "LBP", 2, "فقط خمسون قرشاً لا غير"},
      // Currency codes: trimmed, ASCII case ignored, unknown ones are ILS.
      {1, "usd", std::nullopt, "فقط دولار واحد لا غير"},
      {1, " USD ", std::nullopt, "فقط دولار واحد لا غير"},
      {1, "UsD", std::nullopt, "فقط دولار واحد لا غير"},
      {1, "XYZ", std::nullopt, "فقط شيكل واحد لا غير"},
      // Too large or not a number.
      {1e40, "ILS", std::nullopt, ""},
      {std::numeric_limits<double>::max(), "ILS", std::nullopt, ""},
      {infinity, "ILS", std::nullopt, ""},
      {-infinity, "ILS", std::nullopt, ""},
      {std::nan(""), "ILS", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // The 99 is a label for the failure message and stands for no decimals given; no case in the
    // table uses it as a value.
    EXPECT_EQ(amount_to_arabic_words(c.amount, c.currency, c.decimals), c.words)
        << c.amount << " " << c.currency << " " << c.decimals.value_or(99);
  }
}

}  // namespace
}  // namespace kesto::core
