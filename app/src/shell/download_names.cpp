#include "shell/download_names.hpp"

#include "kesto/core/text.hpp"

namespace kesto::app {
namespace {

constexpr std::size_t kMaxExtensionBytes = 16;

// The length of the longest prefix of `text` (valid UTF-8) of at most
// `bytes` bytes that ends on a character boundary.
std::size_t utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text.size();
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return bytes;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Where the extension begins ("." included), or the size when there is none.
std::size_t extension_start(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  return dot;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  // Only the last path part, whichever separator the sender used.
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (const char c : suggested) name += is_control(static_cast<unsigned char>(c)) ? '_' : c;
  name = core::to_valid_utf8(name);

  const auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) return std::string(kDefaultDownloadName);
  name.erase(0, first);
  name.erase(name.find_last_not_of(' ') + 1);

  if (name.size() > kMaxDownloadNameBytes) {
    const auto dot = extension_start(name);
    const std::string_view extension =
        name.size() - dot <= kMaxExtensionBytes ? std::string_view(name).substr(dot) : std::string_view();
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    name = std::string(stem.substr(0, utf8_prefix(stem, kMaxDownloadNameBytes - extension.size()))) +
           std::string(extension);
  }
  return name;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const auto dot = extension_start(name);
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
}

}  // namespace kesto::app
