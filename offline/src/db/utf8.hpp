#pragma once

#include <string_view>

namespace kesto::offline::db {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace kesto::offline::db

