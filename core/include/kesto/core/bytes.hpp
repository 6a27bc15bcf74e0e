#pragma once
// The bytes of a text (its UTF-8 code units), without copying.

#include <cstdint>
#include <span>
#include <string_view>

namespace kesto::core {

inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kesto::core
