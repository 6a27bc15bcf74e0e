#include "print/printer_name.hpp"

#include "kesto/core/text.hpp"

namespace kesto::app::print {

Result<std::string> validate_printer_name(std::string_view name) {
  const std::string_view trimmed = core::trim_unicode_white_space(name);
  if (trimmed.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return fail("اسم الطابعة يحتوي على محارف غير صالحة");
  }
  // A leading "-" would read as an option to the spooler's tools.
  if (trimmed.starts_with('-')) return fail("اسم الطابعة غير صالح");
  return std::string(trimmed);
}

}  // namespace kesto::app::print
