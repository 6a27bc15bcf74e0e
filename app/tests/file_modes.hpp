#pragma once
// Permission bits of what a program left in a folder, for tests.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kesto::app::testing_support {

// The permission bits of `path` itself (a symbolic link is not followed);
// 0 when it cannot be read.
inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// "relative/path 0700" for `path` inside `folder`.
inline std::string mode_line(const std::filesystem::path& folder, const std::filesystem::path& path) {
  char octal[16];
  std::snprintf(octal, sizeof octal, " %04o", static_cast<unsigned>(mode_of(path)));
  return std::filesystem::relative(path, folder).string() + octal;
}

// mode_line for the folder itself (".") and everything under it, sorted.
inline std::vector<std::string> modes_under(const std::filesystem::path& folder) {
  std::vector<std::string> modes{mode_line(folder, folder)};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    modes.push_back(mode_line(folder, entry.path()));
  std::sort(modes.begin(), modes.end());
  return modes;
}

// The entries of modes_under that are not the owner's only: folders other
// than 0700, files other than 0600.
inline std::vector<std::string> not_owner_only(const std::filesystem::path& folder) {
  std::vector<std::string> open;
  for (const auto& line : modes_under(folder)) {
    const auto path = folder / line.substr(0, line.rfind(' '));
    const bool is_folder = std::filesystem::is_directory(std::filesystem::symlink_status(path));
    if (!line.ends_with(is_folder ? " 0700" : " 0600")) open.push_back(line);
  }
  return open;
}

}  // namespace kesto::app::testing_support
