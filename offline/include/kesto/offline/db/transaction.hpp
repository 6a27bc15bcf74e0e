#pragma once
// A "BEGIN IMMEDIATE" transaction on the write pool: it takes the single
// write connection and SQLite's write lock at once, and rolls back when it is
// dropped without a successful commit.

#include <cstdint>
#include <optional>
#include <utility>

#include "kesto/offline/db/pool.hpp"

namespace kesto::offline::db {

// How a commit reaches the disk. `synced` waits until the log is on the disk,
// as the connection is set to. `unsynced` only hands it to the system: a
// killed process keeps it, a power cut may lose it, and the next synced
// commit carries it to the disk as well. For marks that a lost write makes
// harmless, never for what the caller is told was kept.
enum class Durability { synced, unsynced };

class Transaction {
 public:
  // Waits for the write connection (the pool's acquire time-out) and begins.
  static SqlResult<Transaction> begin_immediate(Pool& write_pool, Durability durability = Durability::synced);

  Transaction(Transaction&& other) noexcept
      : lease_(std::move(other.lease_)),
        open_(std::exchange(other.open_, false)),
        restore_synchronous_(std::exchange(other.restore_synchronous_, std::nullopt)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Connection& connection() { return *lease_; }

  // Commits; on failure the transaction is rolled back before the
  // connection goes back to the pool.
  SqlResult<void> commit();
  // Rolls back now; a failing rollback is ignored.
  void rollback();

 private:
  explicit Transaction(Lease lease, std::optional<std::int64_t> restore_synchronous)
      : lease_(std::move(lease)), restore_synchronous_(restore_synchronous) {}
  // Puts the connection's own synchronous level back once the transaction ended.
  void end_unsynced();
  Lease lease_;
  bool open_ = true;
  std::optional<std::int64_t> restore_synchronous_;
};

}  // namespace kesto::offline::db
