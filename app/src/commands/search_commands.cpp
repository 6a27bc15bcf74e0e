// Commands of the local search: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult search_products(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult search_clients(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult search_suppliers(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult search_lookup_barcode(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult search_invalidate(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
