/*
 * Wraps raw POSIX calls so that callers get either an errno from the write loop or a Result whose
 * error is the system's message. Both loops start again after a signal interrupts a call, and
 * carry on from where a partial transfer stopped.
 */
#include "files/posix_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace kesto::offline::files {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::string system_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return fail(system_error_text(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(system_error_text(errno));
  if (S_ISDIR(info.st_mode)) return fail(system_error_text(EISDIR));
  // Sized from the file; it may still grow or shrink while being read.
  std::string content(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), '\0');
  std::size_t filled = 0;
  for (;;) {
    char probe[4096];
    // Once the buffer is full, reads go to the probe, so the end is found by a read of 0 and not
    // assumed from the size. A file of 10 bytes that grows to 15 fills the buffer, then appends 5.
    const bool full = filled == content.size();
    const ssize_t got = full ? ::read(file.get(), probe, sizeof probe)
                             : ::read(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    if (got == 0) break;
    if (full) content.append(probe, static_cast<std::size_t>(got));
    filled += static_cast<std::size_t>(got);
  }
  // A file that shrank leaves unused zero bytes at the end, which are cut here.
  content.resize(filled);
  return content;
}

}  // namespace kesto::offline::files
