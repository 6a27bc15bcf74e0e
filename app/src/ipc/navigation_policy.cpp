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
// Of those, the ones a new window may start with: a blank window the page
// then writes into or navigates, and a document the page made itself. A
// data: document has an opaque origin of its own and is refused.
constexpr std::array<std::string_view, 2> kInNewWindow = {"about:blank", "blob:kesto://app/"};
// Handed to the system as they are; web addresses may still be downloads.
constexpr std::array<std::string_view, 3> kOutsideApps = {"mailto:", "tel:", "whatsapp:"};
constexpr std::array<std::string_view, 2> kOutsideWeb = {"https://", "http://"};

template <std::size_t N>
bool matches(std::string_view uri, const std::array<std::string_view, N>& prefixes) {
  for (const auto prefix : prefixes)
    if (starts_with_ignoring_case(uri, prefix)) return true;
  return false;
}

bool is_in_page(std::string_view uri) { return is_app_uri(uri) || matches(uri, kInPage); }

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Navigation classify_navigation(std::string_view uri, bool new_window) {
  if (matches(uri, kOutsideApps)) return Navigation::system_browser;
  if (matches(uri, kOutsideWeb)) return new_window ? Navigation::system_browser : Navigation::by_response;
  // window.open() without an address asks for a blank window.
  if (new_window)
    return uri.empty() || is_app_uri(uri) || matches(uri, kInNewWindow) ? Navigation::open_window : Navigation::block;
  return is_in_page(uri) ? Navigation::stay : Navigation::block;
}

ResponseAction classify_response(std::string_view uri, bool attachment, bool displayable, bool main_frame) {
  if (attachment || !displayable) return ResponseAction::download;
  if (is_in_page(uri)) return ResponseAction::show;
  return main_frame ? ResponseAction::system_browser : ResponseAction::ignore;
}

}  // namespace kesto::app
