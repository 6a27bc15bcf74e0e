#pragma once
// Reading and writing UTF-8 one code point at a time (ICU's macros);
// ill-formed input reads as U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

namespace kesto::core::detail {

inline constexpr char32_t replacement_character = 0xFFFD;

// The code point that starts at `index`; `index` moves past it.
inline char32_t next_code_point(std::string_view text, std::size_t& index) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(index);
  UChar32 c;
  U8_NEXT(bytes, i, static_cast<std::int32_t>(text.size()), c);
  index = static_cast<std::size_t>(i);
  return c < 0 ? replacement_character : static_cast<char32_t>(c);
}

// The code point that ends at `index`; `index` moves to its start.
inline char32_t previous_code_point(std::string_view text, std::size_t& index) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(index);
  UChar32 c;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"  // inside ICU's macro
  U8_PREV(bytes, 0, i, c);
#pragma GCC diagnostic pop
  index = static_cast<std::size_t>(i);
  return c < 0 ? replacement_character : static_cast<char32_t>(c);
}

inline void append_utf8(std::string& out, char32_t c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
  out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace kesto::core::detail
