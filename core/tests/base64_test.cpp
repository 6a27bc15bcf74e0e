/*
 * Checks Base64 encoding and strict decoding from three sides. Generated bytes are encoded,
 * compared with OpenSSL's output and decoded back, so that the two directions cannot agree on a
 * shared mistake. Fixed texts then pin down the decoder by itself, and malformed ones must fail
 * with an exact message. The decoder's result holds either the bytes or an error text, so each
 * test asserts which one it has before reading it.
 */
#include "kesto/core/base64.hpp"

#include <openssl/evp.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace kesto::core {
namespace {

std::string openssl_encode(const std::string& bytes) {
  // Four symbols for each started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // appends: 4 bytes need 4 * 2 + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  // The returned count leaves out the NUL, so this cuts it off.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

TEST(Base64, EncodesLikeOpensslAndDecodesBackForEveryTailLength) {
  // A fixed seed gives the same bytes on each run, so a failing length can be reproduced.
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 200; ++length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    const std::string text = base64_encode(bytes);
    ASSERT_EQ(text, openssl_encode(bytes)) << "length " << length;
    const auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    ASSERT_EQ(*decoded, bytes) << "length " << length;
  }
}

TEST(Base64, DecodesKnownTexts) {
  const struct {
    std::string_view text;
    // An owning string, so that a zero byte can be expected; built from a plain literal, "\0"
    // would end up empty.
    std::string bytes;
  } cases[] = {
      {"", ""},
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

// Messages are compared word for word. Symbols appear as unsigned byte values, so \xC3 is 195, and
// offsets count from 0. In "AB==" the B stands for 1, which sets one of the four bits left over
// after the single byte; accepting it would give "AA==" a second spelling.
TEST(Base64, RefusesEveryNonCanonicalFormWithItsReason) {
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
    EXPECT_EQ(decoded.error(), c.reason) << c.text;
  }
}

}  // namespace
}  // namespace kesto::core
