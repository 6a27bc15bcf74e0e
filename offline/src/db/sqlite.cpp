#include "kesto/offline/db/sqlite.hpp"

#include <sqlite3.h>

namespace kesto::offline::db {

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

SqlResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3* db = sqlite3_db_handle(stmt_);
  return sql_fail(rc & 0xff, sqlite3_errmsg(db));
}

SqlResult<void> Statement::run() {
  for (;;) {
    auto more = step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// The kept statements are finalized first: the connection closes at once
// rather than lingering until they are.
void Connection::close() {
  kept_.clear();
  kept_values_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    kept_ = std::move(other.kept_);
    kept_values_ = std::move(other.kept_values_);
  }
  return *this;
}

Connection::~Connection() { close(); }

SqlResult<Connection> Connection::open(const std::filesystem::path& file, Mode mode,
                                       std::chrono::milliseconds busy_timeout) {
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case Mode::read_write_create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::read_write: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::read_only: flags |= SQLITE_OPEN_READONLY; break;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) {
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return sql_fail(rc & 0xff, std::move(message));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_limit(raw, SQLITE_LIMIT_VARIABLE_NUMBER, max_bound_parameters);
  sqlite3_busy_timeout(raw, static_cast<int>(busy_timeout.count()));
  return conn;
}

SqlResult<Statement> Connection::prepare(std::string_view sql) {
  // SQLite stops reading at a NUL and would run only what comes before it.
  if (sql.contains('\0')) return sql_fail(SQLITE_MISUSE, "SQL text must not contain a NUL byte");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  if (raw == nullptr) return sql_fail(SQLITE_MISUSE, "SQL text holds no statement");

  // Whatever follows the first statement must be empty: preparing it tells
  // comments and stray semicolons apart from a second statement.
  const char* end = sql.data() + sql.size();
  if (tail != nullptr && tail < end) {
    sqlite3_stmt* next = nullptr;
    const int next_rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, nullptr);
    const bool has_more = next_rc != SQLITE_OK || next != nullptr;
    sqlite3_finalize(next);
    if (has_more) {
      return sql_fail(SQLITE_MISUSE, "SQL text holds more than one statement; send each statement on its own");
    }
  }
  return stmt;
}

namespace {

int refuse_transaction_control(void* refused, int action, const char*, const char*, const char*, const char*) {
  if (action != SQLITE_TRANSACTION && action != SQLITE_SAVEPOINT) return SQLITE_OK;
  *static_cast<bool*>(refused) = true;
  return SQLITE_DENY;
}

}  // namespace

SqlResult<Statement> Connection::prepare_caller_sql(std::string_view sql) {
  bool refused = false;
  sqlite3_set_authorizer(db_, refuse_transaction_control, &refused);
  auto stmt = prepare(sql);
  sqlite3_set_authorizer(db_, nullptr, nullptr);
  if (!stmt && stmt.error().code == SQLITE_AUTH && refused) {
    return sql_fail(SQLITE_AUTH,
                    "transaction control statements are not allowed; "
                    "every statement and every batch runs in a transaction of its own");
  }
  return stmt;
}

SqlResult<void> Connection::execute(std::string_view sql) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return stmt->run();
}

SqlResult<Statement*> Connection::kept(std::string_view sql) {
  if (const auto found = kept_.find(sql); found != kept_.end()) {
    found->second.reset();
    return &found->second;
  }
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return &kept_.emplace(std::string(sql), std::move(*stmt)).first->second;
}

SqlResult<void> Connection::execute_kept(std::string_view sql) {
  auto stmt = kept(sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return (*stmt)->run();
}

void Connection::reset_kept() {
  for (auto& [sql, stmt] : kept_) sqlite3_reset(stmt.get());
}

std::any& Connection::kept_value(std::string_view name) {
  if (const auto found = kept_values_.find(name); found != kept_values_.end()) return found->second;
  return kept_values_.emplace(std::string(name), std::any()).first->second;
}

std::uint32_t Connection::data_version() const {
  unsigned int version = 0;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  return version;
}

bool Connection::reading() const { return sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE; }

SqlError Connection::error(int code) const {
  return SqlError{code & 0xff, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code)};
}

std::uint64_t Connection::changes() const { return static_cast<std::uint64_t>(sqlite3_changes64(db_)); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace kesto::offline::db
