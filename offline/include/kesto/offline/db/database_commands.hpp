#pragma once
// The generic database commands of the web application, given the
// configuration folder and their already-read arguments. Each answers with
// its JSON result (members in the order the page receives them) or the one
// error text the page receives.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"

namespace kesto::offline::db {

// One statement of a batch; `params` is a JSON array or null.
struct SqlStatement {
  std::string sql;
  nlohmann::json params;
};

// {db_name, path, journal_mode, cache_size}
Result<nlohmann::ordered_json> open_database(const std::filesystem::path& config_dir, const std::string& db_name);

// The rows as objects; `params` is a JSON array or null.
Result<nlohmann::ordered_json> query_database(const std::filesystem::path& config_dir, const std::string& db_name,
                                      const std::string& sql, const nlohmann::json& params);

// {rows_affected, last_insert_id}
Result<nlohmann::ordered_json> exec_database(const std::filesystem::path& config_dir, const std::string& db_name,
                                             const std::string& sql, const nlohmann::json& params);

// Every statement in one "BEGIN IMMEDIATE" transaction; one change count
// per statement.
Result<nlohmann::ordered_json> execute_batch(const std::filesystem::path& config_dir, const std::string& db_name,
                                     const std::vector<SqlStatement>& statements);

// `rows` is a JSON array of value arrays; `conflict_column` defaults to "id".
Result<nlohmann::ordered_json> upsert_bulk(const std::filesystem::path& config_dir, const std::string& db_name,
                                   const std::string& table, const std::vector<std::string>& columns,
                                   const nlohmann::json& rows, const std::optional<std::string>& conflict_column);

// Removes the database from the registry and shuts its pools down; null.
Result<nlohmann::ordered_json> close_database(const std::filesystem::path& config_dir, const std::string& db_name);

}  // namespace kesto::offline::db
