/*
 * Stores, fetches and deletes attachments whose bytes sit in a file under the data directory while
 * a queue_files row holds the metadata and the file's path. put_blob and delete_blob hold the lock
 * of the id from reading the old path until row and file are both dealt with, because the
 * statements run without a transaction. A put writes the file before the row and a delete removes
 * the row before the file, so a failed statement does not leave a row whose file was already taken
 * away. get_blob takes no lock itself and leaves a file that vanished meanwhile to
 * load_attachment.
 */
#include "kesto/offline/blobs/blob_store.hpp"

#include <utility>

#include "blobs/blob_locks.hpp"
#include "blobs/blob_sql.hpp"
#include "kesto/offline/blobs/blob_files.hpp"
#include "kesto/offline/blobs/blob_names.hpp"
#include "kesto/offline/blobs/blob_paths.hpp"
#include "kesto/offline/blobs/queue_files.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/registry.hpp"

namespace kesto::offline::blobs {
namespace {

using nlohmann::json;

// data_base64 is stored empty because the bytes live in the file; on an update this also drops
// inline data the row held before. A second put of an id takes over its row, created_at included,
// instead of failing on the duplicate key.
constexpr std::string_view kUpsert =
    R"(INSERT INTO "queue_files" (id, job_client_uuid, field, filename, mime_type, data_base64, blob_path, created_at) VALUES (?1, ?2, ?3, ?4, ?5, '', ?6, ?7) ON CONFLICT(id) DO UPDATE SET job_client_uuid = excluded.job_client_uuid, field = excluded.field, filename = excluded.filename, mime_type = excluded.mime_type, data_base64 = '', blob_path = excluded.blob_path, created_at = excluded.created_at)";
constexpr std::string_view kPathById = R"(SELECT blob_path FROM "queue_files" WHERE id = ?1 LIMIT 1)";
constexpr std::string_view kGetById =
    R"(SELECT id, job_client_uuid, field, filename, mime_type, data_base64, blob_path, created_at FROM "queue_files" WHERE id = ?1 LIMIT 1)";
// For a table that has no blob_path column yet: naming the column would make the statement fail,
// and the NULL alias gives the row the same column names as the query above.
constexpr std::string_view kGetByIdWithoutPath =
    R"(SELECT id, job_client_uuid, field, filename, mime_type, data_base64, NULL AS blob_path, created_at FROM "queue_files" WHERE id = ?1 LIMIT 1)";
constexpr std::string_view kDeleteById = R"(DELETE FROM "queue_files" WHERE id = ?1)";
constexpr std::string_view kDeleteLegacyById = R"(DELETE FROM "queueFiles" WHERE id = ?1)";

// The path the row of `id` points at; a missing row, NULL or a failed
// look-up all give nothing.
std::optional<std::string> stored_path_of(const db::PoolHandle& write_pool, std::string_view id) {
  std::optional<std::string> path;
  const auto run = run_statement(write_pool, kPathById, {json(id)}, [&](const db::Statement& row) {
    path = column_text(row, "blob_path");
    return false;
  });
  if (!run) return std::nullopt;
  return path;
}

// Deletes the file the row pointed at before, unless that path, spelled
// differently ("t1/x.bin", "//", a tenant folder linked inside the store),
// names the file just written. When that cannot be told, the file stays.
void remove_replaced_blob(const std::filesystem::path& data_dir, std::string_view previous,
                          const std::filesystem::path& written) {
  const auto old_file = resolve_blob_path(data_dir, previous);
  if (!old_file) return;
  std::error_code error;
  const bool same_file = std::filesystem::equivalent(*old_file, written, error);
  if (same_file || error) return;
  // The error is dropped: the row already points at the new file, so an old one that cannot be
  // removed does not make the put fail.
  std::filesystem::remove(*old_file, error);
}

// Empty text counts as missing: a filename of "" with the field "photo" is stored as "photo".
std::string present_or(const std::optional<std::string>& text, std::string_view fallback) {
  return text && !text->empty() ? *text : std::string(fallback);
}

}  // namespace

nlohmann::ordered_json to_json(const NativeBlobPutResult& result) {
  return {{"id", result.id}, {"blob_path", result.blob_path}, {"size_bytes", result.size_bytes}};
}

Result<NativeBlobPutResult> put_blob(const std::filesystem::path& database_path,
                                     const std::filesystem::path& data_dir, std::string_view tenant_key,
                                     const NativeBlobPutInput& blob) {
  if (auto tenant = validate_blob_segment(tenant_key, "tenant"); !tenant) return fail(tenant.error());
  if (auto id = validate_blob_id(blob.id); !id) return fail(id.error());
  auto stem = make_blob_file_stem(blob.id);
  if (!stem) return fail(stem.error());
  auto bytes = decode_blob_base64(blob.data_base64);
  if (!bytes) return fail(bytes.error());
  const std::string blob_path = std::string(kBlobRootName) + "/" + std::string(tenant_key) + "/" + *stem + ".bin";
  auto target = resolve_blob_path(data_dir, blob_path);
  if (!target) return fail(target.error());
  // Nothing is opened or written before this point.

  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return fail(pools.error());
  if (auto schema = ensure_queue_files_schema(pools->write); !schema) return fail(schema.error());
  // From here the row and the file change together.
  const BlobIdLock held(database_path, blob.id);
  // Read before the upsert overwrites blob_path, and under the lock, so that no other put or
  // delete of this id changes it in between.
  const std::optional<std::string> previous = stored_path_of(pools->write, blob.id);

  // The file goes first, so a row never points at a file that is not
  // completely written; until the row is in, the old file can come back.
  auto replaced = ReplacedBlob::keep(*target);
  if (!replaced) return fail(replaced.error());
  if (auto written = write_blob_atomically(*target, *bytes); !written) return fail(written.error());
  // Reached only when the write succeeded. commit() follows once the row is in, and each failure
  // between the two returns with the replacement uncommitted.
  replaced->wrote();

  // Presence decides, not the value: a given created_at of 0 is kept, and only a missing one takes
  // the current time in milliseconds.
  const std::int64_t created_at = blob.created_at ? *blob.created_at : db::unix_time_millis();
  auto upserted = run_statement(pools->write, kUpsert,
                                {json(blob.id), json(blob.job_client_uuid), json(blob.field),
                                 json(present_or(blob.filename, blob.field)),
                                 json(present_or(blob.mime_type, kDefaultMimeType)), json(blob_path), json(created_at)});
  if (!upserted) return fail("failed to persist queue_files metadata: " + upserted.error());
  replaced->commit();

  // The same id stored earlier under another tenant: its file is now orphaned.
  if (previous && !previous->empty() && *previous != blob_path) remove_replaced_blob(data_dir, *previous, *target);
  // The size counts the decoded bytes, not the base64 characters that came in.
  return NativeBlobPutResult{blob.id, blob_path, bytes->size()};
}

Result<std::optional<NativeQueuedFile>> get_blob(const std::filesystem::path& database_path,
                                                 const std::filesystem::path& data_dir, std::string_view id) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return fail(pools.error());
  auto exists = blob_table_exists(pools->read, kQueueFilesTable);
  if (!exists) return fail(exists.error());
  // A database without the table simply has no such blob; a read does not create the table.
  if (!*exists) return std::optional<NativeQueuedFile>();
  auto has_path = queue_files_has_blob_path(pools->read);
  if (!has_path) return fail(has_path.error());

  std::optional<QueuedFileRow> row;
  auto run = run_statement(pools->read, *has_path ? kGetById : kGetByIdWithoutPath, {json(id)},
                           [&](const db::Statement& found) {
                             row = read_queued_file_row(found, false);
                             return false;
                           });
  if (!run) return fail("failed to query queue_files: " + run.error());
  if (!row) return std::optional<NativeQueuedFile>();
  // No job is passed, so a row that moved to another job meanwhile is still answered.
  auto file = load_attachment(database_path, pools->read, data_dir, std::move(*row));
  if (!file) return fail(file.error());
  if (!*file) return std::optional<NativeQueuedFile>();
  return queued_file_to_native(std::move(**file));
}

// Removes the id from the current and the legacy table and answers whether either held it. The
// statements take effect one by one, so an error from the legacy part can come after the current
// row and its file are already gone.
Result<bool> delete_blob(const std::filesystem::path& database_path, const std::filesystem::path& data_dir,
                         std::string_view id) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return fail(pools.error());
  bool deleted = false;

  auto current = blob_table_exists(pools->write, kQueueFilesTable);
  if (!current) return fail(current.error());
  if (*current) {
    const BlobIdLock held(database_path, id);
    std::optional<std::string> previous;
    auto has_path = queue_files_has_blob_path(pools->write);
    if (!has_path) return fail(has_path.error());
    if (*has_path) previous = stored_path_of(pools->write, id);
    auto removed = run_statement(pools->write, kDeleteById, {json(id)});
    if (!removed) return fail("failed to delete queue_files row: " + removed.error());
    deleted = *removed > 0;
    // Comes after the DELETE, whose failure returns above with the file still in place. If the
    // path could not be looked up, the row is gone but its file stays.
    if (previous) remove_stored_blob(data_dir, *previous);
  }

  auto legacy = blob_table_exists(pools->write, kLegacyQueueFilesTable);
  if (!legacy) return fail(legacy.error());
  if (*legacy) {
    auto removed = run_statement(pools->write, kDeleteLegacyById, {json(id)});
    if (!removed) return fail("failed to delete legacy queueFiles row: " + removed.error());
    deleted = deleted || *removed > 0;
  }
  return deleted;
}

}  // namespace kesto::offline::blobs
