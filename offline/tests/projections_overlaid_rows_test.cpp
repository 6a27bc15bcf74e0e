// The streamed read of a document table against the list the statements
// used to build (query, whole rows for edits, stored payment lines, edits,
// creates and cancellations): the same rows in the same order, flagged the
// same, with the same differences left in the overlay; and the stored
// payment lines by the sale key they name.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "kesto/core/time.hpp"
#include "kesto/offline/db/pool.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/projections/overlaid_rows.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using testing::run;

class OverlaidRows : public testing::ProjectionShop {
 protected:
  ReadSnapshot snapshot() {
    auto pools = db::get_or_open_pools(file_);
    EXPECT_TRUE(pools.has_value());
    auto snap = ReadSnapshot::begin(*pools->read);
    EXPECT_TRUE(snap.has_value()) << snap.error();
    return std::move(*snap);
  }
};

// What a statement reads of each row (the stored payment lines of a row
// the outbox does not reach are its reader's to look up).
json seen(const ProjectionRow& row) {
  json out = json::object();
  for (const auto key : {"id", "amount", "is_pending_sync", "sync_status", "is_cancelled", "sale_date"}) {
    if (const json* value = member(row, key)) out[key] = *value;
  }
  return out;
}

TEST_F(OverlaidRows, GiveTheListsRowsInItsOrder) {
  // Stored in an order the fund's index does not keep, one stored as an integer.
  run(conn_, "INSERT INTO sales (id, client_uuid, fund, amount, payment_type, sale_date, local_pending) VALUES "
             "('s1', 'u1', '7', 10, 'cash', '2024-01-03', NULL), ('s2', 'u2', 7, 20, 'mixed', '2024-01-01', NULL), "
             "('s3', 'u3', '8', 30, 'cash', '2024-01-02', NULL), ('s4', 'u4', '7', 40, 'cash', '2024-01-02', 1), "
             "('s5', 'u5', '7', 50, 'cash', '2024-01-04', NULL), ('s6', 'u6', '7', 60, 'cash', '2024-01-05', NULL), "
             "('s7', 'u7', '7', 70, 'cash', '2024-01-05', 0)");  // read after a pending row, itself not pending
  run(conn_, "UPDATE sales SET fund = '7' WHERE id = 's3'");
  run(conn_, "INSERT INTO sale_payments (id, sale, amount, payment_method, fund) VALUES "
             "('p1', 's2', 15, 'cash', '7'), ('p2', 's2', 5, 'credit', NULL), ('p3', 's4', 40, 'cash', '7')");
  queue("sale_edit", {{"id", "s2"}, {"amount", "25.00"}}, "s2");
  queue("sale_cancel", {{"id", "s5"}}, "s5", "failed");
  queue("sale", {{"client_uuid", "job-1"}, {"fund", "7"}, {"amount", 70}, {"payment_type", "cash"}});
  queue("sale", {{"client_uuid", "u6"}, {"fund", "7"}, {"amount", 60}, {"payment_type", "cash"}});  // already mirrored
  queue("sale", {{"client_uuid", "job-2"}, {"fund", "7"}, {"amount", 80}, {"sale_date", "2024-01-06"}});
  constexpr std::array<std::string_view, 10> kColumns = {"amount",       "client_uuid", "fund",     "id",
                                                         "is_cancelled", "local_pending", "payment_type", "payments",
                                                         "sale_date",    "sync_status"};
  constexpr std::string_view kCondition = "(fund = ?1 OR fund = ?2)";

  auto snap = snapshot();
  const auto ops = load_pending_outbox_ops(snap);
  ASSERT_TRUE(ops.has_value());
  PendingOverlay listed_overlay = compute_pending_op_effects(*ops);
  auto rows = run_projection_query_of(snap, "SELECT * FROM \"sales\" WHERE (fund = ?1 OR fund = ?2) AND "
                                            "COALESCE(is_deleted, 0) = 0", kColumns, "7");
  ASSERT_TRUE(rows.has_value());
  ASSERT_TRUE(read_edited_rows_whole(snap, listed_overlay, "sales", "sale", *rows).has_value());
  auto attached = attach_sale_payment_lines(snap, std::move(*rows), kSalePaymentLineColumns);
  ASSERT_TRUE(attached.has_value());
  const auto listed = merge_pending_rows(apply_pending_edits(listed_overlay, std::move(*attached), "sale", true), *ops,
                                         "sale", "sale_date", &listed_overlay);

  PendingOverlay streamed_overlay = compute_pending_op_effects(*ops);
  std::vector<std::pair<std::int64_t, json>> streamed;
  std::vector<std::string> overlaid;
  const auto read = for_each_overlaid_row(
      snap, streamed_overlay, *ops, {"sales", "sale", "sale_date", true}, kCondition, "7", kColumns,
      [&](const ProjectionRow& row, std::int64_t place, bool through_overlay) -> Status {
        streamed.emplace_back(place, seen(row));
        if (!through_overlay) return {};
        overlaid.push_back(row_text(row, "id"));
        if (row_text(row, "id") == "s2") EXPECT_EQ(member(row, "payments")->size(), 2u);
        return {};
      });
  ASSERT_TRUE(read.has_value()) << read.error();
  std::ranges::stable_sort(streamed, [](const auto& a, const auto& b) { return a.first < b.first; });

  ASSERT_EQ(streamed.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(streamed[i].second, seen(listed[i])) << i;
  EXPECT_EQ(streamed.front().second["id"], "q5");  // the newest create first
  std::ranges::sort(overlaid);
  EXPECT_EQ(overlaid, (std::vector<std::string>{"q3", "q5", "s2", "s5", "s6"}));
  for (const bool includes : {false, true}) {
    EXPECT_EQ(lookup_fund_delta(streamed_overlay, "7", includes), lookup_fund_delta(listed_overlay, "7", includes));
  }

  const auto missing = for_each_overlaid_row(snap, streamed_overlay, *ops, {"no_table", "sale", "sale_date"},
                                             kCondition, "7", kColumns,
                                             [](const ProjectionRow&, std::int64_t, bool) -> Status { return {}; });
  EXPECT_TRUE(missing.has_value());
  const auto broken = for_each_overlaid_row(snap, streamed_overlay, *ops, {"sales", "sale", "sale_date"},
                                            "no_column = 1", std::nullopt, kColumns,
                                            [](const ProjectionRow&, std::int64_t, bool) -> Status { return {}; });
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "SQLite projection query failed: no such column: no_column");
}

// Over kept operations the rows of the creates are made once; a create
// whose created_at comes from the clock says the moment it is listed.
TEST_F(OverlaidRows, KeptCreatesListTheRowsTheyMadeAndAskTheClockEachTime) {
  queue("payment", {{"client_uuid", "job-1"}, {"fund", "7"}, {"amount", 5}});  // queued at 1 ms
  run(conn_, "INSERT INTO offline_queue (type, status, payload_json, created_at) VALUES ('payment', 'pending', "
             "'{\"client_uuid\":\"job-2\",\"fund\":\"7\",\"amount\":6}', 'not a time')");
  auto pool = db::Pool::open({.file = file_, .mode = db::Connection::Mode::read_only});
  ASSERT_TRUE(pool.has_value()) << pool.error().message;
  constexpr std::array<std::string_view, 3> kColumns = {"amount", "client_uuid", "payment_date"};
  constexpr std::array<std::string_view, 1> kTypes = {"payment"};
  // Each create's payment date, read on one snapshot of the pool's one connection.
  const auto dates = [&] {
    auto snap = ReadSnapshot::begin(**pool);
    EXPECT_TRUE(snap.has_value()) << snap.error();
    auto ops = shared_pending_outbox_ops(*snap, {kTypes, "funds"});
    EXPECT_TRUE(ops.has_value());
    PendingOverlay overlay = *kept_pending_overlay(*snap, *ops);
    std::map<std::string, json> by_create;
    const auto read = for_each_overlaid_row(*snap, overlay, *ops, {"client_payments", "payment", "payment_date"},
                                            "(fund = ?1 OR fund = ?2)", "7", kColumns,
                                            [&](const ProjectionRow& row, std::int64_t, bool) -> Status {
                                              by_create[row_text(row, "client_uuid")] = row.at("payment_date");
                                              return {};
                                            });
    EXPECT_TRUE(read.has_value()) << read.error();
    return by_create;
  };
  std::map<std::string, json> first;
  std::map<std::string, json> second;
  {
    const core::ScopedClockOverride clock(std::chrono::sys_days(std::chrono::year{2024} / 6 / 1));
    first = dates();
  }
  {
    const core::ScopedClockOverride clock(std::chrono::sys_days(std::chrono::year{2024} / 6 / 2));
    second = dates();
  }
  EXPECT_EQ(first.at("job-1"), "1970-01-01T00:00:00Z");  // queued at 1 ms
  EXPECT_EQ(second.at("job-1"), first.at("job-1"));
  EXPECT_TRUE(first.at("job-2").get<std::string>().starts_with("2024-06-01")) << first.at("job-2");
  EXPECT_TRUE(second.at("job-2").get<std::string>().starts_with("2024-06-02")) << second.at("job-2");
  (*pool)->close();
}

TEST_F(OverlaidRows, StoredLinesNameTheKeyTheirSaleGives) {
  run(conn_, "INSERT INTO sale_payments (id, sale, amount, payment_method, is_deleted) VALUES "
             "('p1', 7, 5, 'cash', 0), ('p2', 'u8', 6, 'bank', NULL), ('p3', ' 9 ', 7, 'cash', 0), "
             "('p4', 7.0, 8, 'cash', 0), ('p5', 'u8', 9, 'credit', 1), ('p6', 7, 1, 3, 0), "
             "('p7', 'u8', '2.50', NULL, 0)");
  auto snap = snapshot();
  const auto lines = stored_sale_payment_lines(snap);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 2u);
  const auto& seven = lines->at("7");
  ASSERT_EQ(seven.size(), 2u);
  EXPECT_EQ(seven[0].amount, 500);
  EXPECT_EQ(seven[0].method, "cash");
  EXPECT_EQ(seven[1].method, "");  // a method that is no text
  EXPECT_EQ(lines->at("u8").front().amount, 600);
  // Each line is read afresh into the same members: nothing of the one
  // before stays.
  ASSERT_EQ(lines->at("u8").size(), 2u);
  EXPECT_EQ(lines->at("u8")[1].amount, 250);
  EXPECT_EQ(lines->at("u8")[1].method, "");

  run(conn_, "DROP TABLE sale_payments");
  auto after = snapshot();
  EXPECT_TRUE(stored_sale_payment_lines(after)->empty());
}

}  // namespace
}  // namespace kesto::offline::projections
