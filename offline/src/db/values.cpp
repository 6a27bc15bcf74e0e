#include "kesto/offline/db/values.hpp"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "kesto/core/json_depth.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/base64.hpp"

namespace kesto::offline::db {

namespace {

void bind_text(Statement& stmt, int index, std::string_view text, bool copy) {
  sqlite3_bind_text64(stmt.get(), index, text.data(), text.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                      SQLITE_UTF8);
}

// The value number a parameter name asks for: "?N" or "$N" gives N; other
// names give nothing.
std::optional<std::uint64_t> numbered_parameter(std::string_view name) {
  if (name.size() < 2 || (name[0] != '?' && name[0] != '$')) return std::nullopt;
  std::uint64_t number = 0;
  const char* first = name.data() + 1;
  const char* last = name.data() + name.size();
  auto [end, ec] = std::from_chars(first, last, number);
  if (ec != std::errc() || end != last) return std::nullopt;
  return number;
}

bool is_word_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || c == '_' || c == '$' || byte >= 0x80;
}

// The end of the quoted text that starts at `start` (a doubled quote stays
// inside), or of the comment; the end of `sql` when it is not closed.
std::size_t skip_quoted(std::string_view sql, std::size_t start) {
  const char quote = sql[start];
  for (std::size_t i = start + 1; i < sql.size(); ++i) {
    if (sql[i] != quote) continue;
    if (i + 1 < sql.size() && sql[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return sql.size();
}
std::size_t skip_past(std::string_view sql, std::size_t from, std::string_view end) {
  const std::size_t found = sql.find(end, from);
  return found == sql.npos ? sql.size() : found + end.size();
}

// Which parameter indexes belong to an anonymous "?". SQLite names neither
// a "?" nor the unused indexes that a "?N" leaves below N, so the text is
// read for them, skipping what cannot hold a parameter (quoted texts and
// names, comments). Only "?", "?N" and "$N" parameters are expected; when
// the reading does not agree with SQLite's count, nothing is answered.
std::optional<std::vector<bool>> anonymous_indexes(std::string_view sql, int count) {
  std::vector<bool> anonymous(static_cast<std::size_t>(count) + 1, false);
  std::set<std::string_view> named;
  std::uint64_t highest = 0;
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      i = skip_quoted(sql, i);
    } else if (c == '[') {
      i = skip_past(sql, i, "]");
    } else if (sql.substr(i, 2) == "--") {
      i = skip_past(sql, i, "\n");
    } else if (sql.substr(i, 2) == "/*") {
      i = skip_past(sql, i + 2, "*/");
    } else if (c == '?') {
      std::size_t end = i + 1;
      while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])) != 0) ++end;
      if (end == i + 1) {
        if (++highest > static_cast<std::uint64_t>(count)) return std::nullopt;
        anonymous[highest] = true;
      } else {
        std::uint64_t number = 0;
        std::from_chars(sql.data() + i + 1, sql.data() + end, number);
        highest = std::max(highest, number);
      }
      i = end;
    } else if (c == '$') {
      std::size_t end = i + 1;
      while (end < sql.size() && is_word_byte(sql[end])) ++end;
      if (named.insert(sql.substr(i, end - i)).second) ++highest;
      i = end;
    } else if (is_word_byte(c)) {
      while (i < sql.size() && is_word_byte(sql[i])) ++i;  // a name or a number, "$" inside included
    } else {
      ++i;
    }
  }
  if (highest != static_cast<std::uint64_t>(count)) return std::nullopt;
  return anonymous;
}

template <class Json>
Json column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT: {
      const double value = sqlite3_column_double(stmt, column);
      if (!std::isfinite(value)) return nullptr;
      return value;
    }
    case SQLITE_TEXT: {
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      if (data == nullptr) return nullptr;
      const std::string_view text(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
      if (!core::is_valid_utf8(text)) return nullptr;
      return std::string(text);
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
      if (data == nullptr) return std::string();
      return base64_encode(std::span(data, size));
    }
    default: return nullptr;
  }
}

}  // namespace

Status bind_json_param(Statement& stmt, int index, const nlohmann::json& value) {
  sqlite3_stmt* raw = stmt.get();
  switch (value.type()) {
    case nlohmann::json::value_t::null: sqlite3_bind_null(raw, index); break;
    case nlohmann::json::value_t::boolean: sqlite3_bind_int64(raw, index, value.get<bool>() ? 1 : 0); break;
    case nlohmann::json::value_t::number_integer: sqlite3_bind_int64(raw, index, value.get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        sqlite3_bind_int64(raw, index, static_cast<std::int64_t>(number));
      } else {
        sqlite3_bind_double(raw, index, static_cast<double>(number));
      }
      break;
    }
    case nlohmann::json::value_t::number_float: sqlite3_bind_double(raw, index, value.get<double>()); break;
    case nlohmann::json::value_t::string: bind_text(stmt, index, value.get_ref<const std::string&>(), false); break;
    default: {
      // The writer recurses once per level.
      if (core::json_deeper_than(value)) {
        return fail(core::str_cat("failed to serialize JSON parameter: ", core::json_too_deep_text()));
      }
      std::string text;
      try {
        text = value.dump();
      } catch (const nlohmann::json::exception& error) {
        return fail(core::str_cat("failed to serialize JSON parameter: ", error.what()));
      }
      bind_text(stmt, index, text, true);
      break;
    }
  }
  return {};
}

std::expected<void, BindFailure> bind_json_params(Statement& stmt, const nlohmann::json& params) {
  const int count = sqlite3_bind_parameter_count(stmt.get());
  // Value number of each parameter index; nothing for an index that no
  // parameter uses.
  std::vector<std::optional<std::uint64_t>> numbers(static_cast<std::size_t>(count));
  bool nameless = false;
  bool numbered_question = false;
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt.get(), index);
    if (name == nullptr) {
      nameless = true;
    } else if (auto numbered = numbered_parameter(name)) {
      numbers[static_cast<std::size_t>(index - 1)] = *numbered;
      numbered_question = numbered_question || name[0] == '?';
    } else {
      return std::unexpected(BindFailure{
          true, core::str_cat("unsupported parameter name ", name, ": number parameters as ?N or $N")});
    }
  }
  if (nameless) {
    // Without a "?N" every nameless index is a "?".
    std::optional<std::vector<bool>> anonymous;
    if (numbered_question) anonymous = anonymous_indexes(sqlite3_sql(stmt.get()), count);
    std::uint64_t taken = 0;
    for (int index = 1; index <= count; ++index) {
      auto& number = numbers[static_cast<std::size_t>(index - 1)];
      if (number || sqlite3_bind_parameter_name(stmt.get(), index) != nullptr) continue;
      if (!anonymous || (*anonymous)[static_cast<std::size_t>(index)]) number = ++taken;
    }
  }
  const std::uint64_t available = params.is_array() ? params.size() : 0;
  for (int index = 1; index <= count; ++index) {
    const auto number = numbers[static_cast<std::size_t>(index - 1)];
    if (!number) continue;
    if (*number == 0 || *number > available) break;
    if (auto bound = bind_json_param(stmt, index, params[*number - 1]); !bound) {
      return std::unexpected(BindFailure{false, std::move(bound.error())});
    }
  }
  return {};
}

nlohmann::json column_to_json(const Statement& stmt, int column) {
  return column_value<nlohmann::json>(stmt.get(), column);
}

void assign_column_json(nlohmann::json& slot, const Statement& stmt, int column) {
  sqlite3_stmt* raw = stmt.get();
  if (slot.is_string() && sqlite3_column_type(raw, column) == SQLITE_TEXT) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
    const std::string_view text(data != nullptr ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, column)));
    if (data != nullptr && core::is_valid_utf8(text)) {
      slot.get_ref<std::string&>().assign(text);
      return;
    }
  }
  slot = column_value<nlohmann::json>(raw, column);
}

nlohmann::json row_to_json(const Statement& stmt) {
  nlohmann::json row = nlohmann::json::object();
  const int columns = sqlite3_column_count(stmt.get());
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(stmt.get(), column);
    row[name ? name : ""] = column_value<nlohmann::json>(stmt.get(), column);
  }
  return row;
}

namespace {

// The members in name order, a repeated name taken from its last column;
// with `only`, those it names.
std::vector<std::pair<std::string, int>> members_by_name(const Statement& stmt,
                                                         const std::span<const std::string_view>* only = nullptr) {
  std::map<std::string, int> by_name;
  const int columns = sqlite3_column_count(stmt.get());
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(stmt.get(), column);
    by_name[name ? name : ""] = column;
  }
  std::vector<std::pair<std::string, int>> members(by_name.begin(), by_name.end());
  if (only != nullptr) {
    std::erase_if(members, [&](const auto& member) {
      return std::find(only->begin(), only->end(), std::string_view(member.first)) == only->end();
    });
  }
  return members;
}

// Appends a member whose name is known to be new and to sort last.
void append_member(nlohmann::json::object_t& object, const std::string& name, nlohmann::json value) {
  object.emplace_hint(object.end(), name, std::move(value));
}
void append_member(nlohmann::ordered_json::object_t& object, const std::string& name, nlohmann::ordered_json value) {
  object.nlohmann::ordered_json::object_t::Container::emplace_back(name, std::move(value));
}

template <class Json, class Take>
SqlResult<void> step_rows(Statement& stmt, const std::span<const std::string_view>* only, Take&& take) {
  // The columns are named once the first row is ready: a kept statement is
  // prepared again at its first step after the schema has changed, and only
  // then names the columns the table has now.
  std::optional<std::vector<std::pair<std::string, int>>> named;
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    if (!named) named = members_by_name(stmt, only);
    const auto& members = *named;
    Json row = Json::object();
    auto& object = row.template get_ref<typename Json::object_t&>();
    for (const auto& [name, column] : members) append_member(object, name, column_value<Json>(stmt.get(), column));
    take(row);
  }
}

template <class Json>
SqlResult<Json> collect_rows(Statement& stmt, const std::span<const std::string_view>* only = nullptr) {
  Json rows = Json::array();
  auto stepped = step_rows<Json>(stmt, only, [&rows](Json& row) { rows.push_back(std::move(row)); });
  if (!stepped) return std::unexpected(std::move(stepped.error()));
  return rows;
}

}  // namespace

SqlResult<nlohmann::json> rows_to_json_array(Statement& stmt) { return collect_rows<nlohmann::json>(stmt); }

SqlResult<nlohmann::json> rows_to_json_array_of(Statement& stmt, std::span<const std::string_view> columns) {
  return collect_rows<nlohmann::json>(stmt, &columns);
}

SqlResult<void> for_each_json_row_of(Statement& stmt, std::span<const std::string_view> columns,
                                     const std::function<void(nlohmann::json& row)>& take) {
  return step_rows<nlohmann::json>(stmt, columns.empty() ? nullptr : &columns, take);
}

SqlResult<void> for_each_json_row_of(Statement& stmt, std::span<const std::string_view> columns,
                                     const std::function<bool(const Statement& stmt)>& keep,
                                     const std::function<void(const nlohmann::json& row)>& take) {
  // The members are made at the first kept row (when a kept statement names
  // the columns the table has now) and refilled at each one after it.
  nlohmann::json row = nlohmann::json::object();
  std::vector<std::pair<nlohmann::json*, int>> slots;
  bool named = false;
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    if (!keep(stmt)) continue;
    if (!named) {
      named = true;
      for (const auto& [name, column] : members_by_name(stmt, columns.empty() ? nullptr : &columns)) {
        slots.emplace_back(&row[name], column);
      }
    }
    for (const auto& [slot, column] : slots) assign_column_json(*slot, stmt, column);
    take(row);
  }
}

SqlResult<nlohmann::ordered_json> rows_to_ordered_json_array(Statement& stmt) {
  return collect_rows<nlohmann::ordered_json>(stmt);
}

std::string encode_rows_response(const nlohmann::ordered_json& rows) {
  return rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kesto::offline::db
