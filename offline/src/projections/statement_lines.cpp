#include "statement_lines.hpp"

namespace kesto::offline::projections::detail {

nlohmann::json statement_line_json(const ProjectionRow& row, std::string_view type, std::string_view label,
                                   const std::string& date) {
  // Member by member: an initializer list would build and copy a pair for each.
  nlohmann::json object = nlohmann::json::object();
  object["id"] = json_value_text(member(row, "id")).value_or("");
  object["type"] = type;
  object["type_label"] = label;
  object["date"] = date;
  object["balance_after"] = 0;
  object["is_pending_sync"] = json_value_truthy(member(row, "is_pending_sync"));
  if (const auto* status = member(row, "sync_status"); status != nullptr && status->is_string()) {
    object["sync_status"] = *status;
  }
  return object;
}

}  // namespace kesto::offline::projections::detail
