#include "kesto/offline/projections/operations_feed.hpp"

#include <algorithm>
#include <limits>

#include "feed_sections.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Fund id text -> fund_name, deleted funds included; the later row of a
// repeated id wins.
Result<IdNameMap> load_fund_names(ReadSnapshot& snapshot) {
  IdNameMap names;
  auto exists = sqlite_table_exists(snapshot, "funds");
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return names;
  auto rows = run_projection_query(snapshot, "SELECT id, fund_name FROM \"funds\"");
  if (!rows) return std::unexpected(std::move(rows.error()));
  for (const auto& row : *rows) {
    if (auto id = json_value_text(member(row, "id"))) names[std::move(*id)] = row_text(row, "fund_name");
  }
  return names;
}

std::uint64_t saturating_add_u64(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul_u64(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
  return product;
}

// Adds the time since the previous lap to one part of the timings; does
// nothing without timings.
class StopWatch {
 public:
  explicit StopWatch(FeedTimings* timings) : timings_(timings) {
    if (timings_ != nullptr) last_ = std::chrono::steady_clock::now();
  }
  void lap(std::chrono::nanoseconds FeedTimings::*part) {
    if (timings_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    timings_->*part += now - last_;
    last_ = now;
  }

 private:
  FeedTimings* timings_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::vector<json> feed_page_objects(std::vector<OperationFeedEntry> entries, std::uint64_t skip, std::uint64_t take) {
  std::vector<json> items;
  const std::uint64_t count = entries.size();
  const std::uint64_t end = skip >= count ? skip : skip + std::min(take, count - skip);
  for (std::uint64_t i = skip; i < end; ++i) items.push_back(std::move(entries[i].item));
  return items;
}

namespace {

// Positions of the entries, newest first; equal time keys keep their order.
std::vector<std::size_t> newest_first(const std::vector<std::int64_t>& time_keys) {
  std::vector<std::size_t> order(time_keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return time_keys[a] > time_keys[b]; });
  return order;
}

struct PageWindow {
  std::uint64_t start = 0;  // saturated, may lie past the entries
  std::uint64_t end = 0;
};

PageWindow page_window(std::uint64_t page, std::uint64_t page_size) {
  const std::uint64_t start = saturating_mul_u64(page - 1, page_size);
  return {start, saturating_add_u64(start, page_size)};
}

json page_answer(std::uint64_t count, std::uint64_t page, std::uint64_t page_size, const PageWindow& window,
                 json results) {
  // Rounded up without forming count + page_size - 1.
  const std::uint64_t pages = count / page_size + (count % page_size != 0 ? 1 : 0);
  json answer = json::object();
  answer["count"] = count;
  answer["page"] = page;
  answer["page_size"] = page_size;
  answer["total_pages"] = pages == 0 ? 1 : pages;
  answer["next"] = window.end < count ? json(core::str_cat("page=", page + 1)) : json(nullptr);
  answer["previous"] = page >= 2 ? json(core::str_cat("page=", page - 1)) : json(nullptr);
  answer["results"] = std::move(results);
  answer["offline_estimate"] = true;
  return answer;
}

// An entry that passed the filters, with what it needs to build its item.
struct Candidate {
  const detail::FeedSection* section;
  const ProjectionRow* row;
};

}  // namespace

json feed_page_result(std::vector<OperationFeedEntry> entries, std::uint64_t page, std::uint64_t page_size) {
  std::vector<std::int64_t> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.push_back(entry.time_key);
  const auto order = newest_first(keys);
  const PageWindow window = page_window(page, page_size);
  json results = json::array();
  for (std::uint64_t i = window.start; i < std::min<std::uint64_t>(window.end, order.size()); ++i) {
    results.push_back(std::move(entries[order[i]].item));
  }
  return page_answer(entries.size(), page, page_size, window, std::move(results));
}

Result<json> local_operations(ReadSnapshot& snapshot, const LocalOperationsParams& params, FeedTimings* timings) {
  StopWatch watch(timings);
  const std::uint64_t page = feed_page(params);
  const std::uint64_t page_size = feed_page_size(params);
  auto ops = load_pending_outbox_ops(snapshot);
  if (!ops) return std::unexpected(std::move(ops.error()));
  PendingOverlay overlay = compute_pending_op_effects(*ops);
  watch.lap(&FeedTimings::overlay);
  auto fund_names = load_fund_names(snapshot);
  if (!fund_names) return std::unexpected(std::move(fund_names.error()));
  const OperationFeedFilter filter = make_feed_filter(params, feed_today(params));
  watch.lap(&FeedTimings::sql);

  // The rows stay until the page's items are built from them.
  std::vector<std::vector<ProjectionRow>> section_rows;
  std::vector<Candidate> candidates;
  std::vector<std::int64_t> time_keys;
  for (const auto& section : detail::feed_sections()) {
    if (!params_select_section(params, section.type_word)) continue;
    auto exists = sqlite_table_exists(snapshot, section.table);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) continue;
    auto rows = run_projection_query_of(snapshot, section.query, section.columns);
    if (!rows) return std::unexpected(std::move(rows.error()));
    watch.lap(&FeedTimings::sql);
    auto edited = apply_pending_edits(overlay, std::move(*rows), section.table_key, false);
    section_rows.push_back(
        merge_pending_rows(std::move(edited), *ops, section.table_key, section.date_column, &overlay));
    watch.lap(&FeedTimings::overlay);
    for (const auto& row : section_rows.back()) {
      const OperationFeedEntry entry = section.entry(row, *fund_names, false);
      watch.lap(&FeedTimings::items);
      if (operation_entry_matches(filter, entry)) {
        candidates.push_back({&section, &row});
        time_keys.push_back(entry.time_key);
      }
      watch.lap(&FeedTimings::filters);
    }
  }
  const auto order = newest_first(time_keys);
  const PageWindow window = page_window(page, page_size);
  json results = json::array();
  for (std::uint64_t i = window.start; i < std::min<std::uint64_t>(window.end, order.size()); ++i) {
    const Candidate& candidate = candidates[order[i]];
    results.push_back(candidate.section->entry(*candidate.row, *fund_names, true).item);
  }
  json answer = page_answer(candidates.size(), page, page_size, window, std::move(results));
  watch.lap(&FeedTimings::sort);
  return answer;
}

Result<json> local_operations(const std::filesystem::path& database_path, const LocalOperationsParams& params) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  auto snapshot = ReadSnapshot::begin(*pools->read);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_operations(*snapshot, params);
}

}  // namespace kesto::offline::projections
