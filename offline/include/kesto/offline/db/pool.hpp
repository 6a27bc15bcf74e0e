#pragma once
// A small connection pool over one SQLite file. Connections are opened on
// demand up to a maximum, handed out as exclusive leases (RAII: a lease gives
// its connection back when it is destroyed), and waiting requests are served
// strictly first come, first served, each giving up after the acquire
// time-out. Closing a pool refuses new requests, waits until every lease has
// come back and closes all connections; handles that others still hold stay
// valid but every later request fails.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kesto/offline/db/sqlite.hpp"

namespace kesto::offline::db {

struct PoolSettings {
  std::filesystem::path file;
  Connection::Mode mode = Connection::Mode::read_write;
  // "name = value" pairs run as PRAGMA statements, in order, on every new
  // connection.
  std::vector<std::pair<std::string, std::string>> pragmas;
  std::size_t max_connections = 1;
  std::chrono::milliseconds busy_timeout{5000};
  std::chrono::milliseconds acquire_timeout{30000};
  // Older connections are closed instead of being reused.
  std::chrono::seconds max_lifetime{1800};
  // Connections idle this long are closed (checked whenever the pool is used).
  std::chrono::seconds idle_timeout{600};
};

// Error texts of the pool itself (they follow the callers' prefixes).
inline constexpr std::string_view pool_closed_message = "connection pool is closed";
std::string pool_timeout_message(std::chrono::milliseconds timeout);

class Pool;

// Exclusive use of one connection. Moving is allowed; copying is not. A
// connection left inside a transaction is rolled back before it is reused.
class Lease {
 public:
  Lease(Lease&& other) noexcept = default;
  Lease& operator=(Lease&& other) noexcept;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  Connection& operator*() { return conn_; }
  Connection* operator->() { return &conn_; }

 private:
  friend class Pool;
  using Clock = std::chrono::steady_clock;
  Lease(std::shared_ptr<Pool> pool, Connection conn, Clock::time_point created)
      : pool_(std::move(pool)), conn_(std::move(conn)), created_(created) {}
  void give_back();

  std::shared_ptr<Pool> pool_;
  Connection conn_;
  Clock::time_point created_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  // Opens the pool and its first connection at once (running the pragmas),
  // so that a file that cannot be opened fails here.
  static SqlResult<std::shared_ptr<Pool>> open(PoolSettings settings);

  ~Pool();

  using Clock = Lease::Clock;

  // Waits (first come, first served) for a free connection.
  SqlResult<Lease> acquire();
  // The same, giving up at the deadline when that comes before the
  // pool's own time-out.
  SqlResult<Lease> acquire_before(Clock::time_point deadline);

  // Refuses every later request, wakes the waiting ones, waits until all
  // leases are back and closes every connection. Safe to call twice, also
  // from two threads at once.
  void close();
  // The same, waiting for the leases only until the deadline: false when
  // some were still out then (those connections close when they come back).
  bool close_before(Clock::time_point deadline);
  bool closed() const;
  // Requests waiting for a connection right now.
  std::size_t waiting() const;
  // Connections handed out (or being opened for a request) right now.
  std::size_t in_use() const;

 private:
  struct Idle {
    Connection conn;
    Clock::time_point created;
    Clock::time_point idle_since;
  };
  struct Waiter {
    std::condition_variable cv;
    std::optional<Idle> granted;
    bool may_open = false;  // a slot was freed for this waiter to open a connection
    bool closed = false;
  };
  friend class Lease;

  explicit Pool(PoolSettings settings) : settings_(std::move(settings)) {}
  SqlResult<Connection> open_connection() const;
  SqlResult<Lease> open_for_lease();
  void release(Connection conn, Clock::time_point created);
  // Moves the expired idle connections to `out` (closed by the caller,
  // outside the lock).
  void take_expired(std::vector<Connection>& out, Clock::time_point now);
  void hand_slot_to_next_waiter();
  void close_then_free_slot(Connection conn);

  const PoolSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable drained_;
  std::deque<Idle> idle_;
  std::deque<Waiter*> waiters_;
  std::size_t open_count_ = 0;  // idle + leased + being opened
  bool closed_ = false;
};

using PoolHandle = std::shared_ptr<Pool>;

}  // namespace kesto::offline::db
