#include "platform/system_browser.hpp"

#include <glib.h>

#include "folders/private_umask.hpp"

namespace kesto::app {

void open_in_system_browser(const std::string& uri) {
  // "--" is not understood by xdg-open; the address is always one argument
  // and starts with a scheme, so it cannot pass for an option.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(uri.c_str()), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  // The browser is the user's: it gets the user's umask, not the application's.
  if (!g_spawn_async(nullptr, argv, nullptr, flags, restore_user_umask, nullptr, &pid, &error)) {
    g_clear_error(&error);
    return;
  }
  g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
}

}  // namespace kesto::app
