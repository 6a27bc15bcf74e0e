// Commands of the local database: not part of this build yet.

#include "commands/commands.hpp"

namespace kesto::app::commands {

CommandResult db_open(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult db_query(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult db_exec(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult execute_sqlite_batch_tx(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult db_upsert_bulk(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult db_close(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult db_health_check(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult db_wal_checkpoint(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult db_backup(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
