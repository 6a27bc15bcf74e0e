#pragma once
// One pending edit or cancellation laid over one row: the row as it will
// look once the operation reaches the server.

#include <string_view>

#include <nlohmann/json.hpp>

namespace kesto::offline::projections {

// A new row; `row` is not changed. Cancellations set "is_cancelled", note
// edits change only the notes, every other type copies its payload over the
// row (a sale edit without an amount recomputes it from its items).
nlohmann::json apply_edit_overrides(const nlohmann::json& row, std::string_view type, const nlohmann::json& payload);

}  // namespace kesto::offline::projections
