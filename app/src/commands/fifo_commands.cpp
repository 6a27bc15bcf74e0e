// The FIFO cost-layer command: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult native_fifo_quote_and_pop(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
