/*
 * Forwards folder requests to an AppFolders held by reference, which must outlive the host, and
 * events to the sink.
 */
#include "host/app_host.hpp"

#include <utility>

namespace kesto::app {

AppHost::AppHost(AppFolders& folders, EventSink sink) : folders_(folders), sink_(std::move(sink)) {}

Result<std::filesystem::path> AppHost::config_dir() { return folders_.resolve_app_config_dir(); }

std::optional<std::filesystem::path> AppHost::data_dir() { return folders_.resolve_app_data_dir(); }

void AppHost::emit(std::string_view event, const nlohmann::json& payload) {
  // Calling an empty std::function would throw.
  if (sink_) sink_(event, payload);
}

}  // namespace kesto::app
