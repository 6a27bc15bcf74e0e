#pragma once
// The compiled-in application context: configuration, the window `main`,
// package information, the shell permission table and the embedded files.
// Built once per launch on the start-up thread; nothing is read from disk
// or the environment.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "assets/asset_table.hpp"
#include "config/permissions.hpp"

namespace kesto::app {

struct WindowConfig {
  std::string_view label;
  std::string_view content;  // the entry page within the embedded origin
  std::string_view title;
  int width, height;          // inner size, logical pixels
  int min_width, min_height;  // no maximum
  bool maximized;
  bool resizable, maximizable, minimizable, closable;
  bool fullscreen, focused, visible, decorations;
  bool private_browsing;  // off: web storage persists between runs
};

struct SemanticVersion {
  unsigned major, minor, patch;
};

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view version_text;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  WindowConfig window;
  std::string_view dev_url;       // development builds only
  std::string_view frontend_dist;
  std::array<std::string_view, 5> bundle_icons;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::span<const ShellPermission> permissions;
  AssetTable assets;
};

// Throws std::runtime_error when one of the fixed values does not parse
// (the development address, the version, the window label pattern).
AppContext build_app_context(AssetTable assets);

// "1.1.38" -> {1, 1, 38}; nothing for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace kesto::app
