#pragma once
// Test databases built from the shared layout definition, and ways to
// damage them.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::testing {

inline db::Connection open_fixture(const std::filesystem::path& file) {
  auto conn = db::Connection::open(file, db::Connection::Mode::read_write_create, std::chrono::milliseconds(1000));
  EXPECT_TRUE(conn.has_value());
  return std::move(*conn);
}

inline void run(db::Connection& conn, const std::string& sql) {
  auto done = conn.execute(sql);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message;
}

// Every row of a query on the file, as JSON objects; null when it fails.
inline nlohmann::json query_rows(const std::filesystem::path& file, const std::string& sql) {
  auto conn = open_fixture(file);
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  if (!stmt) return nullptr;
  auto rows = db::rows_to_json_array(*stmt);
  return rows ? *rows : nlohmann::json();
}

// Creates the named local tables of the layout (with their indexes).
inline void create_local_tables(db::Connection& conn, std::initializer_list<std::string_view> tables) {
  for (auto table : tables) {
    const auto* definition = db::layout::find_local_table(table);
    ASSERT_NE(definition, nullptr) << table;
    for (const auto& statement : db::layout::local_table_statements(*definition)) run(conn, statement);
  }
}

// Creates every mirror table of the layout.
inline void create_mirror_tables(db::Connection& conn) {
  for (const auto& table : db::layout::local_layout().mirror_tables) {
    for (const auto& statement : db::layout::mirror_table_statements(table)) run(conn, statement);
  }
}

// Overwrites `count` pages from page `first` (1-based) with garbage.
inline void overwrite_pages(const std::filesystem::path& file, int first, int count, int page_size = 4096) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(first - 1) * page_size);
  const std::string garbage(static_cast<std::size_t>(page_size) * static_cast<std::size_t>(count), '\xA5');
  out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

}  // namespace kesto::offline::testing
