/*
 * Finds the download folder, makes a temporary file in it and later gives that file its final
 * name. A caller goes through the three functions in that order, passing the folder and then the
 * temporary path along; nothing is kept between calls. A failure comes back as a text that names
 * the path and the system's reason.
 */
#include "shell/download_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "shell/download_names.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kMaxNumberedNames = 10000;

std::string error_text(int error) { return std::strerror(error); }

// Renames without ever replacing an entry; where the file system cannot do
// that, a hard link (which never replaces either) and the old name removed.
int move_without_replacing(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two errors mean that RENAME_NOREPLACE is not supported here, so they alone lead to the
  // link. EEXIST goes back to publish_download, which tries the next number.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

Result<fs::path> download_folder(std::optional<fs::path> xdg_download, std::optional<fs::path> home) {
  const bool home_usable = home && home->is_absolute();
  const auto same_folder = [](const fs::path& a, const fs::path& b) {
    // Joining an empty part ends both paths in a slash, so /home/u and /home/u/ compare equal.
    return (a / "").lexically_normal() == (b / "").lexically_normal();
  };
  if (xdg_download && xdg_download->is_absolute() && !(home_usable && same_folder(*xdg_download, *home)))
    return *xdg_download;
  if (home_usable) return *home / "Downloads";
  return fail("no download folder: HOME is not set to an absolute path");
}

Result<fs::path> create_download_temp(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("cannot create the download folder " + folder.string() + ": " + error.message());
  // mkstemps writes the chosen letters over XXXXXX in this string; the 5 passed to it is the
  // length of ".part".
  std::string pattern = (folder / ".kesto-download-XXXXXX.part").string();
  // mkstemps opens with O_CREAT | O_EXCL and mode 0600.
  const int fd = mkstemps(pattern.data(), 5);
  if (fd < 0) return fail("cannot write in the download folder " + folder.string() + ": " + error_text(errno));
  close(fd);
  return fs::path(pattern);
}

Result<fs::path> publish_download(const fs::path& temp, const fs::path& folder, std::string_view name) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const fs::path target = folder / numbered_download_name(name, n);
    const int error = move_without_replacing(temp, target);
    if (error == 0) return target;
    if (error != EEXIST) return fail("cannot save " + target.string() + ": " + error_text(error));
  }
  return fail("cannot save " + std::string(name) + ": every numbered name is taken");
}

}  // namespace kesto::app
