#include "statement_lines.hpp"

namespace kesto::offline::projections::detail {

ObjectMembers statement_line_members(const ProjectionRow& row, std::string_view type, std::string_view label,
                                     const std::string& date) {
  ObjectMembers object;
  object.set("id", json_value_text(member(row, "id")).value_or(""));
  object.set("type", type);
  object.set("type_label", label);
  object.set("date", date);
  object.set("balance_after", 0);
  object.set("is_pending_sync", json_value_truthy(member(row, "is_pending_sync")));
  if (const auto* status = member(row, "sync_status"); status != nullptr && status->is_string()) {
    object.set("sync_status", *status);
  }
  return object;
}

}  // namespace kesto::offline::projections::detail
