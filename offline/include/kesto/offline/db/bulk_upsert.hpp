#pragma once
// Many rows into one table: each row inserted, or updated in place when a
// row with the same conflict-column value exists.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/sqlite.hpp"

namespace kesto::offline::db {

// INSERT INTO "t" ("a", "b") VALUES (?1, ?2) ON CONFLICT("a") DO UPDATE SET
// "b" = excluded."b" (DO NOTHING when every column is the conflict column).
// The names must already be valid identifiers.
std::string build_upsert_sql(const std::string& table, const std::vector<std::string>& columns,
                             const std::string& conflict_column);

// Validates the table, the conflict column and each column, in that order,
// and requires the conflict column among the columns.
Status validate_upsert_names(const std::string& table, const std::vector<std::string>& columns,
                             const std::string& conflict_column);

// Runs the upsert for every row (a JSON array of value arrays) on a
// connection inside its caller's transaction; neither begins, commits nor
// rolls back. Returns the summed change count. Empty columns or rows answer
// 0 without validating anything.
Result<std::uint64_t> bulk_upsert_rows(Connection& conn, const std::string& table,
                                       const std::vector<std::string>& columns, const nlohmann::json& rows,
                                       const std::string& conflict_column);

// The same for `count` rows that `bind_row` binds one at a time onto the
// prepared upsert (every parameter NULL before each row), without building
// value arrays first. A failure of `bind_row` (its whole text) stops it.
// With `keep_statement` the upsert stays prepared with the connection for
// the next call: for callers whose tables and columns come from a fixed set.
Result<std::uint64_t> bulk_upsert_bound(Connection& conn, const std::string& table,
                                        const std::vector<std::string>& columns, std::size_t count,
                                        const std::string& conflict_column,
                                        const std::function<Status(Statement&, std::size_t)>& bind_row,
                                        bool keep_statement = false);

}  // namespace kesto::offline::db
