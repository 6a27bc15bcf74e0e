#include "kesto/core/arabic_shaping.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utf8.hpp"

namespace kesto::core {
namespace {

std::string utf8(const std::u32string& code_points) {
  std::string out;
  for (char32_t c : code_points) detail::append_utf8(out, c);
  return out;
}

std::u32string code_points_of(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) out.push_back(detail::next_code_point(text, i));
  return out;
}

std::u32string shaped(const std::u32string& logical) { return code_points_of(shape_arabic(utf8(logical))); }

std::string hex(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

constexpr char32_t beh = 0x0628;

// Each letter of the table with its four forms (0: none), written out.
struct Letter {
  char32_t letter;
  char32_t isolated, final, initial, medial;
};

const Letter letters[] = {
    {0x0622, 0xFE81, 0xFE82, 0, 0},           {0x0623, 0xFE83, 0xFE84, 0, 0},
    {0x0624, 0xFE85, 0xFE86, 0, 0},           {0x0625, 0xFE87, 0xFE88, 0, 0},
    {0x0626, 0xFE89, 0xFE8A, 0xFE8B, 0xFE8C}, {0x0627, 0xFE8D, 0xFE8E, 0, 0},
    {0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92}, {0x0629, 0xFE93, 0xFE94, 0, 0},
    {0x062A, 0xFE95, 0xFE96, 0xFE97, 0xFE98}, {0x062B, 0xFE99, 0xFE9A, 0xFE9B, 0xFE9C},
    {0x062C, 0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0}, {0x062D, 0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4},
    {0x062E, 0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}, {0x062F, 0xFEA9, 0xFEAA, 0, 0},
    {0x0630, 0xFEAB, 0xFEAC, 0, 0},           {0x0631, 0xFEAD, 0xFEAE, 0, 0},
    {0x0632, 0xFEAF, 0xFEB0, 0, 0},           {0x0633, 0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4},
    {0x0634, 0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8}, {0x0635, 0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC},
    {0x0636, 0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0}, {0x0637, 0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4},
    {0x0638, 0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8}, {0x0639, 0xFEC9, 0xFECA, 0xFECB, 0xFECC},
    {0x063A, 0xFECD, 0xFECE, 0xFECF, 0xFED0}, {0x0641, 0xFED1, 0xFED2, 0xFED3, 0xFED4},
    {0x0642, 0xFED5, 0xFED6, 0xFED7, 0xFED8}, {0x0643, 0xFED9, 0xFEDA, 0xFEDB, 0xFEDC},
    {0x0644, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0}, {0x0645, 0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4},
    {0x0646, 0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}, {0x0647, 0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC},
    {0x0648, 0xFEED, 0xFEEE, 0, 0},           {0x0649, 0xFEEF, 0xFEF0, 0, 0},
    {0x064A, 0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4}, {0x067E, 0xFB56, 0xFB57, 0xFB58, 0xFB59},
    {0x0686, 0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D}, {0x0698, 0xFB8A, 0xFB8B, 0, 0},
    {0x06A9, 0xFB8E, 0xFB8F, 0xFB90, 0xFB91}, {0x06AF, 0xFB92, 0xFB93, 0xFB94, 0xFB95},
    {0x06CC, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF},
};

// Every letter alone, after beh, before beh and between two behs. A
// right-joining letter does not join forward, so the beh after it stands
// alone and the letter keeps its isolated or final form.
TEST(ShapeArabic, EveryLetterInEveryPosition) {
  for (const Letter& l : letters) {
    const bool dual = l.initial != 0;
    const char32_t beh_after_letter = dual ? 0xFE90 : 0xFE8F;
    const char32_t beh_starting = 0xFE91;
    EXPECT_EQ(shaped({l.letter}), (std::u32string{l.isolated})) << hex(l.letter);
    if (l.letter == 0x0644) continue;  // lam before an alef is a ligature, checked below
    EXPECT_EQ(shaped({beh, l.letter}), (std::u32string{beh_starting, l.final})) << hex(l.letter);
    EXPECT_EQ(shaped({l.letter, beh}), (std::u32string{dual ? l.initial : l.isolated, beh_after_letter}))
        << hex(l.letter);
    EXPECT_EQ(shaped({beh, l.letter, beh}),
              (std::u32string{beh_starting, dual ? l.medial : l.final, beh_after_letter}))
        << hex(l.letter);
  }
}

TEST(ShapeArabic, LetterFormsTable) {
  for (const Letter& l : letters) {
    const auto forms = arabic_letter_forms(l.letter);
    ASSERT_TRUE(forms.has_value()) << hex(l.letter);
    EXPECT_EQ(forms->isolated, l.isolated);
    EXPECT_EQ(forms->final, l.final);
    EXPECT_EQ(forms->initial, l.initial);
    EXPECT_EQ(forms->medial, l.medial);
  }
  for (char32_t c : {U'a', U'0', U'\u0660', U'\u06C1', U'\u063B', U'\u063F'}) {
    EXPECT_FALSE(arabic_letter_forms(c).has_value()) << hex(c);
  }
}

TEST(ShapeArabic, HamzaTatweelAndJoiner) {
  struct Case {
    std::u32string logical, shaped;
  };
  const Case cases[] = {
      {{0x0621}, {0xFE80}},
      {{beh, 0x0621}, {0xFE8F, 0xFE80}},             // hamza never joins
      {{0x0621, beh}, {0xFE80, 0xFE8F}},             // nor does anything join to it
      {{beh, 0x0621, beh}, {0xFE8F, 0xFE80, 0xFE8F}},
      {{0x0627, beh}, {0xFE8D, 0xFE8F}},             // alef does not join forward
      {{beh, 0x0640, beh}, {0xFE91, 0x0640, 0xFE90}}, // tatweel joins on both sides, unchanged
      {{0x0640}, {0x0640}},
      {{beh, 0x200D}, {0xFE91, 0x200D}},
      {{beh, U' ', beh}, {0xFE8F, U' ', 0xFE8F}},    // a space breaks joining
      {{beh, U'x', beh}, {0xFE8F, U'x', 0xFE8F}},
      {{beh, 0x06C1, beh}, {0xFE8F, 0x06C1, 0xFE8F}}, // a letter outside the table breaks joining too
  };
  for (const Case& c : cases) EXPECT_EQ(shaped(c.logical), c.shaped);
}

TEST(ShapeArabic, LamAlefLigatures) {
  struct Case {
    std::u32string logical, shaped;
  };
  const Case cases[] = {
      {{0x0644, 0x0622}, {0xFEF5}},
      {{0x0644, 0x0623}, {0xFEF7}},
      {{0x0644, 0x0625}, {0xFEF9}},
      {{0x0644, 0x0627}, {0xFEFB}},
      {{beh, 0x0644, 0x0622}, {0xFE91, 0xFEF6}},
      {{beh, 0x0644, 0x0623}, {0xFE91, 0xFEF8}},
      {{beh, 0x0644, 0x0625}, {0xFE91, 0xFEFA}},
      {{beh, 0x0644, 0x0627}, {0xFE91, 0xFEFC}},
      {{0x0644, 0x0627, beh}, {0xFEFB, 0xFE8F}},            // the ligature ends joining
      {{0x0627, 0x0644, 0x0627}, {0xFE8D, 0xFEFB}},         // alef before does not join it
      {{0x0644, 0x064E, 0x0627}, {0xFEFB}},                 // a mark between lam and alef is dropped first
      {{beh, 0x0644, 0x0651, 0x064E, 0x0627}, {0xFE91, 0xFEFC}},
      {{0x0644, 0x0644, 0x0627}, {0xFEDF, 0xFEFC}},         // a lam before a ligature joins it
      {{0x0644, 0x0628}, {0xFEDF, 0xFE90}},                 // lam with another letter is a letter
      {{0x0644}, {0xFEDD}},
      {{0x0644, U' ', 0x0627}, {0xFEDD, U' ', 0xFE8D}},
  };
  for (const Case& c : cases) EXPECT_EQ(shaped(c.logical), c.shaped);
}

TEST(ShapeArabic, DropsExactlyTheListedMarks) {
  const std::vector<std::pair<char32_t, char32_t>> dropped = {{0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
                                                              {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8},
                                                              {0x06EA, 0x06ED}};
  for (char32_t c = 0x0600; c <= 0x06FF; ++c) {
    bool listed = false;
    for (auto [first, last] : dropped) listed = listed || (c >= first && c <= last);
    EXPECT_EQ(is_kept_code_point(c), !listed) << hex(c);
  }
  EXPECT_TRUE(is_kept_code_point(0x0640));
  EXPECT_EQ(decode_code_points_without_marks("\xd8\xa8\xd9\x8e\xd8\xaa"), (std::vector<char32_t>{beh, 0x062A}));
}

// Right-to-left text after shaping_bidi, in output order.
struct BidiCase {
  std::string input;
  std::string output;
};

TEST(ShapeArabicBidi, TrimsAndPassesAsciiThrough) {
  const BidiCase cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"\u3000\u00a0\u2028", ""},
      {"  Total: 12.50 (cash)  ", "Total: 12.50 (cash)"},
      {"\u00a0abc\u3000", "abc"},
      {"a\nb", "a\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape_arabic_bidi(c.input), c.output) << c.input;
}

TEST(ShapeArabicBidi, ShapesThenOrdersVisually) {
  const BidiCase cases[] = {
      {"\u0644\u0627", "\uFEFB"},
      {"\u0628\u0644\u0627", "\uFEFC\uFE91"},
      {"\u0628", "\uFE8F"},
      {"\u0628\u0628", "\uFE90\uFE91"},
      // "مرحبا" with a space either side.
      {" \u0645\u0631\u062d\u0628\u0627 ", "\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
      // A Latin word keeps its order in an Arabic sentence: "بكم Kesto".
      {"\u0628\u0643\u0645 Kesto", "Kesto \uFEE2\uFEDC\uFE91"},
      // A right-to-left mark disappears.
      {"\u200f\u0628\u0628", "\uFE90\uFE91"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape_arabic_bidi(c.input), c.output) << c.input;
}

// reorder_visual alone, on unshaped letters so that the expected texts read
// plainly: سلام reversed is مالس.
TEST(ReorderVisual, MixedDirections) {
  const BidiCase cases[] = {
      {"abc", "abc"},
      {"سلام", "مالس"},
      {"مرحبا Kesto", "Kesto ابحرم"},
      {"abc سلام def", "abc مالس def"},
      {"رقم 123", "123 مقر"},
      {"رقم 12.50 ش", "ش 12.50 مقر"},
      {"(نص)", "(صن)"},
      {"نص (ب) ت", "ت (ب) صن"},
      {"«نص» [ب] {ت} <ث>", "<ث> {ت} [ب] «صن»"},
      {"\u2039نص\u203a", "\u2039صن\u203a"},
      {"abc (نص) def", "abc (صن) def"},
      {"\u200fabc", "abc"},
      {"ب\u200fت\u200e", "تب"},
      {"سلام 😀 عليكم", "مكيلع 😀 مالس"},
      {"ب😀ت", "ت😀ب"},
  };
  for (const auto& c : cases) EXPECT_EQ(reorder_visual(c.input), c.output) << c.input;
}

TEST(ReorderVisual, Paragraphs) {
  const BidiCase cases[] = {
      // Each paragraph takes its own direction.
      {"abc سلام def\nسلام abc شكرا", "abc مالس def\nاركش abc مالس"},
      {"سلام\nabc", "مالس\nabc"},
      {"abc\n", "abc"},
      {"سلام\n", "مالس"},
      {"a\n\nb", "a\n\nb"},
      {"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(reorder_visual(c.input), c.output) << c.input;
}

TEST(ReorderVisual, IllFormedUtf8ReadsAsReplacementCharacters) {
  EXPECT_EQ(reorder_visual("a\xff" "b"), "a\uFFFDb");
  EXPECT_EQ(shape_arabic("\xd8"), "\uFFFD");
}

}  // namespace
}  // namespace kesto::core
