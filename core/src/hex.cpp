/*
 * Writes each byte as two lowercase hex digits, high half first: 0x0f becomes "0f", and no bytes
 * give empty text.
 */
#include "kesto/core/hex.hpp"

namespace kesto::core {

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace kesto::core
