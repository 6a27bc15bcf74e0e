#include "kesto/offline/db/layout.hpp"

#include <algorithm>
#include "kesto/core/str_cat.hpp"

#include <nlohmann/json.hpp>

#include "db/layout_data.hpp"

namespace kesto::offline::db::layout {

namespace {

std::vector<Index> read_indexes(const nlohmann::json& list) {
  std::vector<Index> indexes;
  for (const auto& index : list) {
    indexes.push_back({index.at("name").get<std::string>(), index.at("columns").get<std::vector<std::string>>()});
  }
  return indexes;
}

Layout parse_layout() {
  const auto doc = nlohmann::json::parse(local_database_json);
  Layout layout;
  layout.schema_version = doc.at("schema_version").get<int>();
  for (const auto& t : doc.at("mirror_tables")) {
    layout.mirror_tables.push_back({t.at("table").get<std::string>(), t.at("label").get<std::string>(),
                                    t.at("kind").get<std::string>() == "ledger",
                                    t.at("columns").get<std::vector<std::string>>(), read_indexes(t.at("indexes")),
                                    t.at("display_name").get<std::string>()});
  }
  for (const auto& t : doc.at("local_tables")) {
    LocalTable table{t.at("table").get<std::string>(), {}, read_indexes(t.at("indexes"))};
    for (const auto& c : t.at("columns")) table.columns.push_back({c.at("name"), c.at("type")});
    layout.local_tables.push_back(std::move(table));
  }
  for (const auto& t : doc.at("document_tables")) {
    layout.document_tables.push_back({t.at("table").get<std::string>(), t.at("key").get<std::string>(),
                                      t.at("auto_increment").get<bool>(),
                                      t.at("indexed_columns").get<std::vector<std::string>>()});
  }
  return layout;
}

template <class Range, class Format>
std::string joined(const Range& items, Format format) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += format(item);
  }
  return out;
}

}  // namespace

bool MirrorTable::has_column(std::string_view column) const {
  return column == "id" || std::ranges::find(columns, column) != columns.end();
}

const Layout& local_layout() {
  static const Layout layout = parse_layout();
  return layout;
}

const LocalTable* find_local_table(std::string_view table) {
  const auto& tables = local_layout().local_tables;
  auto found = std::ranges::find(tables, table, &LocalTable::table);
  return found == tables.end() ? nullptr : &*found;
}

const MirrorTable* find_mirror_table(std::string_view table) {
  const auto& tables = local_layout().mirror_tables;
  auto found = std::ranges::find(tables, table, &MirrorTable::table);
  return found == tables.end() ? nullptr : &*found;
}

std::string MirrorIndex::statement() const { return core::str_cat("CREATE INDEX IF NOT EXISTS ", definition); }
std::string MirrorIndex::stored_sql() const { return core::str_cat("CREATE INDEX ", definition); }

std::vector<MirrorIndex> mirror_table_indexes(const MirrorTable& table) {
  std::vector<MirrorIndex> indexes;
  if (table.has_column("updated_at")) {
    const auto name = core::str_cat("idx_", table.table, "_updated");
    indexes.push_back({name, {"updated_at", "id"}, core::str_cat("\"", name, "\" ON \"", table.table, "\" (updated_at, id)")});
  }
  for (const auto& index : table.indexes) {
    indexes.push_back({index.name, index.columns,
                       core::str_cat("\"", index.name, "\" ON \"", table.table, "\" (",
                                     joined(index.columns, [](const std::string& c) { return '"' + c + '"'; }), ")")});
  }
  return indexes;
}

std::vector<std::string> mirror_table_statements(const MirrorTable& table) {
  std::string columns = "id TEXT PRIMARY KEY";
  for (const auto& column : table.columns) columns += core::str_cat(", \"", column, "\"");
  std::vector<std::string> statements{core::str_cat("CREATE TABLE IF NOT EXISTS \"", table.table, "\" (", columns, ")")};
  for (const auto& index : mirror_table_indexes(table)) statements.push_back(index.statement());
  return statements;
}

std::vector<std::string> local_table_statements(const LocalTable& table) {
  std::vector<std::string> statements{
      core::str_cat("CREATE TABLE IF NOT EXISTS \"", table.table, "\" (", joined(table.columns, [](const Column& c) { return c.name + ' ' + c.type; }), ")")};
  for (const auto& index : table.indexes) {
    statements.push_back(core::str_cat("CREATE INDEX IF NOT EXISTS \"", index.name, "\" ON \"", table.table, "\" (", joined(index.columns, [](const std::string& c) { return c; }), ")"));
  }
  return statements;
}

std::vector<std::string> document_table_statements(const DocumentTable& table) {
  const char* key_type = table.auto_increment ? " INTEGER PRIMARY KEY AUTOINCREMENT" : " TEXT PRIMARY KEY";
  std::string columns = core::str_cat("\"", table.key, "\"", key_type);
  for (const auto& column : table.indexed_columns) columns += core::str_cat(", \"", column, "\" TEXT");
  columns += ", \"doc_json\" TEXT NOT NULL";
  std::vector<std::string> statements{core::str_cat("CREATE TABLE IF NOT EXISTS \"", table.table, "\" (", columns, ");")};
  for (const auto& column : table.indexed_columns) {
    statements.push_back(core::str_cat("CREATE INDEX IF NOT EXISTS \"idx_", table.table, "_", column, "\" ON \"", table.table, "\" (\"", column, "\");"));
  }
  return statements;
}

SqlResult<void> ensure_local_table(Connection& conn, std::string_view table) {
  const LocalTable* definition = find_local_table(table);
  if (definition == nullptr) return sql_fail(0, core::str_cat("no local table named ", table, " in the layout"));
  for (const auto& statement : local_table_statements(*definition)) {
    if (auto done = conn.execute(statement); !done) return done;
  }
  return {};
}

}  // namespace kesto::offline::db::layout
