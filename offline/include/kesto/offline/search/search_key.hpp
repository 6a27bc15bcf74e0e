#pragma once
// The comparable forms of a text (SearchKey) and of one of its words
// (SearchTermKey), built once when an index or a query is built, and the
// pure matching operations on them. Masks set bit (c & 63) for every code
// point c: a query bit missing from a stored mask rules a match out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::offline::search {

std::uint64_t char_mask(std::u32string_view chars);
std::uint64_t char_mask(std::string_view utf8);

struct SearchTermKey {
  std::string text;
  std::string without_article;  // without a leading ALEF LAM (words of 4+ code points)
  std::u32string without_article_chars;
  std::string sound_alike;  // without_article with sound-alike letters folded
  std::u32string sound_alike_chars;
  std::uint32_t char_count = 0;
  std::uint64_t text_mask = 0;
  std::uint64_t without_article_mask = 0;
  std::uint64_t sound_alike_mask = 0;
  bool article_removed = false;
  bool sound_alike_differs = false;
};

struct SearchKey {
  std::string normalized;
  std::string compact;  // normalized without spaces
  std::vector<SearchTermKey> tokens;
  std::uint32_t char_count = 0;
  std::uint64_t mask = 0;  // of compact
};

// Each sound-alike letter (THAL, SAD, TAH, ZAH, QAF, TCHEH, GAF) replaced by
// the letter it is heard as.
std::string fold_similar_letters(std::string_view text);

SearchTermKey build_search_term_key(std::string_view word);

// Calls visit(word) for each word of a normalized text, in order.
template <class Visit>
void for_each_word(std::string_view normalized, Visit visit) {
  while (!normalized.empty()) {
    const auto space = normalized.find(' ');
    const std::string_view word = normalized.substr(0, space);
    if (!word.empty()) visit(word);
    if (space == std::string_view::npos) break;
    normalized.remove_prefix(space + 1);
  }
}
SearchKey build_search_key(std::string_view text);

enum class MatchClass : std::uint8_t { none, strong, contained, loose, weak };

struct KeyMatch {
  std::int32_t score = 0;  // 0..100; 0 is no match
  MatchClass match_class = MatchClass::none;
};

// One query word against one stored word: the stored word must equal,
// begin with, contain or be near the query word.
KeyMatch score_key_match(const SearchTermKey& stored, const SearchTermKey& query);

// A stored text matches the query when it holds the whole normalized (or
// compact) query, or when every query word matches one of its words.
bool search_key_matches(const SearchKey& stored, const SearchKey& query);

// Optimal-string-alignment distance; exact when at most `cap`, otherwise
// some value above `cap`.
std::uint32_t bounded_edit_distance(std::u32string_view a, std::u32string_view b, std::uint32_t cap);

// Cheap copy of a word's masks and lengths that rejects words which cannot
// score against a query word; never rejects one that score_key_match would
// score above 0.
struct TermSummary {
  std::uint64_t text_mask = 0;
  std::uint64_t without_article_mask = 0;
  std::uint64_t sound_alike_mask = 0;
  std::uint32_t text_len = 0;
  std::uint32_t without_article_len = 0;
  std::uint32_t sound_alike_len = 0;
  std::uint32_t without_article_char_count = 0;
  std::uint8_t flags = 0;  // bit 0: article removed, bit 1: sound-alike form differs

  static TermSummary of(const SearchTermKey& term);
  bool may_match(const SearchTermKey& query) const;
};

}  // namespace kesto::offline::search
