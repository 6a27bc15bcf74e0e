// The outbox push end to end through kesto-invoke against a shop server in
// the test that stores each document under a server id, once per mutation
// id: a client, a sale naming its local id and the sale's edit; a job with
// two attachments; another user's job; batches whose answer is lost after
// the server stored them; two runs at once; a cancel; and the kill trial.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "invoke_session.hpp"
#include "outbox_fixture.hpp"
#include "push_server.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
using testing_support::PushServer;

class PushCommandsEndToEnd : public testing_support::OutboxEndToEnd {
 protected:
  json config(const json& extra = json::object()) const { return push_config(server_.api_base(), "tok", extra); }

  PushServer server_;
};

TEST_F(PushCommandsEndToEnd, ClientSaleEditAndAttachmentsReachTheServerInOrder) {
  InvokeSession s(environment());
  create_tables(s);
  queue(s, 1, "client", "c1", {{"id", "offline-c1"}, {"name", "سعيد"}});
  queue(s, 2, "sale", "s1", {{"id", "offline-s1"}, {"client", "offline-c1"}, {"amount", "10.005"}, {"qty", 700}});
  queue(s, 3, "sale_edit", "s1e", {{"local_replacement_id", ""}, {"note", "تعديل"}}, "u1", "offline-s1");
  queue(s, 4, "expense", "e1", {{"amount", "5"}, {"note", "line\nbreak \"q\""}});
  queue(s, 5, "sale", "other", json::object(), "u2");
  sql(s, {"INSERT INTO queue_files (id, job_client_uuid, field, filename, mime_type, data_base64, created_at) VALUES "
          "('f1', 'e1', 'receipt', 'r.png', 'image/png', 'aGVsbG8=', 1), ('f2', 'e1', 'scan', 's\"1.pdf', '', 'd29ybGQ=', 2)"});

  const auto result = ok(s.call("sync_push_outbox", config({{"user_id", "u1"}})));
  EXPECT_EQ(result["sent"], 4);
  EXPECT_EQ(result["processed"], 4);
  // The server answers the edit with the id of the sale that replaces 701.
  EXPECT_EQ(result["new_aliases"], json::parse(R"({"701":"702","offline-c1":"700","offline-s1":"701"})")) << result.dump();
  EXPECT_EQ(last_event(s), result);
  EXPECT_EQ(server_.paths(), (std::vector<std::string>{"/api/clients/", "/api/sales/", "/api/sales/701/edit_sale/", "/api/expenses/"}));
  const auto records = server_.records();
  EXPECT_EQ(records.at("s1").body["client"], "700");
  EXPECT_EQ(records.at("s1").body["qty"], 700);
  EXPECT_EQ(records.at("s1").body["amount"], "10.01");
  EXPECT_EQ(records.at("s1e").body["edit_client_uuid"], "s1e");
  EXPECT_EQ(records.at("e1").files, 2u);
  EXPECT_EQ(records.at("e1").body["note"], "line\nbreak \"q\"");
  EXPECT_EQ(query(s, "SELECT id, status FROM offline_queue"), json::parse(R"([{"id":5,"status":"pending"}])"));
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM queue_files"), json::parse(R"([{"n":0}])"));
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushCommandsEndToEnd, ABatchLostAfterTheServerStoredItIsSentAgainOnce) {
  InvokeSession s(environment());
  create_tables(s);
  for (int i = 1; i <= 4; ++i) queue(s, i, "sale", "m" + std::to_string(i), {{"amount", "1.00"}});
  server_.drop_batches_after_commit(1);
  const auto lost = ok(s.call("sync_push_outbox", config()));
  EXPECT_EQ(lost["network_down"], true);
  EXPECT_EQ(lost["processed"], 1);
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM offline_queue WHERE status = 'pending'"), json::parse(R"([{"n":4}])"));
  const auto again = ok(s.call("sync_push_outbox", config({{"ignore_backoff", true}})));
  EXPECT_EQ(again["sent"], 4);
  EXPECT_EQ(server_.records().size(), 4u);
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM offline_queue"), json::parse(R"([{"n":0}])"));
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushCommandsEndToEnd, TwoRunsAtOnceAndACancel) {
  InvokeSession s(environment());
  create_tables(s);
  for (int i = 1; i <= 8; ++i) queue(s, i, "expense", "x" + std::to_string(i), json::object());
  server_.delay_each(std::chrono::milliseconds(50));
  const int first = s.send("sync_push_outbox", config({{"job_ids", {1, 2, 3, 4, 5, 6}}}));
  const int second = s.send("sync_push_outbox", config({{"job_ids", {6, 5, 4, 3, 2, 1}}}));
  const auto a = ok(s.answer(first));
  const auto b = ok(s.answer(second));
  EXPECT_EQ(a["sent"].get<int>() + b["sent"].get<int>(), 6);
  EXPECT_EQ(server_.records().size(), 6u);

  server_.delay_each(std::chrono::milliseconds(400));
  const int run = s.send("sync_push_outbox", config({{"job_ids", {7, 8}}}));
  // Ask until the run has registered (the first job takes 400 ms).
  json cancelled = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cancelled != true && std::chrono::steady_clock::now() < deadline) {
    cancelled = ok(s.call("sync_cancel", {{"dbName", db_}}));
    if (cancelled != true) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(cancelled, true);
  const auto stopped = ok(s.answer(run));
  EXPECT_EQ(stopped["cancelled"], true);
  EXPECT_LT(stopped["sent"].get<int>(), 2);
  EXPECT_EQ(s.finish(), 0);
}

// Chains of a client, a sale naming it and the sale's edit, some with an
// expense that has a file, pushed under random refusals and lost answers
// while kesto-invoke is killed (SIGKILL) at random moments; marks left
// "syncing" are aged instead of waited for. A clean run then drains the
// outbox, and the server must hold every job exactly once. KESTO_PUSH_KILLS
// sets the number of kills (20 by default).
TEST_F(PushCommandsEndToEnd, KillTrialLosesAndDoublesNothing) {
  const char* wanted = std::getenv("KESTO_PUSH_KILLS");
  const int kills = wanted != nullptr ? std::max(1, std::atoi(wanted)) : 20;
  std::mt19937 random(20261226);
  std::set<std::string> mutations;
  {
    InvokeSession s(environment());
    create_tables(s);
    int id = 1;
    for (int c = 0; c < 8; ++c) {
      const auto n = std::to_string(c);
      queue(s, id++, "client", "c" + n, {{"id", "offline-c" + n}, {"name", "زبون " + n}});
      queue(s, id++, "sale", "s" + n, {{"id", "offline-s" + n}, {"client", "offline-c" + n}, {"amount", "2.50"}});
      queue(s, id++, "sale_edit", "e" + n, {{"note", "تعديل"}}, "u1", "offline-s" + n);
      mutations.insert({"c" + n, "s" + n, "e" + n});
      if (c % 3 == 0) {
        queue(s, id++, "expense", "x" + n, {{"amount", "1"}});
        sql(s, {"INSERT INTO queue_files (id, job_client_uuid, field, filename, data_base64, created_at) VALUES ('f" + n +
                "', 'x" + n + "', 'receipt', 'r.png', 'aGVsbG8=', 1)"});
        mutations.insert("x" + n);
      }
      for (int i = 0; i < 2; ++i) {
        const auto uuid = "p" + n + "-" + std::to_string(i);
        queue(s, id++, "payment", uuid, {{"amount", "1.00"}});
        mutations.insert(uuid);
      }
    }
    EXPECT_EQ(s.finish(), 0);
  }
  const std::vector<std::string> age = {"UPDATE offline_queue SET syncing_since = 0 WHERE status = 'syncing'"};
  server_.random_faults(7, 15, 15);
  for (int k = 0; k < kills; ++k) {
    {
      InvokeSession s(environment());
      s.send("sync_push_outbox", config({{"ignore_backoff", true}, {"batch_size", 3}}));
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
      s.kill(SIGKILL);
    }
    InvokeSession s(environment());
    sql(s, age);
    s.finish();
  }
  server_.random_faults(0, 0, 0);
  InvokeSession s(environment());
  for (int run = 0; run < 10 && query(s, "SELECT COUNT(*) AS n FROM offline_queue")[0]["n"] != 0; ++run) {
    sql(s, age);
    ok(s.call("sync_push_outbox", config({{"ignore_backoff", true}})));
  }
  EXPECT_EQ(query(s, "SELECT id, status, error FROM offline_queue"), json::array());
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM queue_files"), json::parse(R"([{"n":0}])"));
  const auto records = server_.records();
  std::set<std::string> stored;
  for (const auto& [mutation, record] : records) {
    stored.insert(mutation);
    // No local id reached the server.
    EXPECT_EQ(record.path.find("offline-"), std::string::npos) << mutation << " " << record.path;
    if (record.body.contains("client")) EXPECT_FALSE(record.body["client"].get<std::string>().starts_with("offline-")) << mutation;
    if (mutation.starts_with("x")) EXPECT_EQ(record.files, 1u) << mutation;
  }
  EXPECT_EQ(stored, mutations);
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace kesto::app
