/*
 * Turns the raw feed parameters into usable values: page numbers, the sections to show, today's
 * date and a filter that is then tested against each entry. Texts are trimmed before they are
 * compared, and blank ones mostly count as not given. The filter also carries the search's memory
 * of texts already tested, so one filter should serve one search.
 */
#include "kesto/offline/projections/feed_params.hpp"

#include <initializer_list>

#include "kesto/core/text.hpp"
#include "kesto/offline/projections/dates.hpp"

namespace kesto::offline::projections {
namespace {

// The result is a view into the parameter's own string, so whatever must last longer is copied, as
// make_feed_filter does.
std::optional<std::string_view> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return core::trim_unicode_white_space(*text);
}

bool is_blank(const std::optional<std::string>& text) { return !text || trimmed(text)->empty(); }

std::optional<std::string> prefix_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return date_prefix_of(std::string_view(*text));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The texts a search remembers at most.
constexpr std::size_t kTriedTexts = 4096;

}  // namespace

std::uint64_t feed_page(const LocalOperationsParams& params) {
  const std::uint64_t page = params.page.value_or(1);
  // Pages count from 1, so page 0 is taken as the first.
  return page == 0 ? 1 : page;
}

std::uint64_t feed_page_size(const LocalOperationsParams& params) {
  const std::uint64_t size = params.page_size.value_or(kDefaultFeedPageSize);
  return size == 0 ? 1 : size;
}

bool params_select_section(const LocalOperationsParams& params, std::string_view word) {
  const auto type = trimmed(params.type);
  return !type || type->empty() || *type == "all" || *type == word;
}

bool type_filter_admits_sales(const LocalOperationsParams& params) { return params_select_section(params, "sale"); }

// A today_iso without a leading date is treated as missing, and the current UTC date is used.
std::string feed_today(const LocalOperationsParams& params) { return today_or_utc_date(prefix_of(params.today_iso)); }

OperationFeedFilter make_feed_filter(const LocalOperationsParams& params, const std::string& today) {
  OperationFeedFilter filter;
  if (const auto method = trimmed(params.method); method && !method->empty() && *method != "all") {
    filter.method = std::string(*method);
  }
  // The status is stored as given; operation_entry_matches acts only on "active" and "cancelled",
  // so other words filter nothing.
  if (const auto status = trimmed(params.status)) filter.status = std::string(*status);
  // One non-blank bound is enough to switch date_range off. A bound that holds no date leaves its
  // side open.
  if (!is_blank(params.date_from) || !is_blank(params.date_to)) {
    filter.from = prefix_of(params.date_from);
    filter.to = prefix_of(params.date_to);
  } else if (const auto range = trimmed(params.date_range)) {
    if (*range == "today") {
      filter.from = today;
      filter.to = today;
    } else if (*range == "week") {
      // There is no upper bound, so later dates pass too. With today 2024-03-10, "week" starts at
      // 2024-03-03 and "month" at 2024-02-09.
      filter.from = date_add_days(today, -7);
    } else if (*range == "month") {
      filter.from = date_add_days(today, -30);
    }
  }
  if (const auto search = trimmed(params.search); search && !search->empty()) {
    filter.search = FeedSearch{core::lower_case_text(*search), core::normalize_search_text(*search), {}};
  }
  return filter;
}

bool operation_entry_matches(const OperationFeedFilter& filter, const OperationFeedEntry& entry) {
  // The cheap tests come first, so text is folded only for entries that pass them.
  if (filter.method && entry.method != *filter.method) return false;
  if (filter.status) {
    if (*filter.status == "active" && entry.is_cancelled) return false;
    if (*filter.status == "cancelled" && !entry.is_cancelled) return false;
  }
  if (!date_in_range(std::string_view(entry.date), filter.from, filter.to)) return false;
  if (!filter.search) return true;
  const FeedSearch& search = *filter.search;
  if (contains(entry.amount, search.lowered)) return true;
  for (const auto* text : {&entry.counterparty, &entry.note, &entry.internal_note, &entry.recipient}) {
    // The answer depends only on the text and this search, so repeated names or notes are folded
    // once. A remembered miss moves on to the next field.
    if (const auto found = search.tried.find(*text); found != search.tried.end()) {
      if (found->second) return true;
      continue;
    }
    // An empty folded search would be found in every text, hence the check before it is used.
    const bool holds = contains(core::lower_case_text(*text), search.lowered) ||
                       (!search.folded.empty() && contains(core::normalize_search_text(*text), search.folded));
    // Once the memory is full, new texts are still tested but no longer stored.
    if (search.tried.size() < kTriedTexts) search.tried.emplace(*text, holds);
    if (holds) return true;
  }
  return false;
}

}  // namespace kesto::offline::projections
