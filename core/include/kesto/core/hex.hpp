#pragma once
// Lower-case hexadecimal text of bytes.

#include <cstdint>
#include <span>
#include <string>

namespace kesto::core {

// Two characters per byte, high nibble first, from "0123456789abcdef".
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace kesto::core
