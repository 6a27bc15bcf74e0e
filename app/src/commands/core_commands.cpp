// Commands of the core computations: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult native_tafqeet(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult native_shape_arabic_bidi(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult native_pbkdf2_sha256(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
