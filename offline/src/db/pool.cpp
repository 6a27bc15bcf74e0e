#include "kesto/offline/db/pool.hpp"

#include <algorithm>
#include "kesto/core/str_cat.hpp"

namespace kesto::offline::db {

std::string pool_timeout_message(std::chrono::milliseconds timeout) {
  return core::str_cat("timed out after ", timeout.count(), " ms waiting for a free connection");
}

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    conn_ = std::move(other.conn_);
    created_ = other.created_;
  }
  return *this;
}

Lease::~Lease() { give_back(); }

void Lease::give_back() {
  if (!pool_) return;
  auto pool = std::move(pool_);
  pool_.reset();
  // A connection must never carry an open transaction (nor a statement
  // left part-read) to its next user.
  if (conn_) conn_.reset_kept();
  if (conn_ && conn_.in_transaction() && !conn_.execute("ROLLBACK")) {
    conn_ = Connection();
  }
  pool->release(std::move(conn_), created_);
}

SqlResult<std::shared_ptr<Pool>> Pool::open(PoolSettings settings) {
  std::shared_ptr<Pool> pool(new Pool(std::move(settings)));
  auto first = pool->open_connection();
  if (!first) return std::unexpected(std::move(first.error()));
  const auto now = Clock::now();
  pool->idle_.push_back(Idle{std::move(*first), now, now});
  pool->open_count_ = 1;
  return pool;
}

Pool::~Pool() = default;

SqlResult<Connection> Pool::open_connection() const {
  auto conn = Connection::open(settings_.file, settings_.mode, settings_.busy_timeout);
  if (!conn) return conn;
  for (const auto& [name, value] : settings_.pragmas) {
    auto done = conn->execute(core::str_cat("PRAGMA ", name, " = ", value, ";"));
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return conn;
}

void Pool::take_expired(std::vector<Connection>& out, Clock::time_point now) {
  auto expired = [&](const Idle& idle) {
    return now - idle.idle_since >= settings_.idle_timeout || now - idle.created >= settings_.max_lifetime;
  };
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (expired(*it)) {
      out.push_back(std::move(it->conn));
      it = idle_.erase(it);
      --open_count_;
    } else {
      ++it;
    }
  }
}

SqlResult<Lease> Pool::acquire() { return acquire_before(Clock::time_point::max()); }

SqlResult<Lease> Pool::acquire_before(Clock::time_point deadline) {
  std::vector<Connection> to_close;  // closed after the lock is released
  std::unique_lock lock(mutex_);
  if (closed_) return sql_fail(0, std::string(pool_closed_message));
  // Idle connections exist only while nobody waits, so the slots this frees
  // are this request's to use.
  take_expired(to_close, Clock::now());

  if (waiters_.empty()) {
    if (!idle_.empty()) {
      Idle idle = std::move(idle_.back());
      idle_.pop_back();
      return Lease(shared_from_this(), std::move(idle.conn), idle.created);
    }
    if (open_count_ < settings_.max_connections) {
      ++open_count_;
      lock.unlock();
      to_close.clear();
      return open_for_lease();
    }
  }

  Waiter waiter;
  waiters_.push_back(&waiter);
  const auto started = Clock::now();
  deadline = std::min(deadline, started + settings_.acquire_timeout);
  const bool served = waiter.cv.wait_until(lock, deadline, [&] {
    return waiter.granted.has_value() || waiter.may_open || waiter.closed;
  });
  if (!served) {
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::max(deadline - started, Clock::duration::zero()));
    return sql_fail(0, pool_timeout_message(waited));
  }
  if (waiter.closed) return sql_fail(0, std::string(pool_closed_message));
  if (waiter.granted) {
    return Lease(shared_from_this(), std::move(waiter.granted->conn), waiter.granted->created);
  }
  lock.unlock();
  to_close.clear();
  return open_for_lease();
}

// Opens a connection for a slot already counted in open_count_.
SqlResult<Lease> Pool::open_for_lease() {
  auto conn = open_connection();
  std::unique_lock lock(mutex_);
  if (conn && closed_) {
    lock.unlock();
    close_then_free_slot(std::move(*conn));
    return sql_fail(0, std::string(pool_closed_message));
  }
  if (!conn) {
    --open_count_;
    if (!closed_) hand_slot_to_next_waiter();
    drained_.notify_all();
    return std::unexpected(std::move(conn.error()));
  }
  return Lease(shared_from_this(), std::move(*conn), Clock::now());
}

void Pool::hand_slot_to_next_waiter() {
  if (waiters_.empty()) return;
  Waiter* next = waiters_.front();
  waiters_.pop_front();
  ++open_count_;
  next->may_open = true;
  next->cv.notify_one();
}

void Pool::release(Connection conn, Clock::time_point created) {
  const auto now = Clock::now();
  std::unique_lock lock(mutex_);
  const bool reusable = conn && !closed_ && now - created < settings_.max_lifetime;
  if (reusable && !waiters_.empty()) {
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = Idle{std::move(conn), created, now};
    next->cv.notify_one();
    return;
  }
  if (reusable) {
    idle_.push_back(Idle{std::move(conn), created, now});
    return;
  }
  lock.unlock();
  close_then_free_slot(std::move(conn));
}

// The connection is closed (outside the lock) before its slot is given up,
// so that a close() waiting for the pool to drain returns only once the
// file has no connection of this pool left.
void Pool::close_then_free_slot(Connection conn) {
  conn = Connection();
  std::lock_guard lock(mutex_);
  --open_count_;
  if (!closed_) hand_slot_to_next_waiter();
  drained_.notify_all();
}

void Pool::close() { (void)close_before(Clock::time_point::max()); }

bool Pool::close_before(Clock::time_point deadline) {
  std::deque<Idle> idle;
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    for (Waiter* waiter : waiters_) {
      waiter->closed = true;
      waiter->cv.notify_one();
    }
    waiters_.clear();
    idle.swap(idle_);
    open_count_ -= idle.size();
    drained_.notify_all();
  }
  idle.clear();
  std::unique_lock lock(mutex_);
  const auto drained = [&] { return open_count_ == 0; };
  if (deadline == Clock::time_point::max()) {
    drained_.wait(lock, drained);
    return true;
  }
  return drained_.wait_until(lock, deadline, drained);
}

bool Pool::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t Pool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

std::size_t Pool::in_use() const {
  std::lock_guard lock(mutex_);
  return open_count_ - idle_.size();
}

}  // namespace kesto::offline::db
