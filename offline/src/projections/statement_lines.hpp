#pragma once
// What every listed line of the client and supplier statements begins with.

#include <string>
#include <string_view>

#include "kesto/offline/projections/json_text.hpp"
#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections::detail {

// {id, type, type_label, date, balance_after 0, is_pending_sync, and
// sync_status when the row holds it as a text}.
ObjectMembers statement_line_members(const ProjectionRow& row, std::string_view type, std::string_view label,
                                     const std::string& date);

}  // namespace kesto::offline::projections::detail
