#pragma once
// The Host that command bodies and the offline library see: the cached
// application folders and the event channel of whichever front end runs
// (the window, or the headless driver).

#include <functional>
#include <string_view>

#include "folders/app_folders.hpp"
#include "kesto/offline/host.hpp"

namespace kesto::app {

class AppHost final : public offline::Host {
 public:
  // Called from any thread with each emitted event.
  using EventSink = std::function<void(std::string_view event, const nlohmann::json& payload)>;

  AppHost(AppFolders& folders, EventSink sink);

  Result<std::filesystem::path> config_dir() override;
  std::optional<std::filesystem::path> data_dir() override;
  void emit(std::string_view event, const nlohmann::json& payload) override;

 private:
  AppFolders& folders_;
  EventSink sink_;
};

}  // namespace kesto::app
