#pragma once
// The size of a window the page opens: the width and height its open call
// asked for, each replaced by the default when it was not given or is not
// a sensible size.

namespace kesto::app {

struct WindowSize {
  int width;
  int height;
};

inline constexpr WindowSize kDefaultOpenedWindowSize{1024, 768};
inline constexpr int kMinOpenedWindowSide = 200;
inline constexpr int kMaxOpenedWindowSide = 8192;

// `width` and `height` as the page's feature text gave them (0 or less:
// not given).
WindowSize opened_window_size(int width, int height);

}  // namespace kesto::app
