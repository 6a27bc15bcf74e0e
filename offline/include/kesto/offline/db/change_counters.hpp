#pragma once
// Process-wide change counters per database and table, moved after every
// successful write that may have touched the table, with listeners that are
// told about each move. Listeners run on the bumping thread, after the
// counter moved and with no lock held, so they may read, bump or register.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kesto::offline::db {

// (database registry key, lower-cased table name, new value)
using TableChangeListener =
    std::function<void(const std::filesystem::path& database_key, const std::string& table, std::uint64_t version)>;

// The five tables whose changes the search indexes care about, in order.
inline constexpr std::string_view mirrored_tables[] = {"products", "product_units", "clients", "suppliers",
                                                       "products_category"};

// The shared counter of (database, table), created at 0 when missing.
std::shared_ptr<std::atomic<std::uint64_t>> table_version_cell(const std::filesystem::path& database_path,
                                                               std::string_view table);
std::uint64_t table_version(const std::filesystem::path& database_path, std::string_view table);

// Adds 1, calls every listener in registration order, returns the new value.
std::uint64_t bump_table_version(const std::filesystem::path& database_path, std::string_view table);

// For a statement that is not read-only: bumps each mirrored table that the
// (lower-cased) SQL names as a whole word. Call after the statement succeeded.
void invalidate_tables_touched_by_sql(const std::filesystem::path& database_path, std::string_view sql);

// Bumps the five mirrored tables, in order.
void invalidate_mirrored_tables(const std::filesystem::path& database_path);

void register_table_change_listener(std::shared_ptr<const TableChangeListener> listener);

}  // namespace kesto::offline::db
