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

// The outcome and the result in either kind of object: the command's answer
// keeps this order, the event's object sorts its keys.
template <class J>
J outcome_object(const PushJobOutcome& o) {
  J out = J::object();
  out["job_id"] = o.job_id;
  out["job_type"] = o.job_type;
  out["client_uuid"] = o.client_uuid;
  out["entity_id"] = optional_value<J>(o.entity_id);
  out["outcome"] = o.outcome;
  out["status_code"] = optional_value<J>(o.status_code);
  out["failure_kind"] = optional_value<J>(o.failure_kind);
  out["blocked_reason"] = optional_value<J>(o.blocked_reason);
  out["error"] = optional_value<J>(o.error);
  out["response_data"] = o.response_data ? J(*o.response_data) : J(nullptr);
  out["server_snapshot_json"] = optional_value<J>(o.server_snapshot_json);
  out["rebound_from"] = optional_value<J>(o.rebound_from);
  out["rebound_to"] = optional_value<J>(o.rebound_to);
  return out;
}

template <class J>
J push_result_object(const PushOutboxResult& r) {
  J out = J::object();
  out["db_name"] = r.db_name;
  out["processed"] = r.processed;
  out["sent"] = r.sent;
  out["failed"] = r.failed;
  out["retryable"] = r.retryable;
  out["blocked"] = r.blocked;
  out["conflicts"] = r.conflicts;
  out["auth_expired"] = r.auth_expired;
  out["network_down"] = r.network_down;
  out["cancelled"] = r.cancelled;
  J aliases = J::object();
  for (const auto& [from, to] : r.new_aliases) aliases[from] = to;
  out["new_aliases"] = std::move(aliases);
  J list = J::array();
  for (const auto& outcome : r.outcomes) list.push_back(outcome_object<J>(outcome));
  out["outcomes"] = std::move(list);
  return out;
}

nlohmann::ordered_json PushJobOutcome::to_ordered_json() const { return outcome_object<nlohmann::ordered_json>(*this); }

nlohmann::ordered_json PushOutboxResult::to_ordered_json() const { return push_result_object<nlohmann::ordered_json>(*this); }

nlohmann::json PushOutboxResult::to_json() const { return push_result_object<nlohmann::json>(*this); }

}  // namespace kesto::offline::sync
