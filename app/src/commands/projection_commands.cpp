// Commands of the device projections: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult local_operations(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult local_client_statement(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult local_supplier_statement(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult local_fund_statement(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult local_dashboard_summary(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
