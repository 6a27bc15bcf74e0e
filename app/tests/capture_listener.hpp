#pragma once
// A TCP listener on loopback that stands in for a printer: it keeps the
// bytes of each connection, or stops reading, or resets the connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace kesto::app::testing_support {

// The first free port on loopback of `family` (bound and released again).
std::uint16_t free_loopback_port(int family = AF_INET);

class CaptureListener {
 public:
  enum class Mode {
    capture,     // read each connection to its end
    never_read,  // accept and never read
    reset,       // read the first bytes, then reset the connection (SO_LINGER 0)
  };
  struct Options {
    Mode mode = Mode::capture;
    int family = AF_INET;     // AF_INET (127.0.0.1) or AF_INET6 (::1)
    int receive_buffer = 0;   // SO_RCVBUF of the accepted sockets; 0: the system's
    std::uint16_t port = 0;   // 0: a free one
  };

  CaptureListener() : CaptureListener(Options{}) {}
  explicit CaptureListener(Options options);
  ~CaptureListener();
  CaptureListener(const CaptureListener&) = delete;
  CaptureListener& operator=(const CaptureListener&) = delete;

  std::uint16_t port() const { return port_; }
  // The bytes of the connections that ended with an orderly close, in the
  // order they ended; waits up to `timeout` for `count` of them.
  std::vector<std::string> wait_for_deliveries(std::size_t count, std::chrono::seconds timeout);
  std::size_t accepted() const { return accepted_; }

 private:
  void run();

  Options options_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<std::size_t> accepted_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> deliveries_;
  std::thread thread_;
};

}  // namespace kesto::app::testing_support
