#pragma once
// What the whole telemetry shares: the build's platform names, the
// set-once context of the crash hook, and the one lock over the telemetry
// files.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace kesto::offline::telemetry {

// The operating system and processor of this build, in lower case.
inline constexpr std::string_view kBuildOs = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kBuildArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kBuildArch = "aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kBuildArch = "x86";
#else
inline constexpr std::string_view kBuildArch = "unknown";
#endif

// The data folder and version that the crash hook writes with.
struct TelemetryContext {
  std::filesystem::path data_dir;
  std::string version;
};

// Sets the context once for the process; later calls change nothing.
void init_telemetry_context(const std::filesystem::path& data_dir, std::string_view version);

// The context, or nullptr before init_telemetry_context. Safe from any
// thread without a lock: a reader sees it unset or complete.
const TelemetryContext* telemetry_context();

// Holds the process-wide telemetry lock for its lifetime. The lock is not
// re-entrant; its owner is tracked so that the crash hook can tell when its
// own thread holds it.
class TelemetryLockGuard {
 public:
  // Waits as long as the lock is held.
  TelemetryLockGuard();
  // Waits at most `patience`; owns() tells whether the lock was obtained.
  explicit TelemetryLockGuard(std::chrono::milliseconds patience);
  ~TelemetryLockGuard();
  TelemetryLockGuard(const TelemetryLockGuard&) = delete;
  TelemetryLockGuard& operator=(const TelemetryLockGuard&) = delete;

  bool owns() const { return owns_; }

 private:
  bool owns_ = false;
};

// True when the calling thread holds the telemetry lock.
bool telemetry_lock_held_by_this_thread();

}  // namespace kesto::offline::telemetry
