#include "kesto/offline/db/bulk_upsert.hpp"

#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include "kesto/core/str_cat.hpp"

#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::db {

std::string build_upsert_sql(const std::string& table, const std::vector<std::string>& columns,
                             const std::string& conflict_column) {
  std::string column_list;
  std::string placeholders;
  std::string updates;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const char* separator = i == 0 ? "" : ", ";
    column_list += core::str_cat(separator, "\"", columns[i], "\"");
    placeholders += core::str_cat(separator, "?", i + 1);
    if (columns[i] != conflict_column) {
      updates += core::str_cat(updates.empty() ? "" : ", ", "\"", columns[i], "\" = excluded.\"", columns[i], "\"");
    }
  }
  if (updates.empty()) {
    return core::str_cat("INSERT INTO \"", table, "\" (", column_list, ") VALUES (", placeholders, ") ON CONFLICT(\"", conflict_column, "\") DO NOTHING");
  }
  return core::str_cat("INSERT INTO \"", table, "\" (", column_list, ") VALUES (", placeholders, ") ON CONFLICT(\"", conflict_column, "\") DO UPDATE SET ", updates);
}

Status validate_upsert_names(const std::string& table, const std::vector<std::string>& columns,
                             const std::string& conflict_column) {
  if (auto valid = validate_sql_identifier(table); !valid) return std::unexpected(std::move(valid.error()));
  if (auto valid = validate_sql_identifier(conflict_column); !valid) return std::unexpected(std::move(valid.error()));
  for (const auto& column : columns) {
    if (auto valid = validate_sql_identifier(column); !valid) return std::unexpected(std::move(valid.error()));
  }
  if (std::ranges::find(columns, conflict_column) == columns.end()) {
    return fail(core::str_cat("conflict column '", conflict_column, "' must be present in columns"));
  }
  return {};
}

Result<std::uint64_t> bulk_upsert_bound(Connection& conn, const std::string& table,
                                        const std::vector<std::string>& columns, std::size_t count,
                                        const std::string& conflict_column,
                                        const std::function<Status(Statement&, std::size_t)>& bind_row,
                                        bool keep_statement) {
  if (columns.empty() || count == 0) return 0;
  if (auto valid = validate_upsert_names(table, columns, conflict_column); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  const auto sql = build_upsert_sql(table, columns, conflict_column);
  std::optional<Statement> own;
  Statement* stmt = nullptr;
  if (keep_statement) {
    auto kept = conn.kept(sql);
    if (!kept) return fail(core::str_cat("bulk upsert row #0 into '", table, "' failed: ", kept.error().message));
    stmt = *kept;
  } else {
    auto prepared = conn.prepare(sql);
    if (!prepared) return fail(core::str_cat("bulk upsert row #0 into '", table, "' failed: ", prepared.error().message));
    stmt = &own.emplace(std::move(*prepared));
  }

  std::uint64_t total = 0;
  for (std::size_t number = 0; number < count; ++number) {
    sqlite3_clear_bindings(stmt->get());
    if (auto bound = bind_row(*stmt, number); !bound) return std::unexpected(std::move(bound.error()));
    if (auto done = stmt->run(); !done) {
      stmt->reset();
      return fail(core::str_cat("bulk upsert row #", number, " into '", table, "' failed: ", done.error().message));
    }
    total += conn.changes();
    stmt->reset();
  }
  // A kept statement holds no text or blob of the rows once it is done.
  sqlite3_clear_bindings(stmt->get());
  return total;
}

Result<std::uint64_t> bulk_upsert_rows(Connection& conn, const std::string& table,
                                       const std::vector<std::string>& columns, const nlohmann::json& rows,
                                       const std::string& conflict_column) {
  if (columns.empty() || rows.empty()) return 0;
  return bulk_upsert_bound(conn, table, columns, rows.size(), conflict_column, [&](Statement& stmt, std::size_t number) -> Status {
    const auto& row = rows[number];
    const std::size_t length = row.is_array() ? row.size() : 0;
    if (!row.is_array() || length != columns.size()) {
      return fail(core::str_cat("bulk upsert row #", number, " length (", length, ") does not match columns length (", columns.size(), ")"));
    }
    for (std::size_t i = 0; i < length; ++i) {
      if (auto bound = bind_json_param(stmt, static_cast<int>(i + 1), row[i]); !bound) {
        return fail(core::str_cat("bulk upsert row #", number, " bind failed: ", bound.error()));
      }
    }
    return {};
  });
}

}  // namespace kesto::offline::db
