#include "platform/main_thread.hpp"

#include <glib.h>

#include <thread>

namespace kesto::app {
namespace {

using Job = std::move_only_function<void()>;

// Taken during static initialisation, which runs on the thread that enters
// main(): the one that runs GTK.
const std::thread::id main_thread_id = std::this_thread::get_id();

gboolean run_job(gpointer data) {
  (*static_cast<Job*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

void run_on_main_thread(std::move_only_function<void()> job) {
  if (std::this_thread::get_id() == main_thread_id) {
    job();
    return;
  }
  // Always queued for the main loop. g_main_context_invoke() would run the
  // job right here whenever the main thread is not iterating the loop (as
  // while it waits for the exit steps), and WebKit must only be used from
  // the main thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new Job(std::move(job)), delete_job);
}

}  // namespace kesto::app
