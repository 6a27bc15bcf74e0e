#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kesto::offline::db {

// Standard Base64 (RFC 4648 section 4) with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace kesto::offline::db
