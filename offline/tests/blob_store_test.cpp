/*
 * Covers the life of a single attachment: put_blob writes a file and its row, get_blob reads them
 * back, and delete_blob removes both. Most tests put through the store, then look at or alter the
 * row by SQL and the file directly, because the two have to agree after every outcome. The failure
 * tests fix what must survive when input is refused, a row cannot be written, a file is gone or a
 * link leads out of the store. They also fix how the legacy table and older rows are treated.
 */
#include "kesto/offline/blobs/blob_store.hpp"

#include <chrono>

#include "blob_store_fixture.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/blobs/blob_names.hpp"

namespace kesto::offline::blobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::list_tree;
using testing::read_file;
using testing::write_file;

class BlobStore : public testing::BlobStoreTest {
 protected:
  // Builds the path as put_blob stores it, relative to the data folder and with forward slashes.
  // value() requires an id that make_blob_file_stem accepts.
  static std::string stored_path(const std::string& tenant, const std::string& id) {
    return "queue_blobs/" + tenant + "/" + make_blob_file_stem(id).value() + ".bin";
  }
  // The stored path already begins with queue_blobs, so it is joined to data() and not to blobs().
  fs::path file_of(const std::string& tenant, const std::string& id) const {
    return data() / stored_path(tenant, id);
  }
};

// The payload decodes in two groups: "AAEC" gives 00 01 02 and "/w==" gives FF, so 4 bytes. A NUL
// first and a non-ASCII byte last would reveal any handling of the content as text.
TEST_F(BlobStore, PutCreatesTheTableWritesTheFileAndGetAnswersTheSameBytes) {
  const auto put = put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "AAEC/w=="));
  ASSERT_TRUE(put.has_value()) << put.error();
  EXPECT_EQ(to_json(*put), (nlohmann::ordered_json{{"id", "job1::photo"}, {"blob_path", stored_path("t1", "job1::photo")}, {"size_bytes", 4}}));
  EXPECT_EQ(read_file(file_of("t1", "job1::photo")), std::string("\x00\x01\x02\xFF", 4));

  // The schema is compared as text, so a change to a column, its order or the quoting fails here.
  // Sorting by type descending puts the table before its index.
  EXPECT_EQ(rows("SELECT sql FROM sqlite_master WHERE name IN ('queue_files', 'idx_queue_files_job') ORDER BY type DESC"),
            json::parse(R"json([
      {"sql": "CREATE TABLE \"queue_files\" (id TEXT PRIMARY KEY, job_client_uuid TEXT NOT NULL, field TEXT NOT NULL, filename TEXT, mime_type TEXT, data_base64 TEXT NOT NULL, blob_path TEXT, created_at INTEGER)"},
      {"sql": "CREATE INDEX \"idx_queue_files_job\" ON \"queue_files\" (job_client_uuid)"}])json"));
  // data_base64 is NOT NULL, so a row whose content is in a file holds an empty string there. The
  // filename falls back to the field, "photo".
  EXPECT_EQ(rows("SELECT data_base64, blob_path, filename, mime_type, created_at FROM queue_files"),
            json::parse(R"([{"data_base64": "", "blob_path": ")" + stored_path("t1", "job1::photo") +
                        R"(", "filename": "photo", "mime_type": "application/octet-stream", "created_at": 1000}])"));

  // The answer has two layers: the outer one tells failure from success, and the inner optional
  // tells a found row from an unknown id. Both are checked before the double dereference.
  const auto got = get_blob(database(), data(), "job1::photo");
  ASSERT_TRUE(got.has_value()) << got.error();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(to_json(**got), (nlohmann::ordered_json{{"id", "job1::photo"},
                                  {"job_client_uuid", "job1"},
                                  {"field", "photo"},
                                  {"filename", "photo"},
                                  {"mime_type", "application/octet-stream"},
                                  {"data_base64", "AAEC/w=="},
                                  {"blob_path", stored_path("t1", "job1::photo")},
                                  {"size_bytes", 4},
                                  {"created_at", 1000}}));
}

// Empty names count as missing and get the defaults, but a time of 0 or -7 counts as given and is
// kept. Only an absent time is taken from the clock.
TEST_F(BlobStore, PutKeepsGivenNamesAndTimesAndFillsTheMissingOnes) {
  auto named = attachment("a", "job1", "", -7);
  named.filename = "invoice.pdf";
  named.mime_type = "application/pdf";
  ASSERT_TRUE(put_blob(database(), data(), "t1", named).has_value());

  auto empty_names = attachment("b", "job1", "", 0);
  empty_names.filename = "";
  empty_names.mime_type = "";
  ASSERT_TRUE(put_blob(database(), data(), "t1", empty_names).has_value());

  // Lasts until the end of the test. The instant is 1,700,000,000,123 ms after the epoch, and its
  // odd milliseconds show that nothing is rounded to seconds.
  const core::ScopedClockOverride clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123)));
  const auto dated = put_blob(database(), data(), "t1", attachment("c", "job1", "", std::nullopt));
  ASSERT_TRUE(dated.has_value()) << dated.error();
  // An empty payload is valid and still produces a file, of zero bytes.
  EXPECT_EQ(dated->size_bytes, 0u);
  EXPECT_EQ(read_file(file_of("t1", "c")), "");

  EXPECT_EQ(rows("SELECT id, filename, mime_type, created_at FROM queue_files ORDER BY id"), json::parse(R"([
      {"id": "a", "filename": "invoice.pdf", "mime_type": "application/pdf", "created_at": -7},
      {"id": "b", "filename": "photo", "mime_type": "application/octet-stream", "created_at": 0},
      {"id": "c", "filename": "photo", "mime_type": "application/octet-stream", "created_at": 1700000000123}])"));
}

TEST_F(BlobStore, PutAgainReplacesTheContentInPlace) {
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "Zmlyc3Q=")).has_value());
  const auto again = put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "c2Vjb25k"));
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->blob_path, stored_path("t1", "job1::photo"));
  EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM queue_files"), json::parse(R"([{"n": 1}])"));
  EXPECT_EQ(read_file(file_of("t1", "job1::photo")), "second");
  // The complete tree is compared so that a temporary or backup file left by the replacement would
  // show up.
  EXPECT_EQ(list_tree(blobs()), (std::vector<std::string>{"t1", "t1/" + file_of("t1", "job1::photo").filename().string()}));
}

// A row is found by id alone, so a put under another tenant changes the same row. The file of the
// first tenant would then have no row naming it, which is why it has to go.
TEST_F(BlobStore, PutUnderAnotherTenantMovesTheRowAndRemovesTheOldFile) {
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "b2xk")).has_value());
  const auto moved = put_blob(database(), data(), "t2", attachment("job1::photo", "job1", "bmV3"));
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_FALSE(fs::exists(file_of("t1", "job1::photo")));
  EXPECT_EQ(read_file(file_of("t2", "job1::photo")), "new");
  EXPECT_EQ(rows("SELECT blob_path FROM queue_files"), (json::array({{{"blob_path", stored_path("t2", "job1::photo")}}})));
}

// The row may name the very file being written in another spelling (written
// by another writer, or a tenant folder linked inside the store): that file
// is the new content and must stay.
TEST_F(BlobStore, PutAgainKeepsTheFileWhenTheRowNamedItInAnotherSpelling) {
  // As plain text each spelling differs from the new path, but all lead to the same file. Cleanup
  // that compared only the text would delete the content just written. The literals must match the
  // file name derived from id x1, or the case would prove nothing.
  for (const std::string previous :
       {"t1/x1.bin", "queue_blobs//t1/x1.bin", " queue_blobs/t1/x1.bin ", "queue_blobs/t1/./x1.bin/", "alias/x1.bin"}) {
    SCOPED_TRACE(previous);
    // Clears only the files. The row of the previous round remains, so from the second round on
    // the first put replaces a row too.
    fs::remove_all(blobs());
    fs::create_directories(blobs());
    // The target is relative to the link's own folder, so it means blobs()/t1. It dangles until
    // the put below creates that folder.
    fs::create_directory_symlink("t1", blobs() / "alias");
    ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("x1", "job1", "b2xk")).has_value());
    sql("UPDATE queue_files SET blob_path = '" + previous + "'");

    const auto again = put_blob(database(), data(), "t1", attachment("x1", "job1", "bmV3"));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(read_file(file_of("t1", "x1")), "new");
    const auto got = get_blob(database(), data(), "x1");
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->value().data_base64, "bmV3");
  }
}

// The older table has no blob_path column. Reading must work without it, and a put adds it while
// leaving existing rows at null, which keeps them inline.
TEST_F(BlobStore, PutUpgradesAnOlderTableAndInlineRowsStayReadable) {
  sql("CREATE TABLE queue_files (id TEXT PRIMARY KEY, job_client_uuid TEXT NOT NULL, field TEXT NOT NULL, "
      "filename TEXT, mime_type TEXT, data_base64 TEXT NOT NULL, created_at INTEGER)");
  sql("INSERT INTO queue_files VALUES ('old', 'job1', 'receipt', NULL, NULL, 'QUJD', NULL)");

  // without the column the reader answers the inline content
  const auto before = get_blob(database(), data(), "old");
  ASSERT_TRUE(before.has_value()) << before.error();
  EXPECT_EQ((*before)->data_base64, "QUJD");

  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("new", "job1", "eHl6")).has_value());
  EXPECT_EQ(rows("SELECT id, blob_path FROM queue_files ORDER BY id"),
            json::parse(R"([{"id": "new", "blob_path": ")" + stored_path("t1", "new") + R"("}, {"id": "old", "blob_path": null}])"));
  const auto old = get_blob(database(), data(), "old");
  ASSERT_TRUE(old.has_value()) << old.error();
  // The row has nulls for filename, MIME type and time, so the answer shows the defaults beside
  // the 3 bytes that "QUJD" decodes to.
  EXPECT_EQ(to_json(**old), (nlohmann::ordered_json{{"id", "old"},
                                  {"job_client_uuid", "job1"},
                                  {"field", "receipt"},
                                  {"filename", "receipt"},
                                  {"mime_type", "application/octet-stream"},
                                  {"data_base64", "QUJD"},
                                  {"blob_path", nullptr},
                                  {"size_bytes", 3},
                                  {"created_at", 0}}));
}

// Each case breaks one rule, so the error shows which check spoke. In "QU*D" the symbol 42 is the
// ASCII code of '*', at offset 2 counting from zero. The id of 125 characters becomes 129 with
// ".bin", the length that the path tests refuse as well.
TEST_F(BlobStore, BadInputIsRefusedBeforeTheDatabaseIsOpenedOrAFileWritten) {
  const struct {
    std::string tenant;
    std::string id;
    std::string data_base64;
    std::string error;
  } cases[] = {
      {"t 1", "a", "", "blob tenant must contain only [A-Za-z0-9._-]: t 1"},
      {"", "a", "", "invalid blob tenant length"},
      {"..", "a", "", "disallowed path characters in blob tenant: .."},
      {"t:1", "a", "", "disallowed path characters in blob tenant: t:1"},
      {"t1", "", "", "invalid blob id length"},
      {"t1", "../a", "", "disallowed path characters in blob id: ../a"},
      {"t1", "a b", "", "blob id must contain only [A-Za-z0-9._:-]: a b"},
      {"t1", "a", "QUJ", "invalid base64 blob payload: Invalid padding"},
      {"t1", "a", "QU*D", "invalid base64 blob payload: Invalid symbol 42, offset 2."},
      // an id that passes its own check but makes too long a file name
      {"t1", std::string(125, 'x'), "", "invalid blob filename length"},
  };
  for (const auto& c : cases) {
    const auto put = put_blob(database(), data(), c.tenant, attachment(c.id, "job1", c.data_base64));
    ASSERT_FALSE(put.has_value()) << c.tenant << " " << c.id;
    EXPECT_EQ(put.error(), c.error);
  }
  // Checked after all the cases, so none of them may have created even a folder.
  EXPECT_FALSE(fs::exists(database()));
  EXPECT_FALSE(fs::exists(data()));
}

// The store must exist beforehand, because containment is not checked on disk while the root is
// missing. The empty outside folder shows that nothing was written through the link, and the
// absent database shows that the refusal came first.
TEST_F(BlobStore, PutRefusesATenantFolderThatLeadsOutOfTheStore) {
  fs::create_directories(blobs());
  fs::create_directories(outside());
  fs::create_directory_symlink(outside(), blobs() / "t1");
  const auto put = put_blob(database(), data(), "t1", attachment("a", "job1", "QUJD"));
  ASSERT_FALSE(put.has_value());
  EXPECT_EQ(put.error(), "blob tenant directory escapes queue_blobs root");
  EXPECT_TRUE(fs::is_empty(outside()));
  EXPECT_FALSE(fs::exists(database()));
}

// The row cannot be written: a trigger refuses every change of the table.
class BlobStoreFailingRow : public BlobStore {
 protected:
  // Call this after a first put, since a trigger needs its table to exist. Both statements are
  // blocked so that new rows and replacements fail alike. RAISE(ABORT) undoes the statement and
  // hands its text to the caller, where it ends the error message.
  void break_row_writes() {
    sql("CREATE TRIGGER refuse_insert BEFORE INSERT ON queue_files BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    sql("CREATE TRIGGER refuse_update BEFORE UPDATE ON queue_files BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  }
};

TEST_F(BlobStoreFailingRow, ANewAttachmentLeavesNoFileBehind) {
  // Creates the table for the triggers, and leaves one file that must outlast the failed put.
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("other", "job1", "")).has_value());
  break_row_writes();
  const auto put = put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "QUJD"));
  ASSERT_FALSE(put.has_value());
  EXPECT_EQ(put.error(), "failed to persist queue_files metadata: disk says no");
  EXPECT_EQ(list_tree(blobs() / "t1"), std::vector<std::string>{file_of("t1", "other").filename().string()});
}

// The new content would go to the same path as the old, so a failed row write must end with the
// old bytes in place. The listing shows that no helper file remains, and the read shows that row
// and file still agree.
TEST_F(BlobStoreFailingRow, AReplacementKeepsTheOldContent) {
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "b2xk")).has_value());
  break_row_writes();
  const auto put = put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "bmV3"));
  ASSERT_FALSE(put.has_value());
  EXPECT_EQ(put.error(), "failed to persist queue_files metadata: disk says no");
  EXPECT_EQ(read_file(file_of("t1", "job1::photo")), "old");
  EXPECT_EQ(list_tree(blobs() / "t1"), std::vector<std::string>{file_of("t1", "job1::photo").filename().string()});
  EXPECT_EQ(get_blob(database(), data(), "job1::photo").value()->data_base64, "b2xk");
}

// The row still names the t1 file, so that file may go only once the row has changed. The t2 file
// has no row and must not stay.
TEST_F(BlobStoreFailingRow, AMoveToAnotherTenantKeepsTheOldTenantsFile) {
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "b2xk")).has_value());
  break_row_writes();
  ASSERT_FALSE(put_blob(database(), data(), "t2", attachment("job1::photo", "job1", "bmV3")).has_value());
  EXPECT_EQ(read_file(file_of("t1", "job1::photo")), "old");
  EXPECT_FALSE(fs::exists(file_of("t2", "job1::photo")));
}

// Covers three ways to be absent: no table, a row only in the legacy table, and a table without
// the id. Unlike the listing for a job, get_blob does not fall back to the legacy table.
TEST_F(BlobStore, GetAnswersNullForWhatIsNotInTheCurrentTable) {
  EXPECT_EQ(get_blob(database(), data(), "nothing").value(), std::nullopt);
  EXPECT_FALSE(table_exists("queue_files"));

  create_legacy_table();
  sql("INSERT INTO queueFiles VALUES ('legacy', 'job1', 'photo', NULL, NULL, 'QUJD', 1)");
  EXPECT_EQ(get_blob(database(), data(), "legacy").value(), std::nullopt);
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("known", "job1", "")).has_value());
  EXPECT_EQ(get_blob(database(), data(), "unknown").value(), std::nullopt);
}

// Null would mean that there is no such row, so a row without its file is reported as an error
// that quotes the stored path.
TEST_F(BlobStore, GetFailsWhenTheFileOfARowIsGone) {
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "QUJD")).has_value());
  fs::remove(file_of("t1", "job1::photo"));
  EXPECT_EQ(get_blob(database(), data(), "job1::photo").error(),
            "failed to read blob file '" + stored_path("t1", "job1::photo") + "': No such file or directory");
}

TEST_F(BlobStore, GetReadsInlineRowsWithANullOrBlankPath) {
  // Run for its table, which the inserts below need. They give eight values in column order, with
  // blob_path seventh and created_at last.
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("filed", "job1", "")).has_value());
  sql("INSERT INTO queue_files VALUES ('null-path', 'job1', 'receipt', '', NULL, 'QUJD', NULL, NULL)");
  sql("INSERT INTO queue_files VALUES ('blank-path', 'job1', 'receipt', 'r.png', 'image/png', 'QUJD', '  ', 5)");
  for (const char* id : {"null-path", "blank-path"}) {
    const auto got = get_blob(database(), data(), id);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ((*got)->data_base64, "QUJD");
    EXPECT_EQ((*got)->blob_path, std::nullopt);
  }
  EXPECT_EQ(get_blob(database(), data(), "null-path").value()->created_at, 0);
  EXPECT_EQ(get_blob(database(), data(), "null-path").value()->filename, "receipt");
  EXPECT_EQ(get_blob(database(), data(), "blank-path").value()->mime_type, "image/png");
}

// The same id exists in both tables and one call removes both rows. legacy-only shows that a row
// in the legacy table alone is enough for true, although get_blob would not find it. The last call
// finds nothing left and answers false.
TEST_F(BlobStore, DeleteRemovesTheRowsOfBothTablesAndTheFile) {
  create_legacy_table();
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "QUJD")).has_value());
  sql("INSERT INTO queueFiles VALUES ('job1::photo', 'job1', 'photo', NULL, NULL, 'QUJD', 1)");
  sql("INSERT INTO queueFiles VALUES ('legacy-only', 'job1', 'photo', NULL, NULL, 'QUJD', 1)");

  EXPECT_EQ(delete_blob(database(), data(), "job1::photo").value(), true);
  EXPECT_FALSE(fs::exists(file_of("t1", "job1::photo")));
  EXPECT_EQ(rows("SELECT id FROM queue_files").size(), 0u);
  EXPECT_EQ(rows("SELECT id FROM queueFiles"), json::parse(R"([{"id": "legacy-only"}])"));

  EXPECT_EQ(delete_blob(database(), data(), "legacy-only").value(), true);
  EXPECT_EQ(delete_blob(database(), data(), "job1::photo").value(), false);
}

// A missing file must not block the deletion, or such a row could never be removed.
TEST_F(BlobStore, DeleteOfARowWhoseFileIsGoneStillDeletesTheRow) {
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("job1::photo", "job1", "QUJD")).has_value());
  fs::remove(file_of("t1", "job1::photo"));
  EXPECT_EQ(delete_blob(database(), data(), "job1::photo").value(), true);
  EXPECT_EQ(rows("SELECT id FROM queue_files").size(), 0u);
}

// The stored path is well formed, and only following the link shows that it leaves the store. The
// row is deleted and counted as usual, while the file stays.
TEST_F(BlobStore, DeleteNeverRemovesAFileOutsideTheStore) {
  ASSERT_TRUE(put_blob(database(), data(), "t1", attachment("a", "job1", "")).has_value());
  write_file(outside() / "keep.bin", "keep");
  fs::create_directory_symlink(outside(), blobs() / "escape");
  // No WHERE is needed, as the table holds a single row.
  sql("UPDATE queue_files SET blob_path = 'queue_blobs/escape/keep.bin'");
  EXPECT_EQ(delete_blob(database(), data(), "a").value(), true);
  EXPECT_EQ(read_file(outside() / "keep.bin"), "keep");
}

// Creating the table is left to put_blob. Without it a read answers null and a delete answers
// false, neither of them an error.
TEST_F(BlobStore, ReadersAndDeletersNeverCreateTheTable) {
  EXPECT_EQ(get_blob(database(), data(), "a").value(), std::nullopt);
  EXPECT_EQ(delete_blob(database(), data(), "a").value(), false);
  EXPECT_FALSE(table_exists("queue_files"));
}

}  // namespace
}  // namespace kesto::offline::blobs
