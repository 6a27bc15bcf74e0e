#pragma once
// How the custom scheme answers a request from the embedded files:
//  - the path loses its leading "/" (an empty path is "index.html"), and
//    the query string and fragment are ignored;
//  - the path is tried as given, then with ".html", then with
//    "/index.html", and finally the entry page "index.html" is served, so
//    every client-side route starts the application (always status 200);
//  - the content type comes from the extension, else from the content,
//    else "application/octet-stream"; no security-policy header is added.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.hpp"

namespace kesto::app {

struct ServedAsset {
  std::string path;  // the table path that was served
  std::string content_type;
  std::vector<std::uint8_t> body;
};

ServedAsset serve_asset(const AssetTable& table, std::string_view request_path);

// The content type of a file by its extension, else by its first bytes.
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> content);

}  // namespace kesto::app
