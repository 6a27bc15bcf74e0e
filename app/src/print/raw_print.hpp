#pragma once
// Raw printing through the spooler: the page's ESC/POS bytes as one job of
// the raw format, unchanged.

#include <cstdint>
#include <span>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::app::print {

// Prints to the named queue, or to the default one for an empty name. The
// job is named "Kesto Receipt".
Status print_raw_to_spooler(std::string_view printer, std::span<const std::uint8_t> data);

}  // namespace kesto::app::print
