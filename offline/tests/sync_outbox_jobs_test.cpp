// Outbox jobs as the push reads them: loading, the due rule, the back-off
// and what a refused job's row becomes.

#include <gtest/gtest.h>

#include "kesto/core/time.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/outbox_jobs.hpp"
#include "support/fixture_db.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;

OutboxJob job_of(json row) {
  auto job = outbox_job_from_row(row);
  EXPECT_TRUE(job) << row.dump();
  return job.value_or(OutboxJob{});
}

TEST(OutboxJobs, RowsAreReadByTheirColumnsAndBadRowsSkipped) {
  EXPECT_FALSE(outbox_job_from_row({{"id", 1}, {"type", ""}}));
  EXPECT_FALSE(outbox_job_from_row({{"id", 1.5}, {"type", "sale"}}));
  EXPECT_FALSE(outbox_job_from_row({{"id", "1"}, {"type", "sale"}}));
  const auto plain = job_of({{"id", 3}, {"type", "sale"}, {"status", nullptr}});
  EXPECT_EQ(plain.payload, json::object());
  EXPECT_EQ(plain.status, "pending");
  const auto fallback = job_of({{"id", 4}, {"type", "sale"}, {"payload_json", "{bad"}, {"payload", {{"a", 1}}}});
  EXPECT_EQ(fallback.payload, (json{{"a", 1}}));
  const auto full = job_of({{"id", 5}, {"type", "sale"}, {"status", "Pending"}, {"client_uuid", "  u1 "},
                            {"entity_id", 42}, {"user_id", "   "}, {"retry_count", 2.0}, {"next_attempt_at", 9},
                            {"created_at", "2024"}});
  EXPECT_EQ(full.status, "Pending");
  EXPECT_EQ(full.client_uuid, "u1");
  EXPECT_EQ(full.entity_id, "42");
  EXPECT_FALSE(full.user_id);
  EXPECT_EQ(full.retry_count, 0);
  EXPECT_EQ(full.next_attempt_at, 9);
  EXPECT_EQ(full.created_at, 0);
}

TEST(OutboxJobs, LoadingWithoutTheTableIsAnEmptyList) {
  testing::TempFolder folder;
  auto conn = testing::open_fixture(folder / "a.db");
  auto jobs = load_outbox_jobs(conn);
  ASSERT_TRUE(jobs) << jobs.error();
  EXPECT_TRUE(jobs->empty());
  testing::create_local_tables(conn, {"offline_queue"});
  testing::run(conn, "INSERT INTO offline_queue (id, type, status, payload_json, created_at) VALUES "
                     "(2, 'sale', 'pending', '{}', 10), (1, 'sale', 'pending', '{}', 10), (3, '', 'pending', '{}', 1)");
  jobs = load_outbox_jobs(conn);
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs->size(), 2u);
  EXPECT_EQ((*jobs)[0].id, 1);
  EXPECT_EQ((*jobs)[1].id, 2);
}

TEST(OutboxJobs, BackoffDoublesUpToItsCap) {
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> cases = {
      {0, 60000, 1000}, {-3, 60000, 1000}, {3, 60000, 8000}, {5, 60000, 32000}, {6, 60000, 60000},
      {25, 500, 1000},  {2, 3000, 3000},   {40, std::numeric_limits<std::int64_t>::max(), 1000ll << 20}};
  for (const auto& [retries, cap, expected] : cases) EXPECT_EQ(outbox_backoff_ms(retries, cap), expected) << retries;
}

TEST(OutboxJobs, DueRule) {
  const auto base = job_of({{"id", 1}, {"type", "sale"}, {"retry_count", 3}, {"created_at", 1000}, {"user_id", "u1"}});
  struct Case {
    const char* name;
    OutboxJob job;
    DueFilter filter;
    bool due;
  };
  auto with = [&](auto change) {
    auto job = base;
    change(job);
    return job;
  };
  const std::vector<Case> cases = {
      {"before its back-off", base, {std::nullopt, false, 60000, 8999}, false},
      {"at its back-off", base, {std::nullopt, false, 60000, 9000}, true},
      {"other user", base, {"u2", false, 60000, 9000}, false},
      {"same user", base, {"u1", false, 60000, 9000}, true},
      {"ignoring back-off", base, {"u1", true, 60000, 0}, true},
      {"not pending", with([](OutboxJob& j) { j.status = "Pending"; }), {std::nullopt, true, 60000, 0}, false},
      {"next attempt decides", with([](OutboxJob& j) { j.next_attempt_at = 50; }), {std::nullopt, false, 60000, 50}, true},
      {"saturating due time", with([](OutboxJob& j) { j.created_at = std::numeric_limits<std::int64_t>::max(); }),
       {std::nullopt, false, 60000, std::numeric_limits<std::int64_t>::max()}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_outbox_job_due(c.job, c.filter), c.due) << c.name;
}

TEST(OutboxJobs, RetryAfterValues) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"30", 30000}, {"120", 60000}, {" 5 ", 5000}, {"+2", 2000}, {"0", std::nullopt}, {"-5", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt}, {"5\xc2\xa0", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(retry_after_delay_ms(value, 60000), expected) << value;
}

TEST(OutboxJobs, CreatedIds) {
  const auto sale = job_of({{"id", 1}, {"type", "sale"},
                            {"payload_json", R"({"id":" local-7 ","items":[{"id":"a"},{"id":"a"},{"id":12}],"lines":[{"id":"b"}]})"}});
  EXPECT_EQ(job_created_ids(sale), (std::vector<std::string>{"local-7", "a", "12", "b"}));
  const auto edit = job_of({{"id", 1}, {"type", "sale_edit"}, {"payload_json", R"({"id":"x","items":[{"id":"a"}]})"}});
  EXPECT_TRUE(job_created_ids(edit).empty());
  EXPECT_TRUE(is_create_job_type("inventory_transfer"));
  EXPECT_FALSE(is_create_job_type("Sale"));
  const auto uuid = job_of({{"id", 1}, {"type", "sale"}, {"payload_json", R"({"client_uuid":"  p "})"}});
  EXPECT_EQ(job_client_uuid(uuid), "p");
}

TEST(OutboxJobs, LocalIdForms) {
  EXPECT_TRUE(is_local_id_form("offline-3"));
  EXPECT_TRUE(is_local_id_form("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_FALSE(is_local_id_form("3"));
  EXPECT_FALSE(is_local_id_form("0f8fad5b-d9cb-469f-a165-70867728950g"));
}

class RecordOutcome : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::create_local_tables(conn_, {"offline_queue"});
    testing::run(conn_, "INSERT INTO offline_queue (id, type, status, payload_json, retry_count, created_at) "
                        "VALUES (1, 'sale', 'syncing', '{}', 9, 0)");
  }
  json row() {
    auto stmt = conn_.prepare("SELECT status, retry_count, failure_kind, blocked_reason, error, server_snapshot_json, "
                              "next_attempt_at, syncing_since FROM offline_queue WHERE id = 1");
    auto rows = db::rows_to_json_array(*stmt);
    return (*rows)[0];
  }
  RecordedOutcome record(std::optional<std::uint16_t> status, json body = nullptr, OutcomeSettings settings = {},
                         std::optional<std::int64_t> retry_after = std::nullopt) {
    auto job = outbox_job_from_row({{"id", 1}, {"type", "sale"}, {"retry_count", retries_}, {"client_uuid", "u"}});
    return record_push_outcome(conn_, *job, status, body.is_null() ? nullptr : &body, body.is_null() ? "" : body.dump(),
                               retry_after, settings);
  }

  testing::TempFolder folder_;
  db::Connection conn_ = testing::open_fixture(folder_ / "q.db");
  std::int64_t retries_ = 9;
};

TEST_F(RecordOutcome, EachAnswerClassGivesItsRowAndOutcome) {
  struct Case {
    const char* name;
    std::optional<std::uint16_t> status;
    json body;
    bool shift_permanent;
    const char* outcome;
    const char* row_status;
    std::int64_t retry_count;
    json failure_kind;
    bool stop;
  };
  const std::vector<Case> cases = {
      {"401", 401, nullptr, false, "auth_expired", "pending", 9, nullptr, true},
      {"no reply", std::nullopt, nullptr, false, "retryable", "pending", 9, "network", true},
      {"503", 503, nullptr, false, "retryable", "pending", 9, "network", true},
      {"429", 429, nullptr, false, "retryable", "pending", 9, "network", true},
      {"500 reaching max", 500, nullptr, false, "failed", "failed", 10, "retryable", false},
      {"408", 408, nullptr, false, "failed", "failed", 10, "retryable", false},
      {"400", 400, nullptr, false, "failed", "failed", 10, "permanent", false},
      {"422 with a 409 code", 422, {{"code", "PERIOD_CLOSED"}}, false, "failed", "failed", 10, "permanent", false},
      {"number code hides error_code", 409, {{"code", 5}, {"error_code", "PERIOD_CLOSED"}}, false, "failed", "failed", 10,
       "permanent", false},
      {"period closed", 409, {{"error_code", "PERIOD_CLOSED"}}, false, "blocked", "failed", 9, "blocked", false},
      {"stale", 409, {{"code", "STALE_VERSION"}}, false, "conflict", "failed", 9, "conflict", false},
      {"shift required", 409, {{"code", "SHIFT_REQUIRED"}}, false, "retryable", "pending", 9, "retryable", false},
      {"shift required, permanent", 409, {{"code", "SHIFT_REQUIRED"}}, true, "failed", "failed", 9, "permanent", false},
  };
  for (const auto& c : cases) {
    testing::run(conn_, "UPDATE offline_queue SET status = 'syncing', retry_count = 9, failure_kind = NULL");
    const auto recorded = record(c.status, c.body, {10, 60000, c.shift_permanent});
    EXPECT_EQ(recorded.outcome.outcome, c.outcome) << c.name;
    EXPECT_EQ(recorded.stop, c.stop) << c.name;
    EXPECT_EQ(recorded.outcome.client_uuid, "u") << c.name;
    const auto stored = row();
    EXPECT_EQ(stored["status"], c.row_status) << c.name;
    EXPECT_EQ(stored["retry_count"], c.retry_count) << c.name;
    EXPECT_EQ(stored["failure_kind"], c.failure_kind) << c.name;
    EXPECT_TRUE(stored["syncing_since"].is_null()) << c.name;
    EXPECT_EQ(stored["error"], recorded.outcome.error.value_or("")) << c.name;
  }
}

TEST_F(RecordOutcome, BlockedAndConflictTexts) {
  auto locked = record(409, {{"code", "PERIOD_CLOSED"}, {"period", {{"state", "locked"}}}});
  EXPECT_EQ(locked.outcome.blocked_reason, "period_locked");
  EXPECT_TRUE(locked.outcome.error->ends_with(" هذه العملية تقع في مدّةٍ مقفلة نهائياً ولا تُفتح.")) << *locked.outcome.error;
  EXPECT_EQ(row()["blocked_reason"], "period_locked");
  auto bare = record(409, {{"code", "STALE_VERSION"}});
  EXPECT_EQ(bare.outcome.server_snapshot_json, R"({"current":null,"current_updated_at":null})");
  auto full = record(409, {{"code", "STALE_VERSION"}, {"snapshot", {{"updated_at", "t2"}, {"a", 1}}}});
  EXPECT_EQ(row()["server_snapshot_json"], R"({"current":{"a":1,"updated_at":"t2"},"current_updated_at":"t2"})");
  EXPECT_EQ(full.outcome.status_code, 409);
}

TEST_F(RecordOutcome, RetryAfterStretchesTheNextAttemptUpToTheCap) {
  retries_ = 0;
  const core::ScopedClockOverride clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000)));
  record(503, nullptr, {10, 60000, false}, 120000);
  EXPECT_EQ(row()["next_attempt_at"].get<std::int64_t>(), 1'700'000'060'000);
  record(503, nullptr, {10, 300000, false}, 120000);
  EXPECT_EQ(row()["next_attempt_at"].get<std::int64_t>(), 1'700'000'120'000);
}

}  // namespace
}  // namespace kesto::offline::sync
