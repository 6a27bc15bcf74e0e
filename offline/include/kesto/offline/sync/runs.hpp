#pragma once
// Sync runs of the process: the registry that lets `sync_cancel` reach the
// newest run of a database, the turn that mirror runs of one database take,
// the event sink the runs report through, and the stop at exit.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace kesto::offline::sync {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// A run's registration: its database key and its own cancel flag. Ending
// the guard releases the registration (the entry is removed only while it
// still holds this run's flag).
class SyncRunGuard {
 public:
  SyncRunGuard(std::string key, CancelFlag flag) : key_(std::move(key)), flag_(std::move(flag)) {}
  SyncRunGuard(SyncRunGuard&& other) noexcept = default;
  SyncRunGuard& operator=(SyncRunGuard&&) = delete;
  SyncRunGuard(const SyncRunGuard&) = delete;
  SyncRunGuard& operator=(const SyncRunGuard&) = delete;
  ~SyncRunGuard();

  const std::string& key() const { return key_; }
  const CancelFlag& flag() const { return flag_; }
  // Set by sync_cancel, and for every run when the program exits.
  bool cancelled() const;

 private:
  std::string key_;
  CancelFlag flag_;
};

// The registry key of a database name: without its "sqlite:" prefix when
// the name is valid, the name unchanged otherwise.
std::string sync_run_key(std::string_view db_name);

SyncRunGuard register_sync_run(std::string_view db_name);
// True when a registered run was flagged.
bool cancel_sync_run(std::string_view db_name);

// Mirror runs (pull, bootstrap) of one database take turns: a run that
// wrote after another's rebootstrap wipe would put back cursors of rows
// that are gone. Holding a MirrorTurn is the turn.
class MirrorTurn {
 public:
  // Waits for the database's turn while the guard's flag stays clear;
  // nullopt when the run was cancelled (or the program exits) first.
  static std::optional<MirrorTurn> wait(const SyncRunGuard& guard);
  MirrorTurn(MirrorTurn&& other) noexcept : key_(std::exchange(other.key_, {})) {}
  MirrorTurn& operator=(MirrorTurn&&) = delete;
  ~MirrorTurn();

 private:
  explicit MirrorTurn(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

// The program is closing: every registered run is flagged, transfers in
// flight stop, and this waits (a few seconds at most) for the runs to end.
void stop_sync_runs_at_exit();
// True once stop_sync_runs_at_exit began; transfers poll it.
bool sync_runs_stopping();

// Emits an event to every web view; a run without a sink emits nothing.
using SyncEventSink = std::shared_ptr<const std::function<void(std::string_view, const nlohmann::json&)>>;
void emit_app_event(const SyncEventSink& sink, std::string_view event, const nlohmann::json& payload);

inline constexpr std::string_view sync_progress_event = "kesto:sync-progress";
inline constexpr std::string_view mirror_changed_event = "kesto:mirror-changed";
inline constexpr std::string_view outbox_updated_event = "kesto:outbox-updated";

// done / total as a percentage rounded half away from zero; 100 when total is 0.
std::uint8_t progress_percent(std::uint64_t done, std::uint64_t total);

struct SyncProgress {
  std::string db_name;
  std::string phase;  // "pulling", "bootstrapping", "anchors", "ready"
  std::optional<std::string> label;
  std::optional<std::string> display_name;
  std::uint64_t rows_fetched = 0;
  std::uint64_t completed_labels = 0;
  std::uint64_t total_labels = 0;
  std::uint8_t percent = 0;
  nlohmann::json to_json() const;
};

}  // namespace kesto::offline::sync
