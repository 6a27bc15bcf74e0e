#pragma once
// Reads the `blob` argument of blob_put: an attachment record with
// snake_case members only; "field_name" is the older name of "field".

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/blobs/blob_store.hpp"

namespace kesto::app::commands {

// Other members are ignored. A failure is the cause for the argument
// reader's message: "missing field `id`", "duplicate field `field`" (both
// names given), or the mismatch of a member's value. The record's texts are
// moved out of `value`.
Result<offline::blobs::NativeBlobPutInput> parse_blob_put_input(nlohmann::json value);

}  // namespace kesto::app::commands
