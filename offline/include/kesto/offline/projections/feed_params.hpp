#pragma once
// The request of the operations feed (`local_operations`), the filter made
// from it, the record kept per candidate item, and the test that keeps or
// drops a candidate.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "kesto/offline/projections/pending_rows.hpp"

namespace kesto::offline::projections {

// Every field as sent; absent when missing or null. Readers trim.
struct LocalOperationsParams {
  std::optional<std::uint64_t> page;
  std::optional<std::uint64_t> page_size;
  std::optional<std::string> search;
  std::optional<std::string> type;
  std::optional<std::string> method;
  std::optional<std::string> status;
  std::optional<std::string> date_range;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::string> today_iso;
};

inline constexpr std::uint64_t kDefaultFeedPageSize = 20;

// At least 1: absent and 0 give 1.
std::uint64_t feed_page(const LocalOperationsParams& params);
// At least 1: absent gives 20, 0 gives 1.
std::uint64_t feed_page_size(const LocalOperationsParams& params);

// Whether the trimmed `type` selects the section of `word`: absent, blank,
// "all" or exactly the word.
bool params_select_section(const LocalOperationsParams& params, std::string_view word);
// The sales section's test.
bool type_filter_admits_sales(const LocalOperationsParams& params);

struct FeedSearch {
  std::string lowered;  // the trimmed search, lower-cased as a whole
  std::string folded;   // normalize_search_text of the trimmed search
  // The texts already tried (the first few thousand), each with whether it
  // holds the search: names and notes come back row after row, and casing
  // and folding them is most of a search's cost.
  mutable std::unordered_map<std::string, bool, RowKeyHash, std::equal_to<>> tried;
};

struct OperationFeedFilter {
  std::optional<std::string> method;
  std::optional<std::string> status;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<FeedSearch> search;
};

// The filter of a request; `today` is the date presets' today.
OperationFeedFilter make_feed_filter(const LocalOperationsParams& params, const std::string& today);

// The request's today: its today_iso when that begins with a date, else
// today's date in UTC.
std::string feed_today(const LocalOperationsParams& params);

// One candidate item of the feed.
struct OperationFeedEntry {
  std::string date;
  std::string method;
  std::string counterparty;
  std::string note;
  std::string internal_note;
  std::string recipient;
  std::string amount;  // two fraction digits
  std::int64_t time_key = 0;
  nlohmann::json item;
  bool is_cancelled = false;
};

// Method, status, date window and search (the amount, or one of the
// texts lower-cased or folded, holds it).
bool operation_entry_matches(const OperationFeedFilter& filter, const OperationFeedEntry& entry);

}  // namespace kesto::offline::projections
