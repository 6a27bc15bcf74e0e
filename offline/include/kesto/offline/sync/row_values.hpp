#pragma once
// Small pure pieces of the page apply and the bootstrap: flags and ids of
// server rows, the values of a row's upsert, and label lists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/offline/sync/labels.hpp"
#include "kesto/offline/sync/sync_state.hpp"

namespace kesto::offline::sync {

// true; the integer 1; a text that is "1" or "true" (any case) once trimmed.
bool json_flag_is_true(const nlohmann::json* value);

// A row's id as text: a non-empty string unchanged, a number as its JSON
// text; nullopt for anything else.
std::optional<std::string> row_id_text(const nlohmann::json& row);

// One value per column: "id" as text, "local_pending" 0, "is_deleted" 1 or
// 0 (1 when forced), any other column the row's member or null.
nlohmann::json build_sync_row_params(const nlohmann::json& row, const std::vector<std::string>& columns,
                                     bool force_deleted);

std::uint64_t count_labels_in_set(const std::vector<const SyncLabel*>& labels, const LabelSet& set);
std::vector<std::string> master_labels_not_in_set(const std::vector<const SyncLabel*>& labels, const LabelSet& set);
// Each label's display name, or the text itself for an unknown label.
std::vector<std::string> label_display_names(const std::vector<std::string>& labels);

}  // namespace kesto::offline::sync
