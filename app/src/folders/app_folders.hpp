#pragma once
// The application configuration folder (the databases) and data folder
// (backups, recovery files, attachments, telemetry), resolved through a path
// resolver and cached for the life of the process. A failure is not cached:
// the next caller asks the resolver again. Callable from any thread.

#include <filesystem>
#include <functional>
#include <optional>

#include "folders/folder_cache.hpp"
#include "kesto/core/result.hpp"

namespace kesto::app {

enum class FolderKind { config, data };

// The per-user folder of a kind joined with the application identifier, or
// the resolver's error text. A resolver that throws has failed fatally.
using PathResolver = std::function<Result<std::filesystem::path>(FolderKind)>;

class AppFolders {
 public:
  explicit AppFolders(PathResolver resolver);

  // Errors: "failed to resolve app config directory: CAUSE", or
  // "failed to resolve app config directory (no available activity)" when
  // the resolver failed fatally (or none is registered).
  Result<std::filesystem::path> resolve_app_config_dir();

  // Nothing whatever the failure.
  std::optional<std::filesystem::path> resolve_app_data_dir();

 private:
  // The resolver's answer; std::nullopt when it failed fatally.
  std::optional<Result<std::filesystem::path>> ask(FolderKind kind);

  PathResolver resolver_;
  FolderCache config_;
  FolderCache data_;
};

}  // namespace kesto::app
