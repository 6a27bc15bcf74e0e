// Each subsystem that must act at start-up or exit adds its step here.

#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/sync/runs.hpp"
#include "kesto/offline/sync/transport.hpp"
#include "lifecycle/steps.hpp"

namespace kesto::app {

LifecycleSteps subsystem_steps() {
  LifecycleSteps steps;
  // The HTTP library's process-wide set-up, once, at start.
  offline::sync::init_sync_transport();
  // Stop running syncs and their transfers: the exit never waits for a
  // request's time-out.
  steps.at_exit.push_back(offline::sync::stop_sync_runs_at_exit);
  // Optimise and close every open database.
  steps.at_exit.push_back(offline::db::close_all_pools_at_exit);
  return steps;
}

}  // namespace kesto::app
