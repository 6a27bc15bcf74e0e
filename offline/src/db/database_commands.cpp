#include "kesto/offline/db/database_commands.hpp"

#include <array>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/bulk_upsert.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::db {

namespace {

struct Opened {
  std::filesystem::path path;
  DatabasePools pools;
};

Result<Opened> open_pools(const std::filesystem::path& config_dir, const std::string& db_name) {
  auto path = resolve_database_path(config_dir, db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto pools = get_or_open_pools(*path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  return Opened{std::move(*path), std::move(*pools)};
}

// Prepares and binds one statement; `prefix` is the command's failure prefix
// ("SQLite query failed: "). A conversion failure of a value is reported
// without the prefix.
Result<Statement> prepare_bound(Connection& conn, std::string_view prefix, const std::string& sql,
                                const nlohmann::json& params) {
  auto stmt = conn.prepare_caller_sql(sql);
  if (!stmt) return fail(core::str_cat(prefix, stmt.error().message));
  if (auto bound = bind_json_params(*stmt, params); !bound) {
    if (bound.error().statement_error) return fail(core::str_cat(prefix, bound.error().message));
    return fail(std::move(bound.error().message));
  }
  return std::move(*stmt);
}

template <class T>
std::optional<T> first_column(Pool& pool, const char* sql) {
  auto lease = pool.acquire();
  if (!lease) return std::nullopt;
  auto stmt = (*lease)->prepare(sql);
  if (!stmt) return std::nullopt;
  auto rows = rows_to_json_array(*stmt);
  if (!rows || rows->empty() || rows->front().empty()) return std::nullopt;
  const auto& value = rows->front().begin().value();
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return std::nullopt;
  } else {
    if (!value.is_number_integer()) return std::nullopt;
  }
  return value.get<T>();
}

}  // namespace

Result<nlohmann::ordered_json> open_database(const std::filesystem::path& config_dir, const std::string& db_name) {
  auto opened = open_pools(config_dir, db_name);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto& read = *opened->pools.read;
  nlohmann::ordered_json result;
  result["db_name"] = db_name;
  result["path"] = core::to_valid_utf8(opened->path.string());
  result["journal_mode"] = first_column<std::string>(read, "PRAGMA journal_mode;").value_or("wal");
  result["cache_size"] = first_column<std::int64_t>(read, "PRAGMA cache_size;").value_or(-16000);
  return result;
}

Result<nlohmann::ordered_json> query_database(const std::filesystem::path& config_dir, const std::string& db_name,
                                      const std::string& sql, const nlohmann::json& params) {
  auto opened = open_pools(config_dir, db_name);
  if (!opened) return std::unexpected(std::move(opened.error()));
  constexpr std::string_view prefix = "SQLite query failed: ";
  const bool read_only = is_read_only_sql(sql);
  Result<nlohmann::ordered_json> rows;
  {
    auto lease = (read_only ? opened->pools.read : opened->pools.write)->acquire();
    if (!lease) return fail(core::str_cat(prefix, lease.error().message));
    auto stmt = prepare_bound(**lease, prefix, sql, params);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto fetched = rows_to_ordered_json_array(*stmt);
    if (!fetched) return fail(core::str_cat(prefix, fetched.error().message));
    rows = std::move(*fetched);
  }
  // After the connection went back: listeners may query.
  if (!read_only) invalidate_tables_touched_by_sql(opened->path, sql);
  return rows;
}

Result<nlohmann::ordered_json> exec_database(const std::filesystem::path& config_dir, const std::string& db_name,
                                             const std::string& sql, const nlohmann::json& params) {
  auto opened = open_pools(config_dir, db_name);
  if (!opened) return std::unexpected(std::move(opened.error()));
  constexpr std::string_view prefix = "SQLite exec failed: ";
  nlohmann::ordered_json result;
  {
    auto lease = opened->pools.write->acquire();
    if (!lease) return fail(core::str_cat(prefix, lease.error().message));
    auto stmt = prepare_bound(**lease, prefix, sql, params);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (auto done = stmt->run(); !done) return fail(core::str_cat(prefix, done.error().message));
    result["rows_affected"] = (*lease)->changes();
    result["last_insert_id"] = (*lease)->last_insert_rowid();
  }
  invalidate_tables_touched_by_sql(opened->path, sql);
  return result;
}

Result<nlohmann::ordered_json> execute_batch(const std::filesystem::path& config_dir, const std::string& db_name,
                                     const std::vector<SqlStatement>& statements) {
  auto path = resolve_database_path(config_dir, db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  if (statements.empty()) return nlohmann::ordered_json::array();
  auto pools = get_or_open_pools(*path);
  if (!pools) return std::unexpected(std::move(pools.error()));

  nlohmann::ordered_json counts = nlohmann::ordered_json::array();
  {
    auto tx = Transaction::begin_immediate(*pools->write);
    if (!tx) return fail(core::str_cat("failed to begin SQLite transaction: ", tx.error().message));
    for (std::size_t i = 0; i < statements.size(); ++i) {
      auto stmt = tx->connection().prepare_caller_sql(statements[i].sql);
      if (!stmt) return fail(core::str_cat("SQLite statement #", i, " failed: ", stmt.error().message));
      if (auto bound = bind_json_params(*stmt, statements[i].params); !bound) {
        const char* what = bound.error().statement_error ? "failed" : "bind failed";
        return fail(core::str_cat("SQLite statement #", i, " ", what, ": ", bound.error().message));
      }
      if (auto done = stmt->run(); !done) {
        return fail(core::str_cat("SQLite statement #", i, " failed: ", done.error().message));
      }
      counts.push_back(tx->connection().changes());
    }
    if (auto committed = tx->commit(); !committed) {
      return fail(core::str_cat("failed to commit SQLite transaction: ", committed.error().message));
    }
  }

  std::array<bool, std::size(mirrored_tables)> touched{};
  for (const auto& statement : statements) {
    if (is_read_only_sql(statement.sql)) continue;
    const std::string lower = ascii_lower(statement.sql);
    for (std::size_t t = 0; t < touched.size(); ++t) {
      if (!touched[t] && contains_sql_word(lower, mirrored_tables[t])) touched[t] = true;
    }
  }
  for (std::size_t t = 0; t < touched.size(); ++t) {
    if (touched[t]) bump_table_version(*path, mirrored_tables[t]);
  }
  return counts;
}

Result<nlohmann::ordered_json> upsert_bulk(const std::filesystem::path& config_dir, const std::string& db_name,
                                   const std::string& table, const std::vector<std::string>& columns,
                                   const nlohmann::json& rows, const std::optional<std::string>& conflict_column) {
  auto path = resolve_database_path(config_dir, db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  if (columns.empty() || rows.empty()) return 0;
  const std::string conflict = conflict_column.value_or("id");
  if (auto valid = validate_upsert_names(table, columns, conflict); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto pools = get_or_open_pools(*path);
  if (!pools) return std::unexpected(std::move(pools.error()));

  std::uint64_t total = 0;
  {
    auto tx = Transaction::begin_immediate(*pools->write);
    if (!tx) return fail(core::str_cat("failed to begin bulk upsert transaction: ", tx.error().message));
    auto written = bulk_upsert_rows(tx->connection(), table, columns, rows, conflict);
    if (!written) return std::unexpected(std::move(written.error()));  // rolled back when tx drops
    if (auto committed = tx->commit(); !committed) {
      return fail(core::str_cat("failed to commit bulk upsert transaction: ", committed.error().message));
    }
    total = *written;
  }
  bump_table_version(*path, table);
  return total;
}

Result<nlohmann::ordered_json> close_database(const std::filesystem::path& config_dir, const std::string& db_name) {
  auto path = resolve_database_path(config_dir, db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto pools = take_database_pools(*path)) shutdown_pool_pair(*pools);
  return nullptr;
}

}  // namespace kesto::offline::db
