#pragma once
// Checks on SQL text and on names that are written into SQL text.

#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::offline::db {

// A table or column name: 1 to 128 bytes, an ASCII letter or "_" first,
// then ASCII letters, digits or "_". Returns the name, or one of
// "invalid SQL identifier length: ...",
// "SQL identifier must start with ASCII letter or underscore: ...",
// "SQL identifier contains disallowed characters: ...".
Result<std::string> validate_sql_identifier(std::string_view identifier);

// The text after its leading Unicode white space and comments ("--" to the
// end of the line, "/* ... */"; an unterminated comment swallows the rest).
std::string_view skip_sql_whitespace_and_comments(std::string_view sql);

// True when `word` occurs in `text` with no ASCII letter, digit or "_"
// directly before or after it. Case-sensitive.
bool contains_sql_word(std::string_view text, std::string_view word);

// True when the statement only reads and may run on a read connection
// (SELECT, VALUES, EXPLAIN, a WITH that names no write, a PRAGMA that sets
// nothing). Anything it does not recognise counts as a write.
bool is_read_only_sql(std::string_view sql);

// ASCII letters folded to lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace kesto::offline::db
