#pragma once
// Amounts in Arabic words for printed documents, in the fixed frame
// "فقط … لا غير" (only … and nothing more), with the currency's unit and
// subunit in the grammatical number and gender that the count calls for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kesto/core/decimal.hpp"

namespace kesto::core {

// The four forms of a counted noun.
struct TafqeetNoun {
  std::string_view singular;
  std::string_view dual;
  std::string_view plural;
  std::string_view accusative;  // the singular after 11 to 99
};

struct TafqeetCurrency {
  TafqeetNoun main;
  TafqeetNoun sub;
  std::string_view code;  // ISO 4217
  std::uint32_t default_decimals;
  bool main_feminine;
  bool sub_feminine;
};

// The currency of `code` (trimmed, ASCII case ignored); ILS for any other code.
const TafqeetCurrency& find_tafqeet_currency(std::string_view code);

// The words for a floating-point amount: its decimal text with six fraction
// digits, then amount_to_arabic_words. Empty for infinity and not-a-number.
std::string amount_to_arabic_words(double amount, std::string_view currency_code,
                                   std::optional<std::uint32_t> decimal_places);

// The words for an amount text, rounded half away from zero to the
// currency's decimals (or `decimal_places` when it is 0, 2 or 3). Empty when
// the text does not parse at those decimals.
std::string amount_to_arabic_words(std::string_view amount, std::string_view currency_code,
                                   std::optional<std::uint32_t> decimal_places);

// The full text for `amount` units of 10^-decimals.
std::string format_tafqeet_amount(Int128 amount, const TafqeetCurrency& currency, std::uint32_t decimals);

// `n` and the noun in agreement: "شيكل واحد", "شيكلان", "ثلاثة شواكل", "أحد عشر شيكلاً".
std::string arabic_counted_noun(UInt128 n, const TafqeetNoun& noun, bool feminine);

// `n` in words, in the gender of the noun it counts.
std::string arabic_integer_words(UInt128 n, bool feminine);

// `count` thousands, millions or billions; the accusative after 11 to 99
// only when a lower part follows.
std::string arabic_group_words(UInt128 count, const TafqeetNoun& group, bool more_follows);

}  // namespace kesto::core
