#pragma once
// Data for the print tests: a byte pattern that shows a lost, repeated or
// reordered slice, and a plain Base64 encoder for PDF documents.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::app::testing_support {

inline std::vector<std::uint8_t> byte_pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 13 + i / 509) & 0xff);
  return bytes;
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::string base64(std::string_view bytes) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto b = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    const unsigned bits = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kLetters[(bits >> 18) & 63];
    out += kLetters[(bits >> 12) & 63];
    out += i + 1 < bytes.size() ? kLetters[(bits >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kLetters[bits & 63] : '=';
  }
  return out;
}

}  // namespace kesto::app::testing_support
