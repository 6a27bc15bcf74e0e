/*
 * Lists and deletes the queued attachments of a job, and brings the queue_files table into the
 * shape a put needs. Rows come from the current table, where a path may stand in for inline
 * base64, or from the legacy queueFiles table, which is read without a path. Listing loads
 * contents without a lock and takes the lock of an id only when its file cannot be read. Deleting
 * takes that lock for each row with a text id, so that row and file go together. Tables and the
 * blob_path column are checked for before the listing and deleting queries name them.
 */
#include "kesto/offline/blobs/queue_files.hpp"

#include <string>
#include <utility>

#include "blobs/blob_locks.hpp"
#include "blobs/blob_sql.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/blobs/blob_files.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/registry.hpp"

namespace kesto::offline::blobs {
namespace {

using nlohmann::json;

// Answers one row for each column, with the column's name under "name". A table that does not
// exist gives no rows, which reads as having no blob_path.
constexpr std::string_view kTableInfo = R"(PRAGMA table_info("queue_files"))";
// The column has no default, so rows that were there before get NULL and are still loaded from
// data_base64.
constexpr std::string_view kAddBlobPath = R"(ALTER TABLE "queue_files" ADD COLUMN "blob_path" TEXT)";

constexpr std::string_view kListForJob =
    R"(SELECT id, job_client_uuid, field, filename, mime_type, data_base64, blob_path, created_at FROM "queue_files" WHERE job_client_uuid = ?1 ORDER BY created_at ASC)";
constexpr std::string_view kListForJobWithoutPath =
    R"(SELECT id, job_client_uuid, field, filename, mime_type, data_base64, NULL AS blob_path, created_at FROM "queue_files" WHERE job_client_uuid = ?1 ORDER BY created_at ASC)";
constexpr std::string_view kListLegacyForJob =
    R"(SELECT id, job_client_uuid, field_name, filename, mime_type, data_base64, created_at FROM "queueFiles" WHERE job_client_uuid = ?1 ORDER BY created_at ASC)";
// Names blob_path without checking for the column, since it is only run for a row that already
// came with a path.
constexpr std::string_view kRowById =
    R"(SELECT id, job_client_uuid, field, filename, mime_type, data_base64, blob_path, created_at FROM "queue_files" WHERE id = ?1 LIMIT 1)";
constexpr std::string_view kIdsForJob =
    R"(SELECT id FROM "queue_files" WHERE job_client_uuid = ?1 AND typeof(id) = 'text')";
constexpr std::string_view kPathOfJobRow =
    R"(SELECT blob_path FROM "queue_files" WHERE id = ?1 AND job_client_uuid = ?2 LIMIT 1)";
// The job is part of the condition because a put may have given the id to another job after it was
// listed; that row then stays.
constexpr std::string_view kDeleteJobRow = R"(DELETE FROM "queue_files" WHERE id = ?1 AND job_client_uuid = ?2)";
// Rows that no id names (no put writes them): no call can race them.
constexpr std::string_view kPathsForJobWithoutId =
    R"(SELECT blob_path FROM "queue_files" WHERE job_client_uuid = ?1 AND typeof(id) != 'text' AND blob_path IS NOT NULL)";
constexpr std::string_view kDeleteForJobWithoutId =
    R"(DELETE FROM "queue_files" WHERE job_client_uuid = ?1 AND typeof(id) != 'text')";
constexpr std::string_view kDeleteForJob = R"(DELETE FROM "queue_files" WHERE job_client_uuid = ?1)";
constexpr std::string_view kDeleteLegacyForJob = R"(DELETE FROM "queueFiles" WHERE job_client_uuid = ?1)";

// CREATE TABLE and CREATE INDEX of `queue_files`, exactly as the page's
// migrations run them.
const std::vector<std::string>& queue_files_statements() {
  static const std::vector<std::string> statements =
      db::layout::local_table_statements(*db::layout::find_local_table(kQueueFilesTable));
  return statements;
}

// PRAGMA table_info on `queue_files`: whether a column is named exactly
// "blob_path". The error is the cause alone.
Result<bool> probe_blob_path_column(const db::PoolHandle& pool) {
  bool found = false;
  auto run = run_statement(pool, kTableInfo, {}, [&](const db::Statement& row) {
    found = column_text(row, "name") == "blob_path";
    return !found;
  });
  if (!run) return fail(run.error());
  return found;
}

// Loads each row of a listing, in order; the first failure ends it. A row
// that another call deleted meanwhile is left out.
Result<std::vector<QueuedFile>> load_rows(const std::filesystem::path& database_path, const db::PoolHandle& pool,
                                          std::string_view sql, std::string_view job_client_uuid, bool legacy,
                                          const std::filesystem::path& data_dir, std::string_view failure) {
  // The rows are collected before a file is loaded, since load_attachment may take the lock of an
  // id and run a statement on the same pool. Neither should happen while the listing still holds
  // its own connection.
  std::vector<QueuedFileRow> rows;
  auto run = run_statement(pool, sql, {json(job_client_uuid)}, [&](const db::Statement& row) {
    rows.push_back(read_queued_file_row(row, legacy));
    return true;
  });
  if (!run) return fail(std::string(failure) + run.error());
  std::vector<QueuedFile> files;
  files.reserve(rows.size());
  for (auto& row : rows) {
    auto file = load_attachment(database_path, pool, data_dir, std::move(row), job_client_uuid);
    if (!file) return fail(file.error());
    if (*file) files.push_back(std::move(**file));
  }
  return files;
}

// Deletes one row of the job and its file while the id is held, so that a
// put of the same id keeps its row and its file together. The rows deleted.
Result<std::uint64_t> delete_job_row(const std::filesystem::path& database_path, const db::PoolHandle& pool,
                                     const std::filesystem::path& data_dir, const std::string& id,
                                     std::string_view job_client_uuid) {
  const BlobIdLock held(database_path, id);
  // A failed look-up is ignored and leaves the path unset: the row is still deleted, and its file
  // stays behind.
  std::optional<std::string> path;
  (void)run_statement(pool, kPathOfJobRow, {json(id), json(job_client_uuid)}, [&](const db::Statement& row) {
    path = column_text(row, "blob_path");
    return false;
  });
  auto removed = run_statement(pool, kDeleteJobRow, {json(id), json(job_client_uuid)});
  if (!removed) return fail("failed to delete queue_files for job: " + removed.error());
  // A count of 0 means the row went away or changed its job before the lock was held, so there is
  // no file for this call to remove.
  if (*removed > 0 && path) remove_stored_blob(data_dir, *path);
  return *removed;
}

}  // namespace

Result<std::optional<QueuedFile>> load_attachment(const std::filesystem::path& database_path,
                                                  const db::PoolHandle& pool, const std::filesystem::path& data_dir,
                                                  QueuedFileRow row, std::optional<std::string_view> job) {
  // The same blank test as in load_queued_file. It tells whether the bytes come from a file, the
  // only case in which a second look can help.
  const bool has_file = row.blob_path && !core::trim_unicode_white_space(*row.blob_path).empty();
  // Copied because the row is moved into the load below, while the id is still needed for the lock
  // and the second read.
  const std::string id = row.id;
  auto file = load_queued_file(data_dir, std::move(row));
  // A success returns without taking the lock. Bad inline base64 fails at once, because no file
  // that changed meanwhile can explain it.
  if (file || !has_file) {
    if (!file) return fail(file.error());
    return std::optional<QueuedFile>(std::move(*file));
  }
  const BlobIdLock held(database_path, id);
  std::optional<QueuedFileRow> current;
  auto reread = run_statement(pool, kRowById, {json(id)}, [&](const db::Statement& found) {
    current = read_queued_file_row(found, false);
    return false;
  });
  if (!reread) return fail(file.error());
  if (!current || (job && current->job_client_uuid != *job)) return std::optional<QueuedFile>();
  // The row may by now carry another path or inline data. put_blob and delete_blob cannot change
  // this id while it is held, so a failure here is final.
  auto again = load_queued_file(data_dir, std::move(*current));
  if (!again) return fail(again.error());
  return std::optional<QueuedFile>(std::move(*again));
}

Result<bool> blob_table_exists(const db::PoolHandle& pool, std::string_view table) {
  bool found = false;
  auto run = run_statement(pool, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 LIMIT 1",
                           {json(table)}, [&](const db::Statement&) {
                             found = true;
                             return false;
                           });
  if (!run) return fail("failed to inspect sqlite_master: " + run.error());
  return found;
}

Result<bool> queue_files_has_blob_path(const db::PoolHandle& pool) {
  auto found = probe_blob_path_column(pool);
  if (!found) return fail("failed to inspect queue_files columns: " + found.error());
  return found;
}

// Must succeed before a put runs its upsert, which names blob_path. The table comes first because
// the index needs it, and the column check comes last so that a table made earlier without
// blob_path gains it.
Status ensure_queue_files_schema(const db::PoolHandle& write_pool) {
  const auto& statements = queue_files_statements();  // the table, then its index
  if (auto run = run_statement(write_pool, statements.at(0), {}); !run) {
    return fail("failed to ensure queue_files table: " + run.error());
  }
  if (auto run = run_statement(write_pool, statements.at(1), {}); !run) {
    return fail("failed to ensure queue_files index: " + run.error());
  }
  auto has_path = queue_files_has_blob_path(write_pool);
  if (!has_path) return fail(has_path.error());
  if (!*has_path) {
    if (auto run = run_statement(write_pool, kAddBlobPath, {}); !run) {
      return fail("failed to add blob_path column to queue_files: " + run.error());
    }
  }
  return {};
}

// Copies the current row into values that outlive the statement. An id, job or field that is NULL,
// not text or not valid UTF-8 becomes "", while the other columns stay unset so that
// load_queued_file can choose the fallback.
QueuedFileRow read_queued_file_row(const db::Statement& row, bool legacy) {
  QueuedFileRow values;
  values.id = column_text(row, "id").value_or("");
  values.job_client_uuid = column_text(row, "job_client_uuid").value_or("");
  values.field = column_text(row, legacy ? "field_name" : "field").value_or("");
  values.filename = column_text(row, "filename");
  values.mime_type = column_text(row, "mime_type");
  values.data_base64 = column_text(row, "data_base64");
  if (!legacy) values.blob_path = column_text(row, "blob_path");
  values.created_at = column_integer(row, "created_at");
  return values;
}

Result<std::vector<QueuedFile>> list_queue_files_for_job(const std::filesystem::path& database_path,
                                                         const std::filesystem::path& data_dir,
                                                         std::string_view job_client_uuid) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return fail(pools.error());
  std::vector<QueuedFile> files;

  auto current = blob_table_exists(pools->read, kQueueFilesTable);
  if (!current) return fail(current.error());
  if (*current) {
    auto has_path = queue_files_has_blob_path(pools->read);
    if (!has_path) return fail(has_path.error());
    // One attachment that cannot be loaded fails the whole call; no partial list is answered.
    auto loaded = load_rows(database_path, pools->read, *has_path ? kListForJob : kListForJobWithoutPath, job_client_uuid, false,
                            data_dir, "failed to list queue_files for job: ");
    if (!loaded) return fail(loaded.error());
    files = std::move(*loaded);
  }
  if (!files.empty()) return files;

  // Only a job without rows in the current table falls back to the old one.
  auto legacy = blob_table_exists(pools->read, kLegacyQueueFilesTable);
  if (!legacy) return fail(legacy.error());
  if (*legacy) {
    return load_rows(database_path, pools->read, kListLegacyForJob, job_client_uuid, true, data_dir,
                     "failed to list legacy queueFiles for job: ");
  }
  return files;
}

// Clears the job from both tables, unlike the listing, which turns to the legacy one only when the
// current one gives nothing. The answer is the sum: 2 rows here and 1 there give 3. An error part
// way leaves the earlier deletions in place, and their count is not reported.
Result<std::uint64_t> delete_queue_files_for_job(const std::filesystem::path& database_path,
                                                 const std::filesystem::path& data_dir,
                                                 std::string_view job_client_uuid) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return fail(pools.error());
  std::uint64_t deleted = 0;

  auto current = blob_table_exists(pools->write, kQueueFilesTable);
  if (!current) return fail(current.error());
  if (*current) {
    auto has_path = queue_files_has_blob_path(pools->write);
    if (!has_path) return fail(has_path.error());
    std::vector<std::string> paths;
    // Without the column no row can point at a file, so one DELETE for the whole job is enough.
    // With it, rows are handled id by id, each under its own lock.
    if (*has_path) {
      std::vector<std::string> ids;
      auto listed = run_statement(pools->write, kIdsForJob, {json(job_client_uuid)}, [&](const db::Statement& row) {
        if (auto id = column_text(row, "id")) ids.push_back(std::move(*id));
        return true;
      });
      if (!listed) return fail("failed to delete queue_files for job: " + listed.error());
      for (const auto& id : ids) {
        auto removed = delete_job_row(database_path, pools->write, data_dir, id, job_client_uuid);
        if (!removed) return fail(removed.error());
        deleted += *removed;
      }
      // A failed look-up only leaves files behind; the rows still go.
      const auto collected = run_statement(pools->write, kPathsForJobWithoutId, {json(job_client_uuid)},
                                           [&](const db::Statement& row) {
                                             if (auto path = column_text(row, "blob_path")) paths.push_back(std::move(*path));
                                             return true;
                                           });
      if (!collected) paths.clear();
    }
    // When the column exists, this statement skips rows with a text id. A row that was put for the
    // job after the listing therefore keeps both itself and its file.
    auto removed = run_statement(pools->write, *has_path ? kDeleteForJobWithoutId : kDeleteForJob, {json(job_client_uuid)});
    if (!removed) return fail("failed to delete queue_files for job: " + removed.error());
    deleted += *removed;
    // The files go after their rows: a failed DELETE has returned above and left them in place.
    for (const auto& path : paths) remove_stored_blob(data_dir, path);
  }

  auto legacy = blob_table_exists(pools->write, kLegacyQueueFilesTable);
  if (!legacy) return fail(legacy.error());
  if (*legacy) {
    auto removed = run_statement(pools->write, kDeleteLegacyForJob, {json(job_client_uuid)});
    if (!removed) return fail("failed to delete legacy queueFiles for job: " + removed.error());
    deleted += *removed;
  }
  return deleted;
}

}  // namespace kesto::offline::blobs
