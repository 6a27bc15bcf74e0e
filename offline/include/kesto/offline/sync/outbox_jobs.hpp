#pragma once
// The outbox as the push reads it: the rows of `offline_queue` as jobs, the
// rule that decides which jobs are due, the back-off between attempts, the
// recording of a refused job, and the local ids a job creates.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/pool.hpp"
#include "kesto/offline/sync/results.hpp"

namespace kesto::offline::sync {

struct OutboxJob {
  std::int64_t id = 0;
  std::string type;
  nlohmann::json payload = nlohmann::json::object();
  std::string status = "pending";
  std::optional<std::string> client_uuid;
  std::optional<std::string> user_id;
  std::optional<std::string> entity_id;
  std::optional<std::string> http_method;
  std::optional<std::string> expected_updated_at;
  std::int64_t retry_count = 0;
  std::optional<std::int64_t> next_attempt_at;
  std::optional<std::string> failure_kind;
  std::int64_t created_at = 0;
  // The text the payload was read from, when it came from `payload_json`.
  std::string payload_text;
};

// One row (as row_to_json gives it); nullopt for a row without an integer
// id or a non-empty type.
std::optional<OutboxJob> outbox_job_from_row(const nlohmann::json& row);
// The same from the current row of a statement over `offline_queue`, read
// column by column. With `stored` (the job as read before) and the same
// payload text, its payload is taken rather than parsed again.
std::optional<OutboxJob> outbox_job_from_statement(const db::Statement& stmt, const OutboxJob* stored = nullptr);

// Every row by created_at, then id; the empty list without the table.
// Errors: "failed to inspect offline_queue: ...", "failed to read offline_queue: ...".
Result<std::vector<OutboxJob>> load_outbox_jobs(db::Connection& conn);
Result<std::vector<OutboxJob>> load_outbox_jobs(db::Pool& pool);

// Runs one statement on `offline_queue` with its parameters; a failure is
// passed over (the push goes on as if it had succeeded).
void run_outbox_statement(db::Connection& conn, std::string_view sql, const nlohmann::json& params);

std::int64_t outbox_backoff_ms(std::int64_t retry_count, std::int64_t cap_ms);

struct DueFilter {
  std::optional<std::string> user_id;  // trimmed; absent when blank
  bool ignore_backoff = false;
  std::int64_t backoff_cap_ms = 60000;
  std::int64_t now_ms = 0;
};
bool is_outbox_job_due(const OutboxJob& job, const DueFilter& filter);
// The user part of the due rule alone.
bool outbox_job_admits_user(const OutboxJob& job, const std::optional<std::string>& user_id);

struct RecordedOutcome {
  PushJobOutcome outcome;
  bool auth_expired = false;
  bool network_like = false;
  bool stop = false;
};

struct OutcomeSettings {
  std::int64_t max_retries = 10;
  std::int64_t backoff_cap_ms = 60000;
  bool treat_shift_required_as_permanent = false;
};

// Classifies a refused job (or one that got no reply: status absent) and
// writes its row. Never fails: a failed write is passed over.
RecordedOutcome record_push_outcome(db::Connection& conn, const OutboxJob& job, std::optional<std::uint16_t> status,
                                    const nlohmann::json* body, std::string_view body_text,
                                    std::optional<std::int64_t> retry_after_ms, const OutcomeSettings& settings);

// A "retry-after" value as milliseconds: whole seconds above 0, clamped to
// 1000 .. cap; nullopt for any other form (an HTTP date included).
std::optional<std::int64_t> retry_after_delay_ms(std::string_view value, std::int64_t cap_ms);

std::string job_client_uuid(const OutboxJob& job);
bool is_create_job_type(std::string_view type);
std::optional<std::string> job_local_id(const OutboxJob& job);
std::vector<std::string> job_created_ids(const OutboxJob& job);

// A JSON number as its text, a text trimmed when something is left; else nullopt.
std::optional<std::string> json_id_text(const nlohmann::json& value);

// The forms of the local ids the web application gives new records: a UUID,
// or a text beginning "offline-". Only such ids are replaced wherever they
// occur in a payload; others only in the id fields.
bool is_local_id_form(std::string_view id);

}  // namespace kesto::offline::sync
