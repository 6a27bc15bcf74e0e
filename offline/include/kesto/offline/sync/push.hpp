#pragma once
// The outbox push: one run sends the due jobs of `offline_queue` to the
// shop server, in batches where it can and alone where it must, each after
// the jobs it needs, and writes each job's fate back into the table. Its
// result is also emitted as "kesto:outbox-updated".

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/sync/config.hpp"
#include "kesto/offline/sync/outbox_order.hpp"
#include "kesto/offline/sync/outbox_routing.hpp"
#include "kesto/offline/sync/results.hpp"
#include "kesto/offline/sync/runs.hpp"

namespace kesto::offline::sync {

// Registers itself. `data_dir` is where the attachments' files are; without
// it a job with attachments stays queued.
Result<PushOutboxResult> push_outbox(const std::filesystem::path& database_path, const SyncEventSink& sink,
                                     const std::optional<std::filesystem::path>& data_dir,
                                     const PushOutboxConfig& config);

struct Rebound {
  std::optional<std::string> from;
  std::optional<std::string> to;
};

// Which queued jobs name which ids (the ids their payload holds, as
// `collect_referenced_ids` finds them) and which act on which entity: one
// read of the outbox, caught up with the rows queued after it and kept
// current by the rewrites made through it, so that each accepted job reads
// only the jobs that name its ids.
class OutboxNames {
 public:
  explicit OutboxNames(const std::vector<OutboxJob>& jobs);
  // Takes the rows queued after the newest job it holds.
  Status catch_up(db::Connection& conn);
  // Catches up and reads the jobs that failed for good, unless it did so
  // since the last `mark_stale`: within one write transaction only the
  // rewrites made through it change the outbox, and it follows those.
  Status refresh(db::Connection& conn);
  void mark_stale() { current_ = false; }
  const std::vector<OutboxJob>& failed_for_good() const { return failed_; }
  // A job that failed for good went back to "pending".
  void requeued(std::int64_t id);
  // Takes a job as it is now stored.
  void put(const OutboxJob& job);
  void remove(std::int64_t id);
  std::vector<std::int64_t> naming(const std::string& id) const;
  std::vector<std::int64_t> acting_on(const std::string& entity) const;

 private:
  std::unordered_map<std::string, std::unordered_set<std::int64_t>> jobs_by_name_;
  std::unordered_map<std::int64_t, std::vector<std::string>> names_by_job_;
  std::unordered_map<std::string, std::unordered_set<std::int64_t>> jobs_by_entity_;
  std::unordered_map<std::int64_t, std::string> entities_;
  std::int64_t newest_ = 0;
  bool current_ = false;
  std::vector<OutboxJob> failed_;
};

// After the server accepted `job` (reply data as given): learns the server
// id of what it created, rewrites the queued jobs that name the local id,
// puts back the jobs that failed for good naming one of its ids, and
// releases its ids from `awaited`. Runs on the caller's connection (inside
// the acceptance's transaction). With `names`, the jobs looked at are those
// it names (without, one read of the whole outbox).
Rebound remap_accepted_job(db::Connection& conn, const nlohmann::json* reply_data, const OutboxJob& job,
                           AliasMap& aliases, AliasMap& new_aliases, ReferenceIndex& awaited,
                           OutboxNames* names = nullptr);

// Rewrites `old_id` to `new_id` in every queued job (the whole payload only
// for a local id's form; entity ids always) and puts back the permanently
// failed jobs that name one of `ids`.
Status rewrite_outbox_ids(db::Connection& conn, std::string_view old_id, std::string_view new_id,
                          const std::vector<std::string>& ids, OutboxNames* names = nullptr);

}  // namespace kesto::offline::sync
