#pragma once
// WAL checkpoint and backup of a shop database.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"

namespace kesto::offline::health {

struct WalCheckpointResult {
  std::int64_t busy = 0;
  std::int64_t log_frames = 0;
  std::int64_t checkpointed_frames = 0;
};

// "PRAGMA wal_checkpoint(TRUNCATE);" when `truncate`, else PASSIVE, on the
// write pool. Error: "PRAGMA wal_checkpoint failed: ...".
Result<WalCheckpointResult> checkpoint_wal(const std::filesystem::path& config_dir, std::string_view db_name,
                                           bool truncate);

// {busy, log_frames, checkpointed_frames}
nlohmann::ordered_json write_wal_checkpoint_result(const WalCheckpointResult& result);

// A caller's backup file name: 1 to 128 bytes of A-Z a-z 0-9 . _ -, one
// plain name not starting with "." and without "..".
Result<std::string> validate_backup_filename(std::string_view name);

// A consistent copy ("VACUUM INTO") in the data folder's "backups" folder,
// under `dest_filename` or "<stem>_backup_<stamp>.db", written to a
// temporary file that is flushed to disk and then renamed into place.
// Returns the backup's path as text.
Result<std::string> backup_database(const std::filesystem::path& config_dir,
                                    const std::optional<std::filesystem::path>& data_dir, std::string_view db_name,
                                    const std::optional<std::string>& dest_filename);

}  // namespace kesto::offline::health
