#pragma once
// The two implementations of the SHA-256 block compression. sha256_compress
// picks one at run time; tests run both.

#include <cstddef>
#include <cstdint>

#include "kesto/core/sha256.hpp"

namespace kesto::core::detail {

extern const std::uint32_t sha256_round_constants[64];

// Plain C++; runs everywhere.
void sha256_compress_portable(Sha256State& state, const std::uint8_t* blocks, std::size_t block_count);

// x86-64 SHA extensions; call only when sha256_hardware_available().
void sha256_compress_hardware(Sha256State& state, const std::uint8_t* blocks, std::size_t block_count);
bool sha256_hardware_available();

}  // namespace kesto::core::detail
