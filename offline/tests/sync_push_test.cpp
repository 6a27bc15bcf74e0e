// Outbox push runs against a shop server inside the test.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/push.hpp"
#include "support/fixture_db.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;
using testing::LoggedRequest;
using testing::Reply;

// Runs push_outbox from start to end against a temporary database and a loopback server. Each test
// writes outbox rows with queue() and exec(), sets the server's answers, calls push(), and then
// compares three things: the outcomes in the result, the requests the server took, and the rows
// left behind. An accepted job leaves the queue, while others stay with a status that tells
// whether they may be tried again. Writes open their own connection, so a server handler can
// change the outbox while a run is under way.
constexpr const char* kDbName = "kesto_web_p.db";
// Method and path in one string, the form in which handlers are registered and routes() reports
// requests.
constexpr const char* kBatch = "POST /api/v2/mobile-sync/push-batch/";

class Push : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = testing::open_fixture(path_);
    testing::create_local_tables(conn, {"offline_queue", "offline_queue_journal", "queue_files", "offline_id_aliases"});
    std::filesystem::create_directories(data_dir_);
    // Every create is stored under the next server id.
    for (const char* route : {"POST /api/sales/", "POST /api/clients/", "POST /api/payments/", "POST /api/expenses/"}) {
      server_.on(route, [this](const LoggedRequest&) { return Reply::json({{"id", next_id_++}}, 201); });
    }
  }
  void TearDown() override {
    // A run may leave connection pools registered for this path. They are taken out and shut down
    // here, before the members and the temporary folder among them are destroyed.
    if (auto pools = db::take_database_pools(path_)) db::shutdown_pool_pair(*pools);
  }

  void exec(const std::string& sql) {
    auto conn = testing::open_fixture(path_);
    testing::run(conn, sql);
  }
  json rows(const std::string& sql) { return testing::query_rows(path_, sql); }
  // A pending job created long enough ago to be due.
  void queue(std::int64_t id, const std::string& type, const json& payload, const std::string& extra_columns = "",
             const std::string& extra_values = "") {
    // The base lies 100 seconds in the past, and adding the id keeps jobs queued one after another
    // apart even within the same millisecond, so they are created in id order.
    const auto created = db::unix_time_millis() - 100000 + id;
    // The extra columns and values are appended as they stand, so both must begin with a comma and
    // match in number.
    exec("INSERT INTO offline_queue (id, type, status, payload_json, retry_count, created_at" + extra_columns +
         ") VALUES (" + std::to_string(id) + ", '" + type + "', 'pending', '" + payload.dump() + "', 0, " +
         std::to_string(created) + extra_values + ")");
    // Tests that empty offline_queue and reuse an id leave the journal row behind, so the insert
    // has to replace it.
    exec("INSERT OR REPLACE INTO offline_queue_journal (job_id, type, status, payload_json) VALUES (" + std::to_string(id) + ", '" +
         type + "', 'pending', '{}')");
  }
  Result<PushOutboxResult> push(json extra = json::object(), bool with_data_dir = true) {
    // An empty base_ means the loopback server; a test sets it to reach another address.
    json value = {{"db_name", kDbName}, {"api_base_url", base_.empty() ? server_.api_base() : base_}, {"access_token", "tok"}};
    // Keys in extra overwrite the defaults above, so a test names only the settings it is about.
    for (const auto& [key, item] : extra.items()) value[key] = item;
    auto config = read_push_outbox_config(value);
    EXPECT_TRUE(config) << config.error();
    const auto data_dir = with_data_dir ? std::optional(data_dir_) : std::nullopt;
    return push_outbox(path_, sink_, data_dir, *config);
  }
  // Gives "id:outcome" in the order the jobs were settled, so one comparison covers both the order
  // and the results.
  std::vector<std::string> outcomes(const PushOutboxResult& result) {
    std::vector<std::string> out;
    for (const auto& o : result.outcomes) out.push_back(std::to_string(o.job_id) + ":" + o.outcome);
    return out;
  }
  json queued_rows() { return rows("SELECT id, status, failure_kind, retry_count FROM offline_queue ORDER BY id"); }

  testing::TempFolder folder_;
  // Built from folder_, which therefore has to be declared before it, as for data_dir_ below.
  std::filesystem::path path_ = folder_ / kDbName;
  std::filesystem::path data_dir_ = folder_ / "data";
  testing::LoopbackServer server_;
  std::string base_;
  // The first create gets 500, the next 501, and the tests count on these numbers. Atomic because
  // handlers advance it while the test thread waits inside push().
  std::atomic<int> next_id_{500};
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> events_;
  SyncEventSink sink_ = std::make_shared<const std::function<void(std::string_view, const json&)>>(
      [this](std::string_view name, const json& payload) {
        // Two runs may emit at once, as in the test with two threads, so the list is guarded.
        const std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(name), payload);
      });
};

TEST_F(Push, EmptyOutboxStillEmitsItsResult) {
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->processed, 0u);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, "kesto:outbox-updated");
  // Even a run that finds nothing sends exactly one event, and its payload is the same JSON as the
  // returned result.
  EXPECT_EQ(events_[0].second, result->to_json());
  EXPECT_TRUE(server_.routes().empty());
}

TEST_F(Push, ClientCreateThenSaleNamingItsLocalId) {
  queue(1, "client", {{"id", "offline-c1"}, {"name", "سعيد"}}, ", client_uuid", ", 'c1'");
  queue(2, "sale", {{"id", "offline-s1"}, {"client", "offline-c1"}, {"qty", 3}}, ", client_uuid", ", 's1'");
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent", "2:sent"}));
  EXPECT_EQ(result->outcomes[0].rebound_from, "offline-c1");
  EXPECT_EQ(result->outcomes[0].rebound_to, "500");
  // Aliases are listed in the order the creates were accepted. The sale gets one too, although no
  // other job names it.
  EXPECT_EQ(result->new_aliases, (std::vector<std::pair<std::string, std::string>>{{"offline-c1", "500"}, {"offline-s1", "501"}}));
  // Stored with each job's removal, as the web application reads them.
  EXPECT_EQ(rows("SELECT local_id, server_id FROM offline_id_aliases ORDER BY local_id"),
            json::parse(R"([{"local_id":"offline-c1","server_id":"500"},{"local_id":"offline-s1","server_id":"501"}])"));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);  // the client is referenced, so both go alone
  EXPECT_EQ(requests[0].route(), "POST /api/clients/");
  // The sale was queued with offline-c1; the id the client had just been given is put in during
  // the same run.
  EXPECT_EQ(requests[1].json_body()["client"], "500");
  EXPECT_EQ(requests[1].json_body()["qty"], 3);
  EXPECT_EQ(requests[1].headers.find("X-Offline-Queue")->second, "1");
  EXPECT_EQ(requests[1].headers.find("X-Offline-Mutation-Id")->second, "s1");
  EXPECT_EQ(requests[1].headers.find("Authorization")->second, "Bearer tok");
  EXPECT_TRUE(queued_rows().empty());
  // The queue rows are gone, but the journal keeps both jobs and marks them as synced.
  EXPECT_EQ(rows("SELECT DISTINCT status FROM offline_queue_journal"), json::parse(R"([{"status":"synced"}])"));
}

TEST_F(Push, IndependentJobsTravelInBatches) {
  for (int i = 1; i <= 5; ++i) queue(i, "sale", {{"amount", "1.5"}});
  server_.on(kBatch, [](const LoggedRequest& r) {
    json results = json::array();
    // Results are matched to operations by position, so the handler must give one for each.
    for (std::size_t k = 0; k < r.json_body()["operations"].size(); ++k) results.push_back({{"status_code", 201}, {"data", {{"id", 900 + k}}}});
    return Reply::json({{"results", results}});
  });
  auto result = push({{"batch_size", 2}, {"device_id", "  "}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->sent, 5u);
  // Five jobs in batches of two leave one over, and a single job goes to its own endpoint instead
  // of a batch of one.
  EXPECT_EQ(server_.routes(), (std::vector<std::string>{kBatch, kBatch, "POST /api/sales/"}));
  const auto first = server_.requests()[0].json_body();
  EXPECT_FALSE(first.contains("device_id"));
  // Without a client_uuid the job id serves as mutation id, and the uuid itself is sent as null.
  // The amount "1.5" goes out as stored, because missing decimals alone do not count as a change.
  EXPECT_EQ(first["operations"][0], (json{{"client_uuid", nullptr}, {"mutation_id", "1"}, {"method", "POST"},
                                          {"path", "/api/sales/"}, {"payload", {{"amount", "1.5"}}}}));
  EXPECT_FALSE(server_.requests()[0].headers.contains("X-Offline-Queue"));
  EXPECT_TRUE(queued_rows().empty());
}

TEST_F(Push, BatchAnswersMapBackOntoTheirJobs) {
  for (int i = 1; i <= 3; ++i) queue(i, "sale", json::object());
  server_.on(kBatch, [](const LoggedRequest&) {
    return Reply::json({{"results", json::array({{{"status_code", "201"}}, {{"status_code", 201}}})}});
  });
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  // A status that is not a number counts as 500; a missing result puts its job back.
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:retryable", "2:sent"}));
  // Job 3 got no answer, so it goes back without an outcome and without a retry being counted. Job
  // 1 was answered, so its count rises to 1.
  EXPECT_EQ(queued_rows(), json::parse(R"([{"id":1,"status":"pending","failure_kind":"retryable","retry_count":1},
                                          {"id":3,"status":"pending","failure_kind":null,"retry_count":0}])"));
  // Job 3 is not sent again in the same run.
  EXPECT_EQ(server_.routes().size(), 1u);
}

TEST_F(Push, BatchEndpointFailuresFallBackToSingleJobs) {
  // A missing endpoint and a server error both put the batch back and send
  // the jobs alone, each settled by its own answer only.
  for (const int status : {404, 500}) {
    exec("DELETE FROM offline_queue");
    // The status is part of the id, so the rounds use different jobs: 414, 424 and 434, then 510,
    // 520 and 530.
    for (int i = 1; i <= 3; ++i) queue(i * 10 + status, "sale", json::object());
    server_.on(kBatch, [status](const LoggedRequest&) { return Reply{status, "{}"}; });
    auto result = push();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->sent, 3u) << status;
    EXPECT_EQ(result->processed, 3u) << status;
    EXPECT_TRUE(queued_rows().empty()) << status;
  }
  std::size_t batches = 0;
  for (const auto& r : server_.routes()) batches += r == kBatch;
  // One batch request per run: after the failure the jobs go alone rather than in a second batch.
  EXPECT_EQ(batches, 2u);
}

TEST_F(Push, BatchAnsweredUnauthorisedStopsOnItsFirstJob) {
  for (int i = 1; i <= 3; ++i) queue(i, "sale", json::object());
  server_.on(kBatch, [](const LoggedRequest&) { return Reply{401, "{}"}; });
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  // The 401 concerns the whole request, yet only the first job gets an outcome. The other two go
  // back to pending unreported, and the run ends.
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:auth_expired"}));
  EXPECT_TRUE(result->auth_expired);
  for (const auto& row : queued_rows()) EXPECT_EQ(row["status"], "pending");
}

TEST_F(Push, EachAnswerClassOfASingleJob) {
  struct Case {
    int status;
    json body;
    const char* outcome;
    const char* row_status;
    // True where the answer concerns the connection as a whole, not one job: an expired login or a
    // rate limit. The run then ends and the second job gets no outcome.
    bool stops;
  };
  const std::vector<Case> cases = {
      {401, json::object(), "auth_expired", "pending", true},
      {409, {{"code", "PERIOD_CLOSED"}}, "blocked", "failed", false},
      {409, {{"code", "STALE_VERSION"}, {"current", {{"a", 1}}}}, "conflict", "failed", false},
      {409, {{"code", "SHIFT_REQUIRED"}}, "retryable", "pending", false},
      {429, json::object(), "retryable", "pending", true},
      {500, json::object(), "retryable", "pending", false},
      {400, {{"detail", "bad"}}, "failed", "failed", false},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM offline_queue");
    queue(1, "expense", json::object());
    queue(2, "expense", json::object());
    server_.on("POST /api/expenses/", [&c](const LoggedRequest&) {
      Reply reply{c.status, c.body.dump()};
      if (c.status == 429) reply.headers = {{"Retry-After", "30"}};
      return reply;
    });
    // Both jobs are named in job_ids and go one by one, so each gets an answer of its own.
    auto result = push({{"job_ids", {1, 2}}});
    ASSERT_TRUE(result) << result.error();
    ASSERT_FALSE(result->outcomes.empty()) << c.status;
    EXPECT_EQ(result->outcomes[0].outcome, c.outcome) << c.status;
    EXPECT_EQ(result->outcomes.size(), c.stops ? 1u : 2u) << c.status;
    EXPECT_EQ(queued_rows()[0]["status"], c.row_status) << c.status;
  }
}

TEST_F(Push, RetryableFailuresGiveUpAtMaxRetries) {
  queue(1, "expense", json::object());
  server_.on("POST /api/expenses/", [](const LoggedRequest&) { return Reply{500, "{}"}; });
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Without ignore_backoff the second attempt would have to wait until the job is due again.
    auto result = push({{"max_retries", 3}, {"ignore_backoff", true}});
    ASSERT_TRUE(result) << result.error();
  }
  // The third failure reaches max_retries and turns the row to failed. The kind stays retryable,
  // which sets it apart from a job the server refused for good.
  EXPECT_EQ(queued_rows(), json::parse(R"([{"id":1,"status":"failed","failure_kind":"retryable","retry_count":3}])"));
  auto after = push({{"ignore_backoff", true}});
  // A failed row is not picked up again, even with the back-off ignored and no limit given.
  EXPECT_EQ(after->processed, 0u);
}

TEST_F(Push, ShiftOpenAlreadyOpenCountsAsSent) {
  queue(1, "shift_open", {{"id", "offline-sh"}});
  queue(2, "shift_close", {{"shift", "offline-sh"}, {"counted_cash", "10"}});
  // The 409 carries the shift that is already open. Its id 41 is taken as if the create had
  // succeeded, so offline-sh is rebound and the close can go to /shifts/41/close/.
  server_.on("POST /api/shifts/", [](const LoggedRequest&) { return Reply::json({{"shift", {{"id", 41}}}}, 409); });
  server_.on("POST /api/shifts/41/close/", [](const LoggedRequest&) { return Reply::json({{"ok", true}}); });
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent", "2:sent"}));
  EXPECT_EQ(result->outcomes[0].rebound_to, "41");
  EXPECT_EQ(server_.requests()[0].json_body()["recorded_on_device"], true);
}

TEST_F(Push, UnroutableJobsFailForGood) {
  queue(1, "refund", json::object());
  queue(2, "sale_cancel", {{"id", ".."}});
  auto result = push({{"job_ids", {1, 2}}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->failed, 2u);
  EXPECT_EQ(result->outcomes[0].error, "نوع عملية غير معروف أو ناقص المعرّف: refund");
  // No request was made, so there is no status code. The failure is permanent because another
  // attempt would meet the same missing route.
  EXPECT_FALSE(result->outcomes[0].status_code);
  EXPECT_TRUE(server_.routes().empty());
  EXPECT_EQ(queued_rows()[1]["failure_kind"], "permanent");
}

TEST_F(Push, OtherUsersJobsAndJobsNotYetDueStay) {
  queue(1, "sale", json::object(), ", user_id", ", 'u2'");
  queue(2, "sale", json::object(), ", user_id", ", 'u1'");
  queue(3, "sale", json::object(), ", next_attempt_at", ", 99999999999999");
  auto result = push({{"user_id", " u1 "}});
  ASSERT_TRUE(result) << result.error();
  // The user id is trimmed before it is compared. Job 1 belongs to another user, and job 3 has its
  // next attempt far in the future.
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"2:sent"}));
}

TEST_F(Push, JobsInFlightElsewhereAreNeitherSentNorReset) {
  const auto now = db::unix_time_millis();
  queue(1, "client", {{"id", "offline-c1"}});
  queue(2, "sale", {{"client", "offline-c1"}});
  queue(3, "sale", json::object());
  // The client is out in another run since a minute; the other sale was
  // left "syncing" by a run that ended long ago.
  exec("UPDATE offline_queue SET status = 'syncing', syncing_since = " + std::to_string(now - 60000) + " WHERE id = 1");
  // This mark is 100 seconds old and counts as abandoned under the default timeout, while the one
  // of 60 seconds above is respected.
  exec("UPDATE offline_queue SET status = 'syncing', syncing_since = " + std::to_string(now - 100000) + " WHERE id = 3");
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  // The sale naming the client's local id waits for it.
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"3:sent"}));
  // Had job 2 gone out now, the server would have received offline-c1, an id it does not know.
  EXPECT_EQ(queued_rows(), json::parse(R"([{"id":1,"status":"syncing","failure_kind":null,"retry_count":0},
                                          {"id":2,"status":"pending","failure_kind":null,"retry_count":0}])"));
}

TEST_F(Push, ALongTimeoutKeepsMarksOfThatAge) {
  queue(1, "sale", json::object());
  exec("UPDATE offline_queue SET status = 'syncing', syncing_since = " + std::to_string(db::unix_time_millis() - 100000));
  // With a timeout of 120 seconds a request may still be out after 100, so a mark of the age that
  // was reset in the test above is kept here.
  auto result = push({{"timeout_ms", 120000}});
  EXPECT_EQ(result->processed, 0u);
  EXPECT_EQ(queued_rows()[0]["status"], "syncing");
}

TEST_F(Push, TwoRunsAtOnceSendEachJobOnce) {
  for (int i = 1; i <= 6; ++i) queue(i, "expense", json::object(), ", client_uuid", ", 'e" + std::to_string(i) + "'");
  std::mutex seen_mutex;
  std::map<std::string, int> seen;
  server_.on("POST /api/expenses/", [&](const LoggedRequest& r) {
    {
      // Requests of the two runs may be handled at the same time, so the counter needs the lock.
      const std::lock_guard lock(seen_mutex);
      ++seen[r.headers.find("X-Offline-Mutation-Id")->second];
    }
    Reply reply = Reply::json({{"id", 1}}, 201);
    // The delay keeps each request open long enough for the two runs to overlap.
    reply.delay = std::chrono::milliseconds(20);
    return reply;
  });
  auto first = std::async(std::launch::async, [&] { return push({{"job_ids", {1, 2, 3, 4, 5, 6}}}); });
  // The second run names the same jobs in reverse. Each job must be claimed by one run only, so
  // the sent counts add up to 6 and every mutation id is seen once.
  auto second = std::async(std::launch::async, [&] { return push({{"job_ids", {6, 5, 4, 3, 2, 1}}}); });
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->sent + b->sent, 6u);
  EXPECT_EQ(seen.size(), 6u);
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
}

// A job's payload read at the start is what goes out only while the stored
// row still holds it: one repaired while the run is under way goes out as
// repaired, in a batch and alone.
TEST_F(Push, AJobRepairedDuringTheRunGoesOutAsRepaired) {
  for (int i = 1; i <= 4; ++i) queue(i, "sale", {{"amount", "1.50"}}, ", client_uuid", ", 's" + std::to_string(i) + "'");
  queue(5, "expense", {{"amount", "2.00"}}, ", client_uuid", ", 'e5'");
  std::atomic<int> batches{0};
  server_.on(kBatch, [&](const LoggedRequest& r) {
    // Only the first batch, jobs 1 and 2, triggers the repair. Jobs 3 and 5 have been read by the
    // run at this point but have not gone out.
    if (batches++ == 0) {
      exec(R"(UPDATE offline_queue SET payload_json = '{"amount":"9.00"}' WHERE id IN (3, 5))");
    }
    json results = json::array();
    for (std::size_t k = 0; k < r.json_body()["operations"].size(); ++k) results.push_back({{"status_code", 201}, {"data", {{"id", 900 + k}}}});
    return Reply::json({{"results", results}});
  });
  auto result = push({{"batch_size", 2}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->sent, 5u);
  const auto requests = server_.requests();
  ASSERT_EQ(server_.routes(), (std::vector<std::string>{kBatch, kBatch, "POST /api/expenses/"}));
  std::vector<json> sent;
  for (std::size_t k = 0; k < 2; ++k) {
    const auto body = requests[k].json_body();
    for (const auto& operation : body["operations"]) sent.push_back(operation["payload"]["amount"]);
  }
  sent.push_back(requests[2].json_body()["amount"]);
  // Job 3 goes in the second batch and job 5 alone, both with the repaired 9.00. Jobs 1, 2 and 4
  // keep the amount they were queued with.
  EXPECT_EQ(sent, (std::vector<json>{"1.50", "1.50", "9.00", "1.50", "9.00"}));
}

TEST_F(Push, AttachmentsGoAsAMultipartForm) {
  queue(1, "expense", {{"b", 2}, {"a", "x"}, {"c", nullptr}, {"d", {1, 2}}}, ", client_uuid", ", 'e1'");
  exec("INSERT INTO queue_files (id, job_client_uuid, field, filename, mime_type, data_base64, created_at) VALUES "
       "('f1', 'e1', 'receipt', 'a\"b.png', 'image/png', 'aGVsbG8=', 1), "
       "('f2', 'e1', 'extra', 'n.bin', ' not a type ', 'd29ybGQ=', 2)");
  // Without the data folder the job waits rather than lose its files.
  auto waiting = push({}, false);
  ASSERT_TRUE(waiting) << waiting.error();
  EXPECT_EQ(waiting->processed, 0u);
  // The job is passed over, not failed: it stays pending, so the next run with a data folder can
  // send it.
  EXPECT_EQ(queued_rows()[0]["status"], "pending");
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent"}));
  const auto request = server_.requests().back();
  EXPECT_EQ(request.files.find("a")->second.content, "x");
  EXPECT_EQ(request.files.find("b")->second.content, "2");
  // In a form every field is text: numbers and arrays are written as JSON, strings without quotes,
  // and a null field is left out altogether.
  EXPECT_EQ(request.files.find("d")->second.content, "[1,2]");
  EXPECT_FALSE(request.files.contains("c"));
  EXPECT_EQ(request.files.find("receipt")->second.content, "hello");
  EXPECT_EQ(request.files.find("receipt")->second.content_type, "image/png");
  // A media type that cannot be parsed does not keep the file from being sent.
  EXPECT_EQ(request.files.find("extra")->second.content, "world");
  // The stored files go with the job once it is accepted, otherwise they would stay behind without
  // an owner.
  EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM queue_files")[0]["n"], 0);
}

TEST_F(Push, JobsWithAttachmentsGoLast) {
  queue(1, "sale", json::object());
  queue(2, "expense", json::object(), ", client_uuid", ", 'e1'");
  queue(3, "payment", json::object());
  // Files are tied to their job by client_uuid, not by id, so this one belongs to job 2.
  exec("INSERT INTO queue_files (id, job_client_uuid, field, data_base64, created_at) VALUES ('f', 'e1', 'f', 'aA==', 1)");
  // The batch endpoint is missing, so jobs 1 and 3 go alone. Job 2 still comes after them,
  // although it was created before job 3.
  server_.on(kBatch, [](const LoggedRequest&) { return Reply{404, "{}"}; });
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent", "3:sent", "2:sent"}));
}

TEST_F(Push, AcceptedCreateRequeuesItsPermanentlyFailedDependants) {
  queue(1, "client", {{"id", "offline-c1"}});
  queue(2, "sale", {{"client", "offline-c1"}, {"qty", 500}});
  exec("UPDATE offline_queue SET status = 'failed', failure_kind = 'permanent', retry_count = 4 WHERE id = 2");
  // Only job 1 is named, so job 2 is queued again by the accepted create but does not go out in
  // this run.
  auto result = push({{"job_ids", {1}}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent"}));
  const auto row = rows("SELECT status, retry_count, failure_kind, payload_json FROM offline_queue WHERE id = 2")[0];
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["retry_count"], 0);
  // The reference becomes the text "500". The quantity 500 looks like the new id but remains a
  // number.
  EXPECT_EQ(json::parse(row["payload_json"].get<std::string>()), (json{{"client", "500"}, {"qty", 500}}));
}

TEST_F(Push, NoConnectionEndsTheRunAfterOneOutcome) {
  for (int i = 1; i <= 3; ++i) queue(i, "sale", json::object());
  base_ = "http://127.0.0.1:1/api";
  auto result = push();
  ASSERT_TRUE(result) << result.error();
  // The first failed connection ends the run: the other jobs would fail the same way, so they are
  // put back without an outcome or a wasted attempt.
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:retryable"}));
  EXPECT_TRUE(result->network_down);
  EXPECT_EQ(result->retryable, 1u);
  for (const auto& row : queued_rows()) EXPECT_EQ(row["status"], "pending");
}

TEST_F(Push, CancelStopsBeforeTheNextJob) {
  for (int i = 1; i <= 3; ++i) queue(i, "expense", json::object());
  server_.on("POST /api/expenses/", [](const LoggedRequest&) {
    // The cancel arrives while the first request is still out. Its answer is written all the same,
    // so the job counts as sent, and the run stops before the second.
    cancel_sync_run(kDbName);
    return Reply::json({{"id", 1}}, 201);
  });
  auto result = push({{"job_ids", {1, 2, 3}}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent"}));
  EXPECT_EQ(events_.back().second["cancelled"], true);
}

TEST_F(Push, BadRowsAndPayloads) {
  queue(1, "sale", json::object());
  exec("UPDATE offline_queue SET payload_json = 'not json' WHERE id = 1");
  exec("INSERT INTO offline_queue (id, type, status, payload_json, created_at) VALUES (2, NULL, 'pending', '{}', 0)");
  queue(3, "sale", {{"amount", "1e400"}, {"note", "line\nbreak \"quoted\""}});
  auto result = push({{"job_ids", {1, 2, 3, 99}}});
  ASSERT_TRUE(result) << result.error();
  // A payload that cannot be parsed is sent as an empty object. The row without a type and the id
  // 99, which is not in the table, are passed over without an outcome.
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent", "3:sent"}));
  EXPECT_EQ(server_.requests()[0].json_body(), json::object());
  // An amount of this size cannot be normalised, so it is passed on as stored instead of failing
  // the job.
  EXPECT_EQ(server_.requests()[1].json_body()["amount"], "1e400");
}

TEST_F(Push, AJobQueuedWhileItsCreateIsOutIsRewrittenToo) {
  queue(1, "client", {{"id", "offline-c1"}});
  // The page queues a sale naming the client while the client's request is out.
  server_.on("POST /api/clients/", [this](const LoggedRequest&) {
    queue(2, "sale", {{"client", "offline-c1"}, {"qty", 2}});
    // The largest possible time keeps job 2 from being due, so what changes in it can only come
    // from the accepted create.
    exec("UPDATE offline_queue SET next_attempt_at = 9223372036854775807 WHERE id = 2");
    return Reply::json({{"id", 640}}, 201);
  });
  auto result = push({{"job_ids", {1}}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"1:sent"}));
  const auto row = rows("SELECT payload_json FROM offline_queue WHERE id = 2")[0];
  // Job 2 was not in the outbox when the run began, so the rewrite has to look at the table as it
  // is when the answer comes.
  EXPECT_EQ(json::parse(row["payload_json"].get<std::string>()), (json{{"client", "640"}, {"qty", 2}}));
}

TEST_F(Push, AnEmptyServerIdInTheAliasesMakesNoEmptyPathSegment) {
  for (const char* blank : {"", "  "}) {
    exec("DELETE FROM offline_queue");
    queue(1, "sale_cancel", json::object(), ", entity_id", ", 'offline-x'");
    auto result = push({{"aliases", {{"offline-x", blank}}}, {"ignore_backoff", true}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->sent, 0u);
  }
  // Sent as if the local id had no alias (the test server knows no such sale).
  EXPECT_EQ(server_.routes(), (std::vector<std::string>{"POST /api/sales/offline-x/cancel/", "POST /api/sales/offline-x/cancel/"}));
}

// When a request goes out, the answers of those before it are written and
// its own jobs are claimed: a batch claimed with the answer of the one
// before it, and one that waits for that batch and is claimed after it.
TEST_F(Push, EachRequestGoesOnceTheAnswersBeforeItAreWritten) {
  for (const bool edits : {false, true}) {
    exec("DELETE FROM offline_queue");
    // Sales, and with `edits` every third job an edit of client 7.
    for (int i = 1; i <= 9; ++i) {
      // With edits the jobs 3, 6 and 9 all change client 7. Each waits for the one before it,
      // which limits what can travel together.
      const bool edit = edits && i % 3 == 0;
      queue(i, edit ? "client_edit" : "sale", edit ? json{{"name", "n"}} : json{{"amount", "1"}},
            ", client_uuid, entity_id", ", 'u" + std::to_string(i) + "', " + (edit ? "'7'" : "NULL"));
    }
    std::vector<std::vector<std::string>> sent;  // the jobs of each request
    std::vector<json> outbox;                    // the outbox as each request came
    const auto seen = [&](std::vector<std::string> jobs) {
      sent.push_back(std::move(jobs));
      // Read inside the handler, before any answer is given, so the snapshot shows what had been
      // written when the request went out.
      outbox.push_back(rows("SELECT id, status FROM offline_queue ORDER BY id"));
    };
    server_.on(kBatch, [&](const LoggedRequest& r) {
      const auto body = r.json_body();
      std::vector<std::string> jobs;
      json results = json::array();
      for (const auto& op : body["operations"]) {
        // Mutation ids are "u" and the job id; dropping the first letter, "u4" to "4", makes them
        // comparable with the row ids.
        jobs.push_back(op["mutation_id"].get<std::string>().substr(1));
        results.push_back({{"status_code", 201}, {"data", {{"id", next_id_++}}}});
      }
      seen(std::move(jobs));
      return Reply::json({{"results", results}});
    });
    for (const char* route : {"POST /api/sales/", "PATCH /api/clients/7/"}) {
      server_.on(route, [&](const LoggedRequest& r) {
        seen({r.headers.find("X-Offline-Mutation-Id")->second.substr(1)});
        return Reply::json({{"id", next_id_++}}, 201);
      });
    }
    auto result = push({{"batch_size", 2}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->sent, 9u) << edits;
    EXPECT_GE(sent.size(), 4u) << edits;
    std::set<std::string> before;
    for (std::size_t k = 0; k < sent.size(); ++k) {
      const std::set<std::string> own(sent[k].begin(), sent[k].end());
      for (const auto& row : outbox[k]) {
        const auto id = std::to_string(row["id"].get<int>());
        EXPECT_FALSE(before.contains(id)) << "job " << id << " of an earlier request still queued at request " << k;
        // The request's own jobs must already be claimed, and no other job may be claimed ahead of
        // its turn.
        EXPECT_EQ(row["status"], own.contains(id) ? "syncing" : "pending") << "job " << id << " at request " << k;
      }
      // With batches of two, the third request must find 9 - 4 = 5 rows.
      EXPECT_EQ(outbox[k].size(), 9 - before.size()) << "request " << k;
      // Added after the checks, so a request's own jobs count as earlier ones only from the next
      // request on.
      before.insert(own.begin(), own.end());
    }
    EXPECT_TRUE(queued_rows().empty()) << edits;
  }
}

TEST_F(Push, ALongEditChainIsSentOnceInOrder) {
  // A client created on the device and 19,999 edits of it; creation times
  // are fixed (due whatever the clock says, with the back-off ignored).
  constexpr int n = 20000;
  {
    auto conn = testing::open_fixture(path_);
    // One transaction for all rows: otherwise each of the 20,000 inserts would be committed on its
    // own.
    testing::run(conn, "BEGIN");
    testing::run(conn, "INSERT INTO offline_queue (id, client_uuid, type, status, payload_json, retry_count, created_at) "
                       "VALUES (1, 'm1', 'client', 'pending', '{\"id\":\"offline-c\",\"name\":\"a\"}', 0, 1000)");
    // Every edit names the client by its local id, so none can go out correctly before job 1 has
    // been answered with 77.
    for (int i = 2; i <= n; ++i) {
      const auto id = std::to_string(i);
      testing::run(conn, "INSERT INTO offline_queue (id, client_uuid, type, status, entity_id, payload_json, retry_count, created_at) "
                         "VALUES (" + id + ", 'm" + id + "', 'client_edit', 'pending', 'offline-c', '{\"name\":\"n" + id +
                             "\"}', 0, " + std::to_string(1000 + i) + ")");
    }
    testing::run(conn, "COMMIT");
  }
  std::mutex seen_mutex;
  std::vector<std::string> seen;  // mutation ids in the order the server took them
  std::vector<std::string> paths;
  server_.on("POST /api/clients/", [&](const LoggedRequest& r) {
    const std::lock_guard lock(seen_mutex);
    seen.push_back(r.headers.find("X-Offline-Mutation-Id")->second);
    return Reply::json({{"id", 77}}, 201);
  });
  server_.on(kBatch, [&](const LoggedRequest& r) {
    const std::lock_guard lock(seen_mutex);
    json results = json::array();
    const json body = r.json_body();
    for (const auto& op : body["operations"]) {
      // Batched edits would be recorded in the same list, so the order is checked whether jobs
      // travel together or alone.
      seen.push_back(op["mutation_id"]);
      paths.push_back(op["method"].get<std::string>() + " " + op["path"].get<std::string>());
      results.push_back({{"status_code", 200}, {"data", {{"id", 77}}}});
    }
    return Reply::json({{"results", results}});
  });
  // An edit waits for the one before it: each goes alone.
  server_.on("PATCH /api/clients/77/", [&](const LoggedRequest& r) {
    const std::lock_guard lock(seen_mutex);
    seen.push_back(r.headers.find("X-Offline-Mutation-Id")->second);
    paths.push_back("PATCH " + r.path);
    return Reply::json({{"id", 77}}, 200);
  });
  auto result = push({{"ignore_backoff", true}, {"batch_size", 25}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->sent, static_cast<std::uint64_t>(n));
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(n));
  // The mutation ids must run from m1 to m20000 without a gap or a repeat. Together with the size
  // check this shows that each job went out once.
  for (int i = 1; i <= n; ++i) ASSERT_EQ(seen[i - 1], "m" + std::to_string(i)) << "at " << i;
  // The local id must not appear in any path: each edit is addressed to the id given to the first
  // job.
  for (const auto& path : paths) ASSERT_EQ(path, "PATCH /api/clients/77/");
  EXPECT_TRUE(queued_rows().empty());
}

}  // namespace
}  // namespace kesto::offline::sync
