#include "kesto/offline/db/transaction.hpp"

#include <sqlite3.h>

#include "kesto/core/str_cat.hpp"

namespace kesto::offline::db {
namespace {

// The connection's synchronous level (0 to 3).
SqlResult<std::int64_t> synchronous_level(Connection& conn) {
  auto stmt = conn.kept("PRAGMA synchronous");
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  auto row = (*stmt)->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return sql_fail(0, "PRAGMA synchronous gave no row");
  const auto level = sqlite3_column_int64((*stmt)->get(), 0);
  (*stmt)->reset();
  return level;
}

}  // namespace

SqlResult<Transaction> Transaction::begin_immediate(Pool& write_pool, Durability durability) {
  auto lease = write_pool.acquire();
  if (!lease) return std::unexpected(std::move(lease.error()));
  std::optional<std::int64_t> restore;
  // The level may only change outside a transaction, so it is set before
  // BEGIN and put back after the end.
  if (durability == Durability::unsynced) {
    auto level = synchronous_level(**lease);
    if (!level) return std::unexpected(std::move(level.error()));
    if (*level > 1) {
      if (auto set = (*lease)->execute_kept("PRAGMA synchronous = NORMAL"); !set) return std::unexpected(std::move(set.error()));
      restore = *level;
    }
  }
  Transaction tx(std::move(*lease), restore);
  if (auto begun = tx.lease_->execute_kept("BEGIN IMMEDIATE"); !begun) {
    tx.open_ = false;
    tx.end_unsynced();
    return std::unexpected(std::move(begun.error()));
  }
  return tx;
}

void Transaction::end_unsynced() {
  if (!restore_synchronous_) return;
  (void)lease_->execute_kept(core::str_cat("PRAGMA synchronous = ", std::to_string(*restore_synchronous_)));
  restore_synchronous_.reset();
}

Transaction::~Transaction() {
  if (open_) rollback();
  end_unsynced();
}

SqlResult<void> Transaction::commit() {
  auto committed = lease_->execute_kept("COMMIT");
  if (!committed) {
    rollback();
    return committed;
  }
  open_ = false;
  end_unsynced();
  return {};
}

void Transaction::rollback() {
  open_ = false;
  // SQLite may already have rolled back on its own (BUSY, FULL, IOERR).
  if (lease_->in_transaction()) (void)lease_->execute_kept("ROLLBACK");
  end_unsynced();
}

}  // namespace kesto::offline::db
