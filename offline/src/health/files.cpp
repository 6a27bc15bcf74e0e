/*
 * Gives the health code its file helpers: stamps for names, suffixed paths, sizes that fall back
 * to 0, and an fsync by path.
 */
#include "kesto/offline/health/files.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/time.hpp"

namespace kesto::offline::health {

std::string unique_file_stamp() {
  static std::atomic<std::uint64_t> counter{0};
  const auto since_epoch = core::clock_now().time_since_epoch();
  const auto seconds = since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // The counter separates stamps of the same second within one process, as in 1700000000_0 and
  // 1700000000_1.
  return core::str_cat(seconds, "_", counter.fetch_add(1));
}

std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path out = path;
  // Appends without a separator: "a.db" and "-wal" give "a.db-wal".
  out += suffix;
  return out;
}

std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

Status sync_to_disk(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  const int rc = ::fsync(fd);
  // Kept before close, which may overwrite errno.
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return fail(std::strerror(saved));
  return {};
}

}  // namespace kesto::offline::health
