#include "kesto/offline/projections/operations_feed.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

#include "feed_sections.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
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

// An entry that passed the filters: where it sorts, and its row when the
// outbox reaches it (the others are read again for the page). Within a
// section the rows of pending creates come first, then the mirror rows in
// rowid order.
struct Ranked {
  std::int64_t time_key;
  std::uint32_t section;
  bool mirrored;
  std::int64_t order;  // the create's position, or the mirror row's rowid
  std::int32_t kept;   // index of its row among the kept ones, -1 for a mirror row read again
};

bool newer(const Ranked& a, const Ranked& b) {
  if (a.time_key != b.time_key) return a.time_key > b.time_key;
  if (a.section != b.section) return a.section < b.section;
  if (a.mirrored != b.mirrored) return !a.mirrored;
  return a.order < b.order;
}

constexpr std::string_view kQueryFailed = "SQLite projection query failed: ";

// The columns by which the outbox names a row.
constexpr std::array<std::string_view, 2> kKeyColumns = {"id", "client_uuid"};

// The section's rows with those rowids (ascending, all present), as its
// query gives them.
Result<std::vector<ProjectionRow>> rows_by_rowid(ReadSnapshot& snapshot, const detail::FeedSection& section,
                                                 std::span<const std::int64_t> rowids) {
  std::vector<ProjectionRow> rows;
  rows.reserve(rowids.size());
  for (const auto& list : rowid_lists(rowids)) {
    const std::string sql =
        detail::feed_section_sql(section, section.select, core::str_cat(" AND ", section.alias, ".rowid IN (", list, ")"));
    auto chunk = run_projection_query_of(snapshot, sql, section.columns);
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    for (auto& row : *chunk) rows.push_back(std::move(row));
  }
  return rows;
}

// The section's statement reading, after the rowid, the id and client_uuid
// (NULL where the table has none) and then the rest of `wanted` that its
// query gives; the query itself is prepared first, so that a table it
// cannot read fails as the query does.
Result<db::Statement> lean_statement(ReadSnapshot& snapshot, const detail::FeedSection& section,
                                     std::span<const std::string_view> wanted) {
  auto full = snapshot.connection().prepare(section.query);
  if (!full) return fail(core::str_cat(kQueryFailed, full.error().message));
  std::unordered_set<std::string_view> present;
  for (int column = 0; column < sqlite3_column_count(full->get()); ++column) {
    if (const char* name = sqlite3_column_name(full->get(), column)) present.insert(name);
  }
  const auto column_of = [&](std::string_view column) {
    if (column == section.joined_name) return core::str_cat(", ", section.joined_expression, " AS ", column);
    return core::str_cat(", ", section.alias, ".\"", column, '"');
  };
  std::string select = core::str_cat(section.alias, ".rowid");
  for (const auto key : kKeyColumns) select += present.contains(key) ? column_of(key) : std::string(", NULL");
  for (const auto column : wanted) {
    if (present.contains(column) && std::ranges::find(kKeyColumns, column) == kKeyColumns.end()) {
      select += column_of(column);
    }
  }
  auto lean = snapshot.connection().prepare(detail::feed_section_sql(section, select, ""));
  if (!lean) return fail(core::str_cat(kQueryFailed, lean.error().message));
  return std::move(*lean);
}

// The entry of a row as far as the method, status and date filters and the
// order read it (no search texts, no item).
OperationFeedEntry sorting_entry(const detail::FeedSection& section, const ProjectionRow& row) {
  detail::SortFields fields = section.sort(row);
  OperationFeedEntry entry;
  entry.time_key = core::parse_timestamp_micros(fields.date);
  entry.date = std::move(fields.date);
  entry.method = std::move(fields.method);
  entry.is_cancelled = fields.is_cancelled;
  return entry;
}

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

// Every included section is read through a statement of the few columns
// the filters and the order look at; the rows the outbox reaches (by id or
// client_uuid) and the rows of pending creates go through the overlay whole
// and are kept; the items are built for the page alone, the other rows read
// again by rowid.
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

  const auto& sections = detail::feed_sections();
  std::vector<Ranked> ranked;
  std::vector<ProjectionRow> kept;
  for (std::uint32_t index = 0; index < sections.size(); ++index) {
    const auto& section = sections[index];
    if (!params_select_section(params, section.type_word)) continue;
    auto exists = sqlite_table_exists(snapshot, section.table);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) continue;
    const auto keys = pending_row_keys(overlay, *ops, section.table_key);
    auto stmt = lean_statement(snapshot, section, filter.search ? section.columns : section.sort_columns);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    std::vector<std::int64_t> reached_rowids;
    // One object refilled row by row: its members are the statement's columns.
    ProjectionRow row = json::object();
    std::vector<json*> slots;
    for (int column = 3; column < sqlite3_column_count(stmt->get()); ++column) {
      slots.push_back(&row[sqlite3_column_name(stmt->get(), column)]);
    }
    while (true) {
      auto more = stmt->step();
      if (!more) return fail(core::str_cat(kQueryFailed, more.error().message));
      if (!*more) break;
      const std::int64_t rowid = sqlite3_column_int64(stmt->get(), 0);
      if (row_keys_reached(*stmt, 1, 2, keys)) {
        reached_rowids.push_back(rowid);
        continue;
      }
      for (std::size_t i = 0; i < slots.size(); ++i) *slots[i] = db::column_to_json(*stmt, static_cast<int>(i) + 3);
      const OperationFeedEntry entry = filter.search ? section.entry(row, *fund_names, false) : sorting_entry(section, row);
      watch.lap(&FeedTimings::items);
      if (operation_entry_matches(filter, entry)) ranked.push_back({entry.time_key, index, true, rowid, -1});
      watch.lap(&FeedTimings::filters);
    }
    watch.lap(&FeedTimings::sql);
    auto rows = rows_by_rowid(snapshot, section, reached_rowids);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto edited = apply_pending_edits(overlay, std::move(*rows), section.table_key, false);
    auto merged = merge_pending_rows(std::move(edited), *ops, section.table_key, section.date_column, &overlay);
    watch.lap(&FeedTimings::overlay);
    const std::size_t creates = merged.size() - reached_rowids.size();
    for (std::size_t i = 0; i < merged.size(); ++i) {
      const OperationFeedEntry entry =
          filter.search ? section.entry(merged[i], *fund_names, false) : sorting_entry(section, merged[i]);
      if (!operation_entry_matches(filter, entry)) continue;
      const bool mirrored = i >= creates;
      ranked.push_back({entry.time_key, index, mirrored,
                        mirrored ? reached_rowids[i - creates] : static_cast<std::int64_t>(i),
                        static_cast<std::int32_t>(kept.size())});
      kept.push_back(std::move(merged[i]));
    }
    watch.lap(&FeedTimings::items);
  }

  const PageWindow window = page_window(page, page_size);
  const std::size_t shown_end = static_cast<std::size_t>(std::min<std::uint64_t>(window.end, ranked.size()));
  const std::size_t shown_start = static_cast<std::size_t>(std::min<std::uint64_t>(window.start, shown_end));
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown_end), ranked.end(), newer);
  watch.lap(&FeedTimings::sort);

  // The page's mirror rows outside the overlay, read whole, section by section.
  std::vector<std::vector<std::int64_t>> wanted(sections.size());
  for (std::size_t i = shown_start; i < shown_end; ++i) {
    if (ranked[i].kept < 0) wanted[ranked[i].section].push_back(ranked[i].order);
  }
  std::vector<std::unordered_map<std::int64_t, json>> page_items(sections.size());
  for (std::size_t index = 0; index < sections.size(); ++index) {
    if (wanted[index].empty()) continue;
    const auto& section = sections[index];
    std::ranges::sort(wanted[index]);
    auto rows = rows_by_rowid(snapshot, section, wanted[index]);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto flagged = merge_pending_rows(std::move(*rows), {}, section.table_key, section.date_column);
    for (std::size_t i = 0; i < flagged.size(); ++i) {
      page_items[index][wanted[index][i]] = section.entry(flagged[i], *fund_names, true).item;
    }
  }
  json results = json::array();
  for (std::size_t i = shown_start; i < shown_end; ++i) {
    const Ranked& entry = ranked[i];
    results.push_back(entry.kept >= 0
                          ? sections[entry.section].entry(kept[static_cast<std::size_t>(entry.kept)], *fund_names, true).item
                          : std::move(page_items[entry.section][entry.order]));
  }
  json answer = page_answer(ranked.size(), page, page_size, window, std::move(results));
  watch.lap(&FeedTimings::items);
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
