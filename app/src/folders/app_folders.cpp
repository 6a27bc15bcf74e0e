#include "folders/app_folders.hpp"

#include <utility>

#include "kesto/offline/folder_resolution.hpp"

namespace kesto::app {

AppFolders::AppFolders(PathResolver resolver) : resolver_(std::move(resolver)) {}

std::optional<Result<std::filesystem::path>> AppFolders::ask(FolderKind kind) {
  const bool previous = offline::begin_crash_hook_suppression();
  std::optional<Result<std::filesystem::path>> answer;
  try {
    if (resolver_) answer = resolver_(kind);
  } catch (...) {
    answer.reset();
  }
  offline::end_crash_hook_suppression(previous);
  return answer;
}

Result<std::filesystem::path> AppFolders::resolve_app_config_dir() {
  if (auto cached = config_.get()) return std::move(*cached);
  auto answer = ask(FolderKind::config);
  if (!answer) return fail("failed to resolve app config directory (no available activity)");
  if (!*answer) return fail("failed to resolve app config directory: " + answer->error());
  config_.fill(**answer);
  return std::move(**answer);
}

std::optional<std::filesystem::path> AppFolders::resolve_app_data_dir() {
  if (auto cached = data_.get()) return cached;
  auto answer = ask(FolderKind::data);
  if (!answer || !*answer) return std::nullopt;
  data_.fill(**answer);
  return std::move(**answer);
}

}  // namespace kesto::app
