#pragma once
// A shop database of the shared layout (mirror tables and the outbox) in a
// fresh folder, for the projection tests; its pools are closed afterwards.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "fixture_db.hpp"
#include "temp_folder.hpp"

namespace kesto::offline::testing {

class ProjectionShop : public ::testing::Test {
 protected:
  ProjectionShop() : file_(folder_ / "shop.db"), conn_(open_fixture(file_)) {
    run(conn_, "PRAGMA journal_mode=WAL");
    create_mirror_tables(conn_);
    create_local_tables(conn_, {"offline_queue"});
  }
  ~ProjectionShop() override {
    if (auto pools = db::take_database_pools(file_)) db::shutdown_pool_pair(*pools);
  }

  // Adds one outbox row (queued at 1 ms).
  void queue(const std::string& type, const nlohmann::json& payload, const std::string& entity = "",
             const std::string& status = "pending") {
    auto stmt = conn_.prepare(
        "INSERT INTO offline_queue (type, status, payload_json, entity_id, created_at) VALUES (?1, ?2, ?3, NULLIF(?4, ''), 1)");
    ASSERT_TRUE(stmt.has_value());
    // The bound texts point into these values until the row is written.
    const nlohmann::json params = nlohmann::json::array({type, status, payload.dump(), entity});
    ASSERT_TRUE(db::bind_json_params(*stmt, params).has_value());
    ASSERT_TRUE(stmt->run().has_value());
  }

  TempFolder folder_;
  std::filesystem::path file_;
  db::Connection conn_;
};

}  // namespace kesto::offline::testing
