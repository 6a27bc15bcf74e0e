#pragma once
// Small POSIX file helpers shared inside the offline library: an owned
// descriptor, a complete write and a whole-file read. write_all and the
// descriptor use only async-signal-safe calls.

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "kesto/core/result.hpp"

namespace kesto::offline::files {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the error that close() may still have to give.
  int close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// 0 on success, else the errno of the failing call.
int write_all(int fd, std::string_view bytes);

// The system's text for an errno value.
std::string system_error_text(int error);

// The file's whole content; a folder is refused.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace kesto::offline::files
