#pragma once
// JSON in and out of SQLite: statement parameters from JSON values, and
// result rows as JSON objects keyed by column name.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/sqlite.hpp"

namespace kesto::offline::db {

// Binds one JSON value at parameter `index` (1-based): null as NULL,
// booleans as 1/0, integers in the signed 64-bit range as INTEGER, larger
// unsigned integers and other numbers as REAL, strings as TEXT, arrays and
// objects as their compact JSON text. A string is bound without a copy, so
// `value` must outlive the statement's next reset. Fails only with
// "failed to serialize JSON parameter: ...".
Status bind_json_param(Statement& stmt, int index, const nlohmann::json& value);

// Why binding a parameter list failed: the value could not be converted
// (the text of bind_json_param, reported as it is) or the statement names a
// parameter in a way that is not supported (reported like a failure of the
// statement itself).
struct BindFailure {
  bool statement_error = false;
  std::string message;
};

// Binds a parameter list (a JSON array, or null for none) by SQLite's
// parameter numbers: "?" takes the value after the one the previous "?"
// took, "?N" and "$N" take value N. The first parameter whose number is
// beyond the list stops the binding (it and the rest stay NULL). ":name",
// "@name" and "$name" are refused.
std::expected<void, BindFailure> bind_json_params(Statement& stmt, const nlohmann::json& params);

// The current row as an object: by storage class, NULL as null, INTEGER as
// a number, a finite REAL as a number (else null), TEXT as a string (null
// when not valid UTF-8), BLOB as padded Base64. A repeated column name keeps
// the later value. Never fails.
nlohmann::json row_to_json(const Statement& stmt);

// One column of the current row, converted as row_to_json converts it.
nlohmann::json column_to_json(const Statement& stmt, int column);
// The same value put in `slot`; a text goes into the string the slot holds,
// so a reader refilling one row object does not allocate a string per value.
void assign_column_json(nlohmann::json& slot, const Statement& stmt, int column);

// Steps the statement to its end and collects every row.
SqlResult<nlohmann::json> rows_to_json_array(Statement& stmt);
// The same rows holding only the members named in `columns` (that the
// result has), for readers that look at a few of many columns.
SqlResult<nlohmann::json> rows_to_json_array_of(Statement& stmt, std::span<const std::string_view> columns);
// The rows handed to `take` one by one as they are stepped (only the
// members named in `columns`, every member when it is empty), for a reader
// that keeps less than the rows.
SqlResult<void> for_each_json_row_of(Statement& stmt, std::span<const std::string_view> columns,
                                     const std::function<void(nlohmann::json& row)>& take);
// The same, handing over only the rows `keep` accepts (it sees the
// statement at the row), in one object refilled row by row: the reader of
// tens of thousands of rows does not make and free a tree for each. What it
// keeps of a row it copies.
SqlResult<void> for_each_json_row_of(Statement& stmt, std::span<const std::string_view> columns,
                                     const std::function<bool(const Statement& stmt)>& keep,
                                     const std::function<void(const nlohmann::json& row)>& take);
// The same rows as ordered objects (members in the same name order), for
// answers that go to the page as they are.
SqlResult<nlohmann::ordered_json> rows_to_ordered_json_array(Statement& stmt);

// The compact JSON text of a row array.
std::string encode_rows_response(const nlohmann::ordered_json& rows);

}  // namespace kesto::offline::db
