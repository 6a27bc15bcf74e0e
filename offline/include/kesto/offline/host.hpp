#pragma once
// What the offline library needs of the program that hosts it: the two
// per-user folders and a way to emit events to the web page. The desktop
// shell and the headless command driver each provide one.

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"

namespace kesto::offline {

class Host {
 public:
  virtual ~Host() = default;

  // The folder that holds the databases. Cached after the first success;
  // errors read "failed to resolve app config directory: ..." or
  // "failed to resolve app config directory (no available activity)".
  virtual Result<std::filesystem::path> config_dir() = 0;

  // The folder for backups, recovery files, attachments and telemetry;
  // nothing when it cannot be resolved. Cached after the first success.
  virtual std::optional<std::filesystem::path> data_dir() = 0;

  // Sends an event ("kesto:..." name, JSON payload) to the page. Callable
  // from any thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

}  // namespace kesto::offline
