#pragma once
// Stored attachment paths and the files they name. Every file of the store
// lies in <data folder>/queue_blobs/<tenant>/<file>; a stored path that would
// lead anywhere else is refused.

#include <filesystem>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::offline::blobs {

inline constexpr std::string_view kBlobRootName = "queue_blobs";

// <data folder>/queue_blobs
std::filesystem::path blob_root(const std::filesystem::path& data_dir);

// The file named by a stored path ("<tenant>/<file>" or
// "queue_blobs/<tenant>/<file>", white space around it ignored), after the
// form, the tenant and the file name are checked and, for whatever already
// exists on disk, the tenant folder and the file are found (links resolved)
// to lie inside the store's root. The path returned is the plain joined one.
Result<std::filesystem::path> resolve_blob_path(const std::filesystem::path& data_dir, std::string_view stored_path);

}  // namespace kesto::offline::blobs
