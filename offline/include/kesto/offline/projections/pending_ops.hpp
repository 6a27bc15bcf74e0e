#pragma once
// One row of the outbox (`offline_queue`) as the projections see it.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kesto::offline::projections {

struct PendingOutboxOp {
  std::optional<std::int64_t> id;
  std::string type;    // never empty
  std::string status;  // "pending" when the row has none
  std::optional<std::string> client_uuid;
  std::optional<std::string> entity_id;
  std::int64_t created_at = 0;  // milliseconds since the epoch; 0 when not an integer
  nlohmann::json payload = nlohmann::json::object();
  std::optional<nlohmann::json> before_snapshot;    // an object when present
  std::optional<std::string> optimistic_delta_json;  // as stored, not parsed
};

// The operation of one outbox row (as row_to_json made it); none when its
// type is empty. Payloads and snapshots are read from "payload_json" and
// "before_snapshot_json", or from the older "payload" and "before_snapshot"
// when the newer column is missing altogether.
std::optional<PendingOutboxOp> pending_op_from_row(const nlohmann::json& row);

}  // namespace kesto::offline::projections
