// One run of the outbox push: start, selection and order, then the loop
// that sends batches and single jobs and settles each job.
//
// A job is claimed before it is sent: it turns "syncing" only from
// "pending", and what goes out is the row as claimed. Two runs therefore
// never send one job, a job discarded or repaired meanwhile is not sent in
// its old form, and acceptance (the row's delete, its journal mark and the
// rewrite of the jobs that name its ids) is one transaction. Once every job
// of a batch is accepted, that transaction also claims the next batch,
// unless a job of it may wait for one of the batch just answered: such a
// batch is claimed only once the answer is written.
//
// Claims and their putting back do not wait for the disk: a "syncing" mark
// lost to a power cut leaves the job "pending", as a run that ended leaves
// it once its mark is stale, and the job goes again under the same mutation
// id. Failures are synced as every other write. An acceptance commits
// without waiting for the disk while nothing that follows needs it there:
// a job that waits for a job accepted so goes only after a synced commit,
// the run syncs at least every `sync_interval`, and its last acceptances
// are on the disk before it answers. An acceptance lost to a power cut
// sends its job again under the same mutation id, and no job that waits
// for it has gone by then.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/blobs/queue_files.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/push.hpp"
#include "kesto/offline/sync/transport.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;
using core::trim_unicode_white_space;

// A job in flight for longer than this (or the request time-out plus a
// margin, when that is longer) was left by a run that ended.
constexpr std::int64_t stale_syncing_ms = 90000;
constexpr std::int64_t stale_margin_ms = 30000;

// How long acceptances may wait for a commit that syncs the log.
constexpr std::chrono::milliseconds sync_interval{200};

constexpr std::string_view no_route_text = "نوع عملية غير معروف أو ناقص المعرّف: ";

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto trimmed = trim_unicode_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool is_mime_token(std::string_view part) {
  return !part.empty() && std::ranges::all_of(part, [](char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
           std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
  });
}

// "type/subtype", optionally followed by parameters.
bool is_mime_type(std::string_view text) {
  const auto end = text.find(';');
  const auto essence = text.substr(0, end);
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  return is_mime_token(essence.substr(0, slash)) && is_mime_token(essence.substr(slash + 1)) &&
         std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

std::string form_value(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

class PushRun {
 public:
  PushRun(const std::filesystem::path& database_path, const SyncEventSink& sink,
          const std::optional<std::filesystem::path>& data_dir, const PushOutboxConfig& config)
      : database_path_(database_path),
        sink_(sink),
        data_dir_(data_dir),
        config_(config),
        guard_(register_sync_run(config.db_name)),
        queued_({}) {}

  Result<PushOutboxResult> run();

 private:
  enum class Next { go_on, end };

  Status start();
  void read_attachment_set();
  std::vector<OutboxJob> select_jobs() const;
  std::vector<OutboxJob> order(std::vector<OutboxJob> selected) const;
  PushOutboxResult finish();

  std::optional<OutboxJob> claim(std::int64_t id);
  std::optional<OutboxJob> claim(db::Connection& conn, std::int64_t id);
  // Whether `job` waits for one of the jobs `ids`, or for a job of one of
  // the entities `entities`.
  bool waits_for(const OutboxJob& job, const std::unordered_set<std::int64_t>& ids,
                 const std::unordered_set<std::string>& entities) const;
  // Whether `job` waits for a job accepted in a commit not yet synced.
  bool waits_for_unsynced(const OutboxJob& job) const { return waits_for(job, unsynced_, unsynced_entities_); }
  // The durability of the commit that claims the jobs from `position` on
  // (at most `count`): synced when one of them waits for an acceptance not
  // yet on the disk.
  db::Durability claim_durability(std::size_t position, std::size_t count) const;
  // Follows a commit on `conn` begun with `durability` after `changes_before`
  // (the connection's total changes then): a synced one that wrote carried
  // every earlier acceptance to the disk; an unsynced one leaves `accepted`
  // waiting for it.
  void after_commit(db::Connection& conn, std::int64_t changes_before, db::Durability durability,
                    const std::vector<const OutboxJob*>& accepted);
  // A synced commit for the acceptances still waiting for the disk.
  void sync_acceptances();
  // Every acceptance so far is on the disk.
  void on_the_disk();
  void put_back(std::int64_t id);
  void put_back(db::Connection& conn, std::int64_t id);
  bool held_back(const OutboxJob& job);
  bool has_attachments(const OutboxJob& job) const;

  Next send_alone(std::int64_t id);
  Next send_batch(std::size_t& position);
  struct ClaimedBatch {
    std::vector<OutboxJob> jobs;  // none unless at least two were claimed
    nlohmann::json operations = nlohmann::json::array();
  };
  // Claims, on `conn` inside a transaction, the jobs from `position` on
  // that may go together in one request.
  ClaimedBatch claim_batch(db::Connection& conn, std::size_t position);
  // Whether a job among the next batch's candidates from `position` on may
  // wait for one of `batch`.
  bool may_wait_for_any(std::size_t position, const std::vector<OutboxJob>& batch) const;
  void accept(const OutboxJob& job, std::uint16_t status, const nlohmann::json* data);
  // The acceptance's statements on a connection inside a transaction, and
  // its outcome; `settle_accepted` follows once that transaction committed.
  void accept_in(db::Connection& conn, const OutboxJob& job, std::uint16_t status, const nlohmann::json* data);
  // A statement run once per job, kept with the connection.
  db::Statement* statement(db::Connection& conn, const char* sql);
  void run_statement(db::Connection& conn, const char* sql, const nlohmann::json& params);
  void settle_accepted(const OutboxJob& job);
  RecordedOutcome record_failure(const OutboxJob& job, std::optional<std::uint16_t> status, const nlohmann::json* body,
                                 std::string_view body_text, std::optional<std::int64_t> retry_after);
  RecordedOutcome record_failure(db::Connection& conn, const OutboxJob& job, std::optional<std::uint16_t> status,
                                 const nlohmann::json* body, std::string_view body_text,
                                 std::optional<std::int64_t> retry_after);
  void count(const PushJobOutcome& outcome);
  void fail_unroutable(const OutboxJob& job);

  const std::filesystem::path& database_path_;
  const SyncEventSink& sink_;
  const std::optional<std::filesystem::path>& data_dir_;
  const PushOutboxConfig& config_;
  SyncRunGuard guard_;
  db::DatabasePools pools_;
  std::optional<SyncHttpClient> client_;
  std::int64_t start_ms_ = 0;
  std::optional<std::string> user_id_;
  std::optional<std::string> device_id_;
  std::vector<std::int64_t> job_list_;
  OutcomeSettings outcome_settings_;
  QueuedJobs queued_;
  ReferenceIndex awaited_;
  std::unordered_set<std::string> referenced_;
  std::unordered_map<std::int64_t, std::size_t> cycles_;
  std::optional<OutboxNames> names_;
  // Jobs this run saw accepted and deleted; a job waiting for one of them
  // need not ask the table.
  std::unordered_set<std::int64_t> settled_;
  // Entity key -> how many of its earliest jobs are settled.
  std::unordered_map<std::string, std::size_t> entity_settled_;
  // Jobs accepted in commits that did not wait for the disk since the last
  // synced one, and their entities.
  std::unordered_set<std::int64_t> unsynced_;
  std::unordered_set<std::string> unsynced_entities_;
  std::chrono::steady_clock::time_point synced_at_ = std::chrono::steady_clock::now();
  std::unordered_set<std::string> attachment_jobs_;
  bool attachments_known_ = true;
  AliasMap aliases_;
  AliasMap new_aliases_;
  bool batch_mode_ = true;
  // The batch from the run's position on, claimed in the transaction that
  // wrote the answer of the one before it.
  std::optional<ClaimedBatch> claimed_ahead_;
  std::vector<OutboxJob> ordered_;
  PushOutboxResult result_;
};

Status PushRun::start() {
  auto pools = db::get_or_open_pools(database_path_);
  if (!pools) return std::unexpected(std::move(pools.error()));
  pools_ = std::move(*pools);
  auto client = SyncHttpClient::build(config_.access_token, config_.tenant_header, config_.headers, config_.extra_headers,
                                      config_.timeout_ms);
  if (!client) return std::unexpected(std::move(client.error()));
  client_.emplace(std::move(*client));
  start_ms_ = db::unix_time_millis();
  user_id_ = trimmed_or_none(config_.user_id);
  device_id_ = trimmed_or_none(config_.device_id);
  job_list_ = push_job_filter(config_);
  outcome_settings_ = {push_max_retries(config_), push_backoff_cap_ms(config_),
                       config_.treat_shift_required_as_permanent.value_or(false)};
  if (config_.aliases) {
    for (const auto& [local, server] : *config_.aliases) aliases_[local] = server;
  }
  result_.db_name = config_.db_name;

  // A request may be out for as long as the time-out: a mark younger than
  // that is a job still in flight in another run.
  const auto in_flight = std::max<std::int64_t>(
      stale_syncing_ms, static_cast<std::int64_t>(std::min<std::uint64_t>(client_->timeout_ms(), 1ull << 40)) + stale_margin_ms);
  if (auto lease = pools_.write->acquire()) {
    run_outbox_statement(**lease,
                         "UPDATE \"offline_queue\" SET status = 'pending', syncing_since = NULL "
                         "WHERE status = 'syncing' AND COALESCE(syncing_since, 0) < ?1",
                         nlohmann::json::array({start_ms_ - in_flight}));
  }
  auto jobs = load_outbox_jobs(*pools_.read);
  if (!jobs) return std::unexpected(std::move(jobs.error()));
  read_attachment_set();
  awaited_ = build_reference_index(*jobs);
  for (const auto& job : *jobs) {
    const auto own = job_created_ids(job);
    for (const auto& id : collect_referenced_ids(job.payload)) {
      if (std::ranges::find(own, id) == own.end()) referenced_.insert(id);
    }
    if (job.entity_id) referenced_.insert(*job.entity_id);
  }
  names_.emplace(*jobs);
  queued_ = QueuedJobs(std::move(*jobs));
  cycles_ = dependency_cycles(queued_, awaited_);
  return {};
}

void PushRun::read_attachment_set() {
  for (const auto table : {blobs::kQueueFilesTable, blobs::kLegacyQueueFilesTable}) {
    const auto exists = blobs::blob_table_exists(pools_.read, table);
    if (!exists) {
      attachments_known_ = false;
      continue;
    }
    if (!*exists) continue;
    auto lease = pools_.read->acquire();
    if (!lease) {
      attachments_known_ = false;
      continue;
    }
    auto stmt = (*lease)->prepare(str_cat("SELECT DISTINCT job_client_uuid FROM \"", table, "\""));
    if (!stmt) {
      attachments_known_ = false;
      continue;
    }
    while (true) {
      auto row = stmt->step();
      if (!row) {
        attachments_known_ = false;
        break;
      }
      if (!*row) break;
      const auto value = db::row_to_json(*stmt)["job_client_uuid"];
      if (!value.is_string()) continue;
      const auto uuid = trim_unicode_white_space(value.get_ref<const std::string&>());
      if (!uuid.empty()) attachment_jobs_.emplace(uuid);
    }
  }
  // Without the full set a batch could carry a job without its files.
  if (!attachments_known_) batch_mode_ = false;
}

std::vector<OutboxJob> PushRun::select_jobs() const {
  std::vector<OutboxJob> selected;
  if (!job_list_.empty()) {
    // A selected job needs every earlier job of its entity; each one reached
    // that way leads on to the one before it, also when it is not selected
    // itself, so that a long chain is walked once rather than once per job.
    struct Step {
      std::int64_t id;
      bool along_entity;
    };
    std::vector<Step> todo;
    for (auto it = job_list_.rbegin(); it != job_list_.rend(); ++it) todo.push_back({*it, false});
    std::unordered_set<std::int64_t> seen;
    std::unordered_set<std::int64_t> passed;
    const auto entity_before = [&](const OutboxJob& job) {
      if (const auto earlier = queued_.earlier_on_entity(job); !earlier.empty() && earlier.back().second != job.id) {
        todo.push_back({earlier.back().second, true});
      }
    };
    while (!todo.empty()) {
      const auto [id, along_entity] = todo.back();
      todo.pop_back();
      const auto* job = queued_.find(id);
      if (job == nullptr) continue;
      if (job->status != "pending" || !outbox_job_admits_user(*job, user_id_)) {
        if (along_entity && passed.insert(id).second) entity_before(*job);
        continue;
      }
      if (!seen.insert(id).second) continue;
      selected.push_back(*job);
      for (const auto dep : queued_.dependencies_beside_entity(*job, awaited_)) todo.push_back({dep, false});
      entity_before(*job);
    }
    return selected;
  }
  const DueFilter filter{user_id_, config_.ignore_backoff.value_or(false), outcome_settings_.backoff_cap_ms, start_ms_};
  for (const auto& job : queued_.jobs()) {
    if (is_outbox_job_due(job, filter)) selected.push_back(job);
  }
  return selected;
}

std::vector<OutboxJob> PushRun::order(std::vector<OutboxJob> selected) const {
  auto ordered = order_jobs_by_dependencies(selected, queued_, awaited_);
  if (ordered.size() >= 2 && !attachment_jobs_.empty()) {
    std::unordered_set<std::int64_t> gathered;
    std::vector<std::int64_t> todo;
    for (const auto& job : ordered) {
      if (!has_attachments(job)) todo.push_back(job.id);
    }
    while (!todo.empty()) {
      const auto id = todo.back();
      todo.pop_back();
      if (!gathered.insert(id).second) continue;
      if (const auto* job = queued_.find(id)) {
        for (const auto dep : queued_.direct_dependencies(*job, awaited_)) todo.push_back(dep);
      }
    }
    std::vector<OutboxJob> first, last;
    for (auto& job : ordered) (gathered.contains(job.id) ? first : last).push_back(std::move(job));
    ordered = order_jobs_by_dependencies(first, queued_, awaited_);
    auto tail = order_jobs_by_dependencies(last, queued_, awaited_);
    ordered.insert(ordered.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
  }
  if (config_.max_jobs && *config_.max_jobs > 0 && ordered.size() > *config_.max_jobs) ordered.resize(*config_.max_jobs);
  return ordered;
}

std::optional<OutboxJob> PushRun::claim(std::int64_t id) {
  const auto* queued = queued_.find(id);
  const auto durability = queued != nullptr && waits_for_unsynced(*queued) ? db::Durability::synced : db::Durability::unsynced;
  auto tx = db::Transaction::begin_immediate(*pools_.write, durability);
  if (!tx) return std::nullopt;
  const auto before = sqlite3_total_changes64(tx->connection().handle());
  auto claimed = claim(tx->connection(), id);
  if (!tx->commit()) return std::nullopt;
  after_commit(tx->connection(), before, durability, {});
  return claimed;
}

bool PushRun::waits_for(const OutboxJob& job, const std::unordered_set<std::int64_t>& ids,
                        const std::unordered_set<std::string>& entities) const {
  if (ids.empty()) return false;
  if (const auto entity = job_entity_key(job); entity && entities.contains(*entity)) return true;
  return std::ranges::any_of(queued_.dependencies_beside_entity(job, awaited_),
                             [&](std::int64_t dep) { return ids.contains(dep); });
}

db::Durability PushRun::claim_durability(std::size_t position, std::size_t count) const {
  for (auto i = position; i < ordered_.size() && i < position + count; ++i) {
    if (waits_for_unsynced(ordered_[i])) return db::Durability::synced;
  }
  return db::Durability::unsynced;
}

void PushRun::after_commit(db::Connection& conn, std::int64_t changes_before, db::Durability durability,
                           const std::vector<const OutboxJob*>& accepted) {
  if (durability == db::Durability::synced) {
    // A commit that changed no row may have written no page, and then it
    // did not touch the log.
    if (sqlite3_total_changes64(conn.handle()) != changes_before) on_the_disk();
    return;
  }
  for (const auto* job : accepted) {
    unsynced_.insert(job->id);
    if (auto entity = job_entity_key(*job)) unsynced_entities_.insert(std::move(*entity));
  }
}

void PushRun::sync_acceptances() {
  if (unsynced_.empty()) return;
  auto tx = db::Transaction::begin_immediate(*pools_.write);
  if (!tx) return;
  auto& conn = tx->connection();
  // A commit syncs the log only when it writes a page: the file's user
  // version, written back unchanged, is one that changes nothing.
  auto version = conn.kept("PRAGMA user_version");
  if (!version) return;
  auto row = (*version)->step();
  if (!row || !*row) return;
  const auto value = sqlite3_column_int64((*version)->get(), 0);
  (*version)->reset();
  if (conn.execute(str_cat("PRAGMA user_version = ", std::to_string(value))) && tx->commit()) on_the_disk();
}

void PushRun::on_the_disk() {
  unsynced_.clear();
  unsynced_entities_.clear();
  synced_at_ = std::chrono::steady_clock::now();
}

db::Statement* PushRun::statement(db::Connection& conn, const char* sql) {
  auto stmt = conn.kept(sql);
  return stmt ? *stmt : nullptr;
}

void PushRun::run_statement(db::Connection& conn, const char* sql, const nlohmann::json& params) {
  if (auto* stmt = statement(conn, sql); stmt != nullptr && db::bind_json_params(*stmt, params)) (void)stmt->run();
}

std::optional<OutboxJob> PushRun::claim(db::Connection& conn, std::int64_t id) {
  auto* stmt = statement(
      conn, "UPDATE \"offline_queue\" SET status = 'syncing', syncing_since = ?1 WHERE id = ?2 AND status = 'pending' RETURNING *");
  if (stmt == nullptr || !db::bind_json_params(*stmt, nlohmann::json::array({db::unix_time_millis(), id}))) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  auto claimed = outbox_job_from_statement(*stmt, queued_.find(id));
  if (!stmt->run()) return std::nullopt;
  return claimed;
}

void PushRun::put_back(std::int64_t id) {
  auto tx = db::Transaction::begin_immediate(*pools_.write, db::Durability::unsynced);
  if (!tx) return;
  put_back(tx->connection(), id);
  (void)tx->commit();
}

void PushRun::put_back(db::Connection& conn, std::int64_t id) {
  run_statement(conn, "UPDATE \"offline_queue\" SET status = 'pending', syncing_since = NULL WHERE id = ?1",
                nlohmann::json::array({id}));
}

bool PushRun::held_back(const OutboxJob& job) {
  const auto own_cycle = cycles_.find(job.id);
  // Jobs of one cycle cannot wait for each other; they go in sending order.
  const auto may_wait_for = [&](std::int64_t dep) {
    if (settled_.contains(dep)) return false;
    if (own_cycle == cycles_.end()) return true;
    const auto theirs = cycles_.find(dep);
    return theirs == cycles_.end() || theirs->second != own_cycle->second;
  };
  std::vector<std::int64_t> waits_for;
  for (const auto dep : queued_.dependencies_beside_entity(job, awaited_)) {
    if (may_wait_for(dep)) waits_for.push_back(dep);
  }
  // The earlier jobs of its entity, from the first one not yet settled.
  const auto earlier = queued_.earlier_on_entity(job);
  if (!earlier.empty()) {
    auto& from = entity_settled_[*job_entity_key(job)];
    while (from < earlier.size() && settled_.contains(earlier[from].second)) ++from;
    for (auto i = from; i < earlier.size(); ++i) {
      if (earlier[i].second != job.id && may_wait_for(earlier[i].second)) waits_for.push_back(earlier[i].second);
    }
  }
  if (waits_for.empty()) return false;
  // Any run's job that is still queued and not settled holds this one back.
  auto lease = pools_.read->acquire();
  if (!lease) return true;
  auto kept = (*lease)->kept("SELECT status FROM \"offline_queue\" WHERE id = ?1");
  if (!kept) return true;
  auto& stmt = **kept;
  for (const auto dep : waits_for) {
    stmt.reset();
    if (!db::bind_json_params(stmt, nlohmann::json::array({dep}))) return true;
    auto row = stmt.step();
    if (!row) return true;
    if (!*row) continue;
    const auto status = db::row_to_json(stmt)["status"];
    if (status.is_null() || status == "pending" || status == "syncing") return true;
  }
  return false;
}

bool PushRun::has_attachments(const OutboxJob& job) const {
  const auto uuid = job_client_uuid(job);
  return !uuid.empty() && attachment_jobs_.contains(uuid);
}

void PushRun::count(const PushJobOutcome& outcome) {
  if (outcome.outcome == "failed") ++result_.failed;
  else if (outcome.outcome == "blocked") ++result_.blocked;
  else if (outcome.outcome == "conflict") ++result_.conflicts;
  else if (outcome.outcome == "retryable") ++result_.retryable;
}

RecordedOutcome PushRun::record_failure(const OutboxJob& job, std::optional<std::uint16_t> status, const nlohmann::json* body,
                                        std::string_view body_text, std::optional<std::int64_t> retry_after) {
  if (auto lease = pools_.write->acquire()) return record_failure(**lease, job, status, body, body_text, retry_after);
  db::Connection none;
  return record_failure(none, job, status, body, body_text, retry_after);
}

RecordedOutcome PushRun::record_failure(db::Connection& conn, const OutboxJob& job, std::optional<std::uint16_t> status,
                                        const nlohmann::json* body, std::string_view body_text,
                                        std::optional<std::int64_t> retry_after) {
  RecordedOutcome recorded = record_push_outcome(conn, job, status, body, body_text, retry_after, outcome_settings_);
  // The job may now have failed for good.
  names_->mark_stale();
  if (status) {
    count(recorded.outcome);
  } else {
    ++result_.retryable;
    recorded.network_like = recorded.stop = true;
  }
  result_.auth_expired = result_.auth_expired || recorded.auth_expired;
  result_.network_down = result_.network_down || recorded.network_like;
  result_.outcomes.push_back(recorded.outcome);
  return recorded;
}

void PushRun::accept(const OutboxJob& job, std::uint16_t status, const nlohmann::json* data) {
  bool committed = false;
  names_->mark_stale();
  if (auto tx = db::Transaction::begin_immediate(*pools_.write)) {
    const auto before = sqlite3_total_changes64(tx->connection().handle());
    accept_in(tx->connection(), job, status, data);
    committed = tx->commit().has_value();
    if (committed) after_commit(tx->connection(), before, db::Durability::synced, {});
  } else {
    db::Connection none;
    accept_in(none, job, status, data);
  }
  // The attachments' removal takes the write connection itself.
  if (committed) settle_accepted(job);
}

void PushRun::settle_accepted(const OutboxJob& job) {
  settled_.insert(job.id);
  names_->remove(job.id);
  const auto uuid = job_client_uuid(job);
  if (!uuid.empty() && data_dir_) (void)blobs::delete_queue_files_for_job(database_path_, *data_dir_, uuid);
}

void PushRun::accept_in(db::Connection& conn, const OutboxJob& job, std::uint16_t status, const nlohmann::json* data) {
  Rebound rebound;
  if (conn) {
    const nlohmann::json id = nlohmann::json::array({job.id});
    run_statement(conn, "DELETE FROM \"offline_queue\" WHERE id = ?1", id);
    // The web application puts back every job whose journal row is not
    // "synced": a sent job must not come back at its next start.
    run_statement(conn, "UPDATE \"offline_queue_journal\" SET status = 'synced' WHERE job_id = ?1", id);
    // Should the commit fail, the maps may still learn the pair: the job
    // stays "syncing", which holds its dependants back all the same.
    rebound = remap_accepted_job(conn, data, job, aliases_, new_aliases_, awaited_, &*names_);
    // The alias is stored with the job's removal, in the table the web
    // application reads (a file without that table just skips it).
    if (rebound.from && rebound.to && is_local_id_form(*rebound.from)) {
      run_statement(conn,
                           "INSERT INTO \"offline_id_aliases\" (local_id, server_id, created_at) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(local_id) DO UPDATE SET server_id = excluded.server_id",
                           nlohmann::json::array({*rebound.from, *rebound.to, db::unix_time_millis()}));
    }
  }
  const auto uuid = job_client_uuid(job);
  ++result_.sent;
  PushJobOutcome outcome;
  outcome.job_id = job.id;
  outcome.job_type = job.type;
  outcome.client_uuid = uuid;
  outcome.entity_id = job.entity_id;
  outcome.outcome = "sent";
  outcome.status_code = status;
  if (data != nullptr) outcome.response_data = *data;
  outcome.rebound_from = std::move(rebound.from);
  outcome.rebound_to = std::move(rebound.to);
  result_.outcomes.push_back(std::move(outcome));
}

void PushRun::fail_unroutable(const OutboxJob& job) {
  const auto error = str_cat(no_route_text, job.type);
  names_->mark_stale();
  if (auto lease = pools_.write->acquire()) {
    run_outbox_statement(**lease,
                         "UPDATE \"offline_queue\" SET status = 'failed', failure_kind = 'permanent', error = ?1, "
                         "syncing_since = NULL, updated_at = ?2 WHERE id = ?3",
                         {error, db::unix_time_millis(), job.id});
  }
  ++result_.failed;
  PushJobOutcome outcome;
  outcome.job_id = job.id;
  outcome.job_type = job.type;
  outcome.client_uuid = job_client_uuid(job);
  outcome.entity_id = job.entity_id;
  outcome.outcome = "failed";
  outcome.failure_kind = "permanent";
  outcome.error = error;
  result_.outcomes.push_back(std::move(outcome));
}

PushRun::Next PushRun::send_alone(std::int64_t id) {
  auto claimed = claim(id);
  if (!claimed) return Next::go_on;  // gone, not pending, or taken by another run
  const auto& job = *claimed;
  if (held_back(job)) {
    put_back(job.id);
    return Next::go_on;
  }
  const auto route = route_outbox_job(job, config_.api_base_url, aliases_, config_.shop_decimals);
  if (!route) {
    fail_unroutable(job);
    return Next::go_on;
  }
  std::vector<FormPart> form;
  const auto uuid = job_client_uuid(job);
  if (!uuid.empty() && (has_attachments(job) || !attachments_known_)) {
    // Sent without its files, the job would lose them for good.
    if (!data_dir_) {
      put_back(job.id);
      return Next::go_on;
    }
    auto files = blobs::list_queue_files_for_job(database_path_, *data_dir_, uuid);
    if (!files) {
      put_back(job.id);
      return Next::go_on;
    }
    if (!files->empty()) {
      if (route->payload.is_object()) {
        for (const auto& [name, value] : route->payload.items()) {
          if (!value.is_null()) form.push_back({name, form_value(value), std::nullopt, std::nullopt});
        }
      }
      for (auto& file : *files) {
        FormPart part{file.field, std::move(file.bytes), file.filename, std::nullopt};
        const auto type = trim_unicode_white_space(file.mime_type);
        if (!type.empty() && is_mime_type(type)) part.content_type = std::string(type);
        form.push_back(std::move(part));
      }
    }
  }
  HeaderList headers{{"X-Offline-Queue", "1"}};
  if (!route->mutation_id.empty()) headers.emplace_back("X-Offline-Mutation-Id", route->mutation_id);
  if (route->expected_updated_at) headers.emplace_back("X-Expected-Updated-At", *route->expected_updated_at);
  const auto reply = client_->send(route->method, route->url, form.empty() ? &route->payload : nullptr, &headers,
                                   form.empty() ? nullptr : &form);
  if (reply.is_network_failure()) {
    record_failure(job, std::nullopt, nullptr, reply.text, std::nullopt);
    return Next::end;
  }
  std::optional<nlohmann::json> body;
  if (reply.is_json()) body = reply.value;
  else body = parse_json(reply.text);
  std::optional<std::int64_t> retry_after;
  if (const auto* header = reply.header("retry-after")) retry_after = retry_after_delay_ms(*header, outcome_settings_.backoff_cap_ms);
  if (reply.status >= 200 && reply.status <= 299) {
    accept(job, reply.status, body ? &*body : nullptr);
    return Next::go_on;
  }
  if (job.type == "shift_open" && reply.status == 409 && body && body->is_object()) {
    const auto shift = body->find("shift");
    if (shift != body->end() && shift->is_object() && shift->contains("id")) {
      const nlohmann::json data = *shift;
      accept(job, reply.status, &data);
      return Next::go_on;
    }
  }
  const auto body_text = reply.is_json() ? reply.value.dump() : reply.text;
  const auto recorded = record_failure(job, reply.status, body ? &*body : nullptr, body_text, retry_after);
  return recorded.stop ? Next::end : Next::go_on;
}

PushRun::ClaimedBatch PushRun::claim_batch(db::Connection& conn, std::size_t position) {
  const auto limit = push_batch_size(config_);
  ClaimedBatch claimed_batch;
  auto& batch = claimed_batch.jobs;
  auto& operations = claimed_batch.operations;
  for (std::size_t i = position; i < ordered_.size() && batch.size() < limit; ++i) {
    const auto& loaded = ordered_[i];
    const auto& type = loaded.type;
    if (type == "shift_open" || type == "shift_close" || type == "cash_movement" || type == "product_category" ||
        type == "expense_category") {
      break;
    }
    if (has_attachments(loaded)) break;
    const auto own = job_created_ids(loaded);
    if (std::ranges::any_of(own, [&](const std::string& id) { return referenced_.contains(id); })) break;
    auto claimed = claim(conn, loaded.id);
    if (!claimed) break;
    auto route = route_outbox_job(*claimed, config_.api_base_url, aliases_, config_.shop_decimals);
    if (!route || !is_batchable_path(route->path) || held_back(*claimed)) {
      put_back(conn, claimed->id);
      break;
    }
    nlohmann::json operation = nlohmann::json::object();
    const auto uuid = job_client_uuid(*claimed);
    operation["client_uuid"] = uuid.empty() ? nlohmann::json() : nlohmann::json(uuid);
    operation["mutation_id"] = route->mutation_id;
    operation["method"] = route->method;
    operation["path"] = str_cat("/api", route->path);
    operation["payload"] = std::move(route->payload);
    if (route->expected_updated_at) operation["expected_updated_at"] = *route->expected_updated_at;
    operations.push_back(std::move(operation));
    batch.push_back(std::move(*claimed));
  }
  if (batch.size() < 2) {
    for (const auto& job : batch) put_back(conn, job.id);
    return {};
  }
  return claimed_batch;
}

bool PushRun::may_wait_for_any(std::size_t position, const std::vector<OutboxJob>& batch) const {
  std::unordered_set<std::int64_t> ids;
  std::unordered_set<std::string> entities;
  for (const auto& job : batch) {
    ids.insert(job.id);
    if (auto entity = job_entity_key(job)) entities.insert(std::move(*entity));
  }
  const auto limit = push_batch_size(config_);
  for (auto i = position; i < ordered_.size() && i < position + limit; ++i) {
    if (waits_for(ordered_[i], ids, entities)) return true;
  }
  return false;
}

PushRun::Next PushRun::send_batch(std::size_t& position) {
  const auto limit = push_batch_size(config_);
  ClaimedBatch claimed;
  if (claimed_ahead_) {
    claimed = std::move(*claimed_ahead_);
    claimed_ahead_.reset();
  } else {
    // The batch's claims in one transaction, committed before the request
    // goes out.
    const auto claim_level = claim_durability(position, limit);
    if (auto tx = db::Transaction::begin_immediate(*pools_.write, claim_level)) {
      auto& conn = tx->connection();
      const auto before = sqlite3_total_changes64(conn.handle());
      claimed = claim_batch(conn, position);
      if (tx->commit()) after_commit(conn, before, claim_level, {});
      else claimed = {};
    }
  }
  auto& batch = claimed.jobs;
  auto& operations = claimed.operations;
  const auto put_all_back = [&](std::size_t from) {
    if (from >= batch.size()) return;
    auto tx = db::Transaction::begin_immediate(*pools_.write, db::Durability::unsynced);
    if (!tx) return;
    for (std::size_t k = from; k < batch.size(); ++k) put_back(tx->connection(), batch[k].id);
    (void)tx->commit();
  };
  const auto alone = [&] {
    const auto id = ordered_[position].id;
    ++position;
    return send_alone(id);
  };
  if (batch.size() < 2) return alone();
  nlohmann::json body = {{"operations", std::move(operations)}};
  if (device_id_) body["device_id"] = *device_id_;
  const auto url = str_cat(mobile_sync_base_url(config_.api_base_url, true), "/push-batch/");
  const auto reply = client_->send("POST", url, &body);
  if (reply.is_network_failure()) {
    put_all_back(0);
    record_failure(batch.front(), std::nullopt, nullptr, reply.text, std::nullopt);
    return Next::end;
  }
  if (reply.is_json()) {
    const auto results = reply.value.is_object() ? reply.value.find("results") : reply.value.end();
    if (reply.value.is_object() && results != reply.value.end() && results->is_array() && !results->empty()) {
      // Every job's fate in one transaction; what follows a commit (the
      // attachments' removal) only once it held and the connection is back.
      const auto status_of = [](const nlohmann::json& element) -> std::uint16_t {
        const auto code = element.is_object() ? element.find("status_code") : element.end();
        if (code != element.end() && code->is_number_integer() && code->get<std::int64_t>() >= 0 &&
            code->get<std::int64_t>() <= 65535) {
          return static_cast<std::uint16_t>(code->get<std::int64_t>());
        }
        return 500;
      };
      // Acceptances alone, with more of the run to come, need not wait for
      // the disk (see the top of the file).
      const bool all_accepted = results->size() >= batch.size() &&
                                std::all_of(results->begin(), results->begin() + static_cast<std::ptrdiff_t>(batch.size()),
                                            [&](const nlohmann::json& element) {
                                              const auto status = status_of(element);
                                              return status >= 200 && status <= 299;
                                            });
      // With every job accepted, the next batch is claimed in the same
      // transaction, unless one of its jobs may wait for one of these.
      const auto next = position + batch.size();
      const bool claim_next = all_accepted && batch_mode_ && ordered_.size() >= next + 2 && !guard_.cancelled() &&
                              !may_wait_for_any(next, batch);
      const auto level = all_accepted && next < ordered_.size() &&
                                 std::chrono::steady_clock::now() - synced_at_ < sync_interval &&
                                 (!claim_next || claim_durability(next, push_batch_size(config_)) == db::Durability::unsynced)
                             ? db::Durability::unsynced
                             : db::Durability::synced;
      std::vector<const OutboxJob*> accepted;
      bool committed = false;
      {
        names_->mark_stale();
        auto tx = db::Transaction::begin_immediate(*pools_.write, level);
        db::Connection none;
        auto& conn = tx ? tx->connection() : none;
        const auto before = tx ? sqlite3_total_changes64(conn.handle()) : 0;
        for (std::size_t k = 0; k < batch.size(); ++k) {
          if (k >= results->size()) {
            put_back(conn, batch[k].id);
            continue;
          }
          const auto& element = (*results)[k];
          const auto status = status_of(element);
          std::optional<nlohmann::json> data;
          if (element.is_object()) {
            if (const auto it = element.find("data"); it != element.end()) data = *it;
          }
          if (status >= 200 && status <= 299) {
            accept_in(conn, batch[k], status, data ? &*data : nullptr);
            accepted.push_back(&batch[k]);
            continue;
          }
          const auto recorded = record_failure(conn, batch[k], status, data ? &*data : nullptr, "", std::nullopt);
          if (recorded.stop) {
            for (std::size_t later = k + 1; later < batch.size(); ++later) put_back(conn, batch[later].id);
            break;
          }
        }
        ClaimedBatch ahead;
        if (tx && claim_next) ahead = claim_batch(conn, next);
        committed = tx && tx->commit().has_value();
        if (committed) after_commit(conn, before, level, accepted);
        if (committed && !ahead.jobs.empty()) claimed_ahead_ = std::move(ahead);
      }
      if (committed) {
        for (const auto* job : accepted) settle_accepted(*job);
      }
      position += batch.size();
      return Next::go_on;
    }
    put_all_back(0);
    batch_mode_ = false;
    return alone();
  }
  put_all_back(0);
  const auto status = reply.status;
  // Only an answer that stops the run is the first job's own; any other
  // failure belongs to the batch, and the job is settled by its own reply.
  if (status == 401 || status == 429 || (status >= 502 && status <= 504)) {
    const auto parsed = parse_json(reply.text);
    record_failure(batch.front(), status, parsed ? &*parsed : nullptr, reply.text, std::nullopt);
    return Next::end;
  }
  batch_mode_ = false;
  return alone();
}

PushOutboxResult PushRun::finish() {
  // A batch claimed ahead of a run that stopped goes back.
  if (claimed_ahead_) {
    if (auto tx = db::Transaction::begin_immediate(*pools_.write, db::Durability::unsynced)) {
      for (const auto& job : claimed_ahead_->jobs) put_back(tx->connection(), job.id);
      (void)tx->commit();
    }
    claimed_ahead_.reset();
  }
  sync_acceptances();
  result_.processed = result_.outcomes.size();
  result_.new_aliases.assign(new_aliases_.begin(), new_aliases_.end());
  // The event's payload is a copy of every outcome: built only for a listener.
  if (sink_) emit_app_event(sink_, outbox_updated_event, result_.to_json());
  return result_;
}

Result<PushOutboxResult> PushRun::run() {
  if (auto started = start(); !started) return std::unexpected(std::move(started.error()));
  ordered_ = order(select_jobs());
  std::size_t position = 0;
  while (position < ordered_.size()) {
    if (guard_.cancelled()) {
      result_.cancelled = true;
      break;
    }
    if (result_.auth_expired || result_.network_down) break;
    Next next;
    if (job_list_.empty() && batch_mode_ && ordered_.size() - position >= 2) {
      next = send_batch(position);
    } else {
      const auto id = ordered_[position++].id;
      next = send_alone(id);
    }
    if (next == Next::end) break;
  }
  return finish();
}

}  // namespace

Result<PushOutboxResult> push_outbox(const std::filesystem::path& database_path, const SyncEventSink& sink,
                                     const std::optional<std::filesystem::path>& data_dir,
                                     const PushOutboxConfig& config) {
  PushRun run(database_path, sink, data_dir, config);
  return run.run();
}

}  // namespace kesto::offline::sync
