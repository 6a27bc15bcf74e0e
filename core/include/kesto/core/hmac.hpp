#pragma once
// HMAC-SHA256 (RFC 2104) with the key prepared once: the padded key blocks
// are compressed into an inner and an outer state that every message under
// that key starts from.

#include <cstdint>
#include <span>

#include "kesto/core/sha256.hpp"

namespace kesto::core {

struct HmacKeyState {
  Sha256State inner;
  Sha256State outer;

  // The MAC of `message` under the prepared key.
  Sha256Digest mac(std::span<const std::uint8_t> message) const;
};

// Prepares `key`; a key longer than one block is replaced by its digest first.
HmacKeyState hmac_sha256(std::span<const std::uint8_t> key);

}  // namespace kesto::core
