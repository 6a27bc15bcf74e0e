#pragma once
// The temporary files that PDF documents are printed from, in the system's
// temporary folder: "kesto_print_{milliseconds}_{counter}.pdf", created
// exclusively and readable by their owner only, and swept by later jobs once
// they are ten minutes old.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::app::print {

inline constexpr std::string_view kTempPrintPrefix = "kesto_print_";
inline constexpr std::chrono::seconds kTempPrintMaxAge{600};

// Deletes the regular files of the folder named with the prefix and ".pdf"
// whose last write is at least kTempPrintMaxAge before `now`. Symbolic links,
// folders and anything that cannot be read are left alone.
void sweep_temp_print_files(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// Sweeps the folder, then writes the document to a new file in it (never
// through an existing name or link; a name taken by another process moves
// on to the next counter value) and gives its path.
Result<std::filesystem::path> write_temp_print_pdf(const std::filesystem::path& folder,
                                                   std::span<const std::uint8_t> document);

}  // namespace kesto::app::print
