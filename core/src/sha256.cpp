/*
 * Computes SHA-256 digests, either of a whole message or onward from a saved state. The message
 * overloads funnel into the one that takes a state, which compresses the whole blocks and then
 * pads the tail. Block work goes through one function pointer picked by chosen_compress, the only
 * thing kept between calls.
 */
#include "kesto/core/sha256.hpp"

#include <cstring>

#include "kesto/core/bytes.hpp"

#include "sha256_compress.hpp"

namespace kesto::core {

namespace {

using CompressFunction = void (*)(Sha256State&, const std::uint8_t*, std::size_t);

CompressFunction chosen_compress() {
  // The CPU is probed once, on first use; a local static is initialised thread-safely and later
  // calls reuse the pointer.
  static const CompressFunction chosen =
      detail::sha256_hardware_available() ? detail::sha256_compress_hardware : detail::sha256_compress_portable;
  return chosen;
}

void store_be64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

}  // namespace

bool sha256_uses_hardware() { return chosen_compress() == detail::sha256_compress_hardware; }

void sha256_compress(Sha256State& state, std::span<const std::uint8_t> blocks) {
  // The division rounds down, so bytes after the last whole block are not hashed.
  chosen_compress()(state, blocks.data(), blocks.size() / sha256_block_size);
}

Sha256Digest sha256_state_bytes(const Sha256State& state) {
  Sha256Digest bytes;
  for (std::size_t i = 0; i < state.size(); ++i) {
    bytes[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
    bytes[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
    bytes[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
    bytes[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
  }
  return bytes;
}

// compressed_bytes must be the number of bytes already folded into state, a multiple of the block
// size; it only feeds the length field.
Sha256Digest sha256_digest(Sha256State state, std::uint64_t compressed_bytes, std::span<const std::uint8_t> rest) {
  const CompressFunction compress = chosen_compress();
  const std::size_t whole = rest.size() / sha256_block_size;
  compress(state, rest.data(), whole);

  // The tail, 0x80, zeros and the 64-bit bit length: one block when the tail
  // leaves room for nine more bytes, else two.
  const std::size_t tail = rest.size() - whole * sha256_block_size;
  std::uint8_t final_blocks[2 * sha256_block_size] = {};
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (tail > 0) std::memcpy(final_blocks, rest.data() + whole * sha256_block_size, tail);
  final_blocks[tail] = 0x80;
  // A tail of 55 gives 64 and fits one block; 56 gives 65, so the length lands at offset 120 of
  // two blocks.
  const std::size_t final_count = tail + 9 <= sha256_block_size ? 1 : 2;
  const std::uint64_t bit_length = (compressed_bytes + rest.size()) * 8;
  store_be64(final_blocks + final_count * sha256_block_size - 8, bit_length);
  compress(state, final_blocks, final_count);
  return sha256_state_bytes(state);
}

Sha256Digest sha256_digest(std::span<const std::uint8_t> message) {
  return sha256_digest(sha256_initial_state, 0, message);
}

Sha256Digest sha256_digest(std::string_view message) { return sha256_digest(text_bytes(message)); }

std::string sha256_hex(std::string_view message) { return hex_lower(sha256_digest(message)); }

}  // namespace kesto::core
