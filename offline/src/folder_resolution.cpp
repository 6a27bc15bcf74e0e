/*
 * Keeps one flag per thread; begin returns the earlier value for end to restore, so an inner pair
 * leaves the outer suppression on.
 */
#include "kesto/offline/folder_resolution.hpp"

namespace kesto::offline {
namespace {

thread_local bool in_progress = false;

}  // namespace

bool folder_resolution_in_progress() { return in_progress; }

bool begin_crash_hook_suppression() {
  const bool previous = in_progress;
  in_progress = true;
  return previous;
}

void end_crash_hook_suppression(bool previous) { in_progress = previous; }

}  // namespace kesto::offline
