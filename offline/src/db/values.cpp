#include "kesto/offline/db/values.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <sqlite3.h>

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
  // Value number of each parameter index; 0 marks "beyond every list".
  std::vector<std::uint64_t> numbers(static_cast<std::size_t>(count));
  std::uint64_t anonymous = 0;
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt.get(), index);
    if (name == nullptr) {
      numbers[static_cast<std::size_t>(index - 1)] = ++anonymous;
    } else if (auto numbered = numbered_parameter(name)) {
      numbers[static_cast<std::size_t>(index - 1)] = *numbered;
    } else {
      return std::unexpected(BindFailure{
          true, core::str_cat("unsupported parameter name ", name, ": number parameters as ?N or $N")});
    }
  }
  const std::uint64_t available = params.is_array() ? params.size() : 0;
  for (int index = 1; index <= count; ++index) {
    const std::uint64_t number = numbers[static_cast<std::size_t>(index - 1)];
    if (number == 0 || number > available) break;
    if (auto bound = bind_json_param(stmt, index, params[number - 1]); !bound) {
      return std::unexpected(BindFailure{false, std::move(bound.error())});
    }
  }
  return {};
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

// The members in name order, a repeated name taken from its last column.
std::vector<std::pair<std::string, int>> members_by_name(const Statement& stmt) {
  std::map<std::string, int> by_name;
  const int columns = sqlite3_column_count(stmt.get());
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(stmt.get(), column);
    by_name[name ? name : ""] = column;
  }
  return {by_name.begin(), by_name.end()};
}

// Appends a member whose name is known to be new and to sort last.
void append_member(nlohmann::json::object_t& object, const std::string& name, nlohmann::json value) {
  object.emplace_hint(object.end(), name, std::move(value));
}
void append_member(nlohmann::ordered_json::object_t& object, const std::string& name, nlohmann::ordered_json value) {
  object.nlohmann::ordered_json::object_t::Container::emplace_back(name, std::move(value));
}

template <class Json>
SqlResult<Json> collect_rows(Statement& stmt) {
  const auto members = members_by_name(stmt);
  Json rows = Json::array();
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return rows;
    Json row = Json::object();
    auto& object = row.template get_ref<typename Json::object_t&>();
    for (const auto& [name, column] : members) append_member(object, name, column_value<Json>(stmt.get(), column));
    rows.push_back(std::move(row));
  }
}

}  // namespace

SqlResult<nlohmann::json> rows_to_json_array(Statement& stmt) { return collect_rows<nlohmann::json>(stmt); }

SqlResult<nlohmann::ordered_json> rows_to_ordered_json_array(Statement& stmt) {
  return collect_rows<nlohmann::ordered_json>(stmt);
}

std::string encode_rows_response(const nlohmann::ordered_json& rows) {
  return rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kesto::offline::db
