/*
 * Turns a request path into the embedded file to send, along with its content type. serve_asset
 * cleans the path, looks candidates up in the AssetTable and decodes the first entry found;
 * content_type_for then picks the type from the served path and the decoded bytes. Nothing is kept
 * between calls.
 */
#include "assets/asset_server.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace kesto::app {
namespace {

struct ByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ByExtension, 6> kExtensions{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
    {".ico", "image/vnd.microsoft.icon"},
}};

struct ByMagic {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

// Images and fonts the application ships, recognised by their signature.
constexpr std::array<ByMagic, 9> kSignatures{{
    {0, "\x89PNG\r\n\x1a\n", "image/png"},
    {0, "wOF2", "font/woff2"},
    {0, "wOFF", "font/woff"},
    {0, "\xff\xd8\xff", "image/jpeg"},
    {0, "GIF87a", "image/gif"},
    {0, "GIF89a", "image/gif"},
    {8, "WEBP", "image/webp"},
    {0, std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
    {0, "OTTO", "font/otf"},
}};

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The size test comes first so that memcmp stays inside short content: "WEBP" at offset 8 needs 12
// bytes, so an 11-byte file simply does not match.
bool starts_with_at(std::span<const std::uint8_t> content, std::size_t offset, std::string_view magic) {
  return content.size() >= offset + magic.size() && std::memcmp(content.data() + offset, magic.data(), magic.size()) == 0;
}

}  // namespace

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> content) {
  for (const auto& rule : kExtensions)
    if (ends_with(path, rule.extension)) return rule.type;
  // A rule away from offset 0 also needs "RIFF" at the start, because WebP is a RIFF container
  // whose form name follows a 4-byte size.
  for (const auto& rule : kSignatures)
    if (starts_with_at(content, rule.offset, rule.magic) && (rule.offset == 0 || starts_with_at(content, 0, "RIFF")))
      return rule.type;
  return "application/octet-stream";
}

ServedAsset serve_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.starts_with('/')) path.remove_prefix(1);
  const std::string base = path.empty() ? std::string("index.html") : std::string(path);

  const AssetEntry* entry = nullptr;
  // For "/clients/5?tab=a" the base is "clients/5", so the lookups are "/clients/5",
  // "/clients/5.html", "/clients/5/index.html" and "/index.html". Table paths carry the leading
  // slash, hence it is put back here.
  for (const std::string& candidate : {"/" + base, "/" + base + ".html", "/" + base + "/index.html", std::string("/index.html")}) {
    entry = table.find(candidate);
    if (entry != nullptr) break;
  }
  ServedAsset served;
  if (entry == nullptr) return served;  // a table without an entry page
  served.path = std::string(entry->path);
  served.body = table.decode(*entry).value_or(std::vector<std::uint8_t>{});
  // The type follows the path found, not the one asked for: a route that fell back to
  // "/index.html" is sent as text/html.
  served.content_type = std::string(content_type_for(served.path, served.body));
  return served;
}

}  // namespace kesto::app
