// Commands of the sync engine: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult sync_bootstrap(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult sync_pull(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult sync_push_outbox(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult sync_cancel(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
