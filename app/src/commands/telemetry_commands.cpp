// Commands of the session telemetry: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult mark_session_state(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult record_nav_breadcrumb(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult take_pending_crash_reports(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
