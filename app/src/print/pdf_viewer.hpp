#pragma once
// Opens a PDF file in the desktop's viewer through xdg-open.

#include <filesystem>

#include "kesto/core/result.hpp"

namespace kesto::app::print {

// Starts xdg-open (found on PATH) with the file as its one argument, no
// standard streams and the user's umask, without waiting for it; a thread
// of its own reaps it, so that no main loop is needed and no zombie stays
// behind however long the viewer runs. Fails when it cannot be started.
Status open_in_pdf_viewer(const std::filesystem::path& file);

}  // namespace kesto::app::print
