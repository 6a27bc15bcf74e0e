#pragma once
// The layout of a shop's local database, read from the one definition that
// the web application's migrations use too (schema/local_database.json,
// compiled into the library). The native half creates only the local tables
// it owns when they are missing (local_meta, queue_files); the statements
// here are those the migrations run, so test databases built from them match
// what the page creates.

#include <string>
#include <string_view>
#include <vector>

#include "kesto/offline/db/sqlite.hpp"

namespace kesto::offline::db::layout {

struct Index {
  std::string name;
  std::vector<std::string> columns;
};

struct MirrorTable {
  std::string table;
  std::string label;
  bool ledger = false;
  std::vector<std::string> columns;  // after "id", in order
  std::vector<Index> indexes;        // besides the updated-at index
  std::string display_name;          // the Arabic name shown while the label loads
  bool has_column(std::string_view column) const;
};

struct Column {
  std::string name;
  std::string type;  // "TEXT", "INTEGER PRIMARY KEY AUTOINCREMENT", ...
};

struct LocalTable {
  std::string table;
  std::vector<Column> columns;
  std::vector<Index> indexes;
};

struct DocumentTable {
  std::string table;
  std::string key;
  bool auto_increment = false;
  std::vector<std::string> indexed_columns;
};

struct Layout {
  int schema_version = 0;
  std::vector<MirrorTable> mirror_tables;
  std::vector<LocalTable> local_tables;
  std::vector<DocumentTable> document_tables;
};

const Layout& local_layout();
const LocalTable* find_local_table(std::string_view table);
const MirrorTable* find_mirror_table(std::string_view table);

// One index of a mirror table: the updated-at index, then the named ones.
// The migrations create it with "CREATE INDEX IF NOT EXISTS " followed by
// `definition`; SQLite keeps it in sqlite_master as "CREATE INDEX "
// followed by `definition`.
struct MirrorIndex {
  std::string name;
  std::vector<std::string> columns;
  std::string definition;  // "name" ON "table" (columns)
  std::string statement() const;
  std::string stored_sql() const;
};
std::vector<MirrorIndex> mirror_table_indexes(const MirrorTable& table);

// CREATE TABLE IF NOT EXISTS and CREATE INDEX IF NOT EXISTS statements, in
// the order the migrations run them.
std::vector<std::string> mirror_table_statements(const MirrorTable& table);
std::vector<std::string> local_table_statements(const LocalTable& table);
std::vector<std::string> document_table_statements(const DocumentTable& table);

// Creates one of the local tables (and its indexes) when missing.
SqlResult<void> ensure_local_table(Connection& conn, std::string_view table);

}  // namespace kesto::offline::db::layout
