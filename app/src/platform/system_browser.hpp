#pragma once
// Opens an address in the user's browser through xdg-open, started with an
// argument vector (never a shell) and reaped when it ends.

#include <string>

namespace kesto::app {

void open_in_system_browser(const std::string& uri);

}  // namespace kesto::app
