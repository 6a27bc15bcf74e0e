#include "kesto/offline/sync/results.hpp"

namespace kesto::offline::sync {
namespace {

template <class Json, class T>
Json optional_value(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

nlohmann::ordered_json SyncRunResult::to_ordered_json() const {
  using J = nlohmann::ordered_json;
  J out = J::object();
  out["mode"] = mode;
  out["changed"] = changed;
  out["cancelled"] = cancelled;
  out["applied_labels"] = applied_labels;
  out["rows_fetched"] = rows_fetched;
  out["rows_upserted"] = rows_upserted;
  out["rows_deleted"] = rows_deleted;
  out["skipped_pending"] = skipped_pending;
  out["anchors_refreshed"] = anchors_refreshed;
  out["server_time"] = optional_value<J>(server_time);
  out["min_valid_cursor"] = optional_value<J>(min_valid_cursor);
  out["last_sync_at"] = last_sync_at;
  out["http_status"] = optional_value<J>(http_status);
  out["auth_expired"] = auth_expired;
  out["skipped_labels"] = skipped_labels;
  return out;
}

nlohmann::json MirrorChangeSummary::to_json() const {
  return {{"db_name", db_name},
          {"mode", mode},
          {"applied_labels", applied_labels},
          {"changed_ids", changed_ids},
          {"deleted_ids", deleted_ids},
          {"rows_upserted", rows_upserted},
          {"rows_deleted", rows_deleted},
          {"server_time", optional_value<nlohmann::json>(server_time)}};
}

nlohmann::ordered_json PushJobOutcome::to_ordered_json() const {
  using J = nlohmann::ordered_json;
  J out = J::object();
  out["job_id"] = job_id;
  out["job_type"] = job_type;
  out["client_uuid"] = client_uuid;
  out["entity_id"] = optional_value<J>(entity_id);
  out["outcome"] = outcome;
  out["status_code"] = optional_value<J>(status_code);
  out["failure_kind"] = optional_value<J>(failure_kind);
  out["blocked_reason"] = optional_value<J>(blocked_reason);
  out["error"] = optional_value<J>(error);
  out["response_data"] = response_data ? J(*response_data) : J(nullptr);
  out["server_snapshot_json"] = optional_value<J>(server_snapshot_json);
  out["rebound_from"] = optional_value<J>(rebound_from);
  out["rebound_to"] = optional_value<J>(rebound_to);
  return out;
}

nlohmann::ordered_json PushOutboxResult::to_ordered_json() const {
  using J = nlohmann::ordered_json;
  J out = J::object();
  out["db_name"] = db_name;
  out["processed"] = processed;
  out["sent"] = sent;
  out["failed"] = failed;
  out["retryable"] = retryable;
  out["blocked"] = blocked;
  out["conflicts"] = conflicts;
  out["auth_expired"] = auth_expired;
  out["network_down"] = network_down;
  out["cancelled"] = cancelled;
  J aliases = J::object();
  for (const auto& [from, to] : new_aliases) aliases[from] = to;
  out["new_aliases"] = std::move(aliases);
  J list = J::array();
  for (const auto& outcome : outcomes) list.push_back(outcome.to_ordered_json());
  out["outcomes"] = std::move(list);
  return out;
}

nlohmann::json PushOutboxResult::to_json() const {
  return nlohmann::json::parse(to_ordered_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace kesto::offline::sync
