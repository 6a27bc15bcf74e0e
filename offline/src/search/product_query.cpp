// The parsed product query and a product's relevance score.

#include <algorithm>
#include <cmath>

#include "kesto/core/text.hpp"
#include "kesto/offline/search/product_search.hpp"
#include "kesto/offline/search/row_readers.hpp"

namespace kesto::offline::search {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// False proves that the stored text lacks something the query needs; true only means that a real
// comparison is worthwhile. Query bits 0110 against stored 0100 leave 0010, so the answer is
// false.
bool mask_allows(std::uint64_t query, std::uint64_t stored) { return (query & ~stored) == 0; }

// Rounded to a whole number, halves away from zero.
std::int32_t nearest(double x) { return static_cast<std::int32_t>(std::round(x)); }

// Bounds the bonus within a tier of score_name, so that 1400 plus a bonus ends at 1430 and stays
// below 1600.
std::int32_t clamp30(std::int32_t x) { return std::clamp(x, 0, 30); }

// The barcode, additional and unit barcode rules: the result of one that
// ends the computation, if one does; the base raised by the others.
std::optional<std::int32_t> score_barcodes(const ProductSearchIndex& index, const ProductSearchEntry& entry,
                                           const ProductQuery& query, std::int32_t& base) {
  const std::string_view t = query.text;
  const std::string_view z = query.stripped_text;
  // Query "123" equals the code "00123" here. If stripping leaves nothing of the query, the rule
  // is off and only the literal comparisons count.
  auto stripped_equal = [&](std::string_view code) { return !z.empty() && strip_leading_zeros(code) == z; };
  // Prefix and substring hits only raise the base, because a later code may still be equal. The
  // lowest result that ends the computation is 2600 and the highest base is 2550, so an early
  // return does not lose a better score.
  auto raise = [&](std::int32_t value) { base = std::max(base, value); };
  if (!entry.barcode.empty()) {
    if (entry.barcode == t) return 3000;
    if (stripped_equal(entry.barcode)) return 2900;
    if (entry.barcode.starts_with(t)) {
      raise(2550);
    } else if (contains(entry.barcode, t)) {
      raise(1150);
    }
  }
  for (const auto& code : index.additional_barcodes_of(entry)) {
    if (code == t) return 2850;
    if (stripped_equal(code)) return 2800;
    if (code.starts_with(t)) {
      raise(2500);
    } else if (contains(code, t)) {
      raise(1100);
    }
  }
  for (const auto& code : index.unit_barcodes_of(entry)) {
    if (code == t) return 2750;
    if (stripped_equal(code)) return 2700;
    if (code.starts_with(t)) {
      raise(2450);
    } else if (contains(code, t)) {
      raise(1050);
    }
  }
  return std::nullopt;
}

// The result of a code rule that ends the computation, if one does; the
// base raised by the others. With shortcuts, the barcodes are passed over
// when the query holds a byte none of them has.
std::optional<std::int32_t> score_codes(const ProductSearchIndex& index, const ProductSearchEntry& entry,
                                        const ProductQuery& query, bool shortcuts, std::int32_t& base) {
  const std::string_view t = query.text;
  const std::string_view z = query.stripped_text;
  auto stripped_equal = [&](std::string_view code) { return !z.empty() && strip_leading_zeros(code) == z; };
  auto raise = [&](std::int32_t value) { base = std::max(base, value); };
  if (!shortcuts || mask_allows(query.code_mask, entry.barcodes_mask)) {
    if (auto result = score_barcodes(index, entry, query, base)) return result;
  }
  if (!entry.scale_item_code.empty()) {
    if (entry.scale_item_code == t || stripped_equal(entry.scale_item_code)) return 2650;
    if (entry.scale_item_code.starts_with(t)) raise(2420);
  }
  if (!entry.sku.empty()) {
    // Leading zeros count for a SKU: the query "7" does not match the SKU "007".
    if (entry.sku == t) return 2600;
    if (entry.sku.starts_with(t)) raise(2400);
  }
  return std::nullopt;
}

// The compact forms let "ab c" be found in "a bc". The mask goes first because it is a single
// operation and spares most texts that cannot match both searches.
bool name_holds_query(const SearchKey& unit, const SearchKey& q) {
  return mask_allows(q.mask, unit.mask) && (contains(unit.normalized, q.normalized) || contains(unit.compact, q.compact));
}

bool some_unit_name_contains(const ProductSearchIndex& index, const ProductSearchEntry& entry, const SearchKey& q,
                             const QueryMatches* matches) {
  for (auto u = entry.unit_names_begin; u < entry.unit_names_end; ++u) {
    const std::uint32_t name = index.unit_name_keys[u].name;
    // The matches hold this answer worked out once per distinct name; without them it is computed
    // here. Both ways have to agree.
    if (matches != nullptr ? matches->unit_name_contains(name) : name_holds_query(index.unit_names[name], q)) {
      return true;
    }
  }
  return false;
}

// Whether the name begins with the normalized query; with the matches, the
// heads are compared before the texts.
bool name_begins_with(const NameKey& n, const ProductQuery& query, const QueryMatches* matches) {
  const std::string& q = query.key.normalized;
  if (matches == nullptr) return n.normalized.starts_with(q);
  // A shorter name cannot begin with the query, and the length is needed for the substr below.
  if (n.normalized.size() < q.size()) return false;
  const std::size_t head = std::min<std::size_t>(q.size(), 8);
  // Keeps only the bytes the query has: three bytes give 0xFFFFFF. Eight is handled apart because
  // shifting a 64-bit value by 64 is undefined.
  const std::uint64_t bytes = head == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head)) - 1;
  if (((n.head ^ query.head) & bytes) != 0) return false;
  // The first eight bytes are already known to be equal, so only the rest is compared.
  return q.size() <= 8 || std::string_view(n.normalized).substr(8, q.size() - 8) == std::string_view(q).substr(8);
}

// Whether the normalized name holds the normalized query. A query of one
// word without a space lies within one word of the name if anywhere, which
// the matches tell.
bool name_contains(const ProductSearchIndex& index, const NameKey& n, const ProductQuery& query,
                   const QueryMatches* matches) {
  if (matches != nullptr && query.one_word) {
    return std::ranges::any_of(index.words_of(n), [&](std::uint32_t term) { return matches->term_contains_query(term); });
  }
  return contains(n.normalized, query.key.normalized);
}

// Call only for a query of exactly one token: it reads tokens[0], and QueryMatches fills its table
// for this only in that case.
bool equal_without_article(const ProductSearchIndex& index, std::uint32_t term, const SearchKey& q,
                           const QueryMatches* matches) {
  if (matches != nullptr) return matches->term_equal_without_article(term);
  return index.terms[term].without_article == q.tokens[0].without_article;
}

// Tries the tiers from the strongest down and returns at the first that holds. Each query token is
// paired with its best word in the name, and the pairs decide the lower tiers.
std::int32_t score_name(const ProductSearchIndex& index, const NameKey& n, const ProductQuery& query,
                        const QueryMatches* matches) {
  const SearchKey& q = query.key;
  const std::span<const std::uint32_t> words = index.words_of(n);
  const bool masks = mask_allows(q.mask, n.mask);
  // Equal length plus a matching beginning means equal texts, so no separate comparison is needed.
  if (masks && n.normalized.size() == q.normalized.size() && name_begins_with(n, query, matches)) return 2200;
  if (q.tokens.size() == 1 && words.size() == 1 && equal_without_article(index, words[0], q, matches)) {
    return 2200;
  }
  if (masks && name_begins_with(n, query, matches)) return 2000;
  // Also keeps the divisions by t below from dividing by zero.
  if (q.tokens.empty()) return 0;

  const auto t = static_cast<double>(q.tokens.size());
  std::int32_t sum = 0;
  std::size_t matched = 0;
  bool all_strong = true;
  bool some_loose_or_weak = false;
  bool some_weak = false;
  for (std::size_t k = 0; k < q.tokens.size(); ++k) {
    KeyMatch best;
    for (const auto term : words) {
      const KeyMatch m = matches != nullptr ? matches->term(k, term) : score_key_match(index.terms[term], q.tokens[k]);
      // A strict comparison keeps the first of equally good words, and with it that word's match
      // class.
      if (m.score > best.score) best = m;
      if (best.score == 100) break;
    }
    // The class flags describe matched tokens only, which is why the tiers below also ask for
    // all_matched.
    if (best.score == 0) continue;
    ++matched;
    sum += best.score;
    all_strong = all_strong && best.match_class == MatchClass::strong;
    some_loose_or_weak = some_loose_or_weak || best.match_class == MatchClass::loose || best.match_class == MatchClass::weak;
    some_weak = some_weak || best.match_class == MatchClass::weak;
  }
  const bool all_matched = matched == q.tokens.size();
  const double s = sum;
  // The average score as a fraction over all query tokens, with unmatched ones counting as 0.
  const double a = s / (100.0 * t);
  // Scores 100 and 90 average 95, and (95 - 80) * 1.5 = 22.5 rounds to 23, giving 1823.
  if (all_matched && all_strong) return 1800 + clamp30(nearest((s / t - 80.0) * 1.5));
  if (masks && name_contains(index, n, query, matches)) return 1620;
  if (masks && contains(n.compact, q.compact)) return 1600;
  if (all_matched && !some_loose_or_weak) return 1400 + clamp30(nearest(a * 30.0));
  if (all_matched) return (some_weak ? 400 : 600) + clamp30(nearest(a * 30.0));
  // At least three fifths of the tokens, in whole numbers: two of three pass (10 >= 9), one of two
  // does not (5 >= 6). Two of three with scores 90 and 80 give a = 0.567 and so 217.
  if (q.tokens.size() >= 2 && 5 * matched >= 3 * q.tokens.size() && a >= 0.5) {
    return 200 + std::min(nearest(a * 30.0), 30);
  }
  return 0;
}

}  // namespace

ProductQuery parse_product_query(std::string_view input) {
  ProductQuery query;
  query.text = code_text(input);
  query.is_ascii = std::ranges::all_of(query.text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  query.stripped_text = std::string(strip_leading_zeros(query.text));
  query.key = build_search_key(query.text);
  query.head = text_head(query.key.normalized);
  // Taken from the stripped text because "00123" may match a stored "123". A mask with the bit for
  // '0' would wrongly rule that barcode out.
  query.code_mask = byte_mask(query.stripped_text.empty() ? query.text : query.stripped_text);
  // A single token is not enough: if the text still holds a space, it cannot lie within one word
  // of a name.
  query.one_word = query.key.tokens.size() == 1 && query.key.normalized.find(' ') == std::string::npos;
  return query;
}

// Scores each query token against the whole vocabulary once, so that scoring a product becomes
// table look-ups. The table has one row per token: with 5 terms, token 1 and term 2 are at slot 7.
// Valid only for the index and query given here.
QueryMatches::QueryMatches(const ProductSearchIndex& index, const ProductQuery& query)
    : term_count_(index.terms.size()), terms_(query.key.tokens.size() * index.terms.size()) {
  const SearchKey& q = query.key;
  for (std::size_t k = 0; k < q.tokens.size(); ++k) {
    const SearchTermKey& token = q.tokens[k];
    for (std::size_t t = 0; t < term_count_; ++t) {
      // Pairs ruled out by the summary keep the default match, so may_match must not reject a pair
      // that would score.
      if (index.term_summaries[t].may_match(token)) terms_[k * term_count_ + t] = score_key_match(index.terms[t], token);
    }
  }
  if (q.tokens.size() == 1) {
    const SearchTermKey& token = q.tokens[0];
    one_word_terms_.reserve(term_count_);
    for (const auto& term : index.terms) {
      // Bit 1 says the word contains the query, bit 2 that both are equal without their article.
      one_word_terms_.push_back(static_cast<std::uint8_t>((contains(term.text, q.normalized) ? 1 : 0) |
                                                          (term.without_article == token.without_article ? 2 : 0)));
    }
  }
  unit_names_.reserve(index.unit_names.size());
  for (const auto& name : index.unit_names) {
    // Bit 1 is the general key match, bit 2 the stricter containment that some_unit_name_contains
    // falls back to without matches.
    unit_names_.push_back(static_cast<std::uint8_t>((search_key_matches(name, q) ? 1 : 0) |
                                                    (name_holds_query(name, q) ? 2 : 0)));
  }
}

std::int32_t score_product(const ProductSearchIndex& index, const ProductSearchEntry& entry, const ProductQuery& query,
                           bool is_favourite, bool category_matched, const QueryMatches* matches) {
  std::int32_t base = 0;
  // A query with a non-ASCII byte cannot equal, begin or lie within a code that is all ASCII.
  if (query.is_ascii || !entry.codes_all_ascii) {
    // Returned as it is, without the bonuses below, so an exact barcode stays at 3000.
    if (auto result = score_codes(index, entry, query, matches != nullptr, base)) return *result;
  }
  const SearchKey& q = query.key;
  if (!q.normalized.empty() && some_unit_name_contains(index, entry, q, matches)) base = std::max(base, 850);
  if (!q.normalized.empty() && !entry.name_key.normalized.empty()) {
    base = std::max(base, score_name(index, entry.name_key, query, matches));
  }
  // A matching category keeps a product that nothing else matched, at 300 or more. Otherwise a
  // base of 0 ends here, so that bonuses alone never make a hit.
  if (category_matched) {
    base = std::max(base, 300);
  } else if (base <= 0) {
    return 0;
  }
  // Shorter names get more: 12 characters give 18, and 30 or more give 0.
  const auto short_name = 30 - static_cast<std::int32_t>(std::min<std::uint32_t>(entry.name_key.char_count, 30));
  // A base of 2000 for a favourite in stock with a 12-character name gives 2000 + 40 + 15 + 18 =
  // 2073. The extras can reach 85, enough to lift a 1600 above a plain 1620.
  return base + (is_favourite ? 40 : 0) + (entry.in_stock ? 15 : 0) + short_name;
}

}  // namespace kesto::offline::search
