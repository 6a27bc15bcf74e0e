// Commands of the device projections. Each reads its arguments, resolves
// the database file and hands over to the offline library.

#include "commands/commands.hpp"
#include "commands/operations_params.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/projections/client_statement.hpp"
#include "kesto/offline/projections/dashboard.hpp"
#include "kesto/offline/projections/fund_statement.hpp"
#include "kesto/offline/projections/operations_feed.hpp"
#include "kesto/offline/projections/supplier_statement.hpp"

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

namespace {

// The arguments of the statements and the dashboard, read in this order:
// dbName, the party or fund id, page, pageSize, startDate, endDate,
// todayIso, baseIncludesPendingCreates. Only the first failing key is
// reported.
struct StatementArgs {
  std::string db_name;
  std::string id;
  std::uint64_t page = 1;
  std::uint64_t page_size = 30;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::string> today;
  bool base_includes_pending_creates = false;
};

struct StatementKeys {
  std::string_view id;  // "" for the dashboard
  bool paged = false;
  bool today = false;
};

Result<StatementArgs> read_statement_args(const CommandArgs& args, const StatementKeys& keys) {
  StatementArgs read;
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  read.db_name = std::move(*name);
  if (!keys.id.empty()) {
    auto id = args.string(keys.id);
    if (!id) return std::unexpected(std::move(id.error()));
    read.id = std::move(*id);
  }
  if (keys.paged) {
    auto page = args.optional_unsigned_integer("page");
    if (!page) return std::unexpected(std::move(page.error()));
    auto page_size = args.optional_unsigned_integer("pageSize");
    if (!page_size) return std::unexpected(std::move(page_size.error()));
    read.page = page->value_or(1);
    read.page_size = page_size->value_or(30);
  }
  for (auto [key, target] : {std::pair{"startDate", &read.start_date}, std::pair{"endDate", &read.end_date}}) {
    auto text = args.optional_string(key);
    if (!text) return std::unexpected(std::move(text.error()));
    *target = std::move(*text);
  }
  if (keys.today) {
    auto today = args.optional_string("todayIso");
    if (!today) return std::unexpected(std::move(today.error()));
    read.today = std::move(*today);
  }
  auto flag = args.optional_boolean("baseIncludesPendingCreates");
  if (!flag) return std::unexpected(std::move(flag.error()));
  read.base_includes_pending_creates = flag->value_or(false);
  return read;
}

Result<std::filesystem::path> database_path(CommandContext& ctx, const std::string& db_name) {
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  return offline::db::resolve_database_path(*config, db_name);
}

}  // namespace

CommandResult local_fund_statement(CommandContext& ctx, const CommandArgs& args) {
  auto read = read_statement_args(args, {.id = "fundId", .paged = true});
  if (!read) return std::unexpected(std::move(read.error()));
  auto path = database_path(ctx, read->db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto answer = offline::projections::local_fund_statement(
      *path, {.fund_id = std::move(read->id),
              .page = read->page,
              .page_size = read->page_size,
              .start_date = std::move(read->start_date),
              .end_date = std::move(read->end_date),
              .base_includes_pending_creates = read->base_includes_pending_creates});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return CommandValue(std::move(*answer));
}

CommandResult local_client_statement(CommandContext& ctx, const CommandArgs& args) {
  auto read = read_statement_args(args, {.id = "clientId"});
  if (!read) return std::unexpected(std::move(read.error()));
  auto path = database_path(ctx, read->db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto answer = offline::projections::local_client_statement_text(
      *path, {.client_id = std::move(read->id),
              .start_date = std::move(read->start_date),
              .end_date = std::move(read->end_date),
              .base_includes_pending_creates = read->base_includes_pending_creates});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return json_text_value(*answer);
}

CommandResult local_supplier_statement(CommandContext& ctx, const CommandArgs& args) {
  auto read = read_statement_args(args, {.id = "supplierId"});
  if (!read) return std::unexpected(std::move(read.error()));
  auto path = database_path(ctx, read->db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto answer = offline::projections::local_supplier_statement_text(
      *path, {.supplier_id = std::move(read->id),
              .start_date = std::move(read->start_date),
              .end_date = std::move(read->end_date),
              .base_includes_pending_creates = read->base_includes_pending_creates});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return json_text_value(*answer);
}

CommandResult local_dashboard_summary(CommandContext& ctx, const CommandArgs& args) {
  auto read = read_statement_args(args, {.id = "", .today = true});
  if (!read) return std::unexpected(std::move(read.error()));
  auto path = database_path(ctx, read->db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto answer = offline::projections::local_dashboard_summary(
      *path, {.start_date = std::move(read->start_date),
              .end_date = std::move(read->end_date),
              .today_iso = std::move(read->today),
              .base_includes_pending_creates = read->base_includes_pending_creates});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return CommandValue(std::move(*answer));
}

}  // namespace kesto::app::commands
