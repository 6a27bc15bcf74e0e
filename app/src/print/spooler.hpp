#pragma once
// Our layer over the CUPS print server that libcups names (cupsServer():
// CUPS_SERVER, client.conf or the local socket): one job for one document,
// and the list of print queues. Every connect and every wait for a reply is
// bounded, so a stalled or absent server fails instead of hanging.

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::app::print {

inline constexpr std::chrono::milliseconds kSpoolerConnectTimeout{4000};
inline constexpr std::chrono::seconds kSpoolerReplyTimeout{6};

// Where a job stopped.
enum class SpoolStage {
  connect,             // the print server could not be reached
  default_printer,     // asking for the default destination failed
  no_default_printer,  // the server has no default destination
  open,                // the named destination is not there
  create_job,          // the job was refused
  start_document,      // the document could not be started
  write,               // sending the data, or the server's verdict on it, failed
};

struct SpoolFailure {
  SpoolStage stage;
  int status = 0;           // the IPP status (cupsLastError)
  std::string description;  // the server's or the library's words
};

struct SpoolDocument {
  std::string_view title;   // the job's and the document's name
  std::string_view format;  // MIME type
  std::span<const std::uint8_t> data;
};

// Sends the document as one job to the named destination, or to the default
// one when the name is empty: job created, document started, the data in
// slices of 64 KiB, document finished. A failure after the job was created
// cancels it, so that nothing half sent prints later.
std::expected<void, SpoolFailure> spool_document(std::string_view printer, const SpoolDocument& document);

// The names of the server's print queues in its order, trimmed, without
// blank or repeated names; empty when the server cannot be asked.
std::vector<std::string> list_spooler_queues();

}  // namespace kesto::app::print
