#pragma once
// The program's entry: builds the application context on a start-up
// thread, opens the window `main` and runs the GTK main loop until the
// exit, with the set-up hook at ready and the run-event handler at the end.

#include <functional>

#include "config/app_context.hpp"
#include "dispatch/command_table.hpp"
#include "lifecycle/app_services.hpp"

namespace kesto::app {

class ShellWindow;

// What tests and benchmarks may add to a normal run; a plain start uses
// none of it.
struct DesktopOptions {
  Dispatcher::Lookup lookup = find_command;
  LifecycleSteps extra_steps;                        // after the subsystems' steps
  std::function<void(RunEvent)> on_run_event;        // before the handler sees it
  std::function<void(ShellWindow&)> on_page_loaded;  // each finished page load
  std::function<AppContext(AssetTable)> build_context = build_app_context;
};

// Returns the process exit code: 0 after a normal exit, 101 when the
// application context could not be built, 1 (after one line on standard
// error) when there is no display or an application folder cannot be used.
int run_desktop_app(DesktopOptions options = {});

// Ends the process with `code` without waiting for tasks still running on
// the async runtime.
[[noreturn]] void end_process(int code);

}  // namespace kesto::app
