#include "kesto/offline/search/search_key.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "kesto/core/text.hpp"

namespace kesto::offline::search {

namespace {

constexpr char32_t alef = 0x0627;
constexpr char32_t lam = 0x0644;

bool has_no_bit_outside(std::uint64_t query, std::uint64_t stored) { return (query & ~stored) == 0; }

int missing_bits(std::uint64_t query, std::uint64_t stored) { return std::popcount(query & ~stored); }

char32_t fold_similar_letter(char32_t c) {
  switch (c) {
    case 0x0630: return 0x0632;  // THAL -> ZAIN
    case 0x0635: return 0x0633;  // SAD -> SEEN
    case 0x0637: return 0x062A;  // TAH -> TEH
    case 0x0638: return 0x0636;  // ZAH -> DAD
    case 0x0642: return 0x0643;  // QAF -> KAF
    case 0x0686: return 0x062C;  // TCHEH -> JEEM
    case 0x06AF: return 0x062C;  // GAF -> JEEM
    default: return c;
  }
}

bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Equal, begins with or contains, after the mask and length tests: the
// score of the first that holds, 0 when none does.
KeyMatch compare_form(std::string_view stored, std::uint64_t stored_mask, std::string_view query,
                      std::uint64_t query_mask, KeyMatch equal, KeyMatch prefix, KeyMatch contained) {
  if (!has_no_bit_outside(query_mask, stored_mask) || stored.size() < query.size()) return {};
  if (stored == query) return equal;
  if (stored.starts_with(query)) return prefix;
  if (stored.find(query) != std::string_view::npos) return contained;
  return {};
}

std::uint32_t length_difference(std::size_t a, std::size_t b) {
  return static_cast<std::uint32_t>(a > b ? a - b : b - a);
}

}  // namespace

std::uint64_t char_mask(std::u32string_view chars) {
  std::uint64_t mask = 0;
  for (char32_t c : chars) mask |= std::uint64_t{1} << (c & 63);
  return mask;
}

std::uint64_t char_mask(std::string_view utf8) { return char_mask(core::decode_utf8(utf8)); }

std::string fold_similar_letters(std::string_view text) {
  std::u32string chars = core::decode_utf8(text);
  for (char32_t& c : chars) c = fold_similar_letter(c);
  return core::encode_utf8(chars);
}

SearchTermKey build_search_term_key(std::string_view word) {
  SearchTermKey key;
  key.text = std::string(word);
  const std::u32string chars = core::decode_utf8(word);
  key.char_count = static_cast<std::uint32_t>(chars.size());
  key.text_mask = char_mask(chars);
  if (chars.size() >= 4 && chars[0] == alef && chars[1] == lam) {
    key.article_removed = true;
    key.without_article_chars = chars.substr(2);
    key.without_article = core::encode_utf8(key.without_article_chars);
    key.without_article_mask = char_mask(key.without_article_chars);
  } else {
    key.without_article_chars = chars;
    key.without_article = key.text;
    key.without_article_mask = key.text_mask;
  }
  key.sound_alike_chars = key.without_article_chars;
  for (char32_t& c : key.sound_alike_chars) c = fold_similar_letter(c);
  key.sound_alike_differs = key.sound_alike_chars != key.without_article_chars;
  if (key.sound_alike_differs) {
    key.sound_alike = core::encode_utf8(key.sound_alike_chars);
    key.sound_alike_mask = char_mask(key.sound_alike_chars);
  } else {
    key.sound_alike = key.without_article;
    key.sound_alike_mask = key.without_article_mask;
  }
  return key;
}

SearchKey build_search_key(std::string_view text) {
  SearchKey key;
  key.normalized = core::normalize_search_text(text);
  if (key.normalized.empty()) return key;
  const std::u32string chars = core::decode_utf8(key.normalized);
  key.char_count = static_cast<std::uint32_t>(chars.size());
  key.compact.reserve(key.normalized.size());
  for_each_word(key.normalized, [&](std::string_view word) {
    key.compact += word;
    key.tokens.push_back(build_search_term_key(word));
  });
  for (char32_t c : chars) {
    if (c != U' ') key.mask |= std::uint64_t{1} << (c & 63);
  }
  return key;
}

KeyMatch score_key_match(const SearchTermKey& s, const SearchTermKey& q) {
  using enum MatchClass;
  if (auto m = compare_form(s.text, s.text_mask, q.text, q.text_mask, {100, strong}, {85, strong}, {65, contained});
      m.score > 0) {
    return m;
  }
  if (s.article_removed || q.article_removed) {
    if (auto m = compare_form(s.without_article, s.without_article_mask, q.without_article, q.without_article_mask,
                              {95, strong}, {80, strong}, {60, contained});
        m.score > 0) {
      return m;
    }
  }
  if (all_ascii_digits(q.text)) return {};
  const bool sound_alike = s.sound_alike_differs || q.sound_alike_differs;
  if (sound_alike) {
    if (auto m = compare_form(s.sound_alike, s.sound_alike_mask, q.sound_alike, q.sound_alike_mask, {75, loose},
                              {65, loose}, {50, weak});
        m.score > 0) {
      return m;
    }
  }
  const std::uint32_t length = q.char_count;
  if (length < 3) return {};
  const std::uint32_t cap = length < 7 ? 1 : 2;
  const std::size_t n_q = q.without_article_chars.size();
  const std::size_t n_s = s.without_article_chars.size();
  const int missing = missing_bits(q.sound_alike_mask, s.sound_alike_mask);
  if (length_difference(n_s, n_q) <= cap && missing <= static_cast<int>(cap)) {
    const auto d = bounded_edit_distance(s.without_article_chars, q.without_article_chars, cap);
    if (d <= 1) return {70, loose};
    if (d <= cap) return {45, weak};
  }
  if (sound_alike && length_difference(s.sound_alike_chars.size(), q.sound_alike_chars.size()) <= 1 &&
      bounded_edit_distance(s.sound_alike_chars, q.sound_alike_chars, 1) <= 1) {
    return {62, loose};
  }
  if (n_q < 3 || n_q >= n_s || missing > 1) return {};
  const std::u32string_view stored = s.without_article_chars;
  if (bounded_edit_distance(stored.substr(0, n_q), q.without_article_chars, 1) <= 1) return {60, loose};
  if (bounded_edit_distance(stored.substr(0, n_q + 1), q.without_article_chars, 1) <= 1) return {58, loose};
  return {};
}

bool search_key_matches(const SearchKey& s, const SearchKey& q) {
  if (q.normalized.empty()) return true;
  if (s.normalized.empty()) return false;
  if (has_no_bit_outside(q.mask, s.mask) &&
      (s.normalized.find(q.normalized) != std::string::npos || s.compact.find(q.compact) != std::string::npos)) {
    return true;
  }
  if (s.tokens.empty()) return false;
  return std::ranges::all_of(q.tokens, [&](const SearchTermKey& query_token) {
    return std::ranges::any_of(s.tokens, [&](const SearchTermKey& stored_token) {
      return score_key_match(stored_token, query_token).score > 0;
    });
  });
}

std::uint32_t bounded_edit_distance(std::u32string_view a, std::u32string_view b, std::uint32_t cap) {
  if (a == b) return 0;
  if (a.empty()) return static_cast<std::uint32_t>(b.size());
  if (b.empty()) return static_cast<std::uint32_t>(a.size());
  if (length_difference(a.size(), b.size()) > cap) return cap + 1;

  constexpr std::size_t stack_cells = 64;
  const std::size_t width = b.size() + 1;
  std::array<std::uint32_t, stack_cells> stack_rows[3];
  std::vector<std::uint32_t> heap_rows;
  std::uint32_t* rows[3];
  if (b.size() < stack_cells) {
    for (int r = 0; r < 3; ++r) rows[r] = stack_rows[r].data();
  } else {
    heap_rows.resize(3 * width);
    for (int r = 0; r < 3; ++r) rows[r] = heap_rows.data() + static_cast<std::size_t>(r) * width;
  }
  std::uint32_t* before = rows[0];    // row i - 2
  std::uint32_t* previous = rows[1];  // row i - 1
  std::uint32_t* current = rows[2];
  for (std::size_t j = 0; j < width; ++j) previous[j] = static_cast<std::uint32_t>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<std::uint32_t>(i);
    std::uint32_t row_min = current[0];
    for (std::size_t j = 1; j < width; ++j) {
      const std::uint32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::uint32_t cell = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cell = std::min(cell, before[j - 2] + cost);
      current[j] = cell;
      row_min = std::min(row_min, cell);
    }
    if (row_min > cap) return cap + 1;
    std::uint32_t* spare = before;
    before = previous;
    previous = current;
    current = spare;
  }
  return previous[b.size()];
}

TermSummary TermSummary::of(const SearchTermKey& term) {
  TermSummary summary;
  summary.text_mask = term.text_mask;
  summary.without_article_mask = term.without_article_mask;
  summary.sound_alike_mask = term.sound_alike_mask;
  summary.text_len = static_cast<std::uint32_t>(term.text.size());
  summary.without_article_len = static_cast<std::uint32_t>(term.without_article.size());
  summary.sound_alike_len = static_cast<std::uint32_t>(term.sound_alike.size());
  summary.without_article_char_count = static_cast<std::uint32_t>(term.without_article_chars.size());
  summary.flags = static_cast<std::uint8_t>((term.article_removed ? 1 : 0) | (term.sound_alike_differs ? 2 : 0));
  return summary;
}

bool TermSummary::may_match(const SearchTermKey& q) const {
  const bool article_removed = (flags & 1) != 0;
  const bool sound_alike_differs = (flags & 2) != 0;
  if (has_no_bit_outside(q.text_mask, text_mask) && text_len >= q.text.size()) return true;
  if ((article_removed || q.article_removed) && has_no_bit_outside(q.without_article_mask, without_article_mask) &&
      without_article_len >= q.without_article.size()) {
    return true;
  }
  if (all_ascii_digits(q.text)) return false;
  if ((sound_alike_differs || q.sound_alike_differs) && has_no_bit_outside(q.sound_alike_mask, sound_alike_mask) &&
      sound_alike_len >= q.sound_alike.size()) {
    return true;
  }
  if (q.char_count < 3) return false;
  // Every approximate rule needs the article-less lengths close and few
  // query letters missing (the fold keeps one code point per code point).
  const std::uint32_t cap = q.char_count < 7 ? 1 : 2;
  const std::size_t n_q = q.without_article_chars.size();
  const int missing = missing_bits(q.sound_alike_mask, sound_alike_mask);
  if (length_difference(without_article_char_count, n_q) <= cap && missing <= static_cast<int>(cap)) return true;
  return n_q >= 3 && n_q < without_article_char_count && missing <= 1;
}

}  // namespace kesto::offline::search
