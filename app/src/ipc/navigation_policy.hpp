#pragma once
// Where the web view may go. The page stays on the embedded origin; links
// to the outside world that the user follows open in the system's browser;
// everything else is blocked.

#include <string_view>

namespace kesto::app {

inline constexpr std::string_view kAppOrigin = "kesto://app";

enum class Navigation {
  stay,             // load it in the web view
  system_browser,   // open it outside, load nothing
  block,
};

// `new_window`: the page asked for another window (target=_blank,
// window.open); `user_gesture`: the user clicked or typed for it.
Navigation classify_navigation(std::string_view uri, bool new_window, bool user_gesture);

// kesto://app, kesto://app/..., kesto://app?..., kesto://app#...
bool is_app_uri(std::string_view uri);

}  // namespace kesto::app
