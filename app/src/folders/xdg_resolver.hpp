#pragma once
// The path resolver of this platform: $XDG_CONFIG_HOME (default
// $HOME/.config) and $XDG_DATA_HOME (default $HOME/.local/share), each
// joined with the application identifier. Relative values are ignored, as
// the XDG base-directory rules say. The environment is read at each call.

#include <string>

#include "folders/app_folders.hpp"

namespace kesto::app {

PathResolver xdg_path_resolver(std::string identifier);

}  // namespace kesto::app
