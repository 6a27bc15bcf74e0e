// Product search: filters, candidates, scores, orders and the answer; and
// the barcode lookup.

#include "kesto/offline/search/product_search.hpp"

#include <algorithm>
#include <cmath>

#include "kesto/core/text.hpp"
#include "kesto/offline/search/row_readers.hpp"

namespace kesto::offline::search {

namespace {

// Answers a product query against a prebuilt index and returns one page of rows as JSON. An empty
// query walks the entries, filters them and orders the result by favourite position or sort mode.
// Any other query first gathers candidates from terms, categories, unit names and codes, then
// filters and scores them, and orders the hits by score, sort mode and candidate place. The
// barcode lookup skips scoring and resolves one code through the index's maps. Searches on one
// thread share scratch lists, whose marks must be back at zero before the next search begins.
constexpr std::int64_t unlisted_favorite_position = 999999;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Prices in a total order: -0 equals 0, infinities at the ends, NaN after
// every number in both directions.
int compare_prices(double a, double b, bool descending) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  // The direction is ignored here, so 3, NaN, 5 descending gives 5, 3, NaN. Two NaNs must compare
  // equal, or the sorts would not get the consistent order they require.
  if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
  if (a < b) return descending ? 1 : -1;
  if (b < a) return descending ? -1 : 1;
  return 0;
}

// The code scan's test: contains T (or begins with it, for scale codes and
// SKUs), or the stripped forms are equal, two empty ones included.
bool code_scan_matches(const ProductSearchIndex& index, const ProductSearchEntry& e, std::string_view t,
                       std::string_view z) {
  // An absent barcode is skipped because it strips to the same empty text as a query of zeros, and
  // would otherwise match it.
  if (!e.barcode.empty() && (contains(e.barcode, t) || strip_leading_zeros(e.barcode) == z)) return true;
  auto pair_matches = [&](const std::string& code) { return contains(code, t) || strip_leading_zeros(code) == z; };
  if (std::ranges::any_of(index.additional_barcodes_of(e), pair_matches)) return true;
  if (std::ranges::any_of(index.unit_barcodes_of(e), pair_matches)) return true;
  if (!e.scale_item_code.empty() && (e.scale_item_code.starts_with(t) || strip_leading_zeros(e.scale_item_code) == z)) {
    return true;
  }
  // Leading zeros count in a SKU: the text "42" finds "42-A" but not "0042".
  return !e.sku.empty() && e.sku.starts_with(t);
}

}  // namespace

// Finds the entries by joined string, map and sorted lists instead of testing each product. The
// result is in ascending index order without duplicates, whichever branch produced it.
std::vector<std::uint32_t> code_scan_entries(const ProductSearchIndex& index, std::string_view t, std::string_view z) {
  std::vector<std::uint32_t> found;
  // A text with a line break is tested code by code, where a match cannot run from one code into
  // the next.
  if (t.find('\n') != std::string_view::npos) {
    for (std::uint32_t p = 0; p < index.entries.size(); ++p) {
      if (code_scan_matches(index, index.entries[p], t, z)) found.push_back(p);
    }
    return found;
  }
  const std::string_view codes = index.contained_codes;
  const auto& starts = index.contained_code_starts;
  // Each round finds one product and resumes at the next product's first code, so several matches
  // within one product cost one step. With starts 0, 14 and 28, a match at 17 belongs to the
  // product starting at 14, and the search goes on from 28.
  for (std::size_t at = codes.find(t); at != std::string_view::npos;) {
    // The product whose codes hold this place; go on after its codes.
    auto owner = std::ranges::upper_bound(starts, static_cast<std::uint32_t>(at), {},
                                          [](const auto& start) { return start.first; });
    // upper_bound gives the first start beyond the match, so the owner is the one before it. This
    // needs the starts in ascending order and the first of them at or before any match.
    --owner;
    found.push_back(owner->second);
    const auto next = owner + 1;
    if (next == starts.end()) break;
    at = codes.find(t, next->first);
  }
  // An empty z is looked up too, since the scan counts two empty stripped forms as equal.
  if (const auto stripped = index.stripped_code_entries.find(std::string(z)); stripped != index.stripped_code_entries.end()) {
    found.insert(found.end(), stripped->second.begin(), stripped->second.end());
  }
  for (const auto* sorted : {&index.scale_codes_sorted, &index.skus_sorted}) {
    // In a sorted list the codes sharing a beginning stand together. For "12" among "119", "12",
    // "127", "13" the loop starts at "12" and ends at "13".
    for (auto it = std::ranges::lower_bound(*sorted, t, {}, [](const auto& code) { return std::string_view(code.first); });
         it != sorted->end() && it->first.starts_with(t); ++it) {
      found.push_back(it->second);
    }
  }
  // One product can turn up through several codes, and unique drops only neighbours, so the sort
  // has to come first.
  std::ranges::sort(found);
  const auto [first, last] = std::ranges::unique(found);
  found.erase(first, last);
  return found;
}

namespace {

// A hit with its place in candidate order, the last key of every order.
struct RankedHit {
  SearchHit hit;
  std::uint32_t order = 0;
};

// The working lists of a search, kept per thread so that a search at the
// till does not allocate them anew at every keystroke.
struct Scratch {
  std::vector<std::uint32_t> collected;  // per entry, 1 + its place among the candidates; all 0 between searches
  std::vector<std::uint32_t> candidates;
  std::vector<std::uint32_t> positions;
  std::vector<RankedHit> hits;
};

// Each thread has its own lists, so no lock is needed. Two searches overlapping on the same thread
// would overwrite each other's lists.
Scratch& scratch() {
  thread_local Scratch instance;
  return instance;
}

// A set that remembers insertion order, built on borrowed scratch lists. The marks give a
// constant-time duplicate test, and the positions tell which marks to reset. Copying is disabled
// because two owners would reset and clear the same lists.
class CandidateList {
 public:
  CandidateList(Scratch& scratch, std::size_t entries)
      : collected_(scratch.collected), positions_(scratch.candidates) {
    // The marks only grow. After a larger index, the surplus places simply stay 0.
    if (collected_.size() < entries) collected_.resize(entries, 0);
    positions_.clear();
    positions_.reserve(64);
  }
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;
  ~CandidateList() {
    // Resets the marks that were set rather than the whole array, so the cost follows the
    // candidates. It must run before the positions are cleared, and as a destructor it also runs
    // when a search ends by an exception.
    for (const auto p : positions_) collected_[p] = 0;
    positions_.clear();
  }
  void add(std::uint32_t p) {
    if (collected_[p] != 0) return;
    positions_.push_back(p);
    // The size is read after the push, so the first candidate gets mark 1 and place 0, which
    // leaves 0 free to mean absent.
    collected_[p] = static_cast<std::uint32_t>(positions_.size());
  }
  bool has(std::uint32_t p) const { return collected_[p] != 0; }
  const std::vector<std::uint32_t>& positions() const { return positions_; }

  // Calls visit(position, place among the candidates) for every candidate:
  // in index order when they are many (a sweep the memory can run ahead
  // of), in candidate order otherwise.
  template <class Visit>
  void each(std::size_t entries, Visit visit) const {
    // With 800 entries, 100 candidates cause a sweep and 99 do not. Both ways pass the same place
    // for an entry, so the final order does not depend on the choice.
    if (positions_.size() * 8 >= entries) {
      for (std::uint32_t p = 0; p < entries; ++p) {
        if (collected_[p] != 0) visit(p, collected_[p] - 1);
      }
    } else {
      for (std::uint32_t i = 0; i < positions_.size(); ++i) visit(positions_[i], i);
    }
  }

 private:
  std::vector<std::uint32_t>& collected_;
  std::vector<std::uint32_t>& positions_;
};

// The order of the sources matters: a candidate's place is set by the first source that adds it,
// and that place breaks the last ties between hits.
void collect_candidates(const ProductSearchIndex& index, const ProductQuery& query, const QueryMatches& matches,
                        const std::vector<bool>& category_matches, CandidateList& candidates) {
  for (std::size_t k = 0; k < query.key.tokens.size(); ++k) {
    for (std::uint32_t t = 0; t < index.terms.size(); ++t) {
      if (matches.term(k, t).score <= 0) continue;
      for (const auto p : index.term_postings[t]) candidates.add(p);
    }
  }
  for (std::size_t c = 0; c < index.category_keys.size(); ++c) {
    if (!category_matches[c]) continue;
    for (const auto p : index.category_postings[c]) candidates.add(p);
  }
  for (const auto& unit : index.unit_name_keys) {
    if (matches.unit_name_matches(unit.name)) candidates.add(unit.entry);
  }
  // A text with a non-ASCII character cannot be part of an all-ASCII code, so the code lookups are
  // skipped if the index has no other kind.
  if (query.is_ascii || index.has_non_ascii_code) {
    const std::string_view t = query.text;
    const std::string_view z = query.stripped_text;
    // The exact owner of the code is added before the scan's finds, and so precedes those among
    // equal hits.
    if (const auto found = index.codes.find(query.text); found != index.codes.end()) candidates.add(found->second.entry);
    // A text of zeros such as "000" strips to nothing and names no particular code here.
    if (!z.empty()) {
      if (const auto found = index.stripped_codes.find(query.stripped_text); found != index.stripped_codes.end()) {
        candidates.add(found->second.entry);
      }
    }
    for (const auto p : code_scan_entries(index, t, z)) {
      // add would refuse a duplicate anyway; testing first avoids reading the entry.
      if (candidates.has(p)) continue;
      if (!query.is_ascii && index.entries[p].codes_all_ascii) continue;
      candidates.add(p);
    }
  }
}

// Copies the rows of the page.
template <class Position>
nlohmann::ordered_json page_items(const ProductSearchIndex& index, const std::vector<Position>& list,
                                  std::optional<std::uint64_t> offset, std::optional<std::uint64_t> limit,
                                  std::uint32_t (*position_of)(const Position&)) {
  const PageRange page = select_page(list.size(), offset, limit);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  items.get_ref<nlohmann::ordered_json::array_t&>().reserve(page.length);
  for (std::size_t i = page.start; i < page.start + page.length; ++i) {
    // Rows are unpacked for the page alone, so a long result list costs no more here than a short
    // one.
    items.push_back(row_object(index.entries[position_of(list[i])].row));
  }
  return items;
}

// These two let page_items serve both scored hits and plain positions.
std::uint32_t hit_position(const RankedHit& ranked) { return ranked.hit.entry; }
std::uint32_t plain_position(const std::uint32_t& p) { return p; }

// Puts the elements up to the end of the page in order; `less` is a strict
// total order (it ends on the place in the list), so the outcome is that of
// a stable sort of the whole list.
template <class T, class Less>
void order_page(std::vector<T>& list, Less less, std::optional<std::uint64_t> offset,
                std::optional<std::uint64_t> limit) {
  // The same range as in page_items, given the same offset and limit, so the part put in order
  // covers the part copied.
  const PageRange page = select_page(list.size(), offset, limit);
  if (page.length == 0) return;
  const std::size_t end = page.start + page.length;
  if (end == list.size()) {
    std::ranges::sort(list, less);
  } else {
    // For a page starting at 20 with length 10, the first 30 elements are put in order. The rest
    // stay in no particular order, and just their number is used afterwards.
    std::ranges::partial_sort(list, list.begin() + static_cast<std::ptrdiff_t>(end), less);
  }
}

}  // namespace

// Turns the filter text into a kind and a value. A text that is no keyword and lacks the "type:"
// beginning is taken as a category name, an empty one included, so callers must turn empty into
// "all" first. The favourites are kept by pointer and must outlive the filter.
ProductFilter::ProductFilter(std::string_view filter, const std::unordered_set<std::string>* favorites,
                             bool only_pos_visible, bool include_inactive)
    : favorites_(favorites), only_pos_visible_(only_pos_visible), include_inactive_(include_inactive) {
  if (filter == "inactive") {
    kind_ = Kind::inactive;
  } else if (filter == "favorites") {
    kind_ = Kind::favorites;
  } else if (filter.size() >= 5 && filter.starts_with("type:")) {
    value_ = filter.substr(5);
    // "type:weighted" gets its own kind because it also accepts entries flagged as weighted whose
    // product type is something else.
    kind_ = value_ == "weighted" ? Kind::weighted : Kind::type;
  } else if (filter != "all") {
    kind_ = Kind::category;
    value_ = filter;
  }
}

bool ProductFilter::passes(const ProductSearchEntry& entry) const {
  // Visibility is tested before the kind, so it also limits the inactive and favourites filters.
  if (only_pos_visible_ && !entry.is_pos_visible) return false;
  // This filter asks for inactive entries itself, so include_inactive has no effect on it.
  if (kind_ == Kind::inactive) return !entry.is_active;
  const bool active_enough = include_inactive_ || entry.is_active;
  // Without a favourites set, every entry that is active enough passes.
  if (kind_ == Kind::favorites) return active_enough && (favorites_ == nullptr || favorites_->contains(entry.id));
  if (!active_enough) return false;
  switch (kind_) {
    case Kind::weighted: return entry.is_weighted || entry.product_type == "weighted";
    case Kind::type: return entry.product_type == value_;
    case Kind::category: return entry.category == value_;
    default: return true;
  }
}

// The result runs parallel to the category keys, so an entry's category_index can be used on it
// directly.
std::vector<bool> match_category_keys(const std::vector<SearchKey>& category_keys, const SearchKey& query) {
  std::vector<bool> matches;
  matches.reserve(category_keys.size());
  for (const auto& key : category_keys) matches.push_back(search_key_matches(key, query));
  return matches;
}

SortMode sort_mode_of(std::string_view mode) {
  if (mode == "name") return SortMode::name;
  if (mode == "price-asc") return SortMode::price_ascending;
  if (mode == "price-desc") return SortMode::price_descending;
  // An unknown mode is not an error; the order then falls to the other keys.
  return SortMode::none;
}

// Returns 0 for ties and for no sort mode. Callers must then compare places themselves to get a
// strict order.
int compare_products_by_sort_order(const ProductSearchEntry& a, const ProductSearchEntry& b, SortMode mode) {
  switch (mode) {
    case SortMode::name:
      if (const int c = compare_bytes(a.name_key.normalized, b.name_key.normalized); c != 0) return c;
      return compare_bytes(a.product_name, b.product_name);
    case SortMode::price_ascending: return compare_prices(a.sale_price, b.sale_price, false);
    case SortMode::price_descending: return compare_prices(a.sale_price, b.sale_price, true);
    default: return 0;
  }
}

nlohmann::ordered_json search_products(const ProductSearchIndex& index, const ProductSearchParams& params) {
  const SearchTimer timer;
  const std::string_view query = core::trim_unicode_white_space(params.query);
  std::string_view filter = params.category_filter ? core::trim_unicode_white_space(*params.category_filter) : "";
  if (filter.empty()) filter = "all";
  const SortMode sort_mode = sort_mode_of(params.sort_order ? core::trim_unicode_white_space(*params.sort_order) : "");
  const auto* favorites = params.favorite_ids ? &*params.favorite_ids : nullptr;
  const ProductFilter product_filter(filter, favorites, params.only_pos_visible, params.include_inactive);
  auto passes = [&](const ProductSearchEntry& entry) { return product_filter.passes(entry); };
  const auto& entries = index.entries;

  if (query.empty()) {
    std::vector<std::uint32_t>& positions = scratch().positions;
    positions.clear();
    for (std::uint32_t p = 0; p < entries.size(); ++p) {
      if (passes(entries[p])) positions.push_back(p);
    }
    // The favourites filter ignores the sort mode: entries follow the given favourite order, or
    // stay in index order if there is none.
    if (product_filter.favorites_only()) {
      if (params.favorite_order) {
        const auto& order = *params.favorite_order;
        auto position = [&](std::uint32_t p) {
          const auto found = order.find(entries[p].id);
          // Unlisted favourites share one large position, so they follow those listed below it and
          // keep index order among themselves.
          return found == order.end() ? unlisted_favorite_position : found->second;
        };
        order_page(
            positions,
            [&](std::uint32_t a, std::uint32_t b) {
              const auto pa = position(a);
              const auto pb = position(b);
              return pa != pb ? pa < pb : a < b;
            },
            params.offset, params.limit);
      }
    } else if (sort_mode != SortMode::none) {
      order_page(
          positions,
          [&](std::uint32_t a, std::uint32_t b) {
            const int c = compare_products_by_sort_order(entries[a], entries[b], sort_mode);
            return c != 0 ? c < 0 : a < b;
          },
          params.offset, params.limit);
    }
    auto items = page_items(index, positions, params.offset, params.limit, plain_position);
    // The count is of everything that passed the filter, not of the page.
    return native_search_results(std::move(items), positions.size(), timer.elapsed_ms());
  }

  const ProductQuery parsed = parse_product_query(query);
  const std::vector<bool> category_matches = match_category_keys(index.category_keys, parsed.key);
  // The term matches are shared by the collection and the scoring below.
  const QueryMatches matches(index, parsed);
  Scratch& lists = scratch();
  // Must live until scoring is done, since its destructor wipes the marks that each reads.
  CandidateList candidates(lists, entries.size());
  collect_candidates(index, parsed, matches, category_matches, candidates);
  std::vector<RankedHit>& hits = lists.hits;
  hits.clear();
  hits.reserve(candidates.positions().size());
  candidates.each(entries.size(), [&](std::uint32_t p, std::uint32_t place) {
    const auto& entry = entries[p];
    if (!passes(entry)) return;
    const bool is_favourite = favorites != nullptr && favorites->contains(entry.id);
    // An entry without a category has no place in category_matches, so the index is tested before
    // it is used.
    const bool category_matched = entry.category_index != no_position && category_matches[entry.category_index];
    const std::int32_t score = score_product(index, entry, parsed, is_favourite, category_matched, &matches);
    // Being a candidate is not enough: a score below 1 drops the entry, and it is not counted
    // either.
    if (score >= 1) hits.push_back({{p, score}, place});
  });
  order_page(
      hits,
      [&](const RankedHit& a, const RankedHit& b) {
        // The sort mode decides only between equal scores: of two hits scoring 80, ascending price
        // puts 2.50 before 3.00, but it cannot move either past a hit with another score.
        if (a.hit.score != b.hit.score) return compare_hits_by_score(a.hit, b.hit);
        const int c = compare_products_by_sort_order(entries[a.hit.entry], entries[b.hit.entry], sort_mode);
        return c != 0 ? c < 0 : a.order < b.order;
      },
      params.offset, params.limit);
  auto items = page_items(index, hits, params.offset, params.limit, hit_position);
  return native_search_results(std::move(items), hits.size(), timer.elapsed_ms());
}

// Tries the code as given, then without leading zeros, so an exact owner wins over one that
// differs by zeros. If "00123" is unknown, "123" is sought among the stripped codes. A code of
// zeros alone gets no second try.
nlohmann::ordered_json lookup_barcode(const ProductSearchIndex& index, std::string_view code) {
  const std::string query = code_text(code);
  const CodeTarget* target = nullptr;
  if (const auto found = index.codes.find(query); found != index.codes.end()) {
    target = &found->second;
  } else if (const std::string_view stripped = strip_leading_zeros(query); !stripped.empty()) {
    if (const auto again = index.stripped_codes.find(std::string(stripped)); again != index.stripped_codes.end()) {
      target = &again->second;
    }
  }
  // No match gives a JSON null, not an empty object.
  if (target == nullptr) return nullptr;
  const auto& entry = index.entries[target->entry];
  nlohmann::ordered_json match = object_of_size(3);
  match["product"] = row_object(entry.row);
  // The member is present even when no unit matched, and is then null.
  match["matched_unit"] = target->unit == no_position ? nlohmann::ordered_json() : row_object(entry.units[target->unit]);
  switch (target->kind) {
    case CodeKind::barcode:
    // Additional barcodes are reported under the same name as the main one, so the answer does not
    // tell them apart.
    case CodeKind::additional_barcode:
      match["match_kind"] = "barcode";
      break;
    case CodeKind::unit_barcode:
      match["match_kind"] = "unit_barcode";
      break;
    case CodeKind::scale_item_code:
      match["match_kind"] = "scale_item_code";
      break;
  }
  return match;
}

}  // namespace kesto::offline::search
