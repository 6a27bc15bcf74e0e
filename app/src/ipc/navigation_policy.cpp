#include "ipc/navigation_policy.hpp"

#include <array>
#include <cctype>

namespace kesto::app {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Documents the page itself creates inside frames (print previews, blobs).
constexpr std::array<std::string_view, 4> kInPage = {"about:blank", "about:srcdoc", "blob:kesto://app/", "data:"};
constexpr std::array<std::string_view, 4> kOutside = {"https://", "http://", "mailto:", "tel:"};

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Navigation classify_navigation(std::string_view uri, bool new_window, bool user_gesture) {
  for (const auto scheme : kOutside)
    if (starts_with_ignoring_case(uri, scheme)) return user_gesture ? Navigation::system_browser : Navigation::block;
  // There is only the one window.
  if (new_window) return Navigation::block;
  if (is_app_uri(uri)) return Navigation::stay;
  for (const auto prefix : kInPage)
    if (uri.starts_with(prefix)) return Navigation::stay;
  return Navigation::block;
}

}  // namespace kesto::app
