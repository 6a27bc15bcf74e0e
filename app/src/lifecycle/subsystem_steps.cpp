// Each subsystem that must act at start-up or exit adds its step here.

#include "lifecycle/steps.hpp"

namespace kesto::app {

LifecycleSteps subsystem_steps() { return LifecycleSteps{}; }

}  // namespace kesto::app
