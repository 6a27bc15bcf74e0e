#pragma once
// The decoder of the PDF documents that the page sends in Base64, bare or
// as a data URL.

#include <cstdint>
#include <string_view>
#include <vector>

#include "kesto/core/result.hpp"

namespace kesto::app::print {

// The document, which always begins with "%PDF-". White space (space, TAB,
// LF, FF, CR) anywhere is dropped; the spare low bits before the padding are
// not examined.
Result<std::vector<std::uint8_t>> decode_pdf_base64(std::string_view text);

}  // namespace kesto::app::print
