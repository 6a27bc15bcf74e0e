/*
 * Computes HMAC-SHA-256 with the key processed once: hmac_sha256 stores the states after the inner
 * and outer padded key blocks, and mac resumes from them for each message.
 */
#include "kesto/core/hmac.hpp"

#include <algorithm>

namespace kesto::core {

namespace {

Sha256State state_after_padded_key(const std::array<std::uint8_t, sha256_block_size>& key_block, std::uint8_t pad) {
  std::array<std::uint8_t, sha256_block_size> block;
  std::ranges::transform(key_block, block.begin(),
                         [pad](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ pad); });
  Sha256State state = sha256_initial_state;
  sha256_compress(state, block);
  return state;
}

}  // namespace

HmacKeyState hmac_sha256(std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, sha256_block_size> key_block{};
  // A key longer than a block is replaced by its digest; a shorter one keeps the zeros already in
  // key_block as padding.
  if (key.size() > sha256_block_size) {
    const Sha256Digest digest = sha256_digest(key);
    std::ranges::copy(digest, key_block.begin());
  } else {
    std::ranges::copy(key, key_block.begin());
  }
  return {state_after_padded_key(key_block, 0x36), state_after_padded_key(key_block, 0x5c)};
}

Sha256Digest HmacKeyState::mac(std::span<const std::uint8_t> message) const {
  // The block size accounts for the key block already compressed, which the final length padding
  // must include.
  const Sha256Digest inner_digest = sha256_digest(inner, sha256_block_size, message);
  return sha256_digest(outer, sha256_block_size, inner_digest);
}

}  // namespace kesto::core
