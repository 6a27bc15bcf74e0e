/*
 * Covers the steps between a database row and the answer given to a caller, without a database.
 * load_queued_file chooses between the file on disk and the inline base64 text and fills in
 * defaults; queued_file_to_native and to_json then turn the loaded file into JSON. Rows are built
 * by hand, so each test controls exactly which columns are set.
 */
#include "kesto/offline/blobs/queued_file.hpp"

#include <gtest/gtest.h>

#include "blob_test_files.hpp"

namespace kesto::offline::blobs {
namespace {

using testing::TempFolder;
using testing::write_file;

// Leaves the path, filename, MIME type and time unset, so a test that changes nothing else sees
// the defaults.
QueuedFileRow inline_row(std::optional<std::string> data_base64) {
  QueuedFileRow row;
  row.id = "job-1::receipt";
  row.job_client_uuid = "job-1";
  row.field = "receipt";
  row.data_base64 = std::move(data_base64);
  return row;
}

// The inline column holds a different, valid payload, so getting the PNG bytes proves that the
// path wins. The leading blank in the path is ignored when finding the file but kept in the
// answer, and a negative time passes through unchanged.
TEST(QueuedFile, LoadsTheFileWhenThePathIsSetAndKeepsThePathAsStored) {
  TempFolder folder;
  write_file(folder.path() / "queue_blobs" / "t1" / "r.bin", std::string("\x89PNG", 4));
  QueuedFileRow row = inline_row("aWdub3JlZA==");
  row.blob_path = " queue_blobs/t1/r.bin";
  row.filename = "r.png";
  row.mime_type = "image/png";
  row.created_at = -5;

  const auto file = load_queued_file(folder.path(), row);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->bytes, std::string("\x89PNG", 4));
  EXPECT_EQ(file->blob_path, " queue_blobs/t1/r.bin");
  EXPECT_EQ(file->filename, "r.png");
  EXPECT_EQ(file->mime_type, "image/png");
  EXPECT_EQ(file->created_at, -5);
}

TEST(QueuedFile, ABlankPathMeansInlineContentAndEmptyNamesTakeTheirDefaults) {
  TempFolder folder;
  // An unset path and one of only blanks must behave alike, and both come back as no path.
  for (const std::optional<std::string> path : {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
    QueuedFileRow row = inline_row("QUJD");
    row.blob_path = path;
    row.filename = "";
    const auto file = load_queued_file(folder.path(), row);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->bytes, "ABC");
    EXPECT_EQ(file->blob_path, std::nullopt);
    EXPECT_EQ(file->filename, "receipt");
    EXPECT_EQ(file->mime_type, "application/octet-stream");
    EXPECT_EQ(file->created_at, 0);
  }
  // With neither a path nor a payload the content is empty, which is not an error.
  EXPECT_EQ(load_queued_file(folder.path(), inline_row(std::nullopt)).value().bytes, "");
}

TEST(QueuedFile, ReportsAMissingFileAndABadInlinePayload) {
  TempFolder folder;
  QueuedFileRow row = inline_row("QUJD");
  row.blob_path = "queue_blobs/t1/gone.bin";
  EXPECT_EQ(load_queued_file(folder.path(), row).error(),
            "failed to read blob file 'queue_blobs/t1/gone.bin': No such file or directory");
  EXPECT_EQ(load_queued_file(folder.path(), inline_row("QUJ")).error(), "invalid base64 blob payload: Invalid padding");
}

// The bytes 00 FF encode to "AP8=", and size_bytes is 2 because it counts the raw bytes, not the
// four base64 characters. Comparing as ordered_json checks the order of the members as well.
TEST(QueuedFile, AnswersEveryMemberWithTheContentInBase64) {
  // The explicit length keeps the leading NUL, where a plain literal would give an empty string.
  QueuedFile file{"id-1", "job-1", "receipt", "r.png", "image/png", std::string("\0\xFF", 2), "queue_blobs/t1/r.bin", 1700000000000};
  EXPECT_EQ(to_json(queued_file_to_native(file)), (nlohmann::ordered_json{
                                                      {"id", "id-1"},
                                                      {"job_client_uuid", "job-1"},
                                                      {"field", "receipt"},
                                                      {"filename", "r.png"},
                                                      {"mime_type", "image/png"},
                                                      {"data_base64", "AP8="},
                                                      {"blob_path", "queue_blobs/t1/r.bin"},
                                                      {"size_bytes", 2},
                                                      {"created_at", 1700000000000},
                                                  }));
  file.blob_path.reset();
  file.bytes.clear();
  const auto answer = to_json(queued_file_to_native(file));
  // The member must be present with a null value; at() throws if it is left out.
  EXPECT_TRUE(answer.at("blob_path").is_null());
  EXPECT_EQ(answer.at("data_base64"), "");
  EXPECT_EQ(answer.at("size_bytes"), 0);
}

}  // namespace
}  // namespace kesto::offline::blobs
