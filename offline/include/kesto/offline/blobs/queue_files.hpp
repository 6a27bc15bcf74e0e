#pragma once
// The attachment table `queue_files` (and the older `queueFiles`, which the
// store still reads and deletes but never creates), and the two operations
// that the outbox push uses on a job's attachments.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "kesto/core/result.hpp"
#include "kesto/offline/blobs/queued_file.hpp"
#include "kesto/offline/db/pool.hpp"

namespace kesto::offline::blobs {

inline constexpr std::string_view kQueueFilesTable = "queue_files";
inline constexpr std::string_view kLegacyQueueFilesTable = "queueFiles";

// Whether a table of exactly that name exists (a view does not count).
// Failure: "failed to inspect sqlite_master: {}".
Result<bool> blob_table_exists(const db::PoolHandle& pool, std::string_view table);

// Whether `queue_files` has its `blob_path` column (older layouts lack it).
// Failure: "failed to inspect queue_files columns: {}".
Result<bool> queue_files_has_blob_path(const db::PoolHandle& pool);

// Creates the table and its job index when missing and adds `blob_path` to
// an older table. Failures: "failed to ensure queue_files table: {}",
// "failed to ensure queue_files index: {}", "failed to inspect queue_files
// columns: {}", "failed to add blob_path column to queue_files: {}".
Status ensure_queue_files_schema(const db::PoolHandle& write_pool);

// The current row of one of the store's SELECT statements; a legacy row
// names its field `field_name` and has no path. Never fails: an unreadable
// value reads as empty or none.
QueuedFileRow read_queued_file_row(const db::Statement& row, bool legacy);

// A job's attachments with their content, by created_at: from `queue_files`
// when it has any of the job's rows, else from `queueFiles`. One attachment
// that cannot be loaded fails the whole call with its text.
Result<std::vector<QueuedFile>> list_queue_files_for_job(const std::filesystem::path& database_path,
                                                         const std::filesystem::path& data_dir,
                                                         std::string_view job_client_uuid);

// Deletes a job's rows from both tables and the files of its `queue_files`
// rows; answers the number of rows deleted.
Result<std::uint64_t> delete_queue_files_for_job(const std::filesystem::path& database_path,
                                                 const std::filesystem::path& data_dir,
                                                 std::string_view job_client_uuid);

}  // namespace kesto::offline::blobs
