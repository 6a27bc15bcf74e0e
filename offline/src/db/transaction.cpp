#include "kesto/offline/db/transaction.hpp"

namespace kesto::offline::db {

SqlResult<Transaction> Transaction::begin_immediate(Pool& write_pool) {
  auto lease = write_pool.acquire();
  if (!lease) return std::unexpected(std::move(lease.error()));
  if (auto begun = (*lease)->execute("BEGIN IMMEDIATE"); !begun) return std::unexpected(std::move(begun.error()));
  return Transaction(std::move(*lease));
}

Transaction::~Transaction() {
  if (open_) rollback();
}

SqlResult<void> Transaction::commit() {
  auto committed = lease_->execute("COMMIT");
  if (!committed) {
    rollback();
    return committed;
  }
  open_ = false;
  return {};
}

void Transaction::rollback() {
  open_ = false;
  // SQLite may already have rolled back on its own (BUSY, FULL, IOERR).
  if (lease_->in_transaction()) (void)lease_->execute("ROLLBACK");
}

}  // namespace kesto::offline::db
