/*
 * Turns a raw queue row into an attachment with its bytes, and that into a form with base64 text
 * that can be written as JSON. The bytes come from the file when the row has a path and from
 * data_base64 otherwise; they are then encoded afresh, so the output has the same shape whichever
 * source held them.
 */
#include "kesto/offline/blobs/queued_file.hpp"

#include <utility>

#include "kesto/core/bytes.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/blobs/blob_files.hpp"
#include "kesto/offline/db/base64.hpp"

namespace kesto::offline::blobs {
namespace {

bool is_blank(const std::optional<std::string>& text) {
  return !text || core::trim_unicode_white_space(*text).empty();
}

std::string present_or(std::optional<std::string> text, std::string fallback) {
  return text && !text->empty() ? std::move(*text) : std::move(fallback);
}

}  // namespace

Result<QueuedFile> load_queued_file(const std::filesystem::path& data_dir, QueuedFileRow row) {
  QueuedFile file;
  // A path that is not blank wins: if its file cannot be read the load fails, with no fallback to
  // data_base64, which put_blob leaves empty.
  if (!is_blank(row.blob_path)) {
    auto bytes = read_blob_at_path(data_dir, *row.blob_path);
    if (!bytes) return fail(bytes.error());
    file.bytes = std::move(*bytes);
    file.blob_path = std::move(row.blob_path);
  } else {
    auto bytes = decode_blob_base64(row.data_base64.value_or(""));
    if (!bytes) return fail(bytes.error());
    file.bytes = std::move(*bytes);
  }
  // Has to run before row.field is moved away below, because a missing or empty filename takes the
  // field's text.
  file.filename = present_or(std::move(row.filename), row.field);
  file.mime_type = present_or(std::move(row.mime_type), std::string(kDefaultMimeType));
  file.created_at = row.created_at.value_or(0);
  file.id = std::move(row.id);
  file.job_client_uuid = std::move(row.job_client_uuid);
  file.field = std::move(row.field);
  return file;
}

NativeQueuedFile queued_file_to_native(QueuedFile file) {
  NativeQueuedFile native;
  native.data_base64 = db::base64_encode(core::text_bytes(file.bytes));
  // Counts raw bytes: 4 bytes give a size_bytes of 4 but 8 characters of base64.
  native.size_bytes = file.bytes.size();
  native.id = std::move(file.id);
  native.job_client_uuid = std::move(file.job_client_uuid);
  native.field = std::move(file.field);
  native.filename = std::move(file.filename);
  native.mime_type = std::move(file.mime_type);
  native.blob_path = std::move(file.blob_path);
  native.created_at = file.created_at;
  return native;
}

nlohmann::ordered_json to_json(NativeQueuedFile file) {
  nlohmann::ordered_json blob_path = nullptr;
  if (file.blob_path) blob_path = std::move(*file.blob_path);
  return {
      {"id", std::move(file.id)},
      {"job_client_uuid", std::move(file.job_client_uuid)},
      {"field", std::move(file.field)},
      {"filename", std::move(file.filename)},
      {"mime_type", std::move(file.mime_type)},
      {"data_base64", std::move(file.data_base64)},
      {"blob_path", std::move(blob_path)},
      {"size_bytes", file.size_bytes},
      {"created_at", file.created_at},
  };
}

}  // namespace kesto::offline::blobs
