#include "config/permissions.hpp"

#include <array>

namespace kesto::app {
namespace {

constexpr std::array<ShellPermission, 93> kAllowed{{
    // application: 8
    {"app", "version"}, {"app", "name"}, {"app", "identifier"}, {"app", "bundle_type"},
    {"app", "supports_multiple_windows"}, {"app", "register_listener"}, {"app", "remove_listener"},
    {"app", "shell_version"},
    // events: 4
    {"event", "emit"}, {"event", "emit_to"}, {"event", "listen"}, {"event", "unlisten"},
    // images: 5
    {"image", "new"}, {"image", "from_bytes"}, {"image", "from_path"}, {"image", "rgba"}, {"image", "size"},
    // menus: 22
    {"menu", "new"}, {"menu", "append"}, {"menu", "prepend"}, {"menu", "insert"}, {"menu", "remove"},
    {"menu", "remove_at"}, {"menu", "items"}, {"menu", "get"}, {"menu", "popup"}, {"menu", "create_default"},
    {"menu", "set_as_app_menu"}, {"menu", "set_as_window_menu"}, {"menu", "text"}, {"menu", "set_text"},
    {"menu", "is_enabled"}, {"menu", "set_enabled"}, {"menu", "set_accelerator"}, {"menu", "set_as_windows_menu"},
    {"menu", "set_as_help_menu"}, {"menu", "is_checked"}, {"menu", "set_checked"}, {"menu", "set_icon"},
    // paths: 8
    {"path", "resolve_directory"}, {"path", "resolve"}, {"path", "normalize"}, {"path", "join"},
    {"path", "dirname"}, {"path", "extname"}, {"path", "basename"}, {"path", "is_absolute"},
    // resources: 1
    {"resources", "close"},
    // tray: 12
    {"tray", "new"}, {"tray", "get_by_id"}, {"tray", "remove_by_id"}, {"tray", "set_icon"}, {"tray", "set_menu"},
    {"tray", "set_tooltip"}, {"tray", "set_title"}, {"tray", "set_visible"}, {"tray", "set_temp_dir_path"},
    {"tray", "set_icon_as_template"}, {"tray", "set_show_menu_on_left_click"}, {"tray", "rect"},
    // web view: 4
    {"webview", "get_all_webviews"}, {"webview", "webview_position"}, {"webview", "webview_size"},
    {"webview", "toggle_devtools"},
    // window: 28 read-only queries and maximize toggling, plus full screen
    {"window", "get_all_windows"}, {"window", "label"}, {"window", "scale_factor"}, {"window", "inner_position"},
    {"window", "outer_position"}, {"window", "inner_size"}, {"window", "outer_size"}, {"window", "is_fullscreen"},
    {"window", "is_minimized"}, {"window", "is_maximized"}, {"window", "is_focused"}, {"window", "is_decorated"},
    {"window", "is_resizable"}, {"window", "is_maximizable"}, {"window", "is_minimizable"}, {"window", "is_closable"},
    {"window", "is_visible"}, {"window", "is_enabled"}, {"window", "is_always_on_top"}, {"window", "title"},
    {"window", "theme"}, {"window", "current_monitor"}, {"window", "primary_monitor"},
    {"window", "monitor_from_point"}, {"window", "available_monitors"}, {"window", "cursor_position"},
    {"window", "toggle_maximize"}, {"window", "internal_toggle_maximize"}, {"window", "set_fullscreen"},
}};

}  // namespace

std::span<const ShellPermission> allowed_shell_commands() { return kAllowed; }

bool shell_command_allowed(std::string_view window_label, std::string_view name) {
  if (window_label != "main") return false;
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return false;
  const auto module = name.substr(0, bar);
  const auto command = name.substr(bar + 1);
  for (const auto& allowed : kAllowed)
    if (allowed.module == module && allowed.command == command) return true;
  return false;
}

}  // namespace kesto::app
