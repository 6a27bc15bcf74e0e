#include "lifecycle/app_services.hpp"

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
    case RunEvent::exit:
      end_session();
      for (const auto& step : steps_.at_exit) runtime_.run_and_wait([&step] { step(); });
      break;
    case RunEvent::ready:
    case RunEvent::other:
      break;
  }
}

}  // namespace kesto::app
