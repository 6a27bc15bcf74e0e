#pragma once
// The shell's own commands ("plugin:MODULE|COMMAND"), answered under the
// permission table of the window. Of the allowed ones the page uses five,
// and those work: listening and unlistening to events, the application
// version, and querying and switching full screen. The other allowed ones
// answer that this shell does not support them; the rest are refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/command.hpp"
#include "ipc/event_listeners.hpp"

namespace kesto::app {

// What the shell commands act on (the window, on the event-loop thread).
class ShellControls {
 public:
  virtual ~ShellControls() = default;
  virtual bool is_fullscreen() const = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
  virtual EventListeners& listeners() = 0;
};

inline constexpr std::string_view kShellCommandPrefix = "plugin:";

bool is_shell_command(std::string_view name);

CommandResult answer_shell_command(std::string_view window_label, std::string_view name, const CommandArgs& args,
                                   ShellControls& controls);

}  // namespace kesto::app
