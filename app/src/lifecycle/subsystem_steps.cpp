// Each subsystem that must act at start-up or exit adds its step here.

#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/sync/runs.hpp"
#include "kesto/offline/sync/transport.hpp"
#include "kesto/offline/telemetry/context.hpp"
#include "kesto/offline/telemetry/crash_hook.hpp"
#include "kesto/offline/telemetry/crash_records.hpp"
#include "kesto/offline/telemetry/session_sentinel.hpp"
#include "lifecycle/steps.hpp"

namespace kesto::app {

LifecycleSteps subsystem_steps() {
  LifecycleSteps steps;
  // The HTTP library's process-wide set-up, once, at start.
  offline::sync::init_sync_transport();
  // Stop running syncs and their transfers: the exit never waits for a
  // request's time-out.
  steps.at_exit.push_back(offline::sync::stop_sync_runs_at_exit);
  // Session telemetry: the crash hook's context and the hook itself, then
  // the previous session's sentinel turned into a record and a fresh one
  // written; a clean end deletes it.
  steps.session_start.push_back([](const std::filesystem::path& data_dir, std::string_view version) {
    offline::telemetry::init_telemetry_context(data_dir, version);
    offline::telemetry::install_crash_hook();
    offline::telemetry::check_previous_session(data_dir, version);
  });
  steps.session_end.push_back(offline::telemetry::clear_session_sentinel);
  // Optimise and close every open database, those a db_close is still
  // closing included; nothing opens one again afterwards.
  steps.at_exit.push_back([] { offline::db::close_all_pools_at_exit(); });
  return steps;
}

}  // namespace kesto::app
