// Commands of the local database: each reads its arguments, resolves the
// configuration (and, where needed, data) folder and hands over to the
// offline library.

#include "commands/commands.hpp"
#include "dispatch/json_mismatch.hpp"
#include "kesto/offline/db/database_commands.hpp"
#include "kesto/offline/health/health_check.hpp"
#include "kesto/offline/health/maintenance.hpp"

namespace kesto::app::commands {

namespace {

namespace db = offline::db;
namespace health = offline::health;

// An optional JSON array argument ("params"): absent or null gives null.
Result<nlohmann::json> optional_array(const CommandArgs& args, std::string_view key) {
  // Two levels to unwrap: the outer result fails when the argument cannot be read, the inner
  // optional is empty when it is absent.
  auto value = args.optional_value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  // An explicit [] is not folded into this case and stays an empty array.
  if (!*value || (*value)->is_null()) return nlohmann::json();
  if (!(*value)->is_array()) return fail(args.invalid(key, invalid_type(**value, "a sequence")));
  return std::move(**value);
}

// The strict counterpart of optional_array: a null is not an array, so it is refused and not taken
// as "none".
Result<nlohmann::json> required_array(const CommandArgs& args, std::string_view key) {
  auto value = args.value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_array()) return fail(args.invalid(key, invalid_type(*value, "a sequence")));
  return std::move(*value);
}

// The first item that is not a string fails the whole list; numbers are not converted. An empty
// array gives an empty list.
Result<std::vector<std::string>> string_list(const CommandArgs& args, std::string_view key) {
  auto list = required_array(args, key);
  if (!list) return std::unexpected(std::move(list.error()));
  std::vector<std::string> out;
  out.reserve(list->size());
  for (const auto& item : *list) {
    if (!item.is_string()) return fail(args.invalid(key, invalid_type(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

// One batch statement: {"sql": text, "params": [...] or null} (other members
// ignored) or the array [sql] / [sql, params]. The error is the cause.
Result<db::SqlStatement> sql_statement(const nlohmann::json& value) {
  // Both pointers refer into `value` and only choose where the parts are, so that the object and
  // array forms share the type checks below. `params` stays null when the statement has none.
  const nlohmann::json* sql = nullptr;
  const nlohmann::json* params = nullptr;
  if (value.is_object()) {
    const auto found = value.find("sql");
    if (found == value.end()) return fail("missing field `sql`");
    sql = &*found;
    if (const auto p = value.find("params"); p != value.end()) params = &*p;
  } else if (value.is_array() && (value.size() == 1 || value.size() == 2)) {
    // Positional form: ["DELETE FROM t"] has no parameters, ["DELETE FROM t WHERE id = ?", [7]]
    // binds one.
    sql = &value[0];
    if (value.size() == 2) params = &value[1];
  } else {
    // Also reached by arrays of the wrong length, such as [] or one with three elements.
    return fail(invalid_type(value, "struct SqlStatement"));
  }
  if (!sql->is_string()) return fail(invalid_type(*sql, "a string"));
  // An explicit null is let through and means the same as leaving the parameters out.
  if (params != nullptr && !params->is_null() && !params->is_array()) return fail(invalid_type(*params, "a sequence"));
  // The text and parameters are copied, so the statement does not depend on the JSON it was read
  // from.
  return db::SqlStatement{sql->get<std::string>(), params ? *params : nlohmann::json()};
}

}  // namespace

// The name is read before the host is asked for its folder, an order the other database commands
// follow too: argument errors come before folder errors.
CommandResult db_open(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  auto result = db::open_database(*config, *name);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*result);
}

// Parameters reach the library as a JSON array, or as JSON null when none were given; their
// elements are not examined here.
CommandResult db_query(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto sql = args.string("sql");
  if (!sql) return std::unexpected(std::move(sql.error()));
  auto params = optional_array(args, "params");
  if (!params) return std::unexpected(std::move(params.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  return db::query_database(*config, *name, *sql, *params);
}

CommandResult db_exec(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto sql = args.string("sql");
  if (!sql) return std::unexpected(std::move(sql.error()));
  auto params = optional_array(args, "params");
  if (!params) return std::unexpected(std::move(params.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  auto result = db::exec_database(*config, *name, *sql, *params);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*result);
}

// Reads the whole list before anything is executed. If the third of five statements is malformed,
// the command fails without the first two having reached the database.
CommandResult execute_sqlite_batch_tx(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto list = required_array(args, "statements");
  if (!list) return std::unexpected(std::move(list.error()));
  std::vector<db::SqlStatement> statements;
  statements.reserve(list->size());
  for (const auto& item : *list) {
    auto statement = sql_statement(item);
    // sql_statement returns a bare cause; here it is tied to the "statements" argument, without
    // the position of the failing item.
    if (!statement) return fail(args.invalid("statements", statement.error()));
    statements.push_back(std::move(*statement));
  }
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  return db::execute_batch(*config, *name, statements);
}

// Arguments are checked in the order dbName, table, columns, rows, conflictColumn, and the first
// failure is returned.
CommandResult db_upsert_bulk(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto table = args.string("table");
  if (!table) return std::unexpected(std::move(table.error()));
  auto columns = string_list(args, "columns");
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto rows = required_array(args, "rows");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Only the shape is checked: [[1, "a"], [2, "b"]] passes and [1, "a"] does not. Cell values go
  // to the library unread.
  for (const auto& row : *rows) {
    if (!row.is_array()) return fail(args.invalid("rows", invalid_type(row, "a sequence")));
  }
  auto conflict = args.optional_string("conflictColumn");
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  // The conflict column is passed as an optional, so the library can tell an absent one from a
  // given one.
  return db::upsert_bulk(*config, *name, *table, *columns, *rows, *conflict);
}

// Hands over the same pair as db_open, configuration folder and name, so both commands must be
// given the same dbName to mean the same database.
CommandResult db_close(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  return db::close_database(*config, *name);
}

CommandResult db_health_check(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  // The data folder lookup is passed on as it came, failed or not. A missing data folder therefore
  // does not end the command here, unlike a missing configuration folder.
  auto report = health::check_database_health(*config, ctx.host.data_dir(), *name);
  if (!report) return std::unexpected(std::move(report.error()));
  return health::write_health_report(*report);
}

CommandResult db_wal_checkpoint(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto truncate = args.optional_boolean("truncate");
  if (!truncate) return std::unexpected(std::move(truncate.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  // Absent means false, so truncation has to be asked for explicitly.
  auto result = health::checkpoint_wal(*config, *name, truncate->value_or(false));
  if (!result) return std::unexpected(std::move(result.error()));
  return health::write_wal_checkpoint_result(*result);
}

// `destFilename` is optional and is handed over as such; the library decides on the destination
// and returns its path, which is the answer.
CommandResult db_backup(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto dest = args.optional_string("destFilename");
  if (!dest) return std::unexpected(std::move(dest.error()));
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  // As in db_health_check, a failed data folder lookup is left to the library to deal with.
  auto path = health::backup_database(*config, ctx.host.data_dir(), *name, *dest);
  if (!path) return std::unexpected(std::move(path.error()));
  return *path;
}

}  // namespace kesto::app::commands
