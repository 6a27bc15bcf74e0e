// Commands of the device projections. The operations feed reads its
// arguments, resolves the database file and hands over to the offline
// library; the statements and the dashboard are not part of this build yet.

#include "commands/commands.hpp"
#include "commands/operations_params.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/projections/operations_feed.hpp"

namespace kesto::app::commands {

CommandResult local_operations(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  if (const auto repeated = args.repeated_member("params")) {
    return fail(args.invalid("params", "duplicate field `" + std::string(operations_params_field(*repeated)) + "`"));
  }
  auto raw = args.optional_value("params");
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto params = read_local_operations_params(raw->value_or(nullptr));
  if (!params) return fail(args.invalid("params", params.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  auto path = offline::db::resolve_database_path(*config, *name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto answer = offline::projections::local_operations(*path, *params);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return CommandValue(std::move(*answer));
}

CommandResult local_client_statement(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult local_supplier_statement(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult local_fund_statement(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }
CommandResult local_dashboard_summary(CommandContext&, const CommandArgs& args) { return fail(not_built(args.command())); }

}  // namespace kesto::app::commands
