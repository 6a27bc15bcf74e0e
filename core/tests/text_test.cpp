#include "kesto/core/text.hpp"

#include <string>

#include <gtest/gtest.h>
#include <unicode/uloc.h>

namespace kesto::core {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(TrimUnicodeWhiteSpace, RemovesWhiteSpaceCodePointsAtBothEnds) {
  const TextCase cases[] = {
      {"  12.5  ", "12.5"},
      {"\t\n\v\f\r12\r\n", "12"},
      {"\u0085\u00a0\u1680x\u2000\u200a\u2028\u2029\u202f\u205f\u3000", "x"},
      {"a b", "a b"},  // inner space kept
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero width space is not white space
      {"\u180ex", "\u180ex"},              // nor is the Mongolian vowel separator
      {"\xa0x", "\xa0x"},                  // a stray continuation byte is no space
      {"x\xa0", "x\xa0"},
      {" x\xe3\x80 ", "x\xe3\x80"},          // nor is a cut U+3000
      {"\xe3\x80\x80x\xe3\x80\x80", "x"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.input), c.expected) << c.input;
}

TEST(ToValidUtf8, ReplacesIllFormedSequences) {
  const TextCase cases[] = {
      {"plain ascii", "plain ascii"},
      {"عربي 😀", "عربي 😀"},
      {"a\xc3", "a\uFFFD"},           // a lead byte cut off at the end
      {"\xc3(", "\uFFFD("},           // a lead byte without its continuation
      {"\xa0x", "\uFFFDx"},           // a stray continuation byte
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xc0\xaf", "\uFFFD\uFFFD"},  // an overlong form
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.input;
}

TEST(IsValidUtf8, RefusesEveryIllFormedSequence) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"abc", true},
      {"\u0643\u062a\u0627\u0628", true},
      {"\xEF\xBF\xBD", true},          // U+FFFD itself
      {"\xF4\x8F\xBF\xBF", true},     // U+10FFFF
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},             // overlong
      {"\xE0\x80\xAF", false},         // overlong
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"\xE2\x82", false},             // cut off
      {"a\x80", false},                // a lone continuation byte
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(NormalizeSearchText, FoldsTextForMatching) {
  const TextCase cases[] = {
      {"  Ahmad--ALI  ", "ahmad ali"},
      {"أحمد", "احمد"},
      {"احمد", "احمد"},
      {"إيمان آمنة ٱلله", "ايمان امنه الله"},
      {"مُحَمَّد", "محمد"},
      {"فاطمة", "فاطمه"},
      {"مصطفى", "مصطفي"},
      {"مؤمن شاطئ", "مومن شاطي"},
      {"بـــيت", "بيت"},
      {"الرَّحْمٰن", "الرحمن"},       // superscript alef dropped
      {"ًٌٍ", ""},                  // marks only
      {"a ـ b", "a b"},             // a dropped tatweel does not end a run of separators
      {"١٢٣", "123"},
      {"۱۲۳ ی", "۱۲۳ ی"},           // extended digits and Persian yeh are not folded
      {"a.b/c", "a b c"},
      {"a$b+c<d=e>f", "a$b+c<d=e>f"},
      {"snake_case`x~y|z@w#v%u&t", "snake case x y z w v u t"},
      {"!\"#%&'()*,-./:;?@[\\]^_`{|}~", ""},
      {"a\u2013b\u2014c", "a b c"},
      {"a\tb\nc\u00a0d\u3000e\u2003f\u0085g", "a b c d e f g"},
      {"\x01x\x7f", "\x01x\x7f"},  // other control characters are kept
      {"", ""},
      // Per code point in the root locale: no Turkish dotless i, no final sigma.
      {"ISTANBUL", "istanbul"},
      {"İstanbul", "i\u0307stanbul"},
      {"ΟΔΟΣ", "οδοσ"},
      {"ПРИВЕТ Straße ẞ", "привет straße ß"},
      {"ＡＢＣ", "ａｂｃ"},
      {"𐐀", "𐐨"},  // a letter outside the basic plane
      {"a\xff" "b", "a\uFFFDb"},  // ill-formed UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_search_text(c.input), c.expected) << c.input;
}

TEST(NormalizeSearchText, IgnoresTheDefaultLocale) {
  const std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string folded = normalize_search_text("IŞIK İ");
  uloc_setDefault(saved.c_str(), &status);
  EXPECT_EQ(folded, "işik i\u0307");
}

TEST(LowerCaseText, LowersTheWholeTextInTheRootLocale) {
  const TextCase cases[] = {
      {"Kesto SHOP", "kesto shop"},
      {"ΟΔΟΣ", "οδος"},  // the whole text: the last sigma is final
      {"İstanbul", "i\u0307stanbul"},
      {"ПРИВЕТ Straße ẞ", "привет straße ß"},
      {"𐐀x", "𐐨x"},
      {"مُحَمَّد ١٥٠", "مُحَمَّد ١٥٠"},  // no folding beyond the case mapping
      {"a\xff" "B", "a\uFFFDb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_case_text(c.input), c.expected) << c.input;
}

TEST(LowerCaseText, IgnoresTheDefaultLocale) {
  const std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string lowered = lower_case_text("IŞIK");
  uloc_setDefault(saved.c_str(), &status);
  EXPECT_EQ(lowered, "işik");
}

TEST(DecodeUtf8, ReadsCodePointsAndWritesThemBack) {
  EXPECT_EQ(decode_utf8("aب𐐀"), U"aب𐐀");
  EXPECT_EQ(decode_utf8("a\xff"), U"a\uFFFD");
  EXPECT_EQ(encode_utf8(U"aب𐐀"), "aب𐐀");
  EXPECT_EQ(decode_utf8(""), U"");
}

TEST(LowerCaseCodePoints, LowersEachCodePointAndKeepsTheRest) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"AB-12 x", "ab-12 x"},
      {"  ΣΑΣ ", "  σασ "},  // no final-sigma context
      {"İ", "i\u0307"},
      {"٠١٢ أحمد", "٠١٢ أحمد"},  // digits and letters of other scripts stay
      {"a\xff", "a\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_case_code_points(c.input), c.expected) << c.input;
}

TEST(NormalizePhoneDigits, KeepsComparableDigits) {
  const TextCase cases[] = {
      {"+970 590-000-000", "590000000"},
      {"00970590000000", "590000000"},
      {"0590000000", "590000000"},
      {"٠٥٩٠٠٠٠٠٠٠", "590000000"},
      {"+972 (59) 123-4567", "591234567"},
      {"00972591234567", "591234567"},
      {"972", ""},
      {"9700", ""},  // three or four digits: the short prefix, then the zeros
      {"97", "97"},
      {"0000", ""},
      {"97200597", "597"},
      {"00970", ""},
      {"0970590000000", "970590000000"},  // no prefix at the start, only zeros go
      {"1972123", "1972123"},
      {"۰۵۹۱", ""},  // extended Arabic-Indic digits are dropped
      {"tel: ٠٥٩-1٢٣", "59123"},
      {"", ""},
      {"abc", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_phone_digits(c.input), c.expected) << c.input;
}

TEST(ContainsDisallowedNameChar, AllowsOnlyLettersDigitsDotDashUnderscore) {
  const struct {
    std::string name;
    bool disallowed;
  } cases[] = {
      {"backup_2024-01-15.db", false},
      {"ABCxyz019-._", false},
      {"", false},
      {"my backup.db", true},
      {"نسخة.db", true},
      {"a:b", true},
      {"a/b", true},
      {"a\\b", true},
      {std::string("a\0b", 3), true},
      {"\x7f", true},
      {"é", true},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_disallowed_name_char(c.name), c.disallowed) << c.name;
}

}  // namespace
}  // namespace kesto::core
