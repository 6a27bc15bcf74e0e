#pragma once
// The attachment commands, given the database file and the application data
// folder: store one attachment (file first, then its row), read one, and
// delete one. A job's attachments are listed and deleted in queue_files.hpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/blobs/queued_file.hpp"

namespace kesto::offline::blobs {

// The attachment that blob_put receives.
struct NativeBlobPutInput {
  std::string id;
  std::string job_client_uuid;
  std::string field;
  std::optional<std::string> filename;
  std::optional<std::string> mime_type;
  std::string data_base64;  // empty: no bytes
  std::optional<std::int64_t> created_at;
};

struct NativeBlobPutResult {
  std::string id;
  std::string blob_path;
  std::uint64_t size_bytes = 0;
};

// {"id", "blob_path", "size_bytes"}, in this order
nlohmann::ordered_json to_json(const NativeBlobPutResult& result);

// Checks the tenant, the id and the payload before the database is opened,
// writes the file under queue_blobs/<tenant>/ and then upserts its row. When
// the row cannot be written, the file that was at the target before (if
// any) is put back and the new one removed. A row that pointed at another
// tenant's file has that file removed once it points at the new one.
Result<NativeBlobPutResult> put_blob(const std::filesystem::path& database_path,
                                     const std::filesystem::path& data_dir, std::string_view tenant_key,
                                     const NativeBlobPutInput& blob);

// The attachment of `queue_files` with that id, or nothing.
Result<std::optional<NativeQueuedFile>> get_blob(const std::filesystem::path& database_path,
                                                 const std::filesystem::path& data_dir, std::string_view id);

// Deletes the attachment's row (from both tables) and its file; true when a
// row was deleted.
Result<bool> delete_blob(const std::filesystem::path& database_path, const std::filesystem::path& data_dir,
                         std::string_view id);

}  // namespace kesto::offline::blobs
