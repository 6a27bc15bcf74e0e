#pragma once
// Runs a function on the GTK main thread: at once when called there,
// otherwise from the main loop. Callable from any thread.

#include <functional>

namespace kesto::app {

void run_on_main_thread(std::move_only_function<void()> job);

}  // namespace kesto::app
