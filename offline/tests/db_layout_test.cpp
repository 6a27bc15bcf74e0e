/*
 * Fixes the table definitions of the local database and the exact SQL text built from them. It
 * checks the counts and a few chosen tables, compares generated CREATE TABLE, CREATE INDEX and
 * upsert statements with literals, and compares the full list of layout statements, in order, with
 * the schema file. A change to the layout therefore has to be made in the definitions, in the
 * numbers and texts here and in that file together. Only the ensure_local_table case runs SQL, on
 * an in-memory database.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kesto/offline/db/bulk_upsert.hpp"
#include "kesto/offline/db/layout.hpp"
#include "support/fixture_db.hpp"

namespace kesto::offline::db {
namespace {

const layout::MirrorTable& mirror(std::string_view name) {
  for (const auto& table : layout::local_layout().mirror_tables) {
    if (table.table == name) return table;
  }
  // Throwing makes a misspelt or removed table fail the test that asked for it, as there is no
  // entry to return a reference to.
  throw std::runtime_error("no mirror table");
}

TEST(Layout, HoldsTheTablesOfTheCurrentVersion) {
  const auto& definition = layout::local_layout();
  EXPECT_EQ(definition.schema_version, 19);
  EXPECT_EQ(definition.mirror_tables.size(), 39u);
  EXPECT_EQ(definition.local_tables.size(), 12u);
  EXPECT_EQ(definition.document_tables.size(), 15u);
  EXPECT_EQ(definition.mirror_tables.front().table, "products_category");
  EXPECT_EQ(definition.mirror_tables.back().table, "hr_attendance");
  // columns leaves out id, which the statement builder writes itself as the primary key, so 50
  // listed columns make 51.
  EXPECT_EQ(mirror("products").columns.size() + 1, 51u);
  int ledgers = 0;
  for (const auto& table : definition.mirror_tables) {
    ledgers += table.ledger;
    EXPECT_TRUE(table.has_column("is_deleted")) << table.table;
    if (table.ledger) EXPECT_TRUE(table.has_column("local_pending")) << table.table;
  }
  EXPECT_EQ(ledgers, 23);
}

TEST(Layout, StatementTexts) {
  EXPECT_EQ(layout::mirror_table_statements(mirror("products_category")),
            (std::vector<std::string>{
                R"(CREATE TABLE IF NOT EXISTS "products_category" (id TEXT PRIMARY KEY, "name", "is_active", "is_deleted"))"}));
  const auto funds = layout::mirror_table_statements(mirror("funds"));
  // The table itself, the index on (updated_at, id) and one for currency_code. products_category
  // above has neither column and gives only its CREATE TABLE.
  ASSERT_EQ(funds.size(), 3u);
  EXPECT_EQ(funds[1], R"(CREATE INDEX IF NOT EXISTS "idx_funds_updated" ON "funds" (updated_at, id))");
  EXPECT_EQ(funds[2], R"(CREATE INDEX IF NOT EXISTS "idx_funds_currency_code" ON "funds" ("currency_code"))");
  EXPECT_EQ(layout::mirror_table_statements(mirror("client_prices")).back(),
            R"(CREATE INDEX IF NOT EXISTS "idx_client_prices_client_product" ON "client_prices" ("client", "product"))");

  EXPECT_EQ(layout::local_table_statements(*layout::find_local_table("queue_files")),
            (std::vector<std::string>{
                R"(CREATE TABLE IF NOT EXISTS "queue_files" (id TEXT PRIMARY KEY, job_client_uuid TEXT NOT NULL, )"
                R"(field TEXT NOT NULL, filename TEXT, mime_type TEXT, data_base64 TEXT NOT NULL, blob_path TEXT, )"
                R"(created_at INTEGER))",
                R"(CREATE INDEX IF NOT EXISTS "idx_queue_files_job" ON "queue_files" (job_client_uuid))"}));
  EXPECT_EQ(layout::local_table_statements(*layout::find_local_table("offline_queue"))[1],
            R"(CREATE INDEX IF NOT EXISTS "idx_offline_queue_status_next" ON "offline_queue" (status, next_attempt_at))");
  // An unknown name gives a null pointer, so the dereferences above rely on those tables being in
  // the layout.
  EXPECT_EQ(layout::find_local_table("nope"), nullptr);

  const auto& held = layout::local_layout().document_tables[4];
  // The position in document_tables is fixed by hand, so this stops the test if the order changes,
  // before another table's statements are compared.
  ASSERT_EQ(held.table, "heldInvoices");
  const auto statements = layout::document_table_statements(held);
  // Statements for document tables end in a semicolon, those for mirror and local tables do not.
  // The texts are compared exactly, so the difference matters.
  EXPECT_EQ(statements[0],
            R"(CREATE TABLE IF NOT EXISTS "heldInvoices" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "client_id" TEXT, )"
            R"("created_at" TEXT, "updated_at" TEXT, "doc_json" TEXT NOT NULL);)");
  EXPECT_EQ(statements[1], R"(CREATE INDEX IF NOT EXISTS "idx_heldInvoices_client_id" ON "heldInvoices" ("client_id");)");
}

// The web application's migration writes the statements listed in
// schema/local_database.sql; its own test compares against the same file.
TEST(Layout, StatementTextsMatchTheWebMigration) {
  // The build has to define KESTO_SCHEMA_DIR as a string literal, since it is joined to the next
  // literal at compile time.
  std::ifstream file(KESTO_SCHEMA_DIR "/local_database.sql");
  ASSERT_TRUE(file) << "schema/local_database.sql is missing";
  std::vector<std::string> expected;
  for (std::string line; std::getline(file, line);) {
    // Each line that is not empty counts as one whole statement, so a comment or a statement split
    // over two lines in the file would make the comparison fail.
    if (!line.empty()) expected.push_back(line);
  }
  std::vector<std::string> native;
  const auto& definition = layout::local_layout();
  // Mirror, local, then document tables: the vectors are compared element by element, so the file
  // must list its statements in this order.
  for (const auto& t : definition.mirror_tables) std::ranges::copy(layout::mirror_table_statements(t), std::back_inserter(native));
  for (const auto& t : definition.local_tables) std::ranges::copy(layout::local_table_statements(t), std::back_inserter(native));
  for (const auto& t : definition.document_tables) std::ranges::copy(layout::document_table_statements(t), std::back_inserter(native));
  EXPECT_EQ(native, expected);
}

TEST(Layout, EnsuresALocalTableOnce) {
  auto conn = testing::open_fixture(":memory:");
  ASSERT_TRUE(layout::ensure_local_table(conn, "local_meta"));
  // The second call finds the table in place and must still succeed.
  ASSERT_TRUE(layout::ensure_local_table(conn, "local_meta"));
  ASSERT_TRUE(conn.execute("INSERT INTO local_meta (key, value) VALUES ('k', 'v')"));
  EXPECT_FALSE(layout::ensure_local_table(conn, "no_such_table"));
}

TEST(BulkUpsert, StatementTexts) {
  // Placeholders are numbered by column position, starting at ?1. The conflict column is inserted
  // but left out of the SET list.
  EXPECT_EQ(build_upsert_sql("products", {"id", "name", "price"}, "id"),
            R"(INSERT INTO "products" ("id", "name", "price") VALUES (?1, ?2, ?3) ON CONFLICT("id") DO UPDATE SET )"
            R"("name" = excluded."name", "price" = excluded."price")");
  // Without the conflict column nothing is left to update, and an empty SET list is not valid SQL,
  // so the text turns to DO NOTHING.
  EXPECT_EQ(build_upsert_sql("t", {"id", "id"}, "id"),
            R"(INSERT INTO "t" ("id", "id") VALUES (?1, ?2) ON CONFLICT("id") DO NOTHING)");
}

}  // namespace
}  // namespace kesto::offline::db
