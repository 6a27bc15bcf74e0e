/*
 * Runs a loopback TCP server on one background thread that polls the listening socket, the open
 * connections and an eventfd used to stop it. Bytes gather per connection in a map local to that
 * thread and move to deliveries_ under the mutex when the peer closes. Waiting callers are then
 * woken through the condition variable.
 */
#include "capture_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace kesto::app::testing_support {
namespace {

int bind_loopback(int family, std::uint16_t port) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int on = 1;
  // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int bound;
  if (family == AF_INET6) {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (bound != 0) {
    close(fd);
    throw std::runtime_error(std::string("bind failed: ") + std::strerror(errno));
  }
  return fd;
}

std::uint16_t port_of(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace

std::uint16_t free_loopback_port(int family) {
  // Port 0 makes the kernel choose, and port_of then reads the choice back from the socket.
  const int fd = bind_loopback(family, 0);
  const std::uint16_t port = port_of(fd);
  close(fd);
  return port;
}

CaptureListener::CaptureListener(Options options) : options_(options) {
  listen_fd_ = bind_loopback(options.family, options.port);
  // Accepted sockets inherit this size from the listening socket, so it is set before listen().
  if (options.receive_buffer > 0) {
    setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer, sizeof options.receive_buffer);
  }
  if (listen(listen_fd_, 16) != 0) throw std::runtime_error("listen failed");
  port_ = port_of(listen_fd_);
  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  // Started last, because run() uses both descriptors and the options from its first pass.
  thread_ = std::thread([this] { run(); });
}

CaptureListener::~CaptureListener() {
  const std::uint64_t one = 1;
  // Makes the eventfd readable, which ends the endless poll() in run(). The join must come before
  // the closes, as the thread uses both descriptors until it returns.
  [[maybe_unused]] const auto n = write(wake_fd_, &one, sizeof one);
  thread_.join();
  close(wake_fd_);
  close(listen_fd_);
}

void CaptureListener::run() {
  std::map<int, std::string> open;  // connection -> bytes so far
  std::vector<int> silent;          // accepted, never read
  for (;;) {
    // Rebuilt on each pass: slots 0 and 1 are fixed and connections start at 2. A connection
    // accepted in this pass is first polled in the next one.
    std::vector<pollfd> fds{{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const auto& [fd, bytes] : open) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        ++accepted_;
        if (options_.mode == Mode::never_read) {
          // Kept open but not polled, so unread bytes fill the kernel's buffers until the sender
          // stalls.
          silent.push_back(fd);
        } else {
          // Creates an empty entry, so a peer that closes without sending still counts as a
          // delivery of "".
          open[fd];
        }
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      char buffer[65536];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n > 0 && options_.mode == Mode::reset) {
        // Linger on with a zero timeout makes close() send a reset instead of an orderly end.
        // Nothing is delivered.
        const linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
        open.erase(fd);
      } else if (n > 0) {
        open[fd].append(buffer, static_cast<std::size_t>(n));
      } else {
        // Zero means the peer ended its stream in order. On a receive error the bytes gathered so
        // far are dropped.
        if (n == 0) {
          const std::lock_guard lock(mutex_);
          deliveries_.push_back(std::move(open[fd]));
          changed_.notify_all();
        }
        close(fd);
        open.erase(fd);
      }
    }
  }
  for (const auto& [fd, bytes] : open) close(fd);
  for (const int fd : silent) close(fd);
}

std::vector<std::string> CaptureListener::wait_for_deliveries(std::size_t count, std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate also covers deliveries made before the call. On timeout the caller gets whatever
  // has arrived, possibly fewer than `count`. The list is copied, not drained, so `count` is a
  // total since construction.
  changed_.wait_for(lock, timeout, [&] { return deliveries_.size() >= count; });
  return deliveries_;
}

}  // namespace kesto::app::testing_support
