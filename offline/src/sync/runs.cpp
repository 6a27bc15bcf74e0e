#include "kesto/offline/sync/runs.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <unordered_map>

#include "kesto/offline/db/names.hpp"

namespace kesto::offline::sync {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, CancelFlag> runs;
  // Every flag of a running run (also those a newer run replaced), for the
  // stop at exit.
  std::set<CancelFlag> live;
  std::condition_variable ended;
  // Databases whose mirror turn is taken.
  std::set<std::string> turns;
  std::condition_variable turn_freed;
};

Registry& registry() {
  static Registry* instance = new Registry();  // lives until the process ends
  return *instance;
}

std::atomic<bool> stopping{false};

}  // namespace

std::string sync_run_key(std::string_view db_name) {
  auto valid = db::validate_database_name(db_name);
  return valid ? *valid : std::string(db_name);
}

SyncRunGuard register_sync_run(std::string_view db_name) {
  auto key = sync_run_key(db_name);
  auto flag = std::make_shared<std::atomic<bool>>(stopping.load());
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  r.runs[key] = flag;
  r.live.insert(flag);
  return SyncRunGuard(std::move(key), std::move(flag));
}

SyncRunGuard::~SyncRunGuard() {
  if (!flag_) return;
  auto& r = registry();
  {
    const std::lock_guard lock(r.mutex);
    if (auto entry = r.runs.find(key_); entry != r.runs.end() && entry->second == flag_) r.runs.erase(entry);
    r.live.erase(flag_);
  }
  r.ended.notify_all();
}

bool SyncRunGuard::cancelled() const { return flag_->load(std::memory_order_relaxed); }

bool cancel_sync_run(std::string_view db_name) {
  const auto key = sync_run_key(db_name);
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto entry = r.runs.find(key);
  if (entry == r.runs.end()) return false;
  entry->second->store(true, std::memory_order_relaxed);
  return true;
}

std::optional<MirrorTurn> MirrorTurn::wait(const SyncRunGuard& guard) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  while (r.turns.contains(guard.key())) {
    if (guard.cancelled()) return std::nullopt;
    // The flag is set without the lock: look at it again now and then.
    r.turn_freed.wait_for(lock, std::chrono::milliseconds(50));
  }
  if (guard.cancelled()) return std::nullopt;
  r.turns.insert(guard.key());
  return MirrorTurn(guard.key());
}

MirrorTurn::~MirrorTurn() {
  if (key_.empty()) return;
  auto& r = registry();
  {
    const std::lock_guard lock(r.mutex);
    r.turns.erase(key_);
  }
  r.turn_freed.notify_all();
}

void stop_sync_runs_at_exit() {
  stopping.store(true);
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  for (const auto& flag : r.live) flag->store(true);
  // Transfers stop at once and pages in flight finish their transaction;
  // the bound only keeps a stuck disk from holding the exit forever.
  r.ended.wait_for(lock, std::chrono::seconds(10), [&] { return r.live.empty(); });
}

bool sync_runs_stopping() { return stopping.load(std::memory_order_relaxed); }

void emit_app_event(const SyncEventSink& sink, std::string_view event, const nlohmann::json& payload) {
  if (!sink) return;
  try {
    (*sink)(event, payload);
  } catch (...) {
    // A failed emit changes nothing in the run.
  }
}

std::uint8_t progress_percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 100;
  const double p = std::round(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  if (p <= 0) return 0;
  if (p > 100) return 100;
  return static_cast<std::uint8_t>(p);
}

nlohmann::json SyncProgress::to_json() const {
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  return {{"db_name", db_name},
          {"phase", phase},
          {"label", optional_text(label)},
          {"display_name", optional_text(display_name)},
          {"rows_fetched", rows_fetched},
          {"completed_labels", completed_labels},
          {"total_labels", total_labels},
          {"percent", percent}};
}

}  // namespace kesto::offline::sync
