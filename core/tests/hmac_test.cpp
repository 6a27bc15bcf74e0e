/*
 * Checks HMAC-SHA-256 against the published RFC vectors, compared as lowercase hex, and against
 * OpenSSL on pseudo-random keys and messages, compared as raw digests. In both, the key goes to
 * hmac_sha256 first and mac() then takes the message.
 */
#include "kesto/core/hmac.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kesto/core/bytes.hpp"

namespace kesto::core {
namespace {

// The round brackets select the constructor taking a count and a value; braces would ask for a
// list of elements.
std::vector<std::uint8_t> repeated(std::uint8_t byte, std::size_t n) { return std::vector<std::uint8_t>(n, byte); }

// Copies the text, so the returned bytes do not depend on the lifetime of the view.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  const auto span = text_bytes(text);
  return {span.begin(), span.end()};
}

// RFC 4231, test cases 1 to 7 (case 5 compares the first 16 bytes only).
TEST(HmacSha256, Rfc4231) {
  std::vector<std::uint8_t> counting_key;
  for (std::uint8_t b = 1; b <= 25; ++b) counting_key.push_back(b);
  struct Case {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    std::string mac;
  };
  const Case cases[] = {
      {repeated(0x0b, 20), bytes_of("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {repeated(0xaa, 20), repeated(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting_key, repeated(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {repeated(0x0c, 20), bytes_of("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {repeated(0xaa, 131), bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {repeated(0xaa, 131),
       bytes_of("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
                "to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string mac = hex_lower(hmac_sha256(cases[i].key).mac(cases[i].data));
    // Cuts the computed text to the length of the expected one. Case 5 lists 32 hex digits, which
    // are 16 bytes; the others list all 64 digits.
    EXPECT_EQ(mac.substr(0, cases[i].mac.size()), cases[i].mac) << "test case " << i + 1;
  }
}

// Keys of 63, 64 and 65 bytes sit on the block size: only the last is hashed.
TEST(HmacSha256, MatchesOpenSslAcrossKeyAndMessageLengths) {
  // The fixed seed makes each run use the same keys and messages, so a failure can be repeated.
  std::mt19937 gen(7);
  for (std::size_t key_length : {0, 1, 31, 32, 63, 64, 65, 100, 200}) {
    // SHA-256 padding needs at least 9 bytes, so 55 bytes still fit a 64-byte block and 56 spill
    // into another. The key block hashed before the message is itself 64 bytes and does not shift
    // these limits.
    for (std::size_t message_length : {0, 1, 55, 56, 63, 64, 65, 128, 300}) {
      std::vector<std::uint8_t> key(key_length), message(message_length);
      for (auto& b : key) b = static_cast<std::uint8_t>(gen());
      for (auto& b : message) b = static_cast<std::uint8_t>(gen());
      Sha256Digest expected;
      unsigned expected_length = 0;
      const std::uint8_t no_key = 0;  // OpenSSL refuses a null key pointer, even for an empty key
      // Writes the 32-byte result straight into expected, which is sized for a SHA-256 digest.
      HMAC(EVP_sha256(), key.empty() ? &no_key : key.data(), static_cast<int>(key.size()), message.data(),
           message.size(), expected.data(), &expected_length);
      EXPECT_EQ(hmac_sha256(key).mac(message), expected) << "key " << key_length << ", message " << message_length;
    }
  }
}

}  // namespace
}  // namespace kesto::core
