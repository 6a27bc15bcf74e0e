#pragma once
// Receipt printers on the shop's network: the check of their address and
// the sending of ESC/POS bytes over one TCP connection.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::app::print {

struct NetworkPrinterAddress {
  std::string host;  // trimmed; ASCII letters, digits, "." and "-"
  std::uint16_t port = 0;
};

// A host name or a strict dotted-quad IPv4 address, and a port of 1 to
// 65535; the host is judged first.
Result<NetworkPrinterAddress> validate_network_printer_address(std::string_view host, std::uint16_t port);

// The text of a failed resolution (the resolver's code, and errno for a
// system error): an unknown host is a resolver failure like any other and
// names its cause; only an answer without any address has none to name.
std::string resolver_failure_text(const NetworkPrinterAddress& address, int code, int system_error);

inline constexpr std::chrono::seconds kPrinterConnectTimeout{5};
inline constexpr std::chrono::seconds kPrinterSendTimeout{15};

// Checks the address again, resolves it, connects to each address in turn
// (5 s each), sends the data in slices of 16 KiB (15 s for each send) and
// shuts the sending side down. Nothing is read from the printer.
Status send_escpos_tcp(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> data);

}  // namespace kesto::app::print
