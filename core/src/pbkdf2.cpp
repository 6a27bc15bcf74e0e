#include "kesto/core/pbkdf2.hpp"

#include <algorithm>
#include <string>

#include "kesto/core/hmac.hpp"

namespace kesto::core {

namespace {

void store_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// T of one block: U1 is the MAC of salt || counter, each later U the MAC of
// the one before, all XORed together. A MAC of a 32-byte U costs exactly two
// compressions: U and its padding form one block after the inner state, the
// inner digest and the same padding one block after the outer state.
Sha256Digest derive_block(const HmacKeyState& key, std::span<const std::uint8_t> salt_and_counter,
                          std::uint32_t iterations) {
  Sha256Digest sum = key.mac(salt_and_counter);
  std::array<std::uint8_t, sha256_block_size> block{};
  std::ranges::copy(sum, block.begin());
  block[32] = 0x80;
  block[62] = 0x03;  // bit length of 64 + 32 bytes: 768

  for (std::uint32_t j = 2; j <= iterations; ++j) {
    Sha256State state = key.inner;
    sha256_compress(state, block);
    std::ranges::copy(sha256_state_bytes(state), block.begin());
    state = key.outer;
    sha256_compress(state, block);
    const Sha256Digest u = sha256_state_bytes(state);
    std::ranges::copy(u, block.begin());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] ^= u[i];
  }
  return sum;
}

}  // namespace

Result<std::vector<std::uint8_t>> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                                     std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                                     std::size_t key_length) {
  if (iterations == 0) return fail("PBKDF2 iterations must be at least 1");
  if (iterations > pbkdf2_max_iterations) {
    return fail("PBKDF2 iterations exceeds safe limit (" + std::to_string(pbkdf2_max_iterations) + ")");
  }
  if (key_length == 0) return fail("PBKDF2 derived key length must be at least 1");
  if (key_length > pbkdf2_max_key_length) {
    return fail("PBKDF2 derived key length exceeds safe limit (" + std::to_string(pbkdf2_max_key_length) + ")");
  }

  const HmacKeyState key = hmac_sha256(password);
  std::vector<std::uint8_t> salt_and_counter(salt.size() + 4);
  std::ranges::copy(salt, salt_and_counter.begin());

  std::vector<std::uint8_t> derived(key_length);
  constexpr std::size_t block_bytes = 32;
  for (std::size_t offset = 0, index = 1; offset < key_length; offset += block_bytes, ++index) {
    store_be32(salt_and_counter.data() + salt.size(), static_cast<std::uint32_t>(index));
    const Sha256Digest t = derive_block(key, salt_and_counter, iterations);
    std::copy_n(t.begin(), std::min(block_bytes, key_length - offset), derived.data() + offset);
  }
  return derived;
}

}  // namespace kesto::core
