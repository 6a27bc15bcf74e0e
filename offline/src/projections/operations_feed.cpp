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

}  // namespace

std::vector<json> feed_page_objects(std::vector<OperationFeedEntry> entries, std::uint64_t skip, std::uint64_t take) {
  std::vector<json> items;
  const std::uint64_t count = entries.size();
  const std::uint64_t end = skip >= count ? skip : skip + std::min(take, count - skip);
  for (std::uint64_t i = skip; i < end; ++i) items.push_back(std::move(entries[i].item));
  return items;
}

json feed_page_result(std::vector<OperationFeedEntry> entries, std::uint64_t page, std::uint64_t page_size) {
  std::stable_sort(entries.begin(), entries.end(), [](const OperationFeedEntry& a, const OperationFeedEntry& b) {
    return a.time_key > b.time_key;
  });
  const std::uint64_t count = entries.size();
  // Rounded up without forming count + page_size - 1.
  const std::uint64_t pages = count / page_size + (count % page_size != 0 ? 1 : 0);
  const std::uint64_t start = saturating_mul_u64(page - 1, page_size);
  const std::uint64_t end = saturating_add_u64(start, page_size);
  json results = json::array();
  if (start < count) {
    for (auto& item : feed_page_objects(std::move(entries), start, page_size)) results.push_back(std::move(item));
  }
  json answer = json::object();
  answer["count"] = count;
  answer["page"] = page;
  answer["page_size"] = page_size;
  answer["total_pages"] = pages == 0 ? 1 : pages;
  answer["next"] = end < count ? json(core::str_cat("page=", page + 1)) : json(nullptr);
  answer["previous"] = page >= 2 ? json(core::str_cat("page=", page - 1)) : json(nullptr);
  answer["results"] = std::move(results);
  answer["offline_estimate"] = true;
  return answer;
}

Result<json> local_operations(ReadSnapshot& snapshot, const LocalOperationsParams& params) {
  const std::uint64_t page = feed_page(params);
  const std::uint64_t page_size = feed_page_size(params);
  auto ops = load_pending_outbox_ops(snapshot);
  if (!ops) return std::unexpected(std::move(ops.error()));
  PendingOverlay overlay = compute_pending_op_effects(*ops);
  auto fund_names = load_fund_names(snapshot);
  if (!fund_names) return std::unexpected(std::move(fund_names.error()));
  const OperationFeedFilter filter = make_feed_filter(params, feed_today(params));

  std::vector<OperationFeedEntry> entries;
  for (const auto& section : detail::feed_sections()) {
    if (!params_select_section(params, section.type_word)) continue;
    auto exists = sqlite_table_exists(snapshot, section.table);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) continue;
    auto rows = run_projection_query(snapshot, section.query);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto edited = apply_pending_edits(overlay, std::move(*rows), section.table_key, false);
    auto merged = merge_pending_rows(std::move(edited), *ops, section.table_key, section.date_column, &overlay);
    for (const auto& row : merged) {
      OperationFeedEntry entry = section.entry(row, *fund_names);
      if (operation_entry_matches(filter, entry)) entries.push_back(std::move(entry));
    }
  }
  return feed_page_result(std::move(entries), page, page_size);
}

Result<json> local_operations(const std::filesystem::path& database_path, const LocalOperationsParams& params) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  auto snapshot = ReadSnapshot::begin(*pools->read);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_operations(*snapshot, params);
}

}  // namespace kesto::offline::projections
