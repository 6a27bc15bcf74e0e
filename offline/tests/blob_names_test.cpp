/*
 * Tests the rules for attachment ids and path segments and the file stem derived from an id. Both
 * validators report the first rule broken, in the order length, outer white space, path
 * characters, allowed characters, and the tables compare the full message. The stem test ties them
 * together: whatever an accepted id turns into must itself pass the segment check.
 */
#include "kesto/offline/blobs/blob_names.hpp"

#include <string>

#include <gtest/gtest.h>

namespace kesto::offline::blobs {
namespace {

struct Case {
  std::string text;
  std::string error;  // empty: accepted
};

TEST(BlobNames, IdCheckAppliesItsRulesInOrder) {
  // The 129 spaces show that length is checked before white space. A no-break space is a white
  // space error at the edge but a character error inside. The NUL case passes its length, or the
  // text would end after "a". Some literals are split so that the hex escape does not swallow the
  // letters after it.
  const Case cases[] = {
      {std::string(128, 'a'), ""},
      {"2f1c7a9e-0b1d-4c1e-9d7a-3b8f0c6d5e4a::invoice_image", ""},
      {"a.b_c-d:e", ""},
      {":", ""},
      {"", "invalid blob id length"},
      {std::string(129, 'a'), "invalid blob id length"},
      {std::string(129, ' '), "invalid blob id length"},
      {"abc ", "blob id must not have leading or trailing whitespace"},
      {"\tabc", "blob id must not have leading or trailing whitespace"},
      {"\xC2\xA0" "abc", "blob id must not have leading or trailing whitespace"},
      {"abc\xE3\x80\x80", "blob id must not have leading or trailing whitespace"},
      {"..", "disallowed path characters in blob id: .."},
      {".abc", "disallowed path characters in blob id: .abc"},
      {"abc.", "disallowed path characters in blob id: abc."},
      {"a..b", "disallowed path characters in blob id: a..b"},
      {"a/b", "disallowed path characters in blob id: a/b"},
      {"a\\b", "disallowed path characters in blob id: a\\b"},
      {std::string("a\0b", 3), "disallowed path characters in blob id: " + std::string("a\0b", 3)},
      {"a b", "blob id must contain only [A-Za-z0-9._:-]: a b"},
      {"caf\xC3\xA9", "blob id must contain only [A-Za-z0-9._:-]: caf\xC3\xA9"},
      {"a\xC2\xA0" "b", "blob id must contain only [A-Za-z0-9._:-]: a\xC2\xA0" "b"},
      {"a+b", "blob id must contain only [A-Za-z0-9._:-]: a+b"},
  };
  for (const auto& c : cases) {
    const auto checked = validate_blob_id(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(checked.has_value()) << c.text << ": " << checked.error();
      // An accepted id comes back unchanged.
      EXPECT_EQ(*checked, c.text);
    } else {
      ASSERT_FALSE(checked.has_value()) << c.text;
      EXPECT_EQ(checked.error(), c.error) << c.text;
    }
  }
}

TEST(BlobNames, SegmentCheckNamesItsLabelAndRefusesColons) {
  // A colon is fine in an id but counts as a path character in a segment.
  const Case cases[] = {
      {"shop_example_com", ""},
      {std::string(128, 'x'), ""},
      {"a.bin", ""},
      {"", "invalid blob tenant length"},
      {std::string(129, 'x'), "invalid blob tenant length"},
      {" shop", "blob tenant must not have leading or trailing whitespace"},
      {"a:b", "disallowed path characters in blob tenant: a:b"},
      {"..", "disallowed path characters in blob tenant: .."},
      {".hidden", "disallowed path characters in blob tenant: .hidden"},
      {"a/b", "disallowed path characters in blob tenant: a/b"},
      {"a\\b", "disallowed path characters in blob tenant: a\\b"},
      {"shop example", "blob tenant must contain only [A-Za-z0-9._-]: shop example"},
      {"\xD9\x85\xD8\xAA\xD8\xAC\xD8\xB1", "blob tenant must contain only [A-Za-z0-9._-]: \xD9\x85\xD8\xAA\xD8\xAC\xD8\xB1"},
  };
  for (const auto& c : cases) {
    const auto checked = validate_blob_segment(c.text, "tenant");
    if (c.error.empty()) {
      ASSERT_TRUE(checked.has_value()) << c.text << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.text;
      EXPECT_EQ(checked.error(), c.error) << c.text;
    }
  }
  EXPECT_EQ(validate_blob_segment("", "filename").error(), "invalid blob filename length");
  // The label changes only the wording: even with "id" the segment rules apply, so the listed
  // characters lack the colon.
  EXPECT_EQ(validate_blob_segment("a b", "id").error(), "blob id must contain only [A-Za-z0-9._-]: a b");
}

TEST(BlobNames, FileStemIsTheIdOrAReadablePrefixWithPartOfItsHash) {
  // An id that the mapping alters gets 16 hex digits of its hash, which keeps "a:b" apart from
  // "a_b". In the last case the cut at 96 leaves 95 x and a "."; the dot goes and the hash
  // follows.
  const struct {
    std::string id;
    std::string stem;
  } cases[] = {
      {"plain-id.v2", "plain-id.v2"},
      {"2f1c7a9e-0b1d-4c1e-9d7a-3b8f0c6d5e4a::invoice_image",
       "2f1c7a9e-0b1d-4c1e-9d7a-3b8f0c6d5e4a__invoice_image_400059f84a1d05ff"},
      // ":" and "_" give different files although they read alike
      {"a:b", "a_b_6783a31eabf68ccc"},
      {"a_b", "a_b"},
      // cut after 96 characters
      {std::string(100, 'a') + ":b", std::string(96, 'a') + "_72bd82b7817abfee"},
      // a "." left at the cut is dropped
      {std::string(95, 'x') + ".:y", std::string(95, 'x') + "_edf89317d6417ee6"},
  };
  for (const auto& c : cases) {
    const auto stem = make_blob_file_stem(c.id);
    ASSERT_TRUE(stem.has_value()) << c.id << ": " << stem.error();
    EXPECT_EQ(*stem, c.stem) << c.id;
    EXPECT_TRUE(validate_blob_segment(*stem, "filename").has_value()) << *stem;
    // 96 characters of prefix, one "_" and 16 hash digits make 113.
    EXPECT_LE(stem->size(), 113u);
  }
  EXPECT_EQ(make_blob_file_stem("a b").error(), "blob id must contain only [A-Za-z0-9._:-]: a b");
  // Each colon becomes "_" and the result is cut to 96: 90 c, two "_" and 4 of the 10 d.
  EXPECT_EQ(map_blob_id_chars(std::string(90, 'c') + "::" + std::string(10, 'd')),
            std::string(90, 'c') + "__" + std::string(4, 'd'));
}

}  // namespace
}  // namespace kesto::offline::blobs
