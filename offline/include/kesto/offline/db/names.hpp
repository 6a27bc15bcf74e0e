#pragma once
// Database names as the web application sends them ("sqlite:" + file name,
// or the bare file name), the file they name in the configuration folder,
// and the key under which process-wide registries file a database.

#include <filesystem>
#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::offline::db {

// The name without its "sqlite:" prefix, or the refusal text (which quotes
// the name exactly as received).
Result<std::string> validate_database_name(std::string_view name);

// The configuration folder (created with its parents) joined with the
// validated name.
Result<std::filesystem::path> resolve_database_path(const std::filesystem::path& config_dir,
                                                    std::string_view name);

// The canonical form of the path's folder joined with its file name, or the
// path unchanged when the folder cannot be made canonical. Never fails.
std::filesystem::path database_registry_key(const std::filesystem::path& database_path);

}  // namespace kesto::offline::db
