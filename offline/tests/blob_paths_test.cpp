/*
 * Pins down how resolve_blob_path turns the path text kept with a row into a file location below
 * the data folder. Each test gets a temporary folder of its own, passes in text as a row could
 * hold it, and compares either the joined path or the exact error. Two tables fix the rules for
 * the text itself, two tests with symbolic links fix the rule that the target stays inside the
 * root, and the last covers a root that does not exist yet.
 */
#include "kesto/offline/blobs/blob_paths.hpp"

#include <string>

#include <gtest/gtest.h>

#include "blob_test_files.hpp"

namespace kesto::offline::blobs {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// These members only compute paths and create nothing, so each test decides whether the root
// exists. outside() is a sibling of data(), which makes a link to it a way out of the root.
class BlobPaths : public ::testing::Test {
 protected:
  fs::path data() const { return folder_.path() / "data"; }
  fs::path root() const { return data() / "queue_blobs"; }
  fs::path outside() const { return folder_.path() / "outside"; }

  TempFolder folder_;
};

TEST_F(BlobPaths, AcceptsBothStoredFormsAndJoinsUnderTheRoot) {
  const struct {
    std::string stored;
    fs::path expected;
  } cases[] = {
      {"t1/a.bin", root() / "t1" / "a.bin"},
      {"queue_blobs/t1/a.bin", root() / "t1" / "a.bin"},
      {"  queue_blobs/t1/a.bin \n", root() / "t1" / "a.bin"},
      {"t1//a.bin/", root() / "t1" / "a.bin"},
      {"t1/./a.bin", root() / "t1" / "a.bin"},
      // two components: the first is a tenant, even when it is named like the root
      {"queue_blobs/a.bin", root() / "queue_blobs" / "a.bin"},
  };
  // The pass without the root must come first, because the second pass creates it and nothing
  // removes it. Both passes expect the same answers: a present root must not change how the text
  // is read.
  for (const bool root_exists : {false, true}) {
    if (root_exists) fs::create_directories(root());
    for (const auto& c : cases) {
      const auto resolved = resolve_blob_path(data(), c.stored);
      ASSERT_TRUE(resolved.has_value()) << c.stored << ": " << resolved.error();
      EXPECT_EQ(*resolved, c.expected) << c.stored;
    }
  }
}

// The expected texts also fix how errors quote. Whole-path errors repeat the stored text
// untrimmed, so " /t1/a.bin" keeps its leading blank, while tenant and filename errors quote just
// that component. A leading "./" is refused although an inner "/./" is accepted above. The NUL
// case passes its length of 9 because a plain literal would end at the NUL.
TEST_F(BlobPaths, RefusesEveryOtherFormWithTheStoredTextQuoted) {
  const std::string form = "blob path must be '<tenant>/<file>' or 'queue_blobs/<tenant>/<file>': ";
  const struct {
    std::string stored;
    std::string error;
  } cases[] = {
      {"", "invalid blob path: "},
      {"   ", "invalid blob path:    "},
      {"/t1/a.bin", "invalid blob path: /t1/a.bin"},
      {" /t1/a.bin", "invalid blob path:  /t1/a.bin"},
      {"t1/../a.bin", "invalid blob path: t1/../a.bin"},
      {"../t1/a.bin", "invalid blob path: ../t1/a.bin"},
      {"t1\\a.bin", "invalid blob path: t1\\a.bin"},
      {"C:/t1/a.bin", "invalid blob path: C:/t1/a.bin"},
      {std::string("t1/a\0.bin", 9), "invalid blob path: " + std::string("t1/a\0.bin", 9)},
      {"./t1/a.bin", "invalid path component in blob path: ./t1/a.bin"},
      {"a.bin", form + "a.bin"},
      {"x/t1/a.bin", form + "x/t1/a.bin"},
      {"queue_blobs/queue_blobs/t1/a.bin", form + "queue_blobs/queue_blobs/t1/a.bin"},
      {"t 1/a.bin", "blob tenant must contain only [A-Za-z0-9._-]: t 1"},
      {".t1/a.bin", "disallowed path characters in blob tenant: .t1"},
      {"t1/.a.bin", "disallowed path characters in blob filename: .a.bin"},
      {"t1/a.bin.", "disallowed path characters in blob filename: a.bin."},
      {"t1/" + std::string(129, 'f'), "invalid blob filename length"},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_blob_path(data(), c.stored);
    ASSERT_FALSE(resolved.has_value()) << c.stored;
    EXPECT_EQ(resolved.error(), c.error) << c.stored;
  }
}

// "escaped/a.bin" names no existing file and is still refused, so the tenant folder is judged
// whether or not the file is there. In the third case the folder t1 is fine and only the file
// itself is a link leading out.
TEST_F(BlobPaths, RefusesLinksThatLeadOutOfTheRoot) {
  fs::create_directories(root() / "t1");
  fs::create_directories(outside());
  write_file(outside() / "secret.bin", "secret");
  fs::create_directory_symlink(outside(), root() / "escaped");
  fs::create_symlink(outside() / "secret.bin", root() / "t1" / "link.bin");

  EXPECT_EQ(resolve_blob_path(data(), "escaped/a.bin").error(), "blob tenant directory escapes queue_blobs root");
  EXPECT_EQ(resolve_blob_path(data(), "escaped/secret.bin").error(), "blob tenant directory escapes queue_blobs root");
  EXPECT_EQ(resolve_blob_path(data(), "queue_blobs/t1/link.bin").error(), "blob file escapes queue_blobs root");
}

// The answer keeps the names as stored: "t2/a.bin" gives root/t2/a.bin, not the t1 folder the link
// points to.
TEST_F(BlobPaths, AllowsLinksThatStayInsideAndAnswersTheJoinedPath) {
  fs::create_directories(outside() / "store");
  fs::create_directories(data());
  // the root itself may live elsewhere: containment is judged against its real place
  fs::create_directory_symlink(outside() / "store", root());
  // Created through the root link, so the folder really lands in outside()/store.
  fs::create_directories(root() / "t1");
  write_file(root() / "t1" / "a.bin", "x");
  fs::create_directory_symlink(root() / "t1", root() / "t2");
  fs::create_symlink(root() / "t1" / "a.bin", root() / "t1" / "b.bin");

  EXPECT_EQ(resolve_blob_path(data(), "t2/a.bin").value(), root() / "t2" / "a.bin");
  EXPECT_EQ(resolve_blob_path(data(), "t1/b.bin").value(), root() / "t1" / "b.bin");
}

TEST_F(BlobPaths, ChecksNothingOnDiskWhileTheRootIsMissing) {
  // nothing to escape through yet; the write creates the folders afterwards
  EXPECT_EQ(resolve_blob_path(data(), "t1/a.bin").value(), root() / "t1" / "a.bin");
  // Resolving must leave the disk untouched, down to the data folder.
  EXPECT_FALSE(fs::exists(data()));
}

}  // namespace
}  // namespace kesto::offline::blobs
