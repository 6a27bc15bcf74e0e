#include "folders/private_umask.hpp"

#include <sys/stat.h>

#include <atomic>

namespace kesto::app {
namespace {

// -1 until adopted. Read between fork and exec, so lock-free and plain.
std::atomic<int> g_user_umask{-1};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void adopt_private_umask() {
  const mode_t previous = ::umask(077);
  int expected = -1;
  g_user_umask.compare_exchange_strong(expected, static_cast<int>(previous));
}

std::optional<mode_t> user_umask() {
  const int mask = g_user_umask.load();
  if (mask < 0) return std::nullopt;
  return static_cast<mode_t>(mask);
}

void restore_user_umask(void*) {
  const int mask = g_user_umask.load();
  if (mask >= 0) ::umask(static_cast<mode_t>(mask));
}

}  // namespace kesto::app
