#include "print/network_printer.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"

namespace kesto::app::print {
namespace {

constexpr std::string_view kInvalidHost = "عنوان طابعة الشبكة غير صالح";
constexpr std::size_t kSliceSize = 16 * 1024;

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly four decimal parts of 0 to 255, without leading zeros.
bool is_dotted_quad(std::string_view host) {
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t dot = host.find('.', pos);
    const std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (const char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

bool has_valid_labels(std::string_view host) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t dot = host.find('.', pos);
    const std::string_view label = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (dot == std::string_view::npos) return true;
    pos = dot + 1;
  }
}

bool is_valid_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (!is_ascii_alnum(host.front()) || !is_ascii_alnum(host.back())) return false;
  if (!std::ranges::all_of(host, [](char c) { return is_ascii_alnum(c) || c == '.' || c == '-'; })) return false;
  if (std::ranges::all_of(host, [](char c) { return is_digit(c) || c == '.'; })) return is_dotted_quad(host);
  return has_valid_labels(host);
}

std::string cause_of(int error) { return std::generic_category().message(error); }

struct Socket {
  int fd = -1;
  Socket() = default;
  explicit Socket(int descriptor) : fd(descriptor) {}
  Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

// A connected socket, or the errno of the failed attempt.
std::expected<Socket, int> connect_with_timeout(const addrinfo& address) {
  Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol));
  if (socket.fd < 0) return std::unexpected(errno);
  if (::connect(socket.fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(errno);
    pollfd waiting{socket.fd, POLLOUT, 0};
    const int timeout_ms = static_cast<int>(std::chrono::milliseconds(kPrinterConnectTimeout).count());
    int ready;
    do {
      ready = poll(&waiting, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return std::unexpected(ETIMEDOUT);
    if (ready < 0) return std::unexpected(errno);
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return std::unexpected(errno);
    if (error != 0) return std::unexpected(error);
  }
  const int flags = fcntl(socket.fd, F_GETFL);
  if (flags < 0 || fcntl(socket.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
  return socket;
}

// Sends every byte; MSG_NOSIGNAL keeps a printer that resets the
// connection from raising SIGPIPE. Gives the errno of a failure. A send
// that ran into the send time-out after handing over part of its bytes
// returns that part; it has still waited the whole time-out and counts as
// timed out, so a printer taking a trickle cannot stretch the job forever.
int send_all(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const std::size_t slice = std::min(data.size(), kSliceSize);
    std::size_t sent = 0;
    while (sent < slice) {
      const auto started = std::chrono::steady_clock::now();
      const ssize_t n = ::send(fd, data.data() + sent, slice - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
      sent += static_cast<std::size_t>(n);
      if (sent < slice && std::chrono::steady_clock::now() - started >= kPrinterSendTimeout) return ETIMEDOUT;
    }
    data = data.subspan(slice);
  }
  return 0;
}

}  // namespace

Result<NetworkPrinterAddress> validate_network_printer_address(std::string_view host, std::uint16_t port) {
  const std::string_view trimmed = core::trim_unicode_white_space(host);
  if (!is_valid_host(trimmed)) return fail(std::string(kInvalidHost));
  if (port == 0) return fail("منفذ طابعة الشبكة غير صالح (1..=65535)");
  return NetworkPrinterAddress{std::string(trimmed), port};
}

std::string resolver_failure_text(const NetworkPrinterAddress& address, int code, int system_error) {
  const std::string cause = code == EAI_SYSTEM ? cause_of(system_error) : gai_strerror(code);
  return core::str_cat("تعذّر تحليل عنوان الطابعة ", address.host, ':', address.port, ": ", cause);
}

Status send_escpos_tcp(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> data) {
  const auto address = validate_network_printer_address(host, port);
  if (!address) return fail(address.error());
  if (data.empty()) return fail("لا توجد بيانات لإرسالها إلى الطابعة");

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  if (std::ranges::all_of(address->host, [](char c) { return is_digit(c) || c == '.'; })) hints.ai_flags |= AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(address->port);
  const int resolved = getaddrinfo(address->host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0) return fail(resolver_failure_text(*address, resolved, errno));
  if (found == nullptr) return fail(core::str_cat("لم يُعثر على عنوان شبكة للطابعة ", address->host));
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);

  std::expected<Socket, int> connection = std::unexpected(ETIMEDOUT);
  for (const addrinfo* entry = addresses.get(); entry != nullptr; entry = entry->ai_next) {
    connection = connect_with_timeout(*entry);
    if (connection) break;
  }
  if (!connection) {
    return fail(core::str_cat("تعذّر الاتصال بطابعة الشبكة ", address->host, ':', address->port, " — ",
                              cause_of(connection.error())));
  }

  const int fd = connection->fd;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const timeval send_timeout{static_cast<time_t>(kPrinterSendTimeout.count()), 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);

  if (const int error = send_all(fd, data); error != 0) {
    return fail(core::str_cat("انقطع إرسال البيانات إلى الطابعة ", address->host, ':', address->port, ": ",
                              cause_of(error)));
  }
  shutdown(fd, SHUT_WR);
  return {};
}

}  // namespace kesto::app::print
