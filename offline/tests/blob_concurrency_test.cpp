// The attachment store under calls that arrive together: puts and deletes
// of the same ids, listings of their job, a job's delete and the database's
// close meanwhile. Every row keeps its file, a listing never fails for a
// file another call removed, and no temporary file outlives its call.

#include <atomic>
#include <thread>
#include <vector>

#include "blob_store_fixture.hpp"
#include "kesto/offline/blobs/queue_files.hpp"
#include "kesto/offline/db/database_commands.hpp"

namespace kesto::offline::blobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class BlobConcurrency : public testing::BlobStoreTest {
 protected:
  // Files under the store whose name holds ".tmp." (a write or a kept copy).
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> found;
    std::error_code ignored;
    if (!fs::exists(blobs(), ignored)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(blobs())) {
      if (entry.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
  }

  // Rows of queue_files whose file is missing.
  std::vector<std::string> rows_without_file() {
    std::vector<std::string> missing;
    for (const auto& row : rows("SELECT id, blob_path FROM queue_files")) {
      if (!fs::exists(data() / row["blob_path"].get<std::string>())) missing.push_back(row["id"].get<std::string>());
    }
    return missing;
  }

  // Sixty puts and forty deletes of four ids of one job at once, with a
  // listing of the job running all along; `meanwhile` runs beside them.
  void storm(int round, const std::function<void()>& meanwhile = nullptr) {
    std::atomic<bool> stop = false;
    std::atomic<int> list_failures = 0;
    std::string first_failure;
    std::thread lister([&] {
      while (!stop) {
        auto listed = list_queue_files_for_job(database(), data(), "job1");
        // A closed database is a failure of its own; a vanished file is not one.
        if (!listed && listed.error().find("blob file") != std::string::npos && list_failures++ == 0) {
          first_failure = listed.error();
        }
      }
    });
    std::vector<std::thread> calls;
    for (int i = 0; i < 100; ++i) {
      calls.emplace_back([this, i, round] {
        const std::string id = "job1::photo" + std::to_string(i % 4);
        if (i % 5 < 3) {
          (void)put_blob(database(), data(), "t1",
                         attachment(id, "job1", i % 2 ? "AAEC/w==" : "Zmlyc3Q=", 1000 + round * 100 + i));
        } else {
          (void)delete_blob(database(), data(), id);
        }
      });
      if (i == 50 && meanwhile) calls.emplace_back(meanwhile);
    }
    for (auto& call : calls) call.join();
    stop = true;
    lister.join();
    EXPECT_EQ(list_failures.load(), 0) << first_failure;
  }
};

TEST_F(BlobConcurrency, PutsAndDeletesOfTheSameIdsKeepEveryRowWithItsFile) {
  for (int round = 0; round < 6; ++round) {
    storm(round);
    ASSERT_EQ(rows_without_file(), std::vector<std::string>{}) << "round " << round;
    EXPECT_TRUE(list_queue_files_for_job(database(), data(), "job1").has_value());
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  }
}

TEST_F(BlobConcurrency, AJobsDeleteAmongPutsLeavesNoRowWithoutItsFile) {
  for (int round = 0; round < 5; ++round) {
    storm(round, [this] { (void)delete_queue_files_for_job(database(), data(), "job1"); });
    ASSERT_EQ(rows_without_file(), std::vector<std::string>{}) << "round " << round;
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  }
}

TEST_F(BlobConcurrency, ACloseAmongPutsLeavesNoTemporaryFile) {
  const auto config = database().parent_path();
  for (int round = 0; round < 5; ++round) {
    storm(round, [&] { (void)db::close_database(config, "sqlite:kesto_web_shop.db"); });
    EXPECT_EQ(temporary_files(), std::vector<std::string>{}) << "round " << round;
    ASSERT_EQ(rows_without_file(), std::vector<std::string>{}) << "round " << round;
  }
}

}  // namespace
}  // namespace kesto::offline::blobs
