// Commands of the sync engine: the bootstrap and the pull of the mirror,
// the outbox push, and the cancel of a running sync.

#include <memory>

#include "commands/commands.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/sync/config.hpp"
#include "kesto/offline/sync/mirror.hpp"
#include "kesto/offline/sync/push.hpp"
#include "kesto/offline/sync/runs.hpp"

namespace kesto::app::commands {
namespace {

namespace sync = offline::sync;

template <class Config, class Reader>
Result<Config> read_config(const CommandArgs& args, Reader reader) {
  auto value = args.value("config");
  if (!value) return std::unexpected(std::move(value.error()));
  auto config = reader(*value);
  if (!config) return std::unexpected(args.invalid("config", config.error()));
  return config;
}

Result<std::filesystem::path> database_path(CommandContext& ctx, std::string_view db_name) {
  auto folder = ctx.host.config_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  return offline::db::resolve_database_path(*folder, db_name);
}

sync::SyncEventSink event_sink(CommandContext& ctx) {
  offline::Host* host = &ctx.host;
  return std::make_shared<const std::function<void(std::string_view, const nlohmann::json&)>>(
      [host](std::string_view event, const nlohmann::json& payload) { host->emit(event, payload); });
}

CommandResult answer(Result<sync::SyncRunResult> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return result->to_ordered_json();
}

}  // namespace

CommandResult sync_bootstrap(CommandContext& ctx, const CommandArgs& args) {
  auto config = read_config<sync::SyncRequestConfig>(args, sync::read_sync_request_config);
  if (!config) return std::unexpected(std::move(config.error()));
  auto path = database_path(ctx, config->db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  const auto sink = event_sink(ctx);
  const auto run = sync::register_sync_run(config->db_name);
  return answer(sync::bootstrap_mirror(*path, "bootstrap", sink, *config, run));
}

CommandResult sync_pull(CommandContext& ctx, const CommandArgs& args) {
  auto config = read_config<sync::SyncRequestConfig>(args, sync::read_sync_request_config);
  if (!config) return std::unexpected(std::move(config.error()));
  auto path = database_path(ctx, config->db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  return answer(sync::pull_mirror(event_sink(ctx), *config, *path));
}

CommandResult sync_push_outbox(CommandContext& ctx, const CommandArgs& args) {
  auto config = read_config<sync::PushOutboxConfig>(args, sync::read_push_outbox_config);
  if (!config) return std::unexpected(std::move(config.error()));
  auto path = database_path(ctx, config->db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto result = sync::push_outbox(*path, event_sink(ctx), ctx.host.data_dir(), *config);
  if (!result) return std::unexpected(std::move(result.error()));
  return result->to_ordered_json();
}

CommandResult sync_cancel(CommandContext&, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  return sync::cancel_sync_run(*name);
}

}  // namespace kesto::app::commands
