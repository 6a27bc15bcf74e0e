#include "config/app_context.hpp"

#include <charconv>
#include <regex>
#include <stdexcept>
#include <string>

#include "config/app_identity.hpp"

namespace kesto::app {
namespace {

constexpr WindowConfig kMainWindow{
    .label = "main",
    .content = "index.html",
    .title = "كستو — نقاط البيع والمحاسبة",
    .width = 1366,
    .height = 820,
    .min_width = 1024,
    .min_height = 680,
    .maximized = true,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .fullscreen = false,
    .focused = true,
    .visible = true,
    .decorations = true,
    .private_browsing = false,
};

constexpr std::string_view kDevUrl = "http://localhost:4200";

// scheme "://" host [":" port] [path]
bool valid_url(std::string_view url) {
  static const std::regex pattern(R"(^[a-z][a-z0-9+.-]*://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/.*)?$)");
  return std::regex_match(url.begin(), url.end(), pattern);
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version{};
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    // No leading zeros, digits only.
    if (p == end || (*p == '0' && p + 1 != end && p[1] != '.')) return std::nullopt;
    const auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  return version;
}

AppContext build_app_context(AssetTable assets) {
  if (!valid_url(kDevUrl)) throw std::runtime_error("invalid development server address " + std::string(kDevUrl));
  const auto version = parse_semantic_version(kVersion);
  if (!version) throw std::runtime_error("invalid version " + std::string(kVersion));
  try {
    (void)std::regex(std::string(kMainWindow.label));
  } catch (const std::regex_error& error) {
    throw std::runtime_error(std::string("invalid window label pattern: ") + error.what());
  }
  return AppContext{
      .config =
          AppConfig{
              .product_name = kProductName,
              .version = kVersion,
              .identifier = kAppIdentifier,
              .window = kMainWindow,
              .dev_url = kDevUrl,
              .frontend_dist = "../frontend/dist/kesto/browser",
              .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                               "icons/icon.ico"},
          },
      .package =
          PackageInfo{
              .name = kProductName,
              .version = *version,
              .version_text = kVersion,
              .authors = "Kesto",
              .description = "تطبيق كستو لسطح المكتب — نقاط البيع والمحاسبة الشاملة",
              .package_name = "kesto_desktop",
          },
      .permissions = allowed_shell_commands(),
      .assets = assets,
  };
}

}  // namespace kesto::app
