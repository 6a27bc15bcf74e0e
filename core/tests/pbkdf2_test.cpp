/*
 * Checks PBKDF2 with HMAC-SHA-256 against published vectors and OpenSSL, then its limits and the
 * properties that follow from its definition. Most tests go through derive_hex, which turns a
 * derived key or an error into one comparable string; those about limits call the function
 * directly to see which of the two came back.
 */
#include "kesto/core/pbkdf2.hpp"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kesto/core/bytes.hpp"
#include "kesto/core/sha256.hpp"

namespace kesto::core {
namespace {

std::string derive_hex(std::string_view password, std::string_view salt, std::uint32_t iterations,
                       std::size_t key_length) {
  const auto key = pbkdf2_hmac_sha256(text_bytes(password), text_bytes(salt), iterations, key_length);
  // The prefix keeps an unexpected error from matching any expected key, since a hex text cannot
  // start with "error: ".
  return key ? hex_lower(*key) : "error: " + key.error();
}

TEST(Pbkdf2HmacSha256, PublishedVectors) {
  using namespace std::string_view_literals;
  // Password and salt are views so that the last case keeps its embedded zero byte: "pass\0word"sv
  // has 9 characters, while a plain C string would end after 4. The key is in hex, two digits for
  // each byte of key_length.
  struct Case {
    std::string_view password;
    std::string_view salt;
    std::uint32_t iterations;
    std::size_t key_length;
    const char* key;
  };
  const Case cases[] = {
      // RFC 7914, section 11.
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd"
       "509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d07"
       "8478f62b397f33c8d"},
      // The common "password" / "salt" set.
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {"pass\0word"sv, "sa\0lt"sv, 4096, 16, "89b69d0516f829893c696226650a8687"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_hex(c.password, c.salt, c.iterations, c.key_length), c.key)
        << c.password << " / " << c.salt << " / " << c.iterations;
  }
}

TEST(Pbkdf2HmacSha256, MatchesOpenSsl) {
  std::mt19937 gen(11);
  // Captures the generator by reference, so successive calls continue one sequence and password
  // and salt differ. The texts may hold any byte value, zero included.
  const auto random_text = [&gen](std::size_t n) {
    std::string text(n, '\0');
    for (auto& ch : text) ch = static_cast<char>(gen());
    return text;
  };
  for (std::size_t password_length : {0, 1, 32, 64, 65, 150}) {
    // PBKDF2 appends a 4-byte block number to the salt, so 60 and 124 bytes fill exactly one and
    // two 64-byte hash blocks, and 59 and 61 lie on either side.
    for (std::size_t salt_length : {0, 16, 59, 60, 61, 124, 200}) {
      // One block of output is 32 bytes: 33 needs a second block, and 100 takes three whole blocks
      // and 4 bytes of a fourth.
      for (std::size_t key_length : {1, 31, 32, 33, 64, 100}) {
        const std::string password = random_text(password_length), salt = random_text(salt_length);
        // Between 1 and 5 iterations; 1 covers the case where nothing is chained.
        const std::uint32_t iterations = 1 + gen() % 5;
        std::vector<std::uint8_t> expected(key_length);
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key_length), expected.data());
        EXPECT_EQ(derive_hex(password, salt, iterations, key_length), hex_lower(expected))
            << "password " << password_length << ", salt " << salt_length << ", key " << key_length;
      }
    }
  }
}

TEST(Pbkdf2HmacSha256, ChecksItsLimitsInOrder) {
  struct Case {
    std::uint32_t iterations;
    std::size_t key_length;
    const char* error;  // nullptr: accepted
  };
  // Where both arguments are out of range, the iteration error wins, as for {0, 2000}. The length
  // 2^40 must be refused before memory is reserved for it, and it must not be narrowed: its low 32
  // bits are 0, which would produce the "at least 1" message instead.
  const Case cases[] = {
      {0, 0, "PBKDF2 iterations must be at least 1"},
      {0, 2000, "PBKDF2 iterations must be at least 1"},
      {10'000'001, 0, "PBKDF2 iterations exceeds safe limit (10000000)"},
      {4'294'967'295u, 32, "PBKDF2 iterations exceeds safe limit (10000000)"},
      {1, 0, "PBKDF2 derived key length must be at least 1"},
      {1, 1025, "PBKDF2 derived key length exceeds safe limit (1024)"},
      {1, std::size_t{1} << 40, "PBKDF2 derived key length exceeds safe limit (1024)"},
      {1, 1024, nullptr},
      {1, 1, nullptr},
  };
  for (const auto& c : cases) {
    // Empty password and salt are valid input, so only the two numbers decide the outcome.
    const auto key = pbkdf2_hmac_sha256({}, {}, c.iterations, c.key_length);
    if (c.error) {
      ASSERT_FALSE(key.has_value()) << c.iterations << " / " << c.key_length;
      EXPECT_EQ(key.error(), c.error);
    } else {
      ASSERT_TRUE(key.has_value()) << c.iterations << " / " << c.key_length << ": " << key.error();
      EXPECT_EQ(key->size(), c.key_length);
    }
  }
}

TEST(Pbkdf2HmacSha256, AcceptsTheLargestIterationCount) {
  // The limit itself is accepted. A key of 1 byte needs a single block, so the long iteration runs
  // only once.
  const auto key = pbkdf2_hmac_sha256(text_bytes("p"), text_bytes("s"), pbkdf2_max_iterations, 1);
  ASSERT_TRUE(key.has_value()) << key.error();
  EXPECT_EQ(key->size(), 1u);
}

// The last block contributes only the bytes still missing: a shorter key is a
// prefix of a longer one.
TEST(Pbkdf2HmacSha256, ShorterKeysArePrefixes) {
  // 96 bytes are exactly three blocks, or 192 hex digits. A key of 33 bytes must equal the first
  // 66 digits.
  const std::string full = derive_hex("password", "salt", 3, 96);
  for (std::size_t key_length : {1, 31, 32, 33, 63, 64, 65, 95}) {
    EXPECT_EQ(derive_hex("password", "salt", 3, key_length), full.substr(0, 2 * key_length)) << key_length;
  }
}

TEST(Pbkdf2HmacSha256, HashesAPasswordLongerThanOneBlock) {
  // One byte more than the 64-byte block of SHA-256. HMAC then uses the digest of the key in its
  // place, so the password and its raw 32-byte digest must derive the same key.
  const std::string long_password(65, 'x');
  const Sha256Digest digest = sha256_digest(long_password);
  // The size is passed explicitly because a digest may contain zero bytes.
  const std::string digest_text(reinterpret_cast<const char*>(digest.data()), digest.size());
  EXPECT_EQ(derive_hex(long_password, "salt", 2, 32), derive_hex(digest_text, "salt", 2, 32));
}

TEST(Pbkdf2HmacSha256, UsesTheExactBytesOfTheText) {
  // "é" composed (U+00E9) and decomposed (e, U+0301).
  EXPECT_NE(derive_hex("caf\xc3\xa9", "salt", 2, 32), derive_hex("cafe\xcc\x81", "salt", 2, 32));
  // A leading space counts as well: the password is not trimmed.
  EXPECT_NE(derive_hex(" password", "salt", 2, 32), derive_hex("password", "salt", 2, 32));
}

}  // namespace
}  // namespace kesto::core
