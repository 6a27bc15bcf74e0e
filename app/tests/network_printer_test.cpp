// Sending to a network printer against loopback listeners: every byte and
// an orderly close, a printer that stops reading, one that resets, one that
// never accepts, and names with several addresses. Nothing leaves the
// machine.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <numeric>
#include <system_error>
#include <vector>

#include "capture_listener.hpp"
#include "print_test_data.hpp"
#include "print/network_printer.hpp"

namespace kesto::app::print {
namespace {

using namespace std::chrono_literals;
using testing_support::CaptureListener;

using testing_support::as_text;
const auto pattern = testing_support::byte_pattern;

TEST(SendEscposTcp, DeliversEveryByteAndClosesTheSendingSide) {
  CaptureListener printer;
  for (const std::size_t size : {std::size_t{2}, std::size_t{16384}, std::size_t{16385}, std::size_t{300000}}) {
    const auto data = size == 2 ? std::vector<std::uint8_t>{27, 64} : pattern(size);
    ASSERT_TRUE(send_escpos_tcp(" 127.0.0.1 ", printer.port(), data)) << size;
  }
  const auto deliveries = printer.wait_for_deliveries(4, 10s);
  ASSERT_EQ(deliveries.size(), 4u);  // each ended by an orderly close
  EXPECT_EQ(deliveries[0], "\x1b\x40");
  EXPECT_EQ(deliveries[1], as_text(pattern(16384)));
  EXPECT_EQ(deliveries[2], as_text(pattern(16385)));
  EXPECT_EQ(deliveries[3], as_text(pattern(300000)));
}

TEST(SendEscposTcp, ChecksBeforeTouchingTheNetwork) {
  CaptureListener printer;
  EXPECT_EQ(send_escpos_tcp("127.0.0.1", printer.port(), {}).error(), "لا توجد بيانات لإرسالها إلى الطابعة");
  EXPECT_EQ(send_escpos_tcp("bad_host", printer.port(), pattern(3)).error(), "عنوان طابعة الشبكة غير صالح");
  EXPECT_EQ(send_escpos_tcp("127.0.0.1", 0, pattern(3)).error(), "منفذ طابعة الشبكة غير صالح (1..=65535)");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(printer.accepted(), 0u);
}

// Resolver failures are told apart by their code alone, so no name is
// looked up here (the machine's resolver is not on loopback).
TEST(ResolverFailureText, AnUnknownHostNamesTheResolversCause) {
  const NetworkPrinterAddress address{"printer-1.shop", 9100};
  for (const int code : {EAI_NONAME, EAI_NODATA, EAI_AGAIN, EAI_FAIL}) {
    EXPECT_EQ(resolver_failure_text(address, code, 0),
              std::string("تعذّر تحليل عنوان الطابعة printer-1.shop:9100: ") + gai_strerror(code))
        << code;
  }
  EXPECT_EQ(resolver_failure_text(address, EAI_SYSTEM, ECONNREFUSED),
            "تعذّر تحليل عنوان الطابعة printer-1.shop:9100: " + std::generic_category().message(ECONNREFUSED));
}

TEST(SendEscposTcp, RefusedConnectionGivesTheConnectText) {
  const std::uint16_t port = testing_support::free_loopback_port();
  const auto sent = send_escpos_tcp("127.0.0.1", port, pattern(10));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "تعذّر الاتصال بطابعة الشبكة 127.0.0.1:" + std::to_string(port) + " — Connection refused");
}

TEST(SendEscposTcp, APrinterThatStopsReadingFailsAfterTheSendTimeout) {
  CaptureListener printer({.mode = CaptureListener::Mode::never_read, .receive_buffer = 4096});
  // Far more than the socket buffers on both sides hold.
  const auto data = pattern(64 * 1024 * 1024);
  const auto started = std::chrono::steady_clock::now();
  const auto sent = send_escpos_tcp("127.0.0.1", printer.port(), data);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(),
            "انقطع إرسال البيانات إلى الطابعة 127.0.0.1:" + std::to_string(printer.port()) + ": Connection timed out");
  EXPECT_GE(waited, kPrinterSendTimeout);
  EXPECT_LT(waited, kPrinterSendTimeout + 10s);
}

TEST(SendEscposTcp, APrinterThatResetsGivesTheSendTextAndTheProcessLives) {
  CaptureListener printer({.mode = CaptureListener::Mode::reset});
  const auto sent = send_escpos_tcp("127.0.0.1", printer.port(), pattern(32 * 1024 * 1024));
  ASSERT_FALSE(sent);
  const std::string prefix = "انقطع إرسال البيانات إلى الطابعة 127.0.0.1:" + std::to_string(printer.port()) + ": ";
  ASSERT_TRUE(sent.error().starts_with(prefix)) << sent.error();
  const std::string cause = sent.error().substr(prefix.size());
  EXPECT_TRUE(cause == "Connection reset by peer" || cause == "Broken pipe") << cause;
  // Still here: no SIGPIPE. A second send works as before.
  CaptureListener next;
  EXPECT_TRUE(send_escpos_tcp("127.0.0.1", next.port(), pattern(5)));
}

// The families "localhost" resolves to on this machine, in the resolver's order.
std::vector<int> localhost_families() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<int> families;
  if (getaddrinfo("localhost", "9100", &hints, &found) != 0) return families;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (std::find(families.begin(), families.end(), a->ai_family) == families.end()) families.push_back(a->ai_family);
  }
  freeaddrinfo(found);
  return families;
}

TEST(SendEscposTcp, LocalhostReachesWhicheverLoopbackAddressListens) {
  const auto families = localhost_families();
  ASSERT_FALSE(families.empty());
  for (const int family : families) {
    // A port free on both loopback addresses, listened on by one of them only.
    CaptureListener printer({.family = family});
    const int other = family == AF_INET ? AF_INET6 : AF_INET;
    try {
      CaptureListener probe({.family = other, .port = printer.port()});
    } catch (const std::exception&) {
      // Taken on the other family (or no such family): try another port.
      continue;
    }
    ASSERT_TRUE(send_escpos_tcp("localhost", printer.port(), pattern(100))) << family;
    const auto deliveries = printer.wait_for_deliveries(1, 10s);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0], as_text(pattern(100)));
  }
}

TEST(SendEscposTcp, AListenerWhoseAcceptQueueIsFullTimesOutTheConnect) {
  // Listening with the smallest backlog and never accepting; filled with
  // connections until a new one no longer completes.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);
  std::vector<int> fillers;
  for (int i = 0; i < 64; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, 300) == 0) break;  // this one hangs: the queue is full
  }
  const auto started = std::chrono::steady_clock::now();
  const auto sent = send_escpos_tcp("127.0.0.1", port, pattern(10));
  const auto waited = std::chrono::steady_clock::now() - started;
  for (const int fd : fillers) close(fd);
  close(listener);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "تعذّر الاتصال بطابعة الشبكة 127.0.0.1:" + std::to_string(port) + " — Connection timed out");
  EXPECT_GE(waited, kPrinterConnectTimeout - 100ms);
  EXPECT_LT(waited, kPrinterConnectTimeout + 5s);
}

}  // namespace
}  // namespace kesto::app::print
