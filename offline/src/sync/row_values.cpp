#include "kesto/offline/sync/row_values.hpp"

#include <charconv>

#include "kesto/core/text.hpp"
#include "kesto/offline/db/sql_checks.hpp"

namespace kesto::offline::sync {

bool json_flag_is_true(const nlohmann::json* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number_unsigned()) return value->get<std::uint64_t>() == 1;
  if (value->is_number_integer()) return value->get<std::int64_t>() == 1;
  if (value->is_string()) {
    const auto text = core::trim_unicode_white_space(value->get_ref<const std::string&>());
    return text == "1" || (text.size() == 4 && db::ascii_lower(text) == "true");
  }
  return false;
}

std::optional<std::string> row_id_text(const nlohmann::json& row) {
  const auto id = row.find("id");
  if (id == row.end()) return std::nullopt;
  if (id->is_string()) {
    if (id->get_ref<const std::string&>().empty()) return std::nullopt;
    return id->get<std::string>();
  }
  // Whole numbers written straight, as JSON writes them.
  char digits[24];
  if (id->is_number_unsigned()) {
    const auto end = std::to_chars(digits, digits + sizeof digits, id->get<std::uint64_t>()).ptr;
    return std::string(digits, end);
  }
  if (id->is_number_integer()) {
    const auto end = std::to_chars(digits, digits + sizeof digits, id->get<std::int64_t>()).ptr;
    return std::string(digits, end);
  }
  if (id->is_number()) return id->dump();
  return std::nullopt;
}

nlohmann::json build_sync_row_params(const nlohmann::json& row, const std::vector<std::string>& columns,
                                     bool force_deleted) {
  nlohmann::json values = nlohmann::json::array();
  for (const auto& column : columns) {
    if (column == "id") {
      const auto id = row.find("id");
      if (id != row.end() && id->is_string()) values.push_back(*id);
      else if (id != row.end() && id->is_number()) values.push_back(id->dump());
      else values.push_back("");
    } else if (column == "local_pending") {
      values.push_back(0);
    } else if (column == "is_deleted") {
      const auto flag = row.find("is_deleted");
      values.push_back(force_deleted || (flag != row.end() && json_flag_is_true(&*flag)) ? 1 : 0);
    } else {
      const auto member = row.find(column);
      values.push_back(member == row.end() ? nlohmann::json(nullptr) : *member);
    }
  }
  return values;
}

std::uint64_t count_labels_in_set(const std::vector<const SyncLabel*>& labels, const LabelSet& set) {
  std::uint64_t count = 0;
  for (const auto* label : labels) count += set.contains(label->label) ? 1 : 0;
  return count;
}

std::vector<std::string> master_labels_not_in_set(const std::vector<const SyncLabel*>& labels, const LabelSet& set) {
  std::vector<std::string> out;
  for (const auto* label : labels) {
    if (label->kind == LabelKind::master && !set.contains(label->label)) out.push_back(label->label);
  }
  return out;
}

std::vector<std::string> label_display_names(const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  for (const auto& text : labels) {
    const SyncLabel* entry = find_sync_label(text);
    out.push_back(entry ? entry->display_name : text);
  }
  return out;
}

}  // namespace kesto::offline::sync
