#pragma once
// Standard Base64 (RFC 4648, section 4: letters, digits, "+" and "/", with
// "=" padding), as stored in the database and exchanged with the web page.

#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::core {

// The bytes as Base64 text with "=" padding; the empty text for no bytes.
std::string base64_encode(std::string_view bytes);

// Strict decoding: the text must be canonical Base64 (padding required, its
// length a multiple of 4, unused bits of the last symbol zero). A failure is
// the reason alone, one of "Invalid symbol {byte}, offset {n}.",
// "Invalid input length: {n}", "Invalid last symbol {byte}, offset {n}." or
// "Invalid padding", where a byte is written as its decimal value; callers
// put their own prefix in front. White space is not skipped.
Result<std::string> base64_decode(std::string_view text);

}  // namespace kesto::core
