#pragma once
// Reads the `params` argument of local_operations: an object (keys and
// their aliases), an array in field order, or null.

#include "dispatch/command.hpp"
#include "kesto/offline/projections/feed_params.hpp"

namespace kesto::app::commands {

// The cause of a refusal is the reader's message ("duplicate field `type`",
// "invalid length 11, expected fewer elements in array", ...), which the
// caller puts into the shell's argument error for `params`.
Result<offline::projections::LocalOperationsParams> read_local_operations_params(const nlohmann::json& value);

// The first name of the field that `key` names ("page_size" for "pageSize"),
// or `key` itself when it names none.
std::string_view operations_params_field(std::string_view key);

}  // namespace kesto::app::commands
