#pragma once
// Small file helpers of the health check and the backup.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::offline::health {

// "<unix seconds>_<n>", n from a process-wide counter that starts at 0: one
// stamp names the recovery files of one check, or one default backup.
std::string unique_file_stamp();

// The path with `suffix` appended to its last name: x.db + "-wal" = x.db-wal.
std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix);

// The file's size, or 0 when its metadata cannot be read.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);

// Flushes a file's content (or a folder's entries) to the disk.
Status sync_to_disk(const std::filesystem::path& path);

}  // namespace kesto::offline::health
