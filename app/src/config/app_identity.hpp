#pragma once
// Who the application is: fixed when the program is built.

#include <string_view>

namespace kesto::app {

inline constexpr std::string_view kProductName = "كستو لسطح المكتب";
inline constexpr std::string_view kAppIdentifier = "app.kesto.desktop";
inline constexpr std::string_view kVersion = "1.1.38";

}  // namespace kesto::app
