#pragma once
// Relations between queued jobs: the ids a payload mentions, the jobs a job
// depends on, the order in which jobs are sent so that each follows what it
// needs, the cycles among them, and the paths that may travel in a batch.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/offline/sync/outbox_jobs.hpp"

namespace kesto::offline::sync {

// A local id -> the queued job that creates it.
using ReferenceIndex = std::unordered_map<std::string, std::int64_t>;

std::set<std::string> collect_referenced_ids(const nlohmann::json& payload);

ReferenceIndex build_reference_index(const std::vector<OutboxJob>& jobs);

// The queued jobs in the forms the dependency rules look them up by; built
// once per run from every loaded job.
class QueuedJobs {
 public:
  explicit QueuedJobs(std::vector<OutboxJob> jobs);
  const std::vector<OutboxJob>& jobs() const { return jobs_; }
  const OutboxJob* find(std::int64_t id) const;

  // (created_at, id) of a queued job.
  using EntityEntry = std::pair<std::int64_t, std::int64_t>;

  // Ids of the jobs `job` depends on (never its own), without duplicates.
  std::vector<std::int64_t> dependencies(const OutboxJob& job, const ReferenceIndex& index) const;
  // The same, with only the nearest earlier job of its entity in place of
  // all of them: what one job reaches through the others is unchanged.
  std::vector<std::int64_t> direct_dependencies(const OutboxJob& job, const ReferenceIndex& index) const;
  // The dependencies other than the earlier jobs of its entity.
  std::vector<std::int64_t> dependencies_beside_entity(const OutboxJob& job, const ReferenceIndex& index) const;
  // The queued jobs of `job`'s entity created before it, oldest first.
  std::span<const EntityEntry> earlier_on_entity(const OutboxJob& job) const;

 private:
  void add_beside_entity(const OutboxJob& job, const ReferenceIndex& index, std::unordered_set<std::int64_t>& found) const;

  std::vector<OutboxJob> jobs_;
  std::unordered_map<std::int64_t, std::size_t> by_id_;
  // Entity key -> (created_at, id) in that order.
  std::unordered_map<std::string, std::vector<EntityEntry>> by_entity_;
  std::vector<std::size_t> shift_candidates_;  // pending jobs a shift close may wait for
  std::unordered_map<std::string, std::vector<std::int64_t>> pending_sales_by_uuid_;
};

// The entity a job writes: its entity_id, else the id it creates.
std::optional<std::string> job_entity_key(const OutboxJob& job);

// Copies of `to_send`, each after the jobs it depends on among them; jobs
// that need nothing of each other by (created_at, id).
std::vector<OutboxJob> order_jobs_by_dependencies(const std::vector<OutboxJob>& to_send, const QueuedJobs& queued,
                                                  const ReferenceIndex& index);

// Job id -> a number shared by exactly the jobs of one dependency cycle
// (jobs in no cycle are left out).
std::unordered_map<std::int64_t, std::size_t> dependency_cycles(const QueuedJobs& queued, const ReferenceIndex& index);

bool is_batchable_path(std::string_view path);

}  // namespace kesto::offline::sync
