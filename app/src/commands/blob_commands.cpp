// Commands of the attachment store: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult blob_put(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult blob_get(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult blob_list_for_job(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult blob_delete(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult blob_delete_for_job(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
