#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::offline::db {

// Standard Base64 (RFC 4648 section 4) with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict decoding: the text must be canonical Base64 (padding required, its
// length a multiple of 4, unused bits of the last symbol zero). A failure is
// the reason alone, one of "Invalid symbol {byte}, offset {n}.",
// "Invalid input length: {n}", "Invalid last symbol {byte}, offset {n}." or
// "Invalid padding", where a byte is written as its decimal value; callers
// put their own prefix in front. White space is not skipped.
Result<std::string> base64_decode(std::string_view text);

}  // namespace kesto::offline::db
