#pragma once
// Where downloads are written and how a finished one gets its name. A
// download is written to a temporary file of its own beside its final
// place and moved there only once complete, under the first name not yet
// taken; nothing already in the folder is ever replaced or followed.

#include <filesystem>
#include <optional>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::app {

// The user's download folder: the XDG download folder when one is set
// (and is not the home folder itself, as a disabled one is), else
// $HOME/Downloads.
Result<std::filesystem::path> download_folder(std::optional<std::filesystem::path> xdg_download,
                                              std::optional<std::filesystem::path> home);

// Creates `folder` when missing and, inside it, an empty temporary file
// for one download (created exclusively, mode 0600).
Result<std::filesystem::path> create_download_temp(const std::filesystem::path& folder);

// Moves the finished `temp` to `folder`/`name`, or the first free one of
// "name (1).ext", "name (2).ext", ...: the path it now has.
Result<std::filesystem::path> publish_download(const std::filesystem::path& temp, const std::filesystem::path& folder,
                                               std::string_view name);

}  // namespace kesto::app
