#pragma once
// The per-launch invoke key: 16 bytes from the operating system's random
// source. Every message from the page must carry it; the shell refuses
// the others.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::app {

class InvokeKey {
 public:
  static Result<InvokeKey> draw();
  static InvokeKey from_bytes(const std::array<std::uint8_t, 16>& bytes) { return InvokeKey(bytes); }

  // 32 lower-case hexadecimal digits, as the page sends it back.
  const std::string& text() const { return text_; }

  // Compares in time independent of where the texts differ.
  bool matches(std::string_view candidate) const;

 private:
  explicit InvokeKey(const std::array<std::uint8_t, 16>& bytes);
  std::string text_;
};

}  // namespace kesto::app
