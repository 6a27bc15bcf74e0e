/*
 * Base fixture for tests that need a real SQLite file. The database, the store and a folder
 * outside the store all hang off one temporary folder, so tests do not share state. Raw SQL runs
 * on short-lived connections next to the pools that the store opens, and those pools are shut down
 * when the test ends.
 */
#pragma once
// A shop database and a data folder of their own for each test, with direct
// SQL access to look at (or break) what the store wrote.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "blob_test_files.hpp"
#include "kesto/offline/blobs/blob_store.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::testing {

class BlobStoreTest : public ::testing::Test {
 protected:
  // Runs before folder_ is destroyed, so the pools are closed while their database file still has
  // its folder. A test that never opened the database has no pools to take.
  void TearDown() override {
    if (auto pools = db::take_database_pools(database())) db::shutdown_pool_pair(*pools);
  }

  std::filesystem::path database() const { return folder_.path() / "config" / "kesto_web_shop.db"; }
  std::filesystem::path data() const { return folder_.path() / "data"; }
  std::filesystem::path blobs() const { return data() / "queue_blobs"; }
  std::filesystem::path outside() const { return folder_.path() / "outside"; }

  // Runs one statement on a connection of its own (creating the file).
  void sql(const std::string& statement) {
    // SQLite can create the database file but not the folder it sits in.
    std::filesystem::create_directories(database().parent_path());
    auto conn = db::Connection::open(database(), db::Connection::Mode::read_write_create, std::chrono::seconds(5));
    ASSERT_TRUE(conn.has_value()) << conn.error().message;
    auto run = conn->execute(statement);
    ASSERT_TRUE(run.has_value()) << statement << ": " << run.error().message;
  }

  // The rows of a query, as JSON objects.
  nlohmann::json rows(const std::string& query) {
    // Opened without the create mode, so that looking does not bring a database into being. Every
    // failure gives an empty array, the same as a query without rows.
    auto conn = db::Connection::open(database(), db::Connection::Mode::read_write, std::chrono::seconds(5));
    if (!conn) return nlohmann::json::array();
    auto stmt = conn->prepare(query);
    if (!stmt) return nlohmann::json::array();
    auto all = db::rows_to_json_array(*stmt);
    return all ? *all : nlohmann::json::array();
  }

  // Also false when the database cannot be opened. The name goes into the SQL unescaped, so pass
  // plain names only.
  bool table_exists(const std::string& name) {
    return !rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" + name + "'").empty();
  }

  // Differs from queue_files in having field_name instead of field and no blob_path. Tests insert
  // without naming columns, so the order here matters to them.
  void create_legacy_table() {
    sql("CREATE TABLE queueFiles (id TEXT PRIMARY KEY, job_client_uuid TEXT, field_name TEXT, filename TEXT, "
        "mime_type TEXT, data_base64 TEXT, created_at INTEGER)");
  }

  // Leaves filename and MIME type unset. Passing std::nullopt for the time leaves it to put_blob,
  // while omitting the argument means 1000.
  static blobs::NativeBlobPutInput attachment(std::string id, std::string job, std::string data_base64,
                                       std::optional<std::int64_t> created_at = 1000) {
    blobs::NativeBlobPutInput input;
    input.id = std::move(id);
    input.job_client_uuid = std::move(job);
    input.field = "photo";
    input.data_base64 = std::move(data_base64);
    input.created_at = created_at;
    return input;
  }

  TempFolder folder_;
};

}  // namespace kesto::offline::testing
