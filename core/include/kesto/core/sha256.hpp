#pragma once
// SHA-256 (FIPS 180-4). The digest can be resumed from a state into which a
// whole number of 64-byte blocks has already been compressed, which is what
// HMAC uses to prepare its key once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kesto/core/hex.hpp"

namespace kesto::core {

using Sha256State = std::array<std::uint32_t, 8>;
using Sha256Digest = std::array<std::uint8_t, 32>;

inline constexpr std::size_t sha256_block_size = 64;

inline constexpr Sha256State sha256_initial_state = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// Compresses `blocks` (a whole number of 64-byte blocks) into `state`.
void sha256_compress(Sha256State& state, std::span<const std::uint8_t> blocks);

// The digest of a message whose first `compressed_bytes` (a multiple of 64)
// are already compressed into `state`, followed by `rest`.
Sha256Digest sha256_digest(Sha256State state, std::uint64_t compressed_bytes, std::span<const std::uint8_t> rest);

// The digest of a whole message.
Sha256Digest sha256_digest(std::span<const std::uint8_t> message);
Sha256Digest sha256_digest(std::string_view message);

// The lower-case hexadecimal digest of a whole message (64 characters).
std::string sha256_hex(std::string_view message);

// The eight state words written big-endian: the digest of a finished state.
Sha256Digest sha256_state_bytes(const Sha256State& state);

// True when the compression runs on the processor's SHA instructions.
bool sha256_uses_hardware();

}  // namespace kesto::core
