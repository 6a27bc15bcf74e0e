#pragma once
// Product search over the products index: the parsed query and its
// relevance score, the filters, candidate collection, the orders and the
// answer; and the barcode lookup.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/offline/search/product_index.hpp"
#include "kesto/offline/search/search_key.hpp"
#include "kesto/offline/search/search_results.hpp"

namespace kesto::offline::search {

struct ProductQuery {
  std::string text;           // trimmed, lower-cased
  std::string stripped_text;  // text without leading "0"s
  SearchKey key;
  std::uint64_t head = 0;     // text_head of key.normalized
  // byte_mask of stripped_text, or of text when that is empty: a code the
  // query equals, begins or is contained in, or whose stripped form equals
  // stripped_text, has all its bits.
  std::uint64_t code_mask = 0;
  bool one_word = false;      // key.normalized is one word, without a space
  bool is_ascii = true;
};

ProductQuery parse_product_query(std::string_view query);

// What one search compares once instead of once per product: score_key_match
// of every vocabulary word against every query word (words that cannot
// match are left at no match); for a query of one word, per vocabulary
// word whether it contains the normalized query and whether the two are
// equal without their articles; and per distinct unit name whether it matches the query
// and whether it contains it.
class QueryMatches {
 public:
  QueryMatches(const ProductSearchIndex& index, const ProductQuery& query);
  const KeyMatch& term(std::size_t token, std::uint32_t term) const { return terms_[token * term_count_ + term]; }
  bool term_contains_query(std::uint32_t term) const { return (one_word_terms_[term] & 1) != 0; }
  bool term_equal_without_article(std::uint32_t term) const { return (one_word_terms_[term] & 2) != 0; }
  bool unit_name_matches(std::uint32_t name) const { return (unit_names_[name] & 1) != 0; }
  bool unit_name_contains(std::uint32_t name) const { return (unit_names_[name] & 2) != 0; }

 private:
  std::size_t term_count_ = 0;
  std::vector<KeyMatch> terms_;
  std::vector<std::uint8_t> one_word_terms_;  // empty unless the query has one word
  std::vector<std::uint8_t> unit_names_;
};

// 0 means not found. With `matches`, the comparisons it holds are read
// from it instead of being made again.
std::int32_t score_product(const ProductSearchIndex& index, const ProductSearchEntry& entry, const ProductQuery& query,
                           bool is_favourite, bool category_matched, const QueryMatches* matches = nullptr);

// The search's parameters, already read and checked.
struct ProductSearchParams {
  std::string query;
  std::optional<std::string> category_filter;
  std::optional<std::unordered_set<std::string>> favorite_ids;
  std::optional<std::unordered_map<std::string, std::int64_t>> favorite_order;
  std::optional<std::string> sort_order;
  bool only_pos_visible = false;
  bool include_inactive = true;
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> offset;
};

// The products whose codes the code scan meets for the query text `t` and
// its form without leading zeros `z`, ascending: a barcode, additional or
// unit barcode that contains t, a scale code or SKU that begins with t, or
// a code (not a SKU) whose form without leading zeros is z (both may be
// empty).
std::vector<std::uint32_t> code_scan_entries(const ProductSearchIndex& index, std::string_view t, std::string_view z);

// The filters of one search, read once: `category_filter` (trimmed, not
// blank) is "all", "inactive", "favorites", "type:<type>" or a category id.
class ProductFilter {
 public:
  ProductFilter(std::string_view category_filter, const std::unordered_set<std::string>* favorites,
                bool only_pos_visible, bool include_inactive);
  bool passes(const ProductSearchEntry& entry) const;
  bool favorites_only() const { return kind_ == Kind::favorites; }

 private:
  enum class Kind : std::uint8_t { all, inactive, favorites, weighted, type, category };
  Kind kind_ = Kind::all;
  std::string_view value_;  // the type or the category id
  const std::unordered_set<std::string>* favorites_ = nullptr;
  bool only_pos_visible_ = false;
  bool include_inactive_ = true;
};

std::vector<bool> match_category_keys(const std::vector<SearchKey>& category_keys, const SearchKey& query);

// "name", "price-asc" and "price-desc"; any other mode finds all products
// equal.
enum class SortMode : std::uint8_t { none, name, price_ascending, price_descending };
SortMode sort_mode_of(std::string_view mode);

// -1, 0 or 1 under the sort mode.
int compare_products_by_sort_order(const ProductSearchEntry& a, const ProductSearchEntry& b, SortMode mode);

// NativeSearchResults of one search; the timer starts here, once the caller
// holds the index.
nlohmann::ordered_json search_products(const ProductSearchIndex& index, const ProductSearchParams& params);

// NativeBarcodeMatch {product, matched_unit, match_kind}, or null. `code` is
// the code as typed (trimmed and lower-cased here; a blank one is the
// caller's to answer).
nlohmann::ordered_json lookup_barcode(const ProductSearchIndex& index, std::string_view code);

}  // namespace kesto::offline::search
