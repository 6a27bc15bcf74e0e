/*
 * Answers the shell's own commands. The permission table is asked first, with the window's label;
 * an allowed name is then matched exactly and either answered here or passed to a helper, which
 * reads its arguments before it touches the window or its listeners. A bad argument therefore
 * changes nothing.
 */
#include "ipc/shell_commands.hpp"

#include "config/app_identity.hpp"
#include "config/permissions.hpp"

namespace kesto::app {
namespace {

// Event names: 1 to 128 of letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name) {
  // Counts bytes: 128 pass, 129 do not.
  if (name.empty() || name.size() > 128) return false;
  for (const char c : name) {
    // Plain ranges do not depend on the locale, and bytes outside ASCII fail them. "sync:done"
    // passes; "sync done" fails at the space.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

CommandResult listen(const CommandArgs& args, ShellControls& controls) {
  auto event = args.string("event");
  if (!event) return fail(event.error());
  if (!valid_event_name(*event)) return fail(args.invalid("event", "invalid event name " + *event));
  auto page = args.optional_string("page");
  if (!page) return fail(page.error());
  // Without a page the listener is stored under an empty token, which forget_page skips, so it
  // stays until it is unlistened. The answer is the new id.
  return nlohmann::json(controls.listeners().add(std::move(*event), page->value_or("")));
}

CommandResult unlisten(const CommandArgs& args, ShellControls& controls) {
  auto id = args.unsigned_integer("id");
  if (!id) return fail(id.error());
  // The result is ignored, so an unknown or already removed id is also answered with null.
  controls.listeners().remove(*id);
  return nlohmann::json(nullptr);
}

CommandResult set_fullscreen(const CommandArgs& args, ShellControls& controls) {
  auto value = args.boolean("value");
  if (!value) return fail(value.error());
  controls.set_fullscreen(*value);
  return nlohmann::json(nullptr);
}

}  // namespace

bool is_shell_command(std::string_view name) { return name.starts_with(kShellCommandPrefix); }

CommandResult answer_shell_command(std::string_view window_label, std::string_view name, const CommandArgs& args,
                                   ShellControls& controls) {
  if (!shell_command_allowed(window_label, name))
    return fail(std::string(name) + " not allowed: window `" + std::string(window_label) + "` has no permission for it");
  if (name == "plugin:event|listen") return listen(args, controls);
  if (name == "plugin:event|unlisten") return unlisten(args, controls);
  if (name == "plugin:app|version") return nlohmann::json(kVersion);
  if (name == "plugin:window|is_fullscreen") return nlohmann::json(controls.is_fullscreen());
  if (name == "plugin:window|set_fullscreen") return set_fullscreen(args, controls);
  // Reached by names the permission table allows but no branch above handles.
  return fail(std::string(name) + " is not supported by this shell");
}

}  // namespace kesto::app
