#pragma once
// PBKDF2 (RFC 8018) with HMAC-SHA256 as the pseudo-random function.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kesto/core/result.hpp"

namespace kesto::core {

// Bounds on the time and memory one derivation may take.
inline constexpr std::uint32_t pbkdf2_max_iterations = 10'000'000;
inline constexpr std::size_t pbkdf2_max_key_length = 1024;

// The derived key of exactly `key_length` bytes, or the first failed check:
// iterations at least 1 and at most the limit, then the key length likewise.
Result<std::vector<std::uint8_t>> pbkdf2_hmac_sha256(std::span<const std::uint8_t> password,
                                                     std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                                     std::size_t key_length);

}  // namespace kesto::core
