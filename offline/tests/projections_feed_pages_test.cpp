// The operations feed on a generated shop against the feed built from
// every row read whole: each section's query, the pending overlay over all
// of its rows, every entry with its item, one stable sort and the page. The
// answers must be the same object, whatever the filters and the page.

#include <gtest/gtest.h>

#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/projections/operations_feed.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "projections/feed_sections.hpp"
#include "shop_fixture.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// The feed of every row read whole, as one list sorted once.
json whole_rows_feed(ReadSnapshot& snapshot, const LocalOperationsParams& params) {
  // The same list of jobs feeds the overlay here and the merge below, so both see one state of the
  // outbox.
  auto ops = load_pending_outbox_ops(snapshot);
  EXPECT_TRUE(ops.has_value());
  PendingOverlay overlay = compute_pending_op_effects(*ops);
  IdNameMap funds;
  auto fund_rows = run_projection_query(snapshot, "SELECT id, fund_name FROM \"funds\"");
  EXPECT_TRUE(fund_rows.has_value());
  // The query has no is_deleted condition, so deleted funds keep naming their documents. A row
  // whose id has no text form is skipped.
  for (const auto& row : *fund_rows) {
    if (auto id = json_value_text(member(row, "id"))) funds[*id] = row_text(row, "fund_name");
  }
  const OperationFeedFilter filter = make_feed_filter(params, feed_today(params));
  std::vector<OperationFeedEntry> entries;
  for (const auto& section : detail::feed_sections()) {
    if (!params_select_section(params, section.type_word)) continue;
    auto rows = run_projection_query_of(snapshot, section.query, section.columns);
    EXPECT_TRUE(rows.has_value()) << section.table;
    // Edits go onto the stored rows first. The merge then takes the edited rows together with the
    // jobs, so its result is what the entries are built from.
    auto edited = apply_pending_edits(overlay, std::move(*rows), section.table_key, false);
    for (const auto& row : merge_pending_rows(std::move(edited), *ops, section.table_key, section.date_column, &overlay)) {
      OperationFeedEntry entry = section.entry(row, funds, true);
      // The filter sees a finished entry, after the overlay has changed it, so a pending cancel or
      // edit counts in the match.
      if (operation_entry_matches(filter, entry)) entries.push_back(std::move(entry));
    }
  }
  // Entries arrive here section by section. The sort keeps that order among equal times, so the
  // order of feed_sections() is part of the answer.
  return feed_page_result(std::move(entries), feed_page(params), feed_page_size(params));
}

// One generated shop serves the whole suite, so tests here must read it and leave it unchanged.
class FeedPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    file_ = new std::filesystem::path(*folder_ / "shop.db");
    ASSERT_TRUE(kesto::testing::write_shop_fixture(*file_, {.seed = 41, .documents = 5000, .jobs = 1000}).has_value());
  }
  static void TearDownTestSuite() {
    // The path is the key to the registry, so the pools are taken and shut down before file_ and
    // the folder holding the database are deleted.
    if (auto pools = db::take_database_pools(*file_)) db::shutdown_pool_pair(*pools);
    delete file_;
    delete folder_;
  }
  static inline testing::TempFolder* folder_ = nullptr;
  static inline std::filesystem::path* file_ = nullptr;
};

TEST_F(FeedPages, EveryRequestGivesTheAnswerOfTheWholeRows) {
  // Pins today to 2024-06-30 for each request, so the "month" range does not depend on the day the
  // test runs.
  const auto with = [](auto change) {
    LocalOperationsParams params;
    params.today_iso = "2024-06-30";
    change(params);
    return params;
  };
  std::vector<LocalOperationsParams> requests = {
      with([](auto&) {}),
      with([](auto& p) { p.page = 3; p.page_size = 7; }),
      with([](auto& p) { p.page_size = 100000; }),
      with([](auto& p) { p.page = 1000000; }),
      with([](auto& p) { p.method = "cash"; p.page_size = 50; }),
      with([](auto& p) { p.method = "credit"; p.page = 2; }),
      with([](auto& p) { p.status = "cancelled"; p.page_size = 500; }),
      with([](auto& p) { p.status = "active"; p.page = 5; }),
      with([](auto& p) { p.date_range = "month"; p.page_size = 200; }),
      with([](auto& p) { p.date_from = "2024-02-01"; p.date_to = "2024-03-31"; p.page = 2; p.page_size = 40; }),
      with([](auto& p) { p.search = "احمد"; p.page_size = 300; }),
      with([](auto& p) { p.search = "150"; }),
      with([](auto& p) { p.search = "أحمد"; p.type = "payment"; p.page_size = 1000; }),
  };
  // Adds a second page of 25 for each type, so a section is also paged alone, without others mixed
  // into its order.
  for (const char* type : {"sale", "sale_return", "purchase_return", "payment", "purchase", "supplier_payment",
                           "expense", "transfer"}) {
    requests.push_back(with([&](auto& p) { p.type = type; p.page_size = 25; p.page = 2; }));
  }
  for (const auto& params : requests) {
    // Both answers are read from one snapshot, so a difference can come only from how they are
    // computed.
    auto snapshot = ReadSnapshot::begin(*file_);
    ASSERT_TRUE(snapshot.has_value());
    auto answer = local_operations(*snapshot, params);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const json expected = whole_rows_feed(*snapshot, params);
    // Two empty feeds would compare equal and prove nothing. The count covers all matches and not
    // just the page, so the request for page 1000000 must pass this too.
    EXPECT_GT(expected["count"].get<std::uint64_t>(), 0u) << params.type.value_or("") << params.search.value_or("");
    EXPECT_EQ(*answer, expected) << params.type.value_or("") << params.search.value_or("") << params.page.value_or(1);
  }
}

}  // namespace
}  // namespace kesto::offline::projections
