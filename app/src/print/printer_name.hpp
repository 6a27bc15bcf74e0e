#pragma once
// The check of a printer name that the page sends.

#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::app::print {

// The name without surrounding Unicode white space; the empty name stands
// for the system's default printer. A name holding NUL, CR or LF, or
// beginning with "-", is refused.
Result<std::string> validate_printer_name(std::string_view name);

}  // namespace kesto::app::print
