/*
 * Checks the SHA-256 code against fixed digests and OpenSSL's own result, and the two block
 * compressors against one another. Random input comes from a seeded generator, so a failing case
 * repeats with the same bytes. The tests work down from whole messages to a state that the caller
 * compresses by hand and then passes on, and finish with the hex writer that the digest
 * comparisons go through.
 */
#include "kesto/core/sha256.hpp"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kesto/core/bytes.hpp"
#include "sha256_compress.hpp"

namespace kesto::core {
namespace {

// The C++ standard fixes the mt19937 sequence, so a seed gives the same bytes on any platform. The
// cast keeps the low eight bits of a draw.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  return bytes;
}

std::string openssl_hex(std::span<const std::uint8_t> data) {
  Sha256Digest digest;
  SHA256(data.data(), data.size(), digest.data());
  return hex_lower(digest);
}

TEST(Sha256, PublishedExamples) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The 56-byte message pushes the length field into a second block. The last one is exactly 15625
  // blocks of 64 bytes, so its padding fills a block of its own.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256_hex(c.message), c.digest) << "message of " << c.message.size() << " bytes";
    EXPECT_EQ(hex_lower(sha256_digest(text_bytes(c.message))), c.digest);
  }
}

// 55 bytes is the longest tail that fits one final block, 56 needs two; 63,
// 64 and 119/120 sit on the next boundaries.
TEST(Sha256, EveryLengthAroundThePaddingBoundaries) {
  const auto data = random_bytes(200, 1);
  for (std::size_t n = 0; n <= data.size(); ++n) {
    const std::span<const std::uint8_t> message(data.data(), n);
    EXPECT_EQ(hex_lower(sha256_digest(message)), openssl_hex(message)) << n << " bytes";
  }
}

TEST(Sha256, ResumesFromACompressedPrefix) {
  const auto data = random_bytes(300, 2);
  const std::string whole = hex_lower(sha256_digest(data));
  // 300 bytes hold four whole blocks, so the prefix runs from 0 to 256 bytes and the last round
  // leaves a tail of 44. With 0 blocks the compressor gets an empty span and must leave the state
  // as it was.
  for (std::size_t blocks = 0; blocks <= data.size() / sha256_block_size; ++blocks) {
    Sha256State state = sha256_initial_state;
    const std::size_t prefix = blocks * sha256_block_size;
    sha256_compress(state, std::span(data.data(), prefix));
    // The prefix length is passed beside the state because SHA-256 padding ends with the bit
    // length of the whole message, not of the tail.
    EXPECT_EQ(hex_lower(sha256_digest(state, prefix, std::span(data).subspan(prefix))), whole)
        << blocks << " blocks compressed first";
  }
}

TEST(Sha256, HardwareAndPortableCompressionAgree) {
  if (!detail::sha256_hardware_available()) GTEST_SKIP() << "no SHA instructions on this processor";
  for (std::uint32_t seed = 0; seed < 64; ++seed) {
    // Five blocks in one call also test that the state is carried from block to block.
    const auto blocks = random_bytes(5 * sha256_block_size, 100 + seed);
    const auto words = random_bytes(32, 200 + seed);
    Sha256State portable;
    for (std::size_t i = 0; i < portable.size(); ++i) {
      // Builds a random starting state from big-endian words. Widening before the shift keeps the
      // top byte out of a signed int's sign bit.
      portable[i] = std::uint32_t{words[4 * i]} << 24 | std::uint32_t{words[4 * i + 1]} << 16 |
                    std::uint32_t{words[4 * i + 2]} << 8 | words[4 * i + 3];
    }
    Sha256State hardware = portable;
    detail::sha256_compress_portable(portable, blocks.data(), 5);
    detail::sha256_compress_hardware(hardware, blocks.data(), 5);
    EXPECT_EQ(portable, hardware) << "seed " << seed;
  }
}

TEST(Sha256, PortableCompressionMatchesThePublishedExample) {
  // "abc" padded to one block by hand.
  std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
  // The last eight bytes hold the message length in bits, big-endian: three bytes are 24 bits,
  // which fits in the final byte.
  block[63] = 24;
  Sha256State state = sha256_initial_state;
  detail::sha256_compress_portable(state, block, 1);
  EXPECT_EQ(hex_lower(sha256_state_bytes(state)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HexLower, WritesTwoLowerCaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0xab, 0xff};
  EXPECT_EQ(hex_lower(bytes), "00abff");
  EXPECT_EQ(hex_lower({}), "");
}

}  // namespace
}  // namespace kesto::core
