/*
 * Checks base64_decode from three sides: random bytes sent through the encoder and back, fixed
 * pairs of text and bytes, and malformed texts with the exact error each must give. The refusals
 * matter as much as the decoding, since just one spelling of any byte string may be accepted.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "kesto/core/bytes.hpp"
#include "kesto/offline/db/base64.hpp"

namespace kesto::offline::db {
namespace {

TEST(Base64Decode, ReadsBackWhatTheEncoderWroteForEveryTailLength) {
  // The fixed seed gives the same bytes on every run. Lengths 0 to 199 cover each remainder modulo
  // 3, and so no padding, "==" and "=".
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 200; ++length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    const auto decoded = base64_decode(base64_encode(core::text_bytes(bytes)));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    ASSERT_EQ(*decoded, bytes) << "length " << length;
  }
}

TEST(Base64Decode, DecodesKnownTexts) {
  // The expected bytes are std::string because one of them is a single NUL. "+/+/" is 62, 63, 62,
  // 63, which packs into FB FF BF.
  const struct {
    std::string_view text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      // RFC 4648, section 10
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"AA==", std::string(1, '\0')},
      {"/w==", "\xFF"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"+/+/", "\xFB\xFF\xBF"},
  };
  for (const auto& c : cases) {
    const auto decoded = base64_decode(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
}

TEST(Base64Decode, RefusesEveryNonCanonicalFormWithItsReason) {
  // Symbols are reported as unsigned decimal bytes, so "\xC3" is 195. In "QUJDRB==" the B is
  // 000001, of which only the top two bits belong to the data; the rest must be zero, so A is the
  // canonical symbol there.
  const struct {
    std::string_view text;
    std::string_view reason;
  } cases[] = {
      // symbols outside the standard alphabet, wherever they stand
      {"QUJ!", "Invalid symbol 33, offset 3."},
      {"QU!D", "Invalid symbol 33, offset 2."},
      {"!UJDR", "Invalid symbol 33, offset 0."},
      {"QUJD-A==", "Invalid symbol 45, offset 4."},
      {"QUJD_w==", "Invalid symbol 95, offset 4."},
      {"QUJ\xC3", "Invalid symbol 195, offset 3."},
      {"QU JD", "Invalid symbol 32, offset 2."},
      // a stray last byte is named before an earlier bad symbol
      {"!AAA!", "Invalid symbol 33, offset 4."},
      {"QUJDRA==\n", "Invalid symbol 10, offset 8."},
      // padding in the wrong place
      {"====", "Invalid symbol 61, offset 0."},
      {"A===", "Invalid symbol 61, offset 1."},
      {"AA=A", "Invalid symbol 61, offset 2."},
      {"AA==AA==", "Invalid symbol 61, offset 2."},
      {"AA===", "Invalid symbol 61, offset 2."},
      {"QUJDR===", "Invalid symbol 61, offset 5."},
      // one symbol cannot carry a byte
      {"A", "Invalid input length: 1"},
      {"QUJDR", "Invalid input length: 5"},
      // missing or short padding
      {"AA", "Invalid padding"},
      {"AAA", "Invalid padding"},
      {"AA=", "Invalid padding"},
      {"QUJDRA", "Invalid padding"},
      // bits beyond the data set in the last symbol
      {"AB==", "Invalid last symbol 66, offset 1."},
      {"/x==", "Invalid last symbol 120, offset 1."},
      {"AAB=", "Invalid last symbol 66, offset 2."},
      {"QUJDRB==", "Invalid last symbol 66, offset 5."},
  };
  for (const auto& c : cases) {
    const auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    // Comparing the whole message also pins which rule wins when a text breaks several.
    EXPECT_EQ(decoded.error(), c.reason) << c.text;
  }
}

}  // namespace
}  // namespace kesto::offline::db
