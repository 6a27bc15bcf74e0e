#include "lifecycle/app_services.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "config/app_identity.hpp"

namespace kesto::app {

AppServices::AppServices(PathResolver resolver, AppHost::EventSink sink, LifecycleSteps steps,
                         Dispatcher::Lookup lookup)
    : folders_(std::move(resolver)),
      host_(folders_, std::move(sink)),
      dispatcher_(host_, runtime_, lookup),
      steps_(std::move(steps)) {}

void AppServices::setup_app() {
  // Only fills the cache; a failure is reported by each command that needs
  // the folder.
  (void)folders_.resolve_app_config_dir();
  const auto data_dir = folders_.resolve_app_data_dir();
  if (!data_dir) return;
  for (const auto& step : steps_.session_start) step(*data_dir, kVersion);
}

void AppServices::end_session() {
  const auto data_dir = folders_.resolve_app_data_dir();
  if (!data_dir) return;
  for (const auto& step : steps_.session_end) step(*data_dir);
}

void AppServices::handle_app_exit_events(RunEvent event) {
  switch (event) {
    case RunEvent::exit_requested:
      end_session();
      break;
    case RunEvent::exit: {
      end_session();
      // One limit for all the steps together; a step still running when it
      // has passed goes on while the process ends.
      const auto deadline = std::chrono::steady_clock::now() + at_exit_limit;
      for (const auto& step : steps_.at_exit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        (void)runtime_.run_and_wait([step] { step(); }, std::max(left, std::chrono::milliseconds::zero()));
      }
      break;
    }
    case RunEvent::ready:
    case RunEvent::other:
      break;
  }
}

}  // namespace kesto::app
