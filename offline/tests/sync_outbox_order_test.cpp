// Relations between queued jobs: referenced ids, dependencies, the
// sending order, cycles and batchable paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "kesto/offline/sync/outbox_order.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;

// Checks how queued jobs depend on one another and in what order they go out. The tests build
// lists of jobs with job(), wrap them in QueuedJobs and, where ids are referenced, an index, and
// compare the ids that come back; no database or server takes part. QueuedJobs is built from the
// whole outbox, while the list to order may be a part of it. order_by_listing() walks the listed
// dependencies one by one and serves as the yardstick for random outboxes.
OutboxJob job(std::int64_t id, std::int64_t created_at, std::string type, json payload = json::object(),
              std::optional<std::string> entity = std::nullopt, std::string status = "pending") {
  OutboxJob j;
  j.id = id;
  j.created_at = created_at;
  j.type = std::move(type);
  j.payload = std::move(payload);
  j.entity_id = std::move(entity);
  j.status = std::move(status);
  return j;
}

std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids) {
  std::ranges::sort(ids);
  return ids;
}

std::vector<std::int64_t> ids_of(const std::vector<OutboxJob>& jobs) {
  std::vector<std::int64_t> out;
  for (const auto& j : jobs) out.push_back(j.id);
  return out;
}

TEST(OutboxOrder, ReferencedIds) {
  const json payload = {{"id", "offline-9"}, {"client", "offline-4"}, {"qty", 3},
                        {"items", json::array({{{"id", "offline-5"}, {"note", ""}}})}};
  // The payload's own top-level id is left out, while the id inside an item counts. The number 3
  // is collected as the text "3", so a quantity can look like an id. The empty note gives nothing.
  EXPECT_EQ(collect_referenced_ids(payload), (std::set<std::string>{"offline-4", "3", "offline-5"}));
}

TEST(OutboxOrder, DependencyRules) {
  const std::vector<OutboxJob> all = {
      job(1, 1, "sale", {{"id", "offline-s"}}),
      job(2, 2, "sale_cancel", json::object(), "offline-s"),
      job(3, 3, "client_edit", json::object(), "c1"),
      job(4, 4, "client_edit", json::object(), "c1"),
      job(5, 5, "shift_open", {{"id", "41"}}),
      job(6, 6, "sale", {{"shift", "41"}}),
      job(7, 7, "sale", {{"shift", "42"}}),
      job(8, 8, "sale", {{"shift", "41"}}, std::nullopt, "failed"),
      job(9, 9, "expense", json::object()),
      job(10, 10, "shift_close", {{"shift", "41"}}),
      job(11, 11, "shift_close", {{"shift", "41"}}),
      job(12, 12, "expense", json::object()),
      job(13, 13, "sale", {{"client_uuid", "U1"}}),
      job(14, 14, "sale_return", {{"sale_client_uuid", "U1"}}),
      job(15, 15, "sale_return_edit", {{"sale_client_uuid", "U1"}}, "r"),
  };
  const QueuedJobs queued(all);
  const auto index = build_reference_index(all);
  // The argument is an index into all, not a job id: deps(1) asks about job 2.
  const auto deps = [&](std::size_t i) { return sorted(queued.dependencies(all[i], index)); };
  EXPECT_EQ(deps(1), (std::vector<std::int64_t>{1}));
  // A later job on the same entity waits for the earlier one: job 4 for job 3, and job 3 for
  // nothing.
  EXPECT_EQ(deps(3), (std::vector<std::int64_t>{3}));
  EXPECT_TRUE(deps(2).empty());
  // Closing shift 41 waits for its opening (5), its sale (6) and the sale and expense that name no
  // shift (1, 9). Left out are the sale of shift 42, the failed sale 8, the cancel, the client
  // edits and the jobs created after the close.
  EXPECT_EQ(deps(9), (std::vector<std::int64_t>{1, 5, 6, 9}));
  EXPECT_EQ(deps(13), (std::vector<std::int64_t>{13}));
  EXPECT_TRUE(deps(14).empty());
}

TEST(OutboxOrder, SendingOrder) {
  // B depends on A; the walk starts with B and finishes A first.
  const std::vector<OutboxJob> abc = {job(1, 5, "sale", {{"id", "offline-a"}}), job(2, 3, "sale_cancel", {}, "offline-a"),
                                      job(3, 4, "sale")};
  const QueuedJobs queued(abc);
  const auto index = build_reference_index(abc);
  // By creation time the walk meets 2 (at 3), 3 (at 4) and 1 (at 5). Job 2 needs job 1, so 1 comes
  // out first, then 2, then 3.
  EXPECT_EQ(ids_of(order_jobs_by_dependencies(abc, queued, index)), (std::vector<std::int64_t>{1, 2, 3}));

  const std::vector<OutboxJob> plain = {job(7, 1000, "sale"), job(3, 1000, "sale"), job(9, 900, "sale"), job(4, -1, "sale")};
  const QueuedJobs plain_queued(plain);
  EXPECT_EQ(ids_of(order_jobs_by_dependencies(plain, plain_queued, {})), (std::vector<std::int64_t>{4, 9, 3, 7}));
}

TEST(OutboxOrder, CyclesComeOutOnceAndAreFound) {
  const std::vector<OutboxJob> pair = {job(1, 1, "client", {{"id", "offline-x"}, {"ref", "offline-y"}}),
                                       job(2, 2, "client", {{"id", "offline-y"}, {"ref", "offline-x"}}),
                                       job(3, 3, "sale", {{"client", "offline-x"}})};
  const QueuedJobs queued(pair);
  const auto index = build_reference_index(pair);
  // The walk enters job 1, goes on to 2 and finds 1 already under way, so it does not wait for it:
  // 2 comes out, then 1. Job 3 follows the client it names.
  EXPECT_EQ(ids_of(order_jobs_by_dependencies(pair, queued, index)), (std::vector<std::int64_t>{2, 1, 3}));
  const auto cycles = dependency_cycles(queued, index);
  ASSERT_TRUE(cycles.contains(1) && cycles.contains(2));
  EXPECT_EQ(cycles.at(1), cycles.at(2));
  EXPECT_FALSE(cycles.contains(3));
}

TEST(OutboxOrder, LongChainNeedsNoDeepStack) {
  std::vector<OutboxJob> chain;
  constexpr int n = 20000;
  for (int i = 0; i < n; ++i) {
    // Each job names the one before it; created in reverse so the walk
    // starts at the far end of the chain.
    json payload = {{"id", "offline-" + std::to_string(i)}};
    if (i > 0) payload["prev"] = "offline-" + std::to_string(i - 1);
    // Job 1 is created at 20000 and job 20000 at 1, so creation order is the exact reverse of the
    // order the links demand.
    chain.push_back(job(i + 1, n - i, "client", payload));
  }
  const QueuedJobs queued(chain);
  const auto index = build_reference_index(chain);
  const auto ordered = order_jobs_by_dependencies(chain, queued, index);
  ASSERT_EQ(ordered.size(), chain.size());
  for (int i = 0; i < n; ++i) ASSERT_EQ(ordered[i].id, i + 1);
  EXPECT_TRUE(dependency_cycles(queued, index).empty());
}

// The walk as the rule states it, every dependency listed per job: the
// sending order must not change however the dependencies are walked.
std::vector<std::int64_t> order_by_listing(const std::vector<OutboxJob>& to_send, const QueuedJobs& queued,
                                           const ReferenceIndex& index) {
  if (to_send.size() < 2) return ids_of(to_send);
  auto sorted_jobs = to_send;
  std::ranges::stable_sort(sorted_jobs, [](const OutboxJob& a, const OutboxJob& b) {
    return a.created_at != b.created_at ? a.created_at < b.created_at : a.id < b.id;
  });
  std::map<std::int64_t, std::size_t> position;
  // Only jobs in to_send get a position. A dependency outside that list is skipped below, since it
  // has no place in the order.
  for (std::size_t i = 0; i < sorted_jobs.size(); ++i) position.emplace(sorted_jobs[i].id, i);
  // 0 is not reached, 1 is under way, 2 is written out. Visiting only jobs in state 0 is what ends
  // the walk on a cycle.
  std::vector<char> state(sorted_jobs.size(), 0);
  std::vector<std::int64_t> out;
  std::function<void(std::size_t)> visit = [&](std::size_t i) {
    state[i] = 1;
    std::vector<std::size_t> next;
    for (const auto id : queued.dependencies(sorted_jobs[i], index)) {
      if (const auto it = position.find(id); it != position.end()) next.push_back(it->second);
    }
    // Positions follow creation time and id, so sorting them makes the visit independent of the
    // order in which dependencies are listed.
    std::ranges::sort(next);
    for (const auto j : next) {
      if (state[j] == 0) visit(j);
    }
    state[i] = 2;
    out.push_back(sorted_jobs[i].id);
  };
  for (std::size_t i = 0; i < sorted_jobs.size(); ++i) {
    if (state[i] == 0) visit(i);
  }
  return out;
}

TEST(OutboxOrder, EntityChainsWalkedOnceKeepTheListedOrder) {
  // Random outboxes: edits of a few entities (some created in the outbox),
  // references forward and back, equal creation times, a chosen part sent.
  std::mt19937 random(4242);
  for (int round = 0; round < 400; ++round) {
    const int n = 2 + static_cast<int>(random() % 40);
    std::vector<OutboxJob> all;
    for (int i = 1; i <= n; ++i) {
      const auto created = static_cast<std::int64_t>(random() % 12);
      json payload = json::object();
      std::optional<std::string> entity;
      std::string type = "client_edit";
      switch (random() % 4) {
        case 0:
          type = "client";
          payload["id"] = "offline-" + std::to_string(random() % 6);
          break;
        case 1:
          entity = "offline-" + std::to_string(random() % 6);
          break;
        case 2:
          entity = "c" + std::to_string(random() % 3);
          break;
        default:
          type = "sale";
          break;
      }
      // The id may be created by a later job, by this job itself or by none, which yields cycles
      // and references that lead nowhere.
      if (random() % 3 == 0) payload["client"] = "offline-" + std::to_string(random() % 6);
      all.push_back(job(i, created, type, payload, entity));
    }
    std::vector<OutboxJob> chosen;
    for (const auto& j : all) {
      if (random() % 4 != 0) chosen.push_back(j);
    }
    std::ranges::shuffle(chosen, random);
    const QueuedJobs queued(all);
    const auto index = build_reference_index(all);
    ASSERT_EQ(ids_of(order_jobs_by_dependencies(chosen, queued, index)), order_by_listing(chosen, queued, index))
        << "round " << round;

    // The cycles are those of the listed dependencies: jobs that reach each other.
    std::map<std::int64_t, std::set<std::int64_t>> reach;
    for (const auto& j : all) {
      auto& seen = reach[j.id];
      std::vector<std::int64_t> todo = queued.dependencies(j, index);
      while (!todo.empty()) {
        const auto id = todo.back();
        todo.pop_back();
        // A job enters its own set only when some path leads back to it, which is the test for
        // being on a cycle. Ids seen before are dropped, so the loop also ends on cycles.
        if (!seen.insert(id).second) continue;
        for (const auto next : queued.dependencies(*queued.find(id), index)) todo.push_back(next);
      }
    }
    const auto cycles = dependency_cycles(queued, index);
    for (const auto& a : all) {
      EXPECT_EQ(cycles.contains(a.id), reach[a.id].contains(a.id)) << "round " << round << " job " << a.id;
      for (const auto& b : all) {
        if (a.id == b.id || !cycles.contains(a.id) || !cycles.contains(b.id)) continue;
        EXPECT_EQ(cycles.at(a.id) == cycles.at(b.id), reach[a.id].contains(b.id) && reach[b.id].contains(a.id));
      }
    }
  }
}

TEST(OutboxOrder, ALongEditChainOfOneEntityGoesInOrder) {
  std::vector<OutboxJob> chain;
  constexpr int n = 20000;
  for (int i = 0; i < n; ++i) chain.push_back(job(i + 1, n - i, "client_edit", json::object(), "c1"));
  const QueuedJobs queued(chain);
  const auto ordered = order_jobs_by_dependencies(chain, queued, {});
  ASSERT_EQ(ordered.size(), chain.size());
  // Creation times are the same as in the long chain of references, but the result is the
  // opposite: edits of one entity follow creation time, so job 20000, created at 1, goes first.
  for (int i = 0; i < n; ++i) ASSERT_EQ(ordered[i].id, n - i);
  EXPECT_TRUE(dependency_cycles(queued, {}).empty());
}

TEST(OutboxOrder, BatchablePaths) {
  for (const char* path : {"/sales/", "/payments/42/cancel/", "//notes/7/remove/", "/hr/attendance/check_in/"}) {
    EXPECT_TRUE(is_batchable_path(path)) << path;
  }
  // Refused here are two dots in a row, the first segment "reports", another letter case, the bare
  // root, a query, an inner double slash and a backslash. A leading double slash passes, as the
  // list above shows.
  for (const char* path : {"/sales/a..b/cancel/", "/reports/", "/Sales/", "/", "/sales/?x", "/sales//x", "/sales\\x"}) {
    EXPECT_FALSE(is_batchable_path(path)) << path;
  }
}

}  // namespace
}  // namespace kesto::offline::sync
