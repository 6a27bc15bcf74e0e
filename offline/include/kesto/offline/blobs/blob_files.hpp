#pragma once
// Reading and writing attachment files. A write goes to a temporary file in
// the target's folder, is flushed to disk and renamed over the target, so a
// reader sees the old content or the new one, never part of it.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kesto/core/result.hpp"

namespace kesto::offline::blobs {

// The bytes of a Base64 payload; spaces, tabs, line feeds, form feeds and
// carriage returns anywhere are ignored, and nothing left means no bytes.
// Failure: "invalid base64 blob payload: {reason}".
Result<std::string> decode_blob_base64(std::string_view text);

// Writes the whole file in one step, creating its folders. The file and,
// after the rename, its folder are flushed to disk; a failed flush is a
// failed write. Errors: "blob target has no parent directory",
// "failed to create blob directory: {}", "failed to write temporary blob
// file: {}", "failed to atomically move blob file into place: {}" (the
// target is untouched in these), "failed to flush blob directory: {}" (the
// new file is in place but may not survive a power loss).
Status write_blob_atomically(const std::filesystem::path& target, std::string_view bytes);

// The content of the file that a stored path names (see resolve_blob_path).
// Failure: the resolution's text, or
// "failed to read blob file '{stored path}': {system error}".
Result<std::string> read_blob_at_path(const std::filesystem::path& data_dir, std::string_view stored_path);

// Deletes the file a stored path names, when the path is not blank and
// resolves inside the store. Every failure is ignored: a file left behind
// has no row pointing at it.
void remove_stored_blob(const std::filesystem::path& data_dir, std::string_view stored_path);

// Keeps the file that is about to be replaced, so that a change that fails
// after the new file was written can put the old content back. On
// destruction without commit() the target returns to what it was before:
// the kept content, or no file when there was none; unless the file this
// change wrote (see wrote()) has meanwhile been replaced by another writer,
// whose file then stays.
class ReplacedBlob {
 public:
  // Failure: "failed to keep previous blob file: {}".
  static Result<ReplacedBlob> keep(const std::filesystem::path& target);

  ReplacedBlob(ReplacedBlob&& other) noexcept;
  ReplacedBlob& operator=(ReplacedBlob&&) = delete;
  ReplacedBlob(const ReplacedBlob&) = delete;
  ReplacedBlob& operator=(const ReplacedBlob&) = delete;
  ~ReplacedBlob();

  // Notes the file now at the target as the one this change wrote.
  void wrote();

  // The new file stays; the kept copy is dropped.
  void commit();

 private:
  ReplacedBlob(std::filesystem::path target, std::optional<std::filesystem::path> kept);

  std::filesystem::path target_;
  std::optional<std::filesystem::path> kept_;
  // Device and inode of the file this change wrote.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> written_;
  bool settled_ = false;
};

}  // namespace kesto::offline::blobs
