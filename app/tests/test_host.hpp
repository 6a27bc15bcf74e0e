/*
 * Lets code under test emit as usual, then keeps each event's name and payload in order for the
 * test to read.
 */
#pragma once
// A Host over fixed folders that records emitted events.

#include <mutex>
#include <string>
#include <vector>

#include "kesto/offline/host.hpp"

namespace kesto::app::testing_support {

class RecordingHost final : public offline::Host {
 public:
  Result<std::filesystem::path> config_dir() override { return std::filesystem::path("/tmp/kesto-test-config"); }
  // No data folder is offered.
  std::optional<std::filesystem::path> data_dir() override { return std::nullopt; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    const std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), payload);
  }

  // Guards events; hold it when reading while other threads may still emit.
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

}  // namespace kesto::app::testing_support
