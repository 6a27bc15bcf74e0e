/*
 * Tests how attachment files are decoded, written, read and put back, on real files in a temporary
 * folder. Writes go through write_blob_atomically, and the folder listings afterwards prove that
 * no temporary file stays behind, after failures too. The ReplacedBlob tests follow one order:
 * keep the target, write it, call wrote(), then either commit or let the object go out of scope,
 * which undoes the write.
 */
#include "kesto/offline/blobs/blob_files.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "blob_test_files.hpp"
#include "kesto/offline/blobs/blob_paths.hpp"

namespace kesto::offline::blobs {
namespace {

namespace fs = std::filesystem;
using testing::list_tree;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(BlobPayload, IgnoresLayoutWhiteSpaceOnlyAndReportsTheDecodersReason) {
  // The first part is 76 symbols, a multiple of four, so the tail can follow it directly or after
  // a line break.
  const std::string line = "TWFuIGlzIGRpc3Rpbmd1aXNoZWQsIG5vdCBvbmx5IGJ5IGhpcyByZWFzb24sIGJ1dCBieSB0aGlz";
  const std::string tail = "IHNpbmd1bGFyIHBhc3Npb24u";
  const std::string bytes = "Man is distinguished, not only by his reason, but by this singular passion.";
  // An empty error means that the text must decode. Offsets count the symbols left once white
  // space is removed: in "QU JD!" the "!" is reported at 4, not 5. A vertical tab is not among the
  // skipped characters.
  const struct {
    std::string text;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"", "", ""},
      {" \t\n\f\r", "", ""},
      {line + tail, bytes, ""},
      {line + "\r\n" + tail + "\n", bytes, ""},
      {" Q U J D ", "ABC", ""},
      {"QUJD\v", "", "invalid base64 blob payload: Invalid symbol 11, offset 4."},
      {"QU JD!", "", "invalid base64 blob payload: Invalid symbol 33, offset 4."},
      {"QUJDRA", "", "invalid base64 blob payload: Invalid padding"},
      {"QUJDR", "", "invalid base64 blob payload: Invalid input length: 5"},
      {"QUJDRB==", "", "invalid base64 blob payload: Invalid last symbol 66, offset 5."},
      {"QUJD-_==", "", "invalid base64 blob payload: Invalid symbol 45, offset 4."},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_blob_base64(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded.has_value()) << c.text << ": " << decoded.error();
      EXPECT_EQ(*decoded, c.bytes);
    } else {
      ASSERT_FALSE(decoded.has_value()) << c.text;
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

class BlobFiles : public ::testing::Test {
 protected:
  // The data folder lies one level below the temporary one, which leaves room for files outside
  // the store.
  fs::path data() const { return folder_.path() / "data"; }
  fs::path tenant_dir() const { return data() / "queue_blobs" / "t1"; }

  TempFolder folder_;
};

TEST_F(BlobFiles, WritesWholeFilesCreatingFoldersAndLeavesNoTemporaryFile) {
  const fs::path target = tenant_dir() / "a.bin";
  // The length is given because the text starts with a NUL, where a plain literal would end.
  const std::string bytes("\0\x01\xFF binary", 10);
  ASSERT_TRUE(write_blob_atomically(target, bytes).has_value());
  EXPECT_EQ(read_file(target), bytes);

  ASSERT_TRUE(write_blob_atomically(target, "second").has_value());
  // A stored path is accepted with the "queue_blobs/" prefix and, below, without it; both name the
  // same file. An empty file reads as empty content, not as an error.
  EXPECT_EQ(read_blob_at_path(data(), "queue_blobs/t1/a.bin").value(), "second");
  ASSERT_TRUE(write_blob_atomically(target, "").has_value());
  EXPECT_EQ(read_blob_at_path(data(), "t1/a.bin").value(), "");
  EXPECT_EQ(list_tree(data()), (std::vector<std::string>{"queue_blobs", "queue_blobs/t1", "queue_blobs/t1/a.bin"}));
}

TEST_F(BlobFiles, RefusesTargetsWithoutAFolder) {
  EXPECT_EQ(write_blob_atomically("a.bin", "x").error(), "blob target has no parent directory");
}

TEST_F(BlobFiles, ReportsAFolderThatCannotBeCreated) {
  write_file(data() / "queue_blobs", "a file where the root should be");
  const auto written = write_blob_atomically(tenant_dir() / "a.bin", "x");
  ASSERT_FALSE(written.has_value());
  // Only the start is compared, since the rest is the system's own reason.
  EXPECT_TRUE(written.error().starts_with("failed to create blob directory: ")) << written.error();
}

TEST_F(BlobFiles, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  // a non-empty folder cannot be replaced by a file
  write_file(tenant_dir() / "a.bin" / "inside", "kept");
  // The failure comes at the rename, when the temporary file already exists, so the listing below
  // also shows that it was removed.
  const auto written = write_blob_atomically(tenant_dir() / "a.bin", "new");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "failed to atomically move blob file into place: Is a directory");
  EXPECT_EQ(read_file(tenant_dir() / "a.bin" / "inside"), "kept");
  EXPECT_EQ(list_tree(tenant_dir()), (std::vector<std::string>{"a.bin", "a.bin/inside"}));
}

TEST_F(BlobFiles, ReplacesAPlantedLinkInsteadOfWritingThroughIt) {
  const fs::path outside = folder_.path() / "outside.bin";
  fs::create_directories(tenant_dir());
  fs::create_symlink(outside, tenant_dir() / "a.bin");  // dangling: nothing to canonicalize
  // The path resolves although the link leads nowhere. The rename then replaces the link itself;
  // opening it for writing would have created outside.bin.
  const auto target = resolve_blob_path(data(), "t1/a.bin");
  ASSERT_TRUE(target.has_value()) << target.error();
  ASSERT_TRUE(write_blob_atomically(*target, "content").has_value());
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::is_symlink(tenant_dir() / "a.bin"));
  EXPECT_EQ(read_file(tenant_dir() / "a.bin"), "content");
}

TEST_F(BlobFiles, ReadErrorsNameTheStoredPath) {
  // The leading space is kept in the message, which quotes the path as stored. A ".." path is
  // refused with a message of its own that holds no system reason.
  EXPECT_EQ(read_blob_at_path(data(), " t1/missing.bin").error(),
            "failed to read blob file ' t1/missing.bin': No such file or directory");
  fs::create_directories(tenant_dir() / "folder.bin");
  EXPECT_EQ(read_blob_at_path(data(), "t1/folder.bin").error(), "failed to read blob file 't1/folder.bin': Is a directory");
  EXPECT_EQ(read_blob_at_path(data(), "t1/../x.bin").error(), "invalid blob path: t1/../x.bin");
}

TEST_F(BlobFiles, ReadersSeeTheOldOrTheNewContentNeverAMix) {
  const fs::path target = tenant_dir() / "a.bin";
  const std::string first(256 * 1024, 'a');
  const std::string second(256 * 1024, 'b');
  // The file exists before the reader starts, so a failed read counts as torn as well: the name
  // may not vanish even for a moment.
  ASSERT_TRUE(write_blob_atomically(target, first).has_value());

  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!done) {
      const auto content = read_blob_at_path(data(), "t1/a.bin");
      if (!content || (*content != first && *content != second)) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (const std::string* bytes : {&first, &second}) {
    // The pointer is captured by value because the loop variable changes before the thread may
    // run. An ASSERT in here leaves only the lambda, not the test.
    writers.emplace_back([&target, bytes] {
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(write_blob_atomically(target, *bytes).has_value());
    });
  }
  for (auto& writer : writers) writer.join();
  // Set after the writers are joined, so the reader runs beside all their writes; torn is checked
  // once the reader has ended too.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(list_tree(tenant_dir()), std::vector<std::string>{"a.bin"});
}

TEST_F(BlobFiles, AReplacementNotCommittedPutsTheOldContentBack) {
  const fs::path target = tenant_dir() / "a.bin";
  write_file(target, "old");
  {
    auto kept = ReplacedBlob::keep(target);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    ASSERT_TRUE(write_blob_atomically(target, "new").has_value());
    kept->wrote();
    EXPECT_EQ(read_file(target), "new");
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(list_tree(tenant_dir()), std::vector<std::string>{"a.bin"});
}

TEST_F(BlobFiles, AReplacementNotCommittedRemovesAFileThatWasNotThereBefore) {
  const fs::path target = tenant_dir() / "a.bin";
  {
    auto kept = ReplacedBlob::keep(target);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    // wrote() is not called here, and the new file is removed all the same.
    ASSERT_TRUE(write_blob_atomically(target, "new").has_value());
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(BlobFiles, AReplacementNotCommittedLeavesANewerWritersFile) {
  const fs::path target = tenant_dir() / "a.bin";
  for (const bool existed : {true, false}) {
    if (existed) write_file(target, "old");
    {
      auto kept = ReplacedBlob::keep(target);
      ASSERT_TRUE(kept.has_value()) << kept.error();
      ASSERT_TRUE(write_blob_atomically(target, "ours").has_value());
      // Marks "ours" as the content this call put there. The file that replaces it afterwards
      // belongs to someone else and must survive the undo, whether or not an old file existed.
      kept->wrote();
      // another put of the same attachment finishes in between
      ASSERT_TRUE(write_blob_atomically(target, "theirs").has_value());
    }
    EXPECT_EQ(read_file(target), "theirs");
    EXPECT_EQ(list_tree(tenant_dir()), std::vector<std::string>{"a.bin"});
    // Clears the target so that the second round starts without a file.
    fs::remove(target);
  }
}

TEST_F(BlobFiles, AFolderInTheWayIsNotKeptAndNotRemoved) {
  const fs::path target = tenant_dir() / "a.bin";
  write_file(target / "inside", "kept");
  {
    // Keeping succeeds even though a folder holds the name; the write then fails, and the undo
    // must leave the folder and its content alone.
    auto kept = ReplacedBlob::keep(target);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(write_blob_atomically(target, "new").error(),
              "failed to atomically move blob file into place: Is a directory");
  }
  EXPECT_EQ(read_file(target / "inside"), "kept");
}

TEST_F(BlobFiles, ACommittedReplacementKeepsTheNewContentOnly) {
  const fs::path target = tenant_dir() / "a.bin";
  write_file(target, "old");
  auto kept = ReplacedBlob::keep(target);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  ASSERT_TRUE(write_blob_atomically(target, "new").has_value());
  // kept is still alive during the checks below, so a copy of the old content has to be gone after
  // commit() itself, not after the destructor.
  kept->commit();
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(list_tree(tenant_dir()), std::vector<std::string>{"a.bin"});
}

}  // namespace
}  // namespace kesto::offline::blobs
