// Commands of the session telemetry. They never fail of their own: without
// a data folder they do nothing and answer null or an empty list. The
// folder and the version are read at each call.

#include "commands/commands.hpp"

#include "config/app_identity.hpp"
#include "kesto/offline/telemetry/crash_records.hpp"
#include "kesto/offline/telemetry/session_sentinel.hpp"

namespace kesto::app::commands {

namespace telemetry = offline::telemetry;

CommandResult mark_session_state(CommandContext& context, const CommandArgs& args) {
  const auto in_background = args.boolean("inBackground");
  if (!in_background) return fail(in_background.error());
  if (const auto data_dir = context.host.data_dir())
    telemetry::set_sentinel_background(*data_dir, kVersion, *in_background);
  return CommandValue(nullptr);
}

CommandResult record_nav_breadcrumb(CommandContext& context, const CommandArgs& args) {
  const auto route = args.string("route");
  if (!route) return fail(route.error());
  if (const auto data_dir = context.host.data_dir()) telemetry::update_sentinel_route(*data_dir, kVersion, *route);
  return CommandValue(nullptr);
}

CommandResult take_pending_crash_reports(CommandContext& context, const CommandArgs&) {
  CommandValue lines = CommandValue::array();
  if (const auto data_dir = context.host.data_dir())
    for (auto& line : telemetry::take_crash_records(*data_dir)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace kesto::app::commands
