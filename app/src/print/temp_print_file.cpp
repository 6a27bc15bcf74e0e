/*
 * Creates the temporary PDF files for printing and removes old ones. write_temp_print_pdf first
 * sweeps the folder, then tries names made of a timestamp and a process-wide counter until one can
 * be created, and writes the document there. Sweeping ignores its own failures, so it never stops
 * a print, while a failed write removes its file and is reported.
 */
#include "print/temp_print_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"

namespace kesto::app::print {
namespace {

constexpr std::string_view kExtension = ".pdf";
constexpr int kNameAttempts = 1000;

// Atomic, so jobs on different threads draw different numbers even within the same millisecond.
std::atomic<std::uint64_t> print_pdf_counter{1};

// What stands between prefix and extension is not checked: "kesto_print_.pdf", at 16 characters,
// is the shortest name that passes.
bool is_temp_print_name(std::string_view name) {
  return name.size() >= kTempPrintPrefix.size() + kExtension.size() && name.starts_with(kTempPrintPrefix) &&
         name.ends_with(kExtension) && core::is_valid_utf8(name);
}

std::chrono::system_clock::time_point modified_at(const struct stat& info) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

std::uint64_t milliseconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would otherwise turn into a huge unsigned number.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string write_failure(int error) {
  return "فشل حفظ ملف PDF المؤقت للطباعة: " + std::generic_category().message(error);
}

// 0 or the errno of the failed write.
int write_all(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write may take only part of the data, so the loop goes on with the rest.
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

void sweep_temp_print_files(const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  // The descriptor belongs to dir and is released by closedir, so it must not be closed
  // separately.
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!is_temp_print_name(entry->d_name)) continue;
    struct stat info {};
    if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    // A file aged 599 s stays and one aged 600 s goes; a write time in the future gives a negative
    // age and stays.
    if (now - modified_at(info) < kTempPrintMaxAge) continue;
    unlinkat(dir_fd, entry->d_name, 0);  // another sweep may have been first
  }
  closedir(dir);
}

Result<std::filesystem::path> write_temp_print_pdf(const std::filesystem::path& folder,
                                                   std::span<const std::uint8_t> document) {
  sweep_temp_print_files(folder, std::chrono::system_clock::now());
  const std::uint64_t stamp = milliseconds_since_epoch();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::uint64_t number = print_pdf_counter.fetch_add(1);
    std::filesystem::path path = folder / core::str_cat(kTempPrintPrefix, stamp, '_', number, kExtension);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a taken name is worth another attempt; other errors, such as a missing folder, would
    // recur and end the loop at once.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(write_failure(errno));
    const int written = write_all(fd, document);
    // Closed even after a failed write, so the descriptor is not leaked, and errno is saved before
    // unlink can change it.
    const int closed = close(fd) == 0 ? 0 : errno;
    if (written != 0 || closed != 0) {
      unlink(path.c_str());
      // The write error comes first, as the earlier cause.
      return fail(write_failure(written != 0 ? written : closed));
    }
    return path;
  }
  // Reached only when all 1000 names were already taken.
  return fail(write_failure(EEXIST));
}

}  // namespace kesto::app::print
