#include "kesto/offline/projections/pending_ops.hpp"

#include <limits>

#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

std::optional<std::int64_t> integer_of(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(n);
  }
  return std::nullopt;
}

const json* newer_or_older(const json& row, std::string_view newer, std::string_view older) {
  const json* value = member(row, newer);
  return value != nullptr ? value : member(row, older);
}

std::optional<json> object_of(const json* value) {
  auto parsed = json_value_or_parsed_text(value);
  if (parsed && parsed->is_object()) return parsed;
  return std::nullopt;
}

}  // namespace

std::optional<PendingOutboxOp> pending_op_from_row(const json& row) {
  if (!row.is_object()) return std::nullopt;
  PendingOutboxOp op;
  op.type = row_text(row, "type");
  if (op.type.empty()) return std::nullopt;
  op.id = integer_of(member(row, "id"));
  op.status = row_text(row, "status");
  if (op.status.empty()) op.status = "pending";
  op.client_uuid = json_value_text(member(row, "client_uuid"));
  op.entity_id = json_value_text(member(row, "entity_id"));
  op.created_at = integer_of(member(row, "created_at")).value_or(0);
  op.payload = object_of(newer_or_older(row, "payload_json", "payload")).value_or(json::object());
  op.before_snapshot = object_of(newer_or_older(row, "before_snapshot_json", "before_snapshot"));
  if (const json* delta = member(row, "optimistic_delta_json"); delta != nullptr && delta->is_string()) {
    op.optimistic_delta_json = delta->get<std::string>();
  }
  return op;
}

}  // namespace kesto::offline::projections
