#pragma once
// The common end of the three searches: hits, the page cut, the timer and
// the answer record NativeSearchResults {items, total, took_ms}.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace kesto::offline::search {

struct SearchHit {
  std::uint32_t entry = 0;
  std::int32_t score = 0;
};

// Higher score first.
inline bool compare_hits_by_score(const SearchHit& a, const SearchHit& b) { return a.score > b.score; }

struct PageRange {
  std::size_t start = 0;
  std::size_t length = 0;
};

// `limit` 0 or absent: no limit. An offset at or past the end: empty page.
PageRange select_page(std::size_t count, std::optional<std::uint64_t> offset, std::optional<std::uint64_t> limit);

// A monotonic timer started once the search holds its index.
class SearchTimer {
 public:
  SearchTimer() : start_(std::chrono::steady_clock::now()) {}
  double elapsed_ms() const;

 private:
  std::chrono::steady_clock::time_point start_;
};

// An empty object with room for `members` members. The members of an
// ordered object are pairs with a constant key, which its vector copies
// (values and all) instead of moving when it grows: an answer record gets
// its room first.
nlohmann::ordered_json object_of_size(std::size_t members);

// {"items": ..., "total": ..., "took_ms": ...} in this order; took_ms is a
// floating-point number, so it is written with a decimal point.
nlohmann::ordered_json native_search_results(nlohmann::ordered_json items, std::size_t total, double took_ms);

}  // namespace kesto::offline::search
