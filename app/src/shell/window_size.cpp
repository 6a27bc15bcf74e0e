/*
 * Gives an opened window its size, judging each side alone: asked for 100 by 600, it gets 1024 by
 * 600.
 */
#include "shell/window_size.hpp"

namespace kesto::app {
namespace {

int side_or(int asked, int fallback) {
  return asked >= kMinOpenedWindowSide && asked <= kMaxOpenedWindowSide ? asked : fallback;
}

}  // namespace

WindowSize opened_window_size(int width, int height) {
  return {side_or(width, kDefaultOpenedWindowSize.width), side_or(height, kDefaultOpenedWindowSize.height)};
}

}  // namespace kesto::app
