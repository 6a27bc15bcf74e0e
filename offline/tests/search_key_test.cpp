#include "kesto/offline/search/search_key.hpp"

#include <random>

#include <gtest/gtest.h>

#include "kesto/core/text.hpp"

namespace kesto::offline::search {
namespace {

TEST(SearchKey, BuildsTheComparableForms) {
  const SearchKey key = build_search_key("Al-Noor  Store");
  EXPECT_EQ(key.normalized, "al noor store");
  EXPECT_EQ(key.compact, "alnoorstore");
  ASSERT_EQ(key.tokens.size(), 3u);
  EXPECT_EQ(key.tokens[1].text, "noor");
  EXPECT_EQ(key.char_count, 13u);
  EXPECT_EQ(key.mask, char_mask(std::string_view("alnoorstore")));
  for (const char* empty : {"", "   ", " - / ", "\u064E\u0640"}) {
    const SearchKey blank = build_search_key(empty);
    EXPECT_TRUE(blank.normalized.empty() && blank.compact.empty() && blank.tokens.empty()) << empty;
    EXPECT_EQ(blank.char_count, 0u);
    EXPECT_EQ(blank.mask, 0u);
  }
}

TEST(SearchKey, TheArticleLeavesWordsOfFourCodePointsOrMore) {
  const SearchTermKey long_word = build_search_term_key("الحليب");
  EXPECT_TRUE(long_word.article_removed);
  EXPECT_EQ(long_word.without_article, "حليب");
  EXPECT_EQ(long_word.without_article_chars.size(), 4u);
  const SearchTermKey short_word = build_search_term_key("الم");
  EXPECT_FALSE(short_word.article_removed);
  EXPECT_EQ(short_word.without_article, "الم");
  EXPECT_EQ(short_word.without_article_mask, short_word.text_mask);
}

TEST(SearchKey, FoldsSoundAlikeLetters) {
  EXPECT_EQ(fold_similar_letters("ذصطظقچگ"), "زستضكجج");
  const SearchTermKey word = build_search_term_key("صابون");
  EXPECT_TRUE(word.sound_alike_differs);
  EXPECT_EQ(word.sound_alike, "سابون");
  EXPECT_FALSE(build_search_term_key("سابون").sound_alike_differs);
}

TEST(ScoreKeyMatch, RulesInOrderWithTheirClasses) {
  using enum MatchClass;
  struct Case {
    const char* stored;
    const char* query;
    std::int32_t score;
    MatchClass match_class;
  };
  const std::vector<Case> cases = {
      {"milk", "milk", 100, strong},
      {"milkshake", "milk", 85, strong},
      {"buttermilk", "milk", 65, contained},
      {"الحليب", "حليب", 65, contained},  // found inside the stored word before the article rule
      {"حليب", "الحليب", 95, strong},
      {"حليبنا", "الحليب", 80, strong},
      {"ذرة", "زره", 75, loose},     // THAL heard as ZAIN (the heh already folded)
      {"صابونة", "سابون", 65, loose},
      {"اصابون", "سابو", 50, weak},
      {"ahmed", "ahmad", 70, loose},
      {"mohammed", "mohamad", 45, weak},
      {"mohammed", "mohm", 60, loose},
      {"mohammed", "mxyz", 0, none},
      {"sameer", "samir", 0, none},
      {"chocolate", "chocolat", 85, strong},
      {"chocolate", "chocolte", 70, loose},
      {"chocolate", "chcol", 58, loose},
      {"شوكولاته", "شوكلاته", 70, loose},
      {"1234", "123", 85, strong},
      {"91239", "123", 65, contained},
      {"124", "123", 0, none},  // digits never match approximately
      {"ac", "ab", 0, none},    // short words need equality or containment
      {"ab", "abc", 70, loose},  // shorter stored words are only ever near
  };
  for (const auto& c : cases) {
    const SearchKey stored = build_search_key(c.stored);
    const SearchKey query = build_search_key(c.query);
    ASSERT_EQ(stored.tokens.size(), 1u) << c.stored;
    ASSERT_EQ(query.tokens.size(), 1u) << c.query;
    const KeyMatch m = score_key_match(stored.tokens[0], query.tokens[0]);
    EXPECT_EQ(m.score, c.score) << c.stored << " / " << c.query;
    EXPECT_EQ(m.match_class, c.match_class) << c.stored << " / " << c.query;
  }
}

TEST(ScoreKeyMatch, SoundAlikeNearRuleWhenThePlainDistanceIsTooFar) {
  // Two letters differ plainly (SAD/SEEN, QAF/KAF) but only one after the fold.
  const SearchTermKey stored = build_search_term_key("صقر");
  const SearchTermKey query = build_search_term_key("سكن");
  EXPECT_EQ(score_key_match(stored, query).score, 62);
  EXPECT_EQ(score_key_match(stored, query).match_class, MatchClass::loose);
}

TEST(SearchKeyMatches, WholeQueryOrEveryWord) {
  struct Case {
    const char* stored;
    const char* query;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"abdallah", "abd allah", true},    // through the compact forms
      {"abd allah", "abdallah", true},
      {"red apple juice", "juice red", true},  // every word, any order
      {"red apple", "red xyz", false},
      {"anything", "-", true},            // a query of separators only
      {"", "x", false},
      {"", "", true},
      {"milk", "milk", true},
      {"الحليب الطازج", "حليب", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search_key_matches(build_search_key(c.stored), build_search_key(c.query)), c.matches)
        << c.stored << " / " << c.query;
  }
}

TEST(BoundedEditDistance, ExactUpToTheCap) {
  struct Case {
    std::u32string a;
    std::u32string b;
    std::uint32_t cap;
    std::uint32_t distance;
  };
  const std::vector<Case> cases = {
      {U"ab", U"ba", 1, 1},   {U"", U"xyz", 1, 3},   {U"xyz", U"", 0, 3},     {U"abc", U"abcdef", 2, 3},
      {U"abc", U"abc", 0, 0}, {U"abc", U"axc", 1, 1}, {U"abcd", U"badc", 2, 2}, {U"kitten", U"sitting", 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_edit_distance(c.a, c.b, c.cap), c.distance)
        << core::encode_utf8(c.a) << " / " << core::encode_utf8(c.b);
  }
  EXPECT_GT(bounded_edit_distance(U"kitten", U"sitting", 1), 1u);  // beyond the cap: some value above it
  // Sequences of 64 code points and more take the heap rows.
  const std::u32string long_a(80, U'a');
  std::u32string long_b = long_a;
  long_b[40] = U'b';
  EXPECT_EQ(bounded_edit_distance(long_a, long_b, 2), 1u);
}

// The vocabulary pre-check may only reject words that cannot score.
TEST(TermSummary, NeverRejectsAWordThatScores) {
  std::mt19937 random(7);
  const std::u32string letters = U"abcdeلامنسصقكذز0١";
  auto word = [&] {
    std::u32string w;
    if (random() % 4 == 0) w = U"ال";
    const auto length = 1 + random() % 7;
    for (unsigned i = 0; i < length; ++i) w.push_back(letters[random() % letters.size()]);
    return build_search_key(core::encode_utf8(w));
  };
  int scored = 0;
  for (int i = 0; i < 20000; ++i) {
    const SearchKey stored = word();
    const SearchKey query = word();
    if (stored.tokens.empty() || query.tokens.empty()) continue;
    const auto& s = stored.tokens[0];
    const auto& q = query.tokens[0];
    if (score_key_match(s, q).score > 0) {
      ++scored;
      EXPECT_TRUE(TermSummary::of(s).may_match(q)) << s.text << " / " << q.text;
    }
  }
  EXPECT_GT(scored, 500);
}

}  // namespace
}  // namespace kesto::offline::search
