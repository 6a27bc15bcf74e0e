#include "kesto/offline/db/sql_checks.hpp"

#include <algorithm>
#include <array>
#include "kesto/core/str_cat.hpp"

#include "kesto/core/text.hpp"

namespace kesto::offline::db {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_byte(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view skip_leading_white_space(std::string_view text) {
  const std::string_view trimmed = core::trim_unicode_white_space(text);
  if (trimmed.empty()) return {};
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Result<std::string> validate_sql_identifier(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > 128) {
    return fail(core::str_cat("invalid SQL identifier length: ", identifier));
  }
  if (!is_ascii_letter(identifier[0]) && identifier[0] != '_') {
    return fail(core::str_cat("SQL identifier must start with ASCII letter or underscore: ", identifier));
  }
  if (!std::ranges::all_of(identifier, is_word_byte)) {
    return fail(core::str_cat("SQL identifier contains disallowed characters: ", identifier));
  }
  return std::string(identifier);
}

std::string_view skip_sql_whitespace_and_comments(std::string_view sql) {
  std::string_view rest = sql;
  for (;;) {
    rest = skip_leading_white_space(rest);
    if (rest.size() < 2) return rest;
    if (rest.starts_with("--")) {
      const auto newline = rest.find('\n', 2);
      if (newline == std::string_view::npos) return {};
      rest.remove_prefix(newline + 1);
    } else if (rest.starts_with("/*")) {
      const auto close = rest.find("*/", 2);
      if (close == std::string_view::npos) return {};
      rest.remove_prefix(close + 2);
    } else {
      return rest;
    }
  }
}

bool contains_sql_word(std::string_view text, std::string_view word) {
  if (word.empty() || word.size() > text.size()) return false;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !is_word_byte(text[at - 1]);
    const std::size_t after = at + word.size();
    const bool ends = after == text.size() || !is_word_byte(text[after]);
    if (starts && ends) return true;
  }
  return false;
}

bool is_read_only_sql(std::string_view sql) {
  const std::string_view rest = skip_sql_whitespace_and_comments(sql);
  if (rest.empty()) return false;
  std::size_t length = 0;
  while (length < rest.size() && (is_ascii_letter(rest[length]) || rest[length] == '_')) ++length;
  const std::string first = ascii_upper(rest.substr(0, length));

  if (first == "SELECT" || first == "VALUES" || first == "EXPLAIN") return true;
  if (first == "WITH") {
    const std::string upper = ascii_upper(rest);
    return std::ranges::none_of(std::array{"INSERT", "UPDATE", "DELETE", "REPLACE"},
                                [&](const char* word) { return contains_sql_word(upper, word); });
  }
  if (first == "PRAGMA") {
    const std::string lower = ascii_lower(rest);
    if (lower.find('=') != std::string::npos) return false;
    return std::ranges::none_of(std::array{"wal_checkpoint", "optimize", "incremental_vacuum", "shrink_memory"},
                                [&](const char* word) { return lower.find(word) != std::string::npos; });
  }
  return false;
}

}  // namespace kesto::offline::db
