#pragma once
// PDF printing: the document goes through a temporary file either straight
// to a print queue (silent) or to the desktop's PDF viewer, where the user
// prints it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "kesto/core/result.hpp"

namespace kesto::app::print {

// Writes the document to a temporary file in the system's temporary folder
// (TMPDIR honoured) and hands it to print_pdf_file. `printer` is never empty
// when present.
Status run_print_pdf_blocking(std::span<const std::uint8_t> document, const std::optional<std::string>& printer,
                              bool silent);

// Silent: the file as a PDF job to the named or the default queue. Not
// silent: opened with xdg-open, which is not waited for; the printer is not
// used.
Status print_pdf_file(const std::filesystem::path& file, const std::optional<std::string>& printer, bool silent);

}  // namespace kesto::app::print
