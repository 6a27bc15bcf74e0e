#include "kesto/offline/search/row_readers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::search {

namespace {

double read_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    // A second sign ("+-1") is not a number.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0.0;
  }
  if (text.empty()) return 0.0;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return 0.0;
  if (end != text.data() + text.size()) return 0.0;
  if (ec == std::errc::result_out_of_range) {
    // Too large: infinity; too small: zero (from_chars leaves the value alone).
    const auto exponent = text.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && text.substr(exponent + 1).starts_with('-');
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace

const nlohmann::json* row_value(const nlohmann::json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  const auto found = row.find(key);
  return found == row.end() ? nullptr : &*found;
}

std::string json_value_as_text(const nlohmann::json* value) {
  if (value == nullptr) return {};
  switch (value->type()) {
    case nlohmann::json::value_t::string:
      return value->get<std::string>();
    case nlohmann::json::value_t::boolean:
      return value->get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return value->dump();
    default:
      return {};
  }
}

bool json_value_as_bool(const nlohmann::json* value, bool fallback) {
  if (value == nullptr) return fallback;
  switch (value->type()) {
    case nlohmann::json::value_t::boolean:
      return value->get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value->get<std::int64_t>() != 0;
    case nlohmann::json::value_t::number_unsigned: {
      const auto n = value->get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
      return n != 0;
    }
    case nlohmann::json::value_t::string: {
      const auto& text = value->get_ref<const std::string&>();
      const std::string word = db::ascii_lower(core::trim_unicode_white_space(text));
      if (word == "1" || word == "true" || word == "yes") return true;
      if (word == "0" || word == "false" || word == "no") return false;
      return fallback;
    }
    default:
      return fallback;
  }
}

double json_value_as_f64(const nlohmann::json* value) {
  if (value == nullptr) return 0.0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return read_decimal(core::trim_unicode_white_space(value->get_ref<const std::string&>()));
  return 0.0;
}

Result<bool> search_table_exists(db::Pool& read_pool, std::string_view table) {
  auto failed = [&](const std::string& cause) {
    return fail(core::str_cat("failed to inspect sqlite_master for '", table, "': ", cause));
  };
  auto lease = read_pool.acquire();
  if (!lease) return failed(lease.error().message);
  auto stmt = (*lease)->prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 LIMIT 1");
  if (!stmt) return failed(stmt.error().message);
  const nlohmann::json name = std::string(table);
  if (auto bound = db::bind_json_param(*stmt, 1, name); !bound) return failed(bound.error());
  auto row = stmt->step();
  if (!row) return failed(row.error().message);
  return *row;
}

db::SqlResult<std::vector<nlohmann::json>> read_rows(db::Pool& read_pool, std::string_view sql) {
  auto lease = read_pool.acquire();
  if (!lease) return std::unexpected(std::move(lease.error()));
  auto stmt = (*lease)->prepare(sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  // The column names are matched once per statement, not once per row.
  auto rows = db::rows_to_json_array(*stmt);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return std::move(rows->get_ref<nlohmann::json::array_t&>());
}

std::string pack_row(const nlohmann::json& row) {
  // Packed into a buffer that keeps its capacity, then copied at its size:
  // no growing string per row, and no spare capacity kept in the index.
  thread_local std::string buffer;
  buffer.clear();
  nlohmann::json::to_msgpack(row, nlohmann::detail::output_adapter<char>(buffer));
  return buffer;
}

namespace {

// Builds the object from the packed bytes with each object and array given
// its whole room first (the bytes give their sizes; an ordered object that
// grows copies its members) and each text moved in; the keys come in
// packed order, distinct as the packed object's were.
class RowBuilder {
 public:
  using json = nlohmann::ordered_json;

  explicit RowBuilder(json& root) : root_(root) {}

  bool null() { return place(nullptr) != nullptr; }
  bool boolean(bool value) { return place(value) != nullptr; }
  bool number_integer(json::number_integer_t value) { return place(value) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return place(value) != nullptr; }
  bool number_float(json::number_float_t value, const json::string_t&) { return place(value) != nullptr; }
  bool string(json::string_t& value) { return place(std::move(value)) != nullptr; }
  bool binary(json::binary_t& value) { return place(json::binary(std::move(value))) != nullptr; }
  bool start_object(std::size_t members) {
    json* object = place(json::object());
    if (members != static_cast<std::size_t>(-1)) object->get_ref<json::object_t&>().reserve(members);
    open_.push_back(object);
    return true;
  }
  bool key(json::string_t& name) {
    open_.back()->get_ref<json::object_t&>().Container::emplace_back(std::move(name), nullptr);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t elements) {
    json* array = place(json::array());
    if (elements != static_cast<std::size_t>(-1)) array->get_ref<json::array_t&>().reserve(elements);
    open_.push_back(array);
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // The new value's place: the root, the end of the open array, or the
  // member whose key came last. A container stays where it is while open,
  // since its parent grows only once it is closed.
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    json& member = parent.get_ref<json::object_t&>().back().second;
    member = std::move(value);
    return &member;
  }

  json& root_;
  std::vector<json*> open_;
};

}  // namespace

nlohmann::ordered_json row_object(const std::string& packed) {
  nlohmann::ordered_json row;
  RowBuilder builder(row);
  nlohmann::ordered_json::sax_parse(packed, &builder, nlohmann::ordered_json::input_format_t::msgpack, true);
  return row;
}

std::string_view strip_leading_zeros(std::string_view text) {
  const auto first = text.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string code_text(std::string_view text) {
  return core::lower_case_code_points(core::trim_unicode_white_space(text));
}

}  // namespace kesto::offline::search
