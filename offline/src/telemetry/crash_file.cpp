/*
 * Creates the crash folder and appends records through direct system calls, building paths in a
 * stack buffer.
 */
#include "telemetry/crash_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "files/posix_file.hpp"

namespace kesto::offline::telemetry {

bool make_folders_signal_safe(const char* path) {
  char buffer[4096];
  const std::size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof buffer) return false;
  std::memcpy(buffer, path, length + 1);
  // For "/a/b" this makes "/a", then "/a/b": starting at 1 skips the root slash, and the final NUL
  // counts as a separator.
  for (std::size_t i = 1; i <= length; ++i) {
    if (buffer[i] != '/' && buffer[i] != '\0') continue;
    const char kept = buffer[i];
    buffer[i] = '\0';
    if (::mkdir(buffer, 0777) != 0 && errno != EEXIST) return false;
    buffer[i] = kept;
  }
  // EEXIST also occurs when a plain file has the name, so the result is checked.
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void append_to_crash_file(const char* path, const char* line, std::size_t size) {
  files::Descriptor file(::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!file.valid()) return;
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) {
    // Ends a record that was cut short, so the new one starts its own line.
    char last = '\n';
    if (::pread(file.get(), &last, 1, info.st_size - 1) == 1 && last != '\n') files::write_all(file.get(), "\n");
  }
  files::write_all(file.get(), std::string_view(line, size));
}

}  // namespace kesto::offline::telemetry
