/*
 * Runs a single SQL statement on a leased connection and reads values of a fixed type from its
 * current row by column name. The column helpers answer nothing when the stored type differs, and
 * they return copies, so a row reader can keep what it read after the statement has moved on.
 */
#include "blobs/blob_sql.hpp"

#include <sqlite3.h>

#include "kesto/core/text.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::blobs {
namespace {

std::optional<int> column_index(const db::Statement& row, std::string_view name) {
  const int count = sqlite3_column_count(row.get());
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(row.get(), i);
    if (column != nullptr && name == column) return i;
  }
  return std::nullopt;
}

}  // namespace

Result<std::uint64_t> run_statement(const db::PoolHandle& pool, std::string_view sql,
                                    const std::vector<nlohmann::json>& params, const RowReader& read_row) {
  auto lease = pool->acquire();
  if (!lease) return fail(lease.error().message);
  auto statement = (*lease)->prepare(sql);
  if (!statement) return fail(statement.error().message);
  // SQLite numbers its placeholders from 1, so params[0] is bound to ?1.
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto bound = db::bind_json_param(*statement, static_cast<int>(i + 1), params[i]); !bound) {
      return fail(bound.error());
    }
  }
  for (;;) {
    auto row = statement->step();
    if (!row) return fail(row.error().message);
    if (!*row || (read_row && !read_row(*statement))) break;
  }
  // The count belongs to the connection, so it is read while the lease is still held, before
  // another task's statement could replace it.
  return (*lease)->changes();
}

std::optional<std::string> column_text(const db::Statement& row, std::string_view name) {
  const auto index = column_index(row, name);
  // The type is checked first because sqlite3_column_text would convert a number or a blob to text
  // on its own.
  if (!index || sqlite3_column_type(row.get(), *index) != SQLITE_TEXT) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), *index));
  const std::string_view text(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(row.get(), *index)));
  if (!core::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::int64_t> column_integer(const db::Statement& row, std::string_view name) {
  const auto index = column_index(row, name);
  if (!index || sqlite3_column_type(row.get(), *index) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(row.get(), *index);
}

}  // namespace kesto::offline::blobs
