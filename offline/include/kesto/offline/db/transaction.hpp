#pragma once
// A "BEGIN IMMEDIATE" transaction on the write pool: it takes the single
// write connection and SQLite's write lock at once, and rolls back when it is
// dropped without a successful commit.

#include <utility>

#include "kesto/offline/db/pool.hpp"

namespace kesto::offline::db {

class Transaction {
 public:
  // Waits for the write connection (the pool's acquire time-out) and begins.
  static SqlResult<Transaction> begin_immediate(Pool& write_pool);

  Transaction(Transaction&& other) noexcept
      : lease_(std::move(other.lease_)), open_(std::exchange(other.open_, false)) {}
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
  explicit Transaction(Lease lease) : lease_(std::move(lease)) {}
  Lease lease_;
  bool open_ = true;
};

}  // namespace kesto::offline::db
