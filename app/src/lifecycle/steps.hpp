#pragma once
// The start-up and exit steps that subsystems hook into the program's life:
// set-up runs session_start, an exit request runs session_end, and the
// final exit runs session_end again and then every at_exit step.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace kesto::app {

struct LifecycleSteps {
  // At set-up, when there is a data folder (session telemetry).
  std::vector<std::function<void(const std::filesystem::path& data_dir, std::string_view version)>> session_start;
  // On the exit request and again on the exit, when there is a data folder.
  std::vector<std::function<void(const std::filesystem::path& data_dir)>> session_end;
  // Last, on the exit: each runs on the async runtime while the event loop
  // waits for it (closing the databases), all of them together at most
  // at_exit_limit: a step bounds its own waits below that, and a runtime
  // whose workers are all busy does not keep the process from ending.
  std::vector<std::function<void()>> at_exit;
};

inline constexpr std::chrono::milliseconds at_exit_limit{15000};

// The steps of the subsystems built into this program.
LifecycleSteps subsystem_steps();

}  // namespace kesto::app
