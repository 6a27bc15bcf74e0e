/*
 * Publishes one telemetry context for the whole process and provides the telemetry lock. Readers
 * load the context through an atomic pointer without locking, so a signal handler can do so too.
 * The lock records its holder, letting a thread find out that it would wait for itself.
 */
#include "kesto/offline/telemetry/context.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "kesto/offline/telemetry/crash_records.hpp"
#include "telemetry/context_cell.hpp"

namespace kesto::offline::telemetry {
namespace {

// Published once and never freed: the crash hook may read it while the
// process ends.
std::atomic<const ContextCell*> published{nullptr};

// Not recursive: a thread that already holds it must not lock it again.
std::timed_mutex lock_mutex;
std::atomic<std::thread::id> lock_owner{};

std::string json_text(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void init_telemetry_context(const std::filesystem::path& data_dir, std::string_view version) {
  if (published.load(std::memory_order_acquire) != nullptr) return;
  auto* cell = new ContextCell{{data_dir, std::string(version)}, data_dir.string(),
                               (data_dir / kCrashFileName).string(), {}};
  cell->record_tail = ",\"version\":" + json_text(version) + ",\"os\":" + json_text(kBuildOs) +
                      ",\"arch\":" + json_text(kBuildArch) + "}";
  const ContextCell* expected = nullptr;
  // When two threads race here, the first cell stays and the loser deletes its own, which nobody
  // has seen.
  if (!published.compare_exchange_strong(expected, cell, std::memory_order_acq_rel)) delete cell;
}

const ContextCell* context_cell() { return published.load(std::memory_order_acquire); }

const TelemetryContext* telemetry_context() {
  const ContextCell* cell = context_cell();
  return cell == nullptr ? nullptr : &cell->context;
}

TelemetryLockGuard::TelemetryLockGuard() {
  lock_mutex.lock();
  lock_owner.store(std::this_thread::get_id(), std::memory_order_release);
  owns_ = true;
}

TelemetryLockGuard::TelemetryLockGuard(std::chrono::milliseconds patience) {
  // On timeout the guard exists without the lock, and its destructor does nothing.
  if (!lock_mutex.try_lock_for(patience)) return;
  lock_owner.store(std::this_thread::get_id(), std::memory_order_release);
  owns_ = true;
}

TelemetryLockGuard::~TelemetryLockGuard() {
  if (!owns_) return;
  // Cleared before unlocking; afterwards it could erase the next holder's id.
  lock_owner.store(std::thread::id(), std::memory_order_release);
  lock_mutex.unlock();
}

bool telemetry_lock_held_by_this_thread() {
  return lock_owner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

}  // namespace kesto::offline::telemetry
