#pragma once
// What every front end of the program shares: the application folders, the
// host, the async runtime, the dispatcher and the life-cycle steps, with
// the set-up hook and the run-event handler over them.

#include "dispatch/dispatcher.hpp"
#include "folders/app_folders.hpp"
#include "host/app_host.hpp"
#include "lifecycle/steps.hpp"
#include "runtime/runtime.hpp"

namespace kesto::app {

enum class RunEvent { ready, exit_requested, exit, other };

class AppServices {
 public:
  AppServices(PathResolver resolver, AppHost::EventSink sink, LifecycleSteps steps,
              Dispatcher::Lookup lookup = find_command);

  AppFolders& folders() { return folders_; }
  AppHost& host() { return host_; }
  Runtime& runtime() { return runtime_; }
  Dispatcher& dispatcher() { return dispatcher_; }

  // The set-up hook: fills the folder caches and starts the session steps
  // when there is a data folder. Has no failure path.
  void setup_app();

  // The run-event handler: exit requested and exit end the session; exit
  // then runs the at-exit steps, waiting for them at most at_exit_limit.
  // Never prevents the exit.
  void handle_app_exit_events(RunEvent event);

 private:
  void end_session();

  AppFolders folders_;
  AppHost host_;
  Runtime runtime_;
  Dispatcher dispatcher_;
  LifecycleSteps steps_;
};

}  // namespace kesto::app
