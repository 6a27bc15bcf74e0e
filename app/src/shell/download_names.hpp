#pragma once
// The names a download is saved under. A suggested name comes from the
// page or from a server and is never trusted: only its last path part is
// kept, with control characters and ill-formed UTF-8 replaced, no leading
// dots or spaces, and at most kMaxDownloadNameBytes bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace kesto::app {

inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// The name given to a download whose suggested name leaves nothing.
inline constexpr std::string_view kDefaultDownloadName = "تنزيل";

std::string safe_download_name(std::string_view suggested);

// The n-th name to try for `name`: the name itself for 0, then
// "name (1).ext", "name (2).ext", ...
std::string numbered_download_name(std::string_view name, unsigned n);

}  // namespace kesto::app
