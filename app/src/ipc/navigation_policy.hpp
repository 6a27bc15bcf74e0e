#pragma once
// Where the page may go. The application's windows only ever show its own
// pages: the page's own address (and the documents it makes itself in
// frames: blank, blob and data documents) loads; a window it opens for its
// own address becomes a window of the application; outside addresses go to
// the system's browser, whether or not the user has just clicked, except a
// download, which is saved; everything else is blocked.

#include <string_view>

namespace kesto::app {

inline constexpr std::string_view kAppOrigin = "kesto://app";

enum class Navigation {
  stay,            // load it in the web view
  open_window,     // open a new window of the application for it
  system_browser,  // open it outside, load nothing
  by_response,     // load it; its response decides (a download is saved, a page goes outside)
  block,
};

// `new_window`: the page asked for another window (a link with a target,
// window.open).
Navigation classify_navigation(std::string_view uri, bool new_window);

enum class ResponseAction {
  show,            // the web view shows it
  download,        // saved in the download folder
  system_browser,  // an outside page: opened outside, the window stays on its page
  ignore,          // an outside page in a frame: never shown
};

// `attachment`: the reply asked to be saved (Content-Disposition);
// `displayable`: the web view can show its type; `main_frame`: the
// window's own document rather than a frame's.
ResponseAction classify_response(std::string_view uri, bool attachment, bool displayable, bool main_frame);

// kesto://app, kesto://app/..., kesto://app?..., kesto://app#...
bool is_app_uri(std::string_view uri);

}  // namespace kesto::app
