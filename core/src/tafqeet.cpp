/*
 * Spells money amounts in Arabic words, with number and noun agreeing in gender and form. Text or
 * a double is parsed to a scaled integer, split into main unit and subunit, and each part is
 * worded by arabic_counted_noun. Numbers are broken into billions, millions, thousands and a rest;
 * arabic_integer_words and arabic_group_words call each other, so a billions count of any size is
 * worded the same way. The tables are constant and no state is kept between calls.
 */
#include "kesto/core/tafqeet.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "kesto/core/text.hpp"

namespace kesto::core {

namespace {

// The forms are, in order, singular, dual, plural (counts ending in 03 to 10) and accusative
// (ending in 11 to 99).
constexpr TafqeetNoun shekel{"شيكل", "شيكلان", "شواكل", "شيكلاً"};
constexpr TafqeetNoun agora{"أغورة", "أغورتان", "أغورات", "أغورة"};
constexpr TafqeetNoun dinar{"دينار", "ديناران", "دنانير", "ديناراً"};
constexpr TafqeetNoun fils{"فلس", "فلسان", "فلوس", "فلساً"};
constexpr TafqeetNoun riyal{"ريال", "ريالان", "ريالات", "ريالاً"};
constexpr TafqeetNoun halala{"هللة", "هللتان", "هللات", "هللة"};
constexpr TafqeetNoun dirham{"درهم", "درهمان", "دراهم", "درهماً"};
constexpr TafqeetNoun pound{"جنيه", "جنيهان", "جنيهات", "جنيهاً"};
constexpr TafqeetNoun piastre{"قرش", "قرشان", "قروش", "قرشاً"};
constexpr TafqeetNoun baisa{"بيسة", "بيستان", "بيسات", "بيسة"};
constexpr TafqeetNoun lira{"ليرة", "ليرتان", "ليرات", "ليرة"};
constexpr TafqeetNoun centime{"سنتيم", "سنتيمان", "سنتيمات", "سنتيماً"};
constexpr TafqeetNoun millime{"مليم", "مليمان", "مليمات", "مليماً"};
constexpr TafqeetNoun ouguiya{"أوقية", "أوقيتان", "أوقيات", "أوقية"};
constexpr TafqeetNoun khoums{"خمس", "خمسان", "أخماس", "خمساً"};
constexpr TafqeetNoun shilling{"شلن", "شلنان", "شلنات", "شلناً"};
constexpr TafqeetNoun cent{"سنت", "سنتان", "سنتات", "سنتاً"};
constexpr TafqeetNoun franc{"فرنك", "فرنكان", "فرنكات", "فرنكاً"};
constexpr TafqeetNoun dollar{"دولار", "دولاران", "دولارات", "دولاراً"};
// Dual equals singular here, which arabic_counted_noun uses to tell that the number two must be
// written out.
constexpr TafqeetNoun euro{"يورو", "يورو", "يورو", "يورو"};
constexpr TafqeetNoun penny{"بنس", "بنسان", "بنسات", "بنساً"};

// The first entry is the fallback of find_tafqeet_currency, so its place matters. The two flags
// give the gender of the main noun and of the subunit noun. Where the default is 0 decimals, the
// subunit appears only if the caller asks for 2 or 3 places.
constexpr std::array<TafqeetCurrency, 26> currencies = {{
    {shekel, agora, "ILS", 2, false, true},
    {dinar, fils, "JOD", 3, false, false},
    {riyal, halala, "SAR", 2, false, true},
    {riyal, fils, "YER", 0, false, false},
    {dirham, fils, "AED", 2, false, false},
    {pound, piastre, "EGP", 2, false, false},
    {dinar, fils, "KWD", 3, false, false},
    {riyal, dirham, "QAR", 2, false, false},
    {dinar, fils, "BHD", 3, false, false},
    {riyal, baisa, "OMR", 3, false, true},
    {dinar, fils, "IQD", 0, false, false},
    {lira, piastre, "LBP", 0, true, false},
    {lira, piastre, "SYP", 0, true, false},
    {dirham, centime, "MAD", 2, false, false},
    {dinar, centime, "DZD", 2, false, false},
    {dinar, millime, "TND", 3, false, false},
    {dinar, dirham, "LYD", 3, false, false},
    {pound, piastre, "SDG", 2, false, false},
    {ouguiya, khoums, "MRU", 2, true, false},
    {shilling, cent, "SOS", 0, false, false},
    {franc, centime, "DJF", 0, false, false},
    {franc, centime, "KMF", 0, false, false},
    {dollar, cent, "USD", 2, false, false},
    {euro, cent, "EUR", 2, false, false},
    {pound, penny, "GBP", 2, false, false},
    {lira, piastre, "TRY", 2, true, false},
}};

// No space follows the letter, because Arabic writes this "and" attached to the next word.
constexpr std::string_view joiner = " و";
constexpr std::string_view zero_word = "صفر";

// Indexed by digit.
constexpr std::string_view units_masculine[10] = {"",     "واحد", "اثنان", "ثلاثة", "أربعة",
                                                  "خمسة", "ستة",  "سبعة",  "ثمانية", "تسعة"};
// Feminine refers to the counted noun: from 3 to 9 the number word takes the opposite ending, so
// these lack the final ة of the masculine table.
constexpr std::string_view units_feminine[10] = {"", "واحدة", "اثنتان", "ثلاث", "أربع", "خمس", "ست", "سبع", "ثماني", "تسع"};
// Indexed by the value minus 10, so ten itself is the first entry.
constexpr std::string_view teens_masculine[10] = {"عشرة",      "أحد عشر",  "اثنا عشر", "ثلاثة عشر", "أربعة عشر",
                                                  "خمسة عشر", "ستة عشر", "سبعة عشر", "ثمانية عشر", "تسعة عشر"};
constexpr std::string_view teens_feminine[10] = {"عشر",       "إحدى عشرة", "اثنتا عشرة", "ثلاث عشرة", "أربع عشرة",
                                                 "خمس عشرة", "ست عشرة",  "سبع عشرة",  "ثماني عشرة", "تسع عشرة"};
constexpr std::string_view tens[10] = {"", "عشرة", "عشرون", "ثلاثون", "أربعون", "خمسون", "ستون", "سبعون", "ثمانون", "تسعون"};
constexpr std::string_view hundreds[10] = {"",         "مائة",     "مئتان",  "ثلاثمائة", "أربعمائة",
                                           "خمسمائة", "ستمائة", "سبعمائة", "ثمانمائة", "تسعمائة"};

// The scale words carry the same four forms as currencies, so form_after_count serves both.
constexpr TafqeetNoun billion{"مليار", "ملياران", "مليارات", "ملياراً"};
constexpr TafqeetNoun million{"مليون", "مليونان", "ملايين", "مليوناً"};
constexpr TafqeetNoun thousand{"ألف", "ألفان", "آلاف", "ألفاً"};

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += joiner;
    text += part;
  }
  return text;
}

// Takes v below 1000, the limit of the hundreds table; zero yields an empty string.
std::string below_thousand_words(unsigned v, bool feminine) {
  std::vector<std::string> parts;
  if (v >= 100) parts.emplace_back(hundreds[v / 100]);
  const unsigned r = v % 100;
  if (r >= 10 && r <= 19) {
    parts.emplace_back((feminine ? teens_feminine : teens_masculine)[r - 10]);
  } else {
    // Units go before tens, as Arabic reads them: 125 becomes hundred, five, twenty.
    if (r % 10 != 0) parts.emplace_back((feminine ? units_feminine : units_masculine)[r % 10]);
    if (r / 10 != 0) parts.emplace_back(tens[r / 10]);
  }
  return joined(parts);
}

// The noun form that follows a count of 3 or more, by the count's last two digits.
std::string_view form_after_count(UInt128 n, const TafqeetNoun& noun, bool accusative_allowed) {
  // Only the last two digits decide: 103 takes the plural, 111 the accusative, and 100 to 102 the
  // singular.
  const auto last_two = static_cast<unsigned>(n % 100);
  if (last_two >= 3 && last_two <= 10) return noun.plural;
  if (last_two >= 11 && accusative_allowed) return noun.accusative;
  return noun.singular;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Equal lengths also keep the index into b within range.
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The reference points into the static table and stays valid for the whole run. An unknown or
// blank code gets the first currency instead of an error.
const TafqeetCurrency& find_tafqeet_currency(std::string_view code) {
  const std::string_view trimmed = trim_unicode_white_space(code);
  for (const auto& currency : currencies) {
    if (equals_ignoring_ascii_case(trimmed, currency.code)) return currency;
  }
  return currencies.front();
}

// The count must not be zero; arabic_integer_words skips empty groups. With more_follows false the
// scale word stands right before the counted noun and stays singular: 11,000 ends in ألف, while
// 11,500 uses ألفاً.
std::string arabic_group_words(UInt128 count, const TafqeetNoun& group, bool more_follows) {
  if (count == 1) return std::string(group.singular);
  if (count == 2) return std::string(group.dual);
  // The scale words are masculine, so their count is too, whatever the currency. The recursion
  // ends because a count of billions is the number divided by 10^9.
  return arabic_integer_words(count, false) + " " + std::string(form_after_count(count, group, more_follows));
}

std::string arabic_integer_words(UInt128 n, bool feminine) {
  if (n == 0) return std::string(zero_word);
  constexpr UInt128 one_billion = 1'000'000'000;
  const UInt128 billions = n / one_billion;
  // The remainder is below 10^9 and fits in unsigned, so the smaller groups need no 128-bit
  // arithmetic.
  const auto rest = static_cast<unsigned>(n % one_billion);
  const unsigned millions = rest / 1'000'000;
  const unsigned thousands = rest % 1'000'000 / 1000;
  const unsigned units = rest % 1000;

  std::vector<std::string> parts;
  if (billions != 0) parts.push_back(arabic_group_words(billions, billion, rest != 0));
  if (millions != 0) parts.push_back(arabic_group_words(millions, million, thousands != 0 || units != 0));
  if (thousands != 0) parts.push_back(arabic_group_words(thousands, thousand, units != 0));
  // The noun's gender affects this last group only. For 2,003,125 the parts are two million
  // (dual), three thousands (plural) and 125.
  if (units != 0) parts.push_back(below_thousand_words(units, feminine));
  return joined(parts);
}

std::string arabic_counted_noun(UInt128 n, const TafqeetNoun& noun, bool feminine) {
  if (n == 0) return std::string(zero_word) + " " + std::string(noun.singular);
  // One follows its noun as an adjective, whereas counts from 3 up come before it.
  if (n == 1) return std::string(noun.singular) + " " + std::string(feminine ? "واحدة" : "واحد");
  if (n == 2) {
    // A noun without a dual of its own (يورو) takes the number first.
    if (noun.dual != noun.singular) return std::string(noun.dual);
    return std::string(feminine ? "اثنتان" : "اثنان") + " " + std::string(noun.singular);
  }
  return arabic_integer_words(n, feminine) + " " + std::string(form_after_count(n, noun, true));
}

std::string format_tafqeet_amount(Int128 amount, const TafqeetCurrency& currency, std::uint32_t decimals) {
  // Unsigned negation: the magnitude of the smallest value fits too.
  const UInt128 magnitude = amount < 0 ? -static_cast<UInt128>(amount) : static_cast<UInt128>(amount);
  // The optional is dereferenced unchecked, so decimals must be a power that pow10_u128 can
  // return; amount_to_arabic_words passes 0, 2 or 3.
  const UInt128 unit = *pow10_u128(decimals);
  const UInt128 whole = magnitude / unit;
  const UInt128 fraction = magnitude % unit;

  std::string words;
  // Half a shekel reads as fifty agoras with no "zero shekels" before it; an amount of exactly
  // zero takes the other branch and names the main unit.
  if (whole == 0 && fraction != 0) {
    words = arabic_counted_noun(fraction, currency.sub, currency.sub_feminine);
  } else {
    words = arabic_counted_noun(whole, currency.main, currency.main_feminine);
    if (fraction != 0) {
      words += joiner;
      words += arabic_counted_noun(fraction, currency.sub, currency.sub_feminine);
    }
  }
  // An amount of 1250 at 2 decimals splits into 12 and 50 and gives فقط اثنا عشر شيكلاً وخمسون
  // أغورة لا غير.
  return "فقط " + std::string(amount < 0 ? "سالب " : "") + words + " لا غير";
}

std::string amount_to_arabic_words(std::string_view amount, std::string_view currency_code,
                                   std::optional<std::uint32_t> decimal_places) {
  const TafqeetCurrency& currency = find_tafqeet_currency(currency_code);
  // Any other request, such as 1 place, falls back to the currency's default without an error.
  const bool supported = decimal_places && (*decimal_places == 0 || *decimal_places == 2 || *decimal_places == 3);
  const std::uint32_t decimals = supported ? *decimal_places : currency.default_decimals;
  // Parsing and formatting must use the same decimals, or the split into units and subunits would
  // be off by powers of ten.
  const std::optional<ScaledDecimal> value = parse_decimal(amount, decimals);
  // An empty string is the only sign that the text could not be parsed.
  if (!value) return {};
  return format_tafqeet_amount(*value, currency, decimals);
}

std::string amount_to_arabic_words(double amount, std::string_view currency_code,
                                   std::optional<std::uint32_t> decimal_places) {
  // Infinity and NaN have no digits to spell, so they give the same empty result as bad text.
  if (!std::isfinite(amount)) return {};
  // The largest double has 309 integer digits.
  char text[400];
  // Fixed format avoids an exponent, and 12.5 becomes 12.500000. Sign, 309 digits, point and six
  // places take 317 characters, within the buffer. No terminator is written, hence the view that
  // ends at written.ptr.
  const auto written = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed, 6);
  if (written.ec != std::errc{}) return {};
  return amount_to_arabic_words(std::string_view(text, written.ptr), currency_code, decimal_places);
}

}  // namespace kesto::core
