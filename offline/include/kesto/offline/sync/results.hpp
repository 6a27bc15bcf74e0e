#pragma once
// The records the sync commands answer with and the change event's
// payload. Command results keep their fields in the order below
// (ordered_json); event payloads are plain JSON values (keys sorted).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kesto::offline::sync {

// Label -> ids (texts) written or removed in a run.
using IdLists = std::map<std::string, std::vector<std::string>>;

struct SyncRunResult {
  std::string mode;  // "pull", "bootstrap", "rebootstrap"
  bool changed = false;
  bool cancelled = false;
  std::vector<std::string> applied_labels;
  std::uint64_t rows_fetched = 0;
  std::uint64_t rows_upserted = 0;
  std::uint64_t rows_deleted = 0;
  std::uint64_t skipped_pending = 0;
  bool anchors_refreshed = false;
  std::optional<std::string> server_time;
  std::optional<std::string> min_valid_cursor;
  std::int64_t last_sync_at = 0;
  std::optional<std::uint16_t> http_status;
  bool auth_expired = false;
  // Labels a bootstrap passed over because their table is missing locally
  // (in byte order): they are not done and their cursors did not move.
  std::vector<std::string> skipped_labels;

  nlohmann::ordered_json to_ordered_json() const;
};

struct MirrorChangeSummary {
  std::string db_name;
  std::string mode;
  std::vector<std::string> applied_labels;
  IdLists changed_ids;
  IdLists deleted_ids;
  std::uint64_t rows_upserted = 0;
  std::uint64_t rows_deleted = 0;
  std::optional<std::string> server_time;

  nlohmann::json to_json() const;
};

struct PushJobOutcome {
  std::int64_t job_id = 0;
  std::string job_type;
  std::string client_uuid;
  std::optional<std::string> entity_id;
  std::string outcome;  // "sent", "failed", "retryable", "blocked", "conflict", "auth_expired"
  std::optional<std::uint16_t> status_code;
  std::optional<std::string> failure_kind;
  std::optional<std::string> blocked_reason;
  std::optional<std::string> error;
  std::optional<nlohmann::json> response_data;
  std::optional<std::string> server_snapshot_json;
  std::optional<std::string> rebound_from;
  std::optional<std::string> rebound_to;

  nlohmann::ordered_json to_ordered_json() const;
};

struct PushOutboxResult {
  std::string db_name;
  std::uint64_t processed = 0;
  std::uint64_t sent = 0;
  std::uint64_t failed = 0;
  std::uint64_t retryable = 0;
  std::uint64_t blocked = 0;
  std::uint64_t conflicts = 0;
  bool auth_expired = false;
  bool network_down = false;
  bool cancelled = false;
  std::vector<std::pair<std::string, std::string>> new_aliases;
  std::vector<PushJobOutcome> outcomes;

  nlohmann::ordered_json to_ordered_json() const;
  // The event payload: the same fields as a plain JSON value.
  nlohmann::json to_json() const;
};

}  // namespace kesto::offline::sync
