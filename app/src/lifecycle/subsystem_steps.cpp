// Each subsystem that must act at start-up or exit adds its step here.

#include "kesto/offline/db/registry.hpp"
#include "lifecycle/steps.hpp"

namespace kesto::app {

LifecycleSteps subsystem_steps() {
  LifecycleSteps steps;
  // Optimise and close every open database.
  steps.at_exit.push_back(offline::db::close_all_pools_at_exit);
  return steps;
}

}  // namespace kesto::app
