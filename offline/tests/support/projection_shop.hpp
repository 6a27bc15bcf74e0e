#pragma once
// A shop database of the shared layout (mirror tables and the outbox) in a
// fresh folder, for the projection tests; its pools are closed afterwards.

#include <filesystem>

#include <gtest/gtest.h>

#include "kesto/offline/db/registry.hpp"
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

  TempFolder folder_;
  std::filesystem::path file_;
  db::Connection conn_;
};

}  // namespace kesto::offline::testing
