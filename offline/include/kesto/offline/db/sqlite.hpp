#pragma once
// Thin owning wrappers over the SQLite C interface: one connection, one
// prepared statement, and the error value both report. A connection is used
// by one thread at a time (the pools hand out exclusive leases), so it is
// opened without SQLite's per-connection mutex.

#include <any>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace kesto::offline::db {

// An SQLite failure: the primary result code (SQLITE_BUSY, SQLITE_CORRUPT,
// ...; 0 for failures that did not come from SQLite, such as a pool time-out)
// and the text that callers put after their own prefix.
struct SqlError {
  int code = 0;
  std::string message;
};

template <class T>
using SqlResult = std::expected<T, SqlError>;

inline std::unexpected<SqlError> sql_fail(int code, std::string message) {
  return std::unexpected(SqlError{code, std::move(message)});
}

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  sqlite3_stmt* get() const { return stmt_; }

  // One step: true when a row is ready, false when the statement is done.
  SqlResult<bool> step();
  // Runs the statement to its end, discarding rows.
  SqlResult<void> run();
  // Ready for the next execution with fresh bindings.
  void reset();

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a kept statement when it goes out of scope, whichever way its
// reader leaves: a kept statement holds no read open between uses.
class ResetWhenDone {
 public:
  explicit ResetWhenDone(Statement& stmt) : stmt_(stmt) {}
  ResetWhenDone(const ResetWhenDone&) = delete;
  ResetWhenDone& operator=(const ResetWhenDone&) = delete;
  ~ResetWhenDone() { stmt_.reset(); }

 private:
  Statement& stmt_;
};

class Connection {
 public:
  enum class Mode { read_write_create, read_write, read_only };

  // Opens `file` (a plain file name, not a URI). The bound-parameter limit is
  // set to 32766: the system library of this platform allows far more by
  // default, and callers rely on the smaller, documented limit.
  static SqlResult<Connection> open(const std::filesystem::path& file, Mode mode,
                                    std::chrono::milliseconds busy_timeout);

  Connection() = default;
  Connection(Connection&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), kept_(std::move(other.kept_)), kept_values_(std::move(other.kept_values_)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // Prepares exactly one statement. Text after the first statement (other
  // than white space, comments and semicolons) is refused: SQLite would
  // silently ignore it. So is text holding a NUL byte.
  SqlResult<Statement> prepare(std::string_view sql);
  // Prepares SQL that a caller sent, refusing BEGIN, COMMIT, END, ROLLBACK,
  // SAVEPOINT and RELEASE: the layer opens and ends every transaction itself,
  // and a caller's COMMIT would cut a batch in two.
  SqlResult<Statement> prepare_caller_sql(std::string_view sql);
  // Prepares and runs one statement, discarding its rows.
  SqlResult<void> execute(std::string_view sql);
  // A statement prepared once and kept with the connection until it closes,
  // reset and ready: for what callers run again and again, across
  // transactions and leases. One text gives one statement, so a caller is
  // done with it before the text is asked for again.
  SqlResult<Statement*> kept(std::string_view sql);
  // Runs a kept statement to its end, discarding its rows.
  SqlResult<void> execute_kept(std::string_view sql);
  // Resets every kept statement, so that none holds a read open once the
  // connection goes back to its pool.
  void reset_kept();
  // A value derived from the database and kept with the connection until it
  // closes, under a name; empty until a caller sets it. A caller keeps the
  // data_version it was derived at beside it and derives it again once that
  // has moved.
  std::any& kept_value(std::string_view name);
  // The data version of the main database: it moves with every change to its
  // content or schema made on this connection and, once a read transaction
  // has begun, with every commit of any other connection or process.
  std::uint32_t data_version() const;
  // Whether a read of the main database has begun (and the data version is
  // that of the transaction's snapshot).
  bool reading() const;

  // The error SQLite last reported on this connection, from `code`.
  SqlError error(int code) const;

  std::uint64_t changes() const;
  std::int64_t last_insert_rowid() const;
  bool in_transaction() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  void close();
  sqlite3* db_ = nullptr;
  std::map<std::string, Statement, std::less<>> kept_;
  std::map<std::string, std::any, std::less<>> kept_values_;
};

inline constexpr int max_bound_parameters = 32766;

}  // namespace kesto::offline::db
