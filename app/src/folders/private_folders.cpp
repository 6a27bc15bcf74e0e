/*
 * Brings the application folders that already exist down to their owner's permission bits. The
 * entry point sets the process umask first, then asks the resolver for each folder and passes it
 * to a helper that checks the owner and drops the other bits. The first failure ends the run, so a
 * later folder is then left as it was.
 */
#include "folders/private_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "folders/private_umask.hpp"

namespace kesto::app {
namespace {

// "NAME, uid N", or "uid N" for an account without a name.
std::string account(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const std::string number = "uid " + std::to_string(uid);
  // A missing account gives 0 with a null result, so both are tested.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return number;
  return std::string(found->pw_name) + ", " + number;
}

Status make_private(const std::filesystem::path& folder) {
  struct stat info{};
  // Missing (or not a folder): nothing to narrow; its callers create it or
  // report it.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  const uid_t user = ::geteuid();
  // Comes before chmod because root could change another user's folder without an error.
  if (info.st_uid != user)
    return fail("the application folder " + folder.string() + " belongs to another user (" + account(info.st_uid) +
                "), not to this one (" + account(user) + "): it is not used; give it to this user or remove it");
  // Includes the set-ID and sticky bits: 02750 becomes 0700, while 0500 stays as it is.
  const mode_t bits = info.st_mode & 07777;
  const mode_t owner_only = bits & 0700;
  if (bits != owner_only && ::chmod(folder.c_str(), owner_only) != 0)
    return fail("cannot make the application folder " + folder.string() + " private: " + std::strerror(errno));
  return {};
}

}  // namespace

Status make_app_folders_private(const PathResolver& resolver) {
  adopt_private_umask();
  if (!resolver) return {};
  for (const FolderKind kind : {FolderKind::config, FolderKind::data}) {
    const auto folder = resolver(kind);
    if (!folder) continue;
    if (auto made = make_private(*folder); !made) return made;
  }
  return {};
}

}  // namespace kesto::app
