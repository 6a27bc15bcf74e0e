/*
 * Covers listing and deleting all attachments of one job across the current table queue_files and
 * the legacy table queueFiles. Content goes in through put_blob, and raw SQL then makes states
 * that put_blob would not leave, such as a null time or a path to a file that is gone. Listings
 * are compared by id order, content and error text, deletions by the returned count and by what
 * remains in the tables and on disk.
 */
#include "kesto/offline/blobs/queue_files.hpp"

#include "blob_store_fixture.hpp"
#include "kesto/offline/blobs/blob_store.hpp"

namespace kesto::offline::blobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class QueueFiles : public testing::BlobStoreTest {
 protected:
  // A failed listing gives an empty vector, just like a job without attachments, so assert
  // has_value() first where the two must be told apart.
  std::vector<std::string> ids_of(const Result<std::vector<QueuedFile>>& files) {
    std::vector<std::string> ids;
    if (files) {
      for (const auto& file : *files) ids.push_back(file.id);
    }
    return ids;
  }

  // The payload is fixed to "QUJD", which decodes to "ABC". A failed ASSERT here ends only this
  // helper, and the calling test goes on.
  void put(const std::string& id, const std::string& job, std::optional<std::int64_t> created_at,
           const std::string& tenant = "t1") {
    const auto stored = put_blob(database(), data(), tenant, attachment(id, job, "QUJD", created_at));
    ASSERT_TRUE(stored.has_value()) << stored.error();
  }
};

TEST_F(QueueFiles, ListsAJobsAttachmentsByCreationTimeWithNullFirst) {
  put("late", "job1", 300);
  put("early", "job1", 100);
  put("undated", "job1", 0);
  // put_blob fills a missing time from the clock, so the null has to be set by SQL. SQLite sorts
  // NULL before any number in ascending order, and the loaded file then reports 0.
  sql("UPDATE queue_files SET created_at = NULL WHERE id = 'undated'");
  put("other-job", "job2", 200);

  const auto files = list_queue_files_for_job(database(), data(), "job1");
  ASSERT_TRUE(files.has_value()) << files.error();
  EXPECT_EQ(ids_of(files), (std::vector<std::string>{"undated", "early", "late"}));
  EXPECT_EQ(files->front().created_at, 0);
  EXPECT_EQ(files->front().bytes, "ABC");
  EXPECT_TRUE(files->front().blob_path.has_value());
  EXPECT_EQ(ids_of(list_queue_files_for_job(database(), data(), "nobody")), std::vector<std::string>{});
}

// The fallback is decided per job and the tables are not merged: job1 has one current row, so its
// legacy row stays hidden. For job2 the rows are inserted as old-b, old-a but come back by time, 1
// before 2. A null filename becomes the field, and an empty MIME type becomes the default.
TEST_F(QueueFiles, FallsBackToTheLegacyTableOnlyForJobsWithoutCurrentRows) {
  create_legacy_table();
  put("current", "job1", 100);
  sql("INSERT INTO queueFiles VALUES ('old-of-job1', 'job1', 'photo', NULL, NULL, 'QUJD', 1)");
  sql("INSERT INTO queueFiles VALUES ('old-b', 'job2', 'receipt', 'r.png', 'image/png', 'eHl6', 2)");
  sql("INSERT INTO queueFiles VALUES ('old-a', 'job2', 'invoice', NULL, '', 'QUJD', 1)");

  EXPECT_EQ(ids_of(list_queue_files_for_job(database(), data(), "job1")), std::vector<std::string>{"current"});
  const auto legacy = list_queue_files_for_job(database(), data(), "job2");
  ASSERT_TRUE(legacy.has_value()) << legacy.error();
  EXPECT_EQ(ids_of(legacy), (std::vector<std::string>{"old-a", "old-b"}));
  EXPECT_EQ((*legacy)[0].field, "invoice");
  EXPECT_EQ((*legacy)[0].filename, "invoice");
  EXPECT_EQ((*legacy)[0].mime_type, "application/octet-stream");
  EXPECT_EQ((*legacy)[1].bytes, "xyz");
  EXPECT_EQ((*legacy)[1].mime_type, "image/png");
  EXPECT_EQ((*legacy)[1].blob_path, std::nullopt);
}

TEST_F(QueueFiles, ListsTheLegacyTableAloneWhenTheCurrentOneIsMissing) {
  create_legacy_table();
  sql("INSERT INTO queueFiles VALUES ('old', 'job1', 'photo', NULL, NULL, 'QUJD', 1)");
  EXPECT_EQ(ids_of(list_queue_files_for_job(database(), data(), "job1")), std::vector<std::string>{"old"});
  EXPECT_FALSE(table_exists("queue_files"));
}

// Row "a" stays loadable throughout, yet the caller gets an error and no partial list.
TEST_F(QueueFiles, OneAttachmentThatCannotBeLoadedFailsTheWholeList) {
  put("a", "job1", 1);
  put("b", "job1", 2);
  sql("UPDATE queue_files SET blob_path = 'queue_blobs/t1/gone.bin' WHERE id = 'b'");
  EXPECT_EQ(list_queue_files_for_job(database(), data(), "job1").error(),
            "failed to read blob file 'queue_blobs/t1/gone.bin': No such file or directory");
  // The path must be cleared as well, or the loader would go on reading the file and never reach
  // the payload. "QUJ" has three characters and lacks its padding.
  sql("UPDATE queue_files SET blob_path = NULL, data_base64 = 'QUJ' WHERE id = 'b'");
  EXPECT_EQ(list_queue_files_for_job(database(), data(), "job1").error(), "invalid base64 blob payload: Invalid padding");
}

TEST_F(QueueFiles, DeletesAJobsRowsInBothTablesAndItsFiles) {
  create_legacy_table();
  put("job1::a", "job1", 1, "t1");
  put("job1::b", "job1", 2, "t2");
  put("job2::a", "job2", 3);
  sql("INSERT INTO queueFiles VALUES ('job1::old', 'job1', 'photo', NULL, NULL, 'QUJD', 1)");
  // a blank path names no file; the row still counts
  sql("INSERT INTO queue_files VALUES ('job1::inline', 'job1', 'photo', NULL, NULL, 'QUJD', '  ', 4)");

  // The count is of rows, not files: job1::a, job1::b and job1::inline from the current table plus
  // job1::old from the legacy one make 4.
  EXPECT_EQ(delete_queue_files_for_job(database(), data(), "job1").value(), 4u);
  EXPECT_EQ(rows("SELECT id FROM queue_files"), json::parse(R"([{"id": "job2::a"}])"));
  EXPECT_EQ(rows("SELECT id FROM queueFiles").size(), 0u);
  // list_tree counts folders too, and the emptied t2 stays behind.
  EXPECT_EQ(testing::list_tree(blobs()).size(), 3u);  // t1, t2 and job2's file
  EXPECT_EQ(delete_queue_files_for_job(database(), data(), "job1").value(), 0u);
}

// No put has run, so there is no table at all. Deleting answers 0 and listing answers nothing,
// neither of them an error.
TEST_F(QueueFiles, DeletingForAJobNeverCreatesTheTable) {
  EXPECT_EQ(delete_queue_files_for_job(database(), data(), "job1").value(), 0u);
  EXPECT_EQ(ids_of(list_queue_files_for_job(database(), data(), "job1")), std::vector<std::string>{});
  EXPECT_FALSE(table_exists("queue_files"));
}

}  // namespace
}  // namespace kesto::offline::blobs
