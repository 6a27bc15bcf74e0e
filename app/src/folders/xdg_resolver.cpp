/*
 * Builds a resolver that owns its copy of the identifier and looks up the folder in the
 * environment, first in the XDG variable, then under HOME.
 */
#include "folders/xdg_resolver.hpp"

#include <cstdlib>
#include <optional>
#include <utility>

namespace kesto::app {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset.
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

PathResolver xdg_path_resolver(std::string identifier) {
  return [identifier = std::move(identifier)](FolderKind kind) -> Result<std::filesystem::path> {
    const bool config = kind == FolderKind::config;
    const char* variable = config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
    if (auto base = absolute_env(variable)) return *base / identifier;
    // With HOME=/home/u and identifier "shop", the data folder is /home/u/.local/share/shop.
    if (auto home = absolute_env("HOME")) return *home / (config ? ".config" : ".local/share") / identifier;
    return fail(std::string("neither ") + variable + " nor HOME is set to an absolute path");
  };
}

}  // namespace kesto::app
