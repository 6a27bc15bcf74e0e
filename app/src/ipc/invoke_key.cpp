/*
 * Draws the key's bytes, keeps them only as text and compares candidates against that text.
 */
#include "ipc/invoke_key.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace kesto::app {

InvokeKey::InvokeKey(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const auto byte : bytes) {
    // High half first: 0x3a becomes "3a".
    text_ += kDigits[byte >> 4];
    text_ += kDigits[byte & 0x0f];
  }
}

Result<InvokeKey> InvokeKey::draw() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // May return fewer bytes than asked, so the loop continues after those already filled.
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(std::string("failed to draw the invoke key: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(n);
  }
  return InvokeKey(bytes);
}

bool InvokeKey::matches(std::string_view candidate) const {
  if (candidate.size() != text_.size()) return false;
  // Gathers the differences of all positions, so the loop has no early exit; only a wrong length
  // returns sooner.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < text_.size(); ++i)
    difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
  return difference == 0;
}

}  // namespace kesto::app
