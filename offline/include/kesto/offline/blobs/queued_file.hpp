#pragma once
// One attachment of an outbox job: the row that describes it, the attachment
// with its content, and the form in which the commands answer it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"

namespace kesto::offline::blobs {

inline constexpr std::string_view kDefaultMimeType = "application/octet-stream";

// The values of one attachment row as read from the database.
struct QueuedFileRow {
  std::string id;
  std::string job_client_uuid;
  std::string field;
  std::optional<std::string> filename;
  std::optional<std::string> mime_type;
  std::optional<std::string> data_base64;
  std::optional<std::string> blob_path;
  std::optional<std::int64_t> created_at;
};

// An attachment ready to be sent: names filled in, content loaded.
struct QueuedFile {
  std::string id;
  std::string job_client_uuid;
  std::string field;
  std::string filename;
  std::string mime_type;
  std::string bytes;
  // The stored path when the content came from a file.
  std::optional<std::string> blob_path;
  std::int64_t created_at = 0;
};

// The attachment as the commands answer it.
struct NativeQueuedFile {
  std::string id;
  std::string job_client_uuid;
  std::string field;
  std::string filename;
  std::string mime_type;
  std::string data_base64;
  std::optional<std::string> blob_path;
  std::uint64_t size_bytes = 0;
  std::int64_t created_at = 0;
};

// The content comes from the row's file when its blob_path is not blank,
// else from its inline Base64; a missing filename becomes the field name, a
// missing media type "application/octet-stream", a NULL time 0. Failure: the
// text of reading the file or of decoding the payload.
Result<QueuedFile> load_queued_file(const std::filesystem::path& data_dir, QueuedFileRow row);

NativeQueuedFile queued_file_to_native(QueuedFile file);

// {"id", "job_client_uuid", "field", "filename", "mime_type", "data_base64",
//  "blob_path" (null when none), "size_bytes", "created_at"}, in this order
nlohmann::ordered_json to_json(NativeQueuedFile file);

}  // namespace kesto::offline::blobs
