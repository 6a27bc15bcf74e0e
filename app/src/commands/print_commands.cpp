// Commands of the printing: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult print_escpos_raw(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult print_escpos_tcp(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult print_pdf_native(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult list_system_printers(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
