#include "kesto/offline/blobs/blob_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "kesto/core/text.hpp"
#include "kesto/offline/blobs/blob_paths.hpp"
#include "kesto/offline/db/base64.hpp"
#include "files/posix_file.hpp"

namespace kesto::offline::blobs {
namespace fs = std::filesystem;
namespace {

using files::Descriptor;
using files::read_whole_file;
using files::system_error_text;
using files::write_all;

// Numbers temporary files: unique within the process, and the process id in
// the name keeps them apart across processes.
std::atomic<std::uint64_t> temporary_file_counter{0};

fs::path temporary_sibling(const fs::path& target) {
  std::string name = target.filename().string();
  if (name.empty() || !core::is_valid_utf8(name)) name = "blob";
  const std::uint64_t n = temporary_file_counter.fetch_add(1);
  return target.parent_path() / (name + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(n));
}

// The folders on the way to `folder` (itself included) that do not exist
// yet, outermost first.
std::vector<fs::path> missing_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing.insert(missing.begin(), at);
    if (at == at.parent_path()) break;
  }
  return missing;
}

// The target's folder and the parent of every folder made for it.
std::vector<fs::path> folders_to_flush(const fs::path& folder, const std::vector<fs::path>& new_folders) {
  std::vector<fs::path> folders{folder};
  for (auto made = new_folders.rbegin(); made != new_folders.rend(); ++made) folders.push_back(made->parent_path());
  return folders;
}

// Device and inode of what the path names (a link itself, not its target).
std::optional<std::pair<std::uint64_t, std::uint64_t>> file_identity(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino);
}

int write_and_flush(const fs::path& path, std::string_view bytes) {
  // A stale entry of the same name (even a link) is replaced, never followed.
  ::unlink(path.c_str());
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return errno;
  if (const int error = write_all(file.get(), bytes)) return error;
  if (::fsync(file.get()) != 0) return errno;
  return file.close();
}

int flush_directory(const fs::path& dir) {
  Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errno;
  if (::fsync(folder.get()) != 0) return errno;
  return folder.close();
}


}  // namespace

Result<std::string> decode_blob_base64(std::string_view text) {
  // Layout characters are not Base64 symbols, so a text that decodes as it
  // stands holds none; only a failed text is searched and decoded again.
  auto bytes = db::base64_decode(text);
  if (!bytes) {
    const auto is_layout = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    std::string compact;
    compact.reserve(text.size());
    std::ranges::remove_copy_if(text, std::back_inserter(compact), is_layout);
    if (compact.size() != text.size()) bytes = db::base64_decode(compact);
  }
  if (!bytes) return fail("invalid base64 blob payload: " + bytes.error());
  return bytes;
}

Status write_blob_atomically(const fs::path& target, std::string_view bytes) {
  const fs::path folder = target.parent_path();
  if (folder.empty() || !target.has_filename()) return fail("blob target has no parent directory");
  const std::vector<fs::path> new_folders = missing_folders(folder);
  std::error_code created;
  fs::create_directories(folder, created);
  if (created) return fail("failed to create blob directory: " + created.message());

  const fs::path temporary = temporary_sibling(target);
  if (const int error = write_and_flush(temporary, bytes)) {
    ::unlink(temporary.c_str());
    return fail("failed to write temporary blob file: " + system_error_text(error));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail("failed to atomically move blob file into place: " + system_error_text(error));
  }
  // The rename is durable only once the folder's entry is on disk, and so
  // is each folder made for it once its parent's entry is.
  for (const fs::path& flushed : folders_to_flush(folder, new_folders)) {
    if (const int error = flush_directory(flushed)) {
      return fail("failed to flush blob directory: " + system_error_text(error));
    }
  }
  return {};
}

Result<std::string> read_blob_at_path(const fs::path& data_dir, std::string_view stored_path) {
  auto path = resolve_blob_path(data_dir, stored_path);
  if (!path) return fail(path.error());
  auto content = read_whole_file(*path);
  if (!content) return fail("failed to read blob file '" + std::string(stored_path) + "': " + content.error());
  return content;
}

void remove_stored_blob(const fs::path& data_dir, std::string_view stored_path) {
  if (core::trim_unicode_white_space(stored_path).empty()) return;
  const auto path = resolve_blob_path(data_dir, stored_path);
  if (!path) return;
  std::error_code ignored;
  fs::remove(*path, ignored);
}

Result<ReplacedBlob> ReplacedBlob::keep(const fs::path& target) {
  std::error_code error;
  // Only a file can be kept; a folder in the way fails the rename later.
  const auto status = fs::symlink_status(target, error);
  if (!fs::exists(status) || fs::is_directory(status)) return ReplacedBlob(target, std::nullopt);
  // A second name for the old file costs nothing and leaves the target in
  // place for readers; a copy serves where links are not supported.
  fs::path kept = temporary_sibling(target);
  fs::create_hard_link(target, kept, error);
  if (error) {
    fs::copy_file(target, kept, fs::copy_options::overwrite_existing, error);
    if (error) {
      const std::string cause = error.message();
      fs::remove(kept, error);
      return fail("failed to keep previous blob file: " + cause);
    }
  }
  return ReplacedBlob(target, std::move(kept));
}

ReplacedBlob::ReplacedBlob(fs::path target, std::optional<fs::path> kept)
    : target_(std::move(target)), kept_(std::move(kept)) {}

ReplacedBlob::ReplacedBlob(ReplacedBlob&& other) noexcept
    : target_(std::move(other.target_)),
      kept_(std::move(other.kept_)),
      written_(other.written_),
      settled_(std::exchange(other.settled_, true)) {}

ReplacedBlob::~ReplacedBlob() {
  if (settled_) return;
  if (written_ && file_identity(target_) != written_) {
    // Another writer's file took the place of ours: it is the newer one.
    if (kept_) ::unlink(kept_->c_str());
    return;
  }
  if (kept_) {
    if (::rename(kept_->c_str(), target_.c_str()) == 0) flush_directory(target_.parent_path());
  } else {
    ::unlink(target_.c_str());
  }
}

void ReplacedBlob::wrote() { written_ = file_identity(target_); }

void ReplacedBlob::commit() {
  if (settled_) return;
  settled_ = true;
  if (kept_) ::unlink(kept_->c_str());
}

}  // namespace kesto::offline::blobs
