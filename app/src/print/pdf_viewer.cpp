#include "print/pdf_viewer.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "folders/private_umask.hpp"

extern char** environ;

namespace kesto::app::print {
namespace {

constexpr std::string_view kViewer = "xdg-open";

std::string viewer_failure(int error) {
  return "تعذّر فتح ملف PDF في عارض النظام: " + std::generic_category().message(error);
}

// The first executable `name` in the folders of PATH, or the errno of the
// search. Looked up before the fork, so that the child only calls what is
// safe there.
std::expected<std::string, int> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  int error = ENOENT;
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;  // the current folder is never searched
    std::string candidate = std::string(folder) + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (errno == EACCES) error = EACCES;
  }
  return std::unexpected(error);
}

void reap_in_background(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

Status open_in_pdf_viewer(const std::filesystem::path& file) {
  const auto program = find_on_path(kViewer);
  if (!program) return fail(viewer_failure(program.error()));
  std::string name(kViewer);
  std::string path = file.string();
  char* argv[] = {name.data(), path.data(), nullptr};

  // The child tells an exec failure through this pipe; a successful exec
  // closes it unwritten.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(viewer_failure(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(viewer_failure(error));
  }
  if (pid == 0) {
    restore_user_umask();
    const int null_fd = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null_fd, fd);
    ::execve(program->c_str(), argv, environ);
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  reap_in_background(pid);
  if (got == sizeof error) return fail(viewer_failure(error));
  return {};
}

}  // namespace kesto::app::print
