#pragma once
// Which of the shell's own commands ("plugin:MODULE|COMMAND") the window's
// script may call. The grant: for the window `main` and the application's
// own content, the default set of each of the nine core modules plus
// switching full screen. Everything else is refused. The 39 application
// commands are not subject to this table.

#include <span>
#include <string_view>

namespace kesto::app {

struct ShellPermission {
  std::string_view module;
  std::string_view command;
};

// The resolved table of allowed commands, all bound to the window `main`.
std::span<const ShellPermission> allowed_shell_commands();

// Whether the window with this label may call the shell command `name`
// ("plugin:window|is_fullscreen").
bool shell_command_allowed(std::string_view window_label, std::string_view name);

}  // namespace kesto::app
