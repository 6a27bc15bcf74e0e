// What an accepted create changes in the rest of the outbox.

#include <gtest/gtest.h>

#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/push.hpp"
#include "support/fixture_db.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;

// Checks what remap_accepted_job changes in the stored outbox once the server has accepted a
// create. queue() inserts rows into a database in a temporary folder, accept() runs the remap with
// the fixture's alias maps and awaited index, and row() reads a row back with its payload parsed.
// References and entity ids move to the server's id, and permanently failed dependants become
// pending again. The accepted job is passed in directly and has no row of its own.
class Remap : public ::testing::Test {
 protected:
  void SetUp() override { testing::create_local_tables(conn_, {"offline_queue"}); }
  void queue(int id, const std::string& type, const json& payload, const std::string& entity = "",
             const std::string& status = "pending", const std::string& kind = "") {
    // The payload goes into the statement between single quotes, so it must hold none itself. The
    // retry count of 3 makes a later reset to 0 visible.
    testing::run(conn_, "INSERT INTO offline_queue (id, type, status, payload_json, entity_id, failure_kind, retry_count, "
                        "created_at) VALUES (" + std::to_string(id) + ", '" + type + "', '" + status + "', '" +
                            payload.dump() + "', " + (entity.empty() ? "NULL" : "'" + entity + "'") + ", " +
                            (kind.empty() ? "NULL" : "'" + kind + "'") + ", 3, " + std::to_string(id) + ")");
  }
  json row(int id) {
    auto stmt = conn_.prepare("SELECT status, retry_count, failure_kind, error, payload_json, entity_id FROM offline_queue "
                              "WHERE id = " + std::to_string(id));
    auto rows = db::rows_to_json_array(*stmt);
    auto r = (*rows)[0];
    r["payload"] = json::parse(r["payload_json"].get<std::string>());
    return r;
  }
  Rebound accept(const OutboxJob& job, const json& reply) {
    return remap_accepted_job(conn_, &reply, job, aliases_, new_aliases_, awaited_);
  }

  testing::TempFolder folder_;
  // The file lies in folder_, so folder_ must be declared first: members are built in this order
  // and destroyed in reverse.
  db::Connection conn_ = testing::open_fixture(folder_ / "r.db");
  AliasMap aliases_;
  AliasMap new_aliases_;
  ReferenceIndex awaited_;
};

OutboxJob create(const std::string& type, json payload) {
  OutboxJob job;
  job.id = 100;
  job.type = type;
  job.payload = std::move(payload);
  return job;
}

TEST_F(Remap, LocalIdsGiveWayToTheServerId) {
  const std::string local = "0f8fad5b-d9cb-469f-a165-70867728950e";
  json deep = local;
  for (int i = 0; i < 7; ++i) deep = json{{"x", deep}};
  queue(1, "sale", {{"id", local}, {"client", local}, {"lines", {{{"ref", local}}}}, {"deep", deep}});
  queue(2, "client_edit", {{"name", "x"}}, local);
  awaited_[local] = 100;
  const auto rebound = accept(create("client", {{"id", local}}), {{"id", 17}});
  EXPECT_EQ(rebound.from, local);
  EXPECT_EQ(rebound.to, "17");
  EXPECT_EQ(aliases_.at(local), "17");
  EXPECT_EQ(new_aliases_.at(local), "17");
  EXPECT_TRUE(awaited_.empty());
  const auto sale = row(1)["payload"];
  EXPECT_EQ(sale["id"], local);
  EXPECT_EQ(sale["client"], "17");
  EXPECT_EQ(sale["lines"][0]["ref"], "17");
  // The id nested seven levels down stays as it was: the rewrite goes only so deep, and the ref
  // inside lines is within its reach.
  EXPECT_EQ(sale["deep"], deep);
  EXPECT_EQ(row(2)["entity_id"], "17");
}

TEST_F(Remap, AnIdOfAnotherFormChangesOnlyIdFields) {
  // A create whose local id is "3" must not turn every quantity 3 into the server's id.
  queue(1, "sale_cancel", {{"qty", 3}, {"client", "3"}}, "3");
  accept(create("client", {{"id", 3}}), {{"id", "90"}});
  const auto cancel = row(1);
  EXPECT_EQ(cancel["payload"], (json{{"qty", 3}, {"client", "3"}}));
  // In the payload even the client "3" stays, because a local id of this form cannot be told from
  // a quantity. The entity column holds nothing but an id, so it is changed.
  EXPECT_EQ(cancel["entity_id"], "90");
}

TEST_F(Remap, PermanentlyFailedDependantsAreQueuedAgainOnce) {
  queue(1, "sale", {{"client", "offline-c"}, {"other", "77"}}, "", "failed", "permanent");
  queue(2, "sale", {{"client", "offline-c"}}, "", "failed", "retryable");
  queue(3, "sale_cancel", json::object(), "77", "failed", "permanent");
  accept(create("client", {{"id", "offline-c"}}), {{"id", 77}});
  EXPECT_EQ(row(1)["status"], "pending");
  EXPECT_EQ(row(1)["retry_count"], 0);
  EXPECT_EQ(row(1)["error"], "");
  EXPECT_TRUE(row(1)["failure_kind"].is_null());
  EXPECT_EQ(row(2)["status"], "failed");
  // Job 3 names the server's id 77 rather than the local one and still counts as a dependant. Job
  // 2 failed as retryable and is left alone.
  EXPECT_EQ(row(3)["status"], "pending");
}

TEST_F(Remap, SaleEditsRebindTheirReplacementOrTheirEntity) {
  OutboxJob edit = create("sale_edit", {{"local_replacement_id", ""}});
  edit.entity_id = "offline-s";
  queue(1, "payment", {{"sale", "offline-s"}});
  const auto rebound = accept(edit, {{"id", 5}});
  // The replacement id is empty, so the entity id is taken as the local id that gives way to 5.
  EXPECT_EQ(rebound.from, "offline-s");
  EXPECT_EQ(row(1)["payload"]["sale"], "5");
  // The server kept the id: nothing to rebind.
  const auto same = accept(create("client", {{"id", "offline-k"}}), {{"id", "offline-k"}});
  EXPECT_FALSE(same.from);
  EXPECT_FALSE(same.to);
}

}  // namespace
}  // namespace kesto::offline::sync
