#include "kesto/offline/projections/row_readers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kesto/core/text.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

using detail::kInt128Max;
using detail::kInt128Min;
constexpr std::uint64_t kInt64Limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal floating-point literal: optional sign, digits with an optional
// point (at least one digit), optional exponent.
std::optional<double> parse_float_literal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  std::string_view body = text;
  if (body.front() == '+') body.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// 100 times a double, rounded half away from zero, saturating.
Int128 double_to_cents(double value) {
  if (!std::isfinite(value)) return 0;
  const double scaled = std::round(value * 100.0);
  constexpr double two_127 = 170141183460469231731687303715884105728.0;
  if (scaled >= two_127) return kInt128Max;
  if (scaled < -two_127) return kInt128Min;
  return static_cast<Int128>(scaled);
}

// "1,234.50" uses thousands grouping when the integer part is 1 to 3 digits
// followed by groups of exactly three.
bool groups_thousands(std::string_view integer_part) {
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t comma = integer_part.find(',', start);
    const std::string_view group = integer_part.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                               : comma - start);
    for (const char c : group) {
      if (!is_digit(c)) return false;
    }
    if (first ? (group.empty() || group.size() > 3) : group.size() != 3) return false;
    first = false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

Int128 text_to_cents(std::string_view raw) {
  const std::string_view trimmed = core::trim_unicode_white_space(raw);
  if (trimmed.empty()) return 0;
  std::string candidate(trimmed);
  std::string_view unsigned_part = trimmed;
  if (unsigned_part.front() == '+' || unsigned_part.front() == '-') unsigned_part.remove_prefix(1);
  const std::string_view integer_part = unsigned_part.substr(0, unsigned_part.find('.'));
  if (integer_part.find(',') != std::string_view::npos && groups_thousands(integer_part)) {
    std::erase(candidate, ',');
  } else if (candidate.find(',') != std::string::npos && candidate.find('.') == std::string::npos) {
    for (char& c : candidate) {
      if (c == ',') c = '.';
    }
  }
  return core::parse_decimal(candidate, 2).value_or(0);
}

// Deepest bracket nesting of a JSON text, strings skipped.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::vector<json> object_elements(const json& array) {
  std::vector<json> out;
  out.reserve(array.size());
  for (const auto& element : array) {
    if (element.is_object()) out.push_back(element);
  }
  return out;
}

// The array under `key`: the value itself, or (for a text key) the array a
// text holds.
const json* array_member(const json& row, std::string_view key) {
  const json* value = member(row, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

std::optional<std::vector<json>> parsed_array(const json& row, std::string_view key) {
  auto parsed = json_value_or_parsed_text(member(row, key));
  if (!parsed || !parsed->is_array()) return std::nullopt;
  return object_elements(*parsed);
}

// A key looked up in an object's members, compared byte by byte in place:
// the keys are short, and most comparisons end at the first byte, where a
// call to compare whole texts costs more than the comparing. The order is
// the members' own (bytes as unsigned, a prefix first).
struct MemberKey {
  std::string_view text;
};

bool key_before(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

bool operator<(const std::string& a, MemberKey b) { return key_before(a, b.text); }
bool operator<(MemberKey a, const std::string& b) { return key_before(a.text, b); }

}  // namespace

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const json::object_t&>();
  const auto found = members.find(MemberKey{key});
  return found == members.end() ? nullptr : &found->second;
}

std::string number_text(const json& number) { return number.dump(); }

std::string row_text(const json& row, std::string_view key) {
  const json* value = member(row, key);
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  if (value->is_number()) return number_text(*value);
  return {};
}

std::string row_text_first_of(const json& row, std::initializer_list<std::string_view> keys,
                              std::string_view fallback) {
  for (const auto key : keys) {
    const json* value = member(row, key);
    if (value == nullptr) continue;
    if (value->is_string() && !value->get_ref<const std::string&>().empty()) return value->get<std::string>();
    if (value->is_number()) return number_text(*value);
  }
  return std::string(fallback);
}

std::optional<std::string> json_value_text(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return number_text(*value);
  if (!value->is_string()) return std::nullopt;
  const std::string_view trimmed = core::trim_unicode_white_space(value->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Int128 json_amount_cents(const json* value) {
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n <= kInt64Limit) return static_cast<Int128>(n) * 100;
    return double_to_cents(static_cast<double>(n));
  }
  if (value->is_number_integer()) return static_cast<Int128>(value->get<std::int64_t>()) * 100;
  if (value->is_number_float()) return double_to_cents(value->get<double>());
  if (value->is_string()) return text_to_cents(value->get_ref<const std::string&>());
  return 0;
}

ScaledDecimal json_decimal6(const json* value, ScaledDecimal fallback) {
  if (value == nullptr) return fallback;
  if (value->is_number()) return core::parse_decimal(number_text(*value), 6).value_or(fallback);
  if (!value->is_string()) return fallback;
  const std::string_view trimmed = core::trim_unicode_white_space(value->get_ref<const std::string&>());
  if (trimmed.empty()) return fallback;
  return core::parse_decimal(trimmed, 6).value_or(fallback);
}

bool json_value_truthy(const json* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    return n != 0 && n <= kInt64Limit;
  }
  if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
  if (value->is_string()) {
    const std::string_view trimmed = core::trim_unicode_white_space(value->get_ref<const std::string&>());
    return trimmed == "1" || trimmed == "true" || trimmed == "TRUE";
  }
  return false;
}

std::optional<double> json_value_f64(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) {
    const double d = value->get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (!value->is_string()) return std::nullopt;
  const std::string_view trimmed = core::trim_unicode_white_space(value->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return parse_float_literal(trimmed);
}

double json_value_f64_or(const json* value, double fallback) { return json_value_f64(value).value_or(fallback); }

std::optional<json> json_value_or_parsed_text(const json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) return *value;
  const std::string_view trimmed = core::trim_unicode_white_space(value->get_ref<const std::string&>());
  if (trimmed.empty() || nesting_depth(trimmed) > 128) return std::nullopt;
  json parsed = json::parse(trimmed, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::vector<json> row_items(const json& row) {
  if (const json* items = array_member(row, "items")) return object_elements(*items);
  return parsed_array(row, "items_json").value_or(std::vector<json>{});
}

std::vector<json> row_payment_lines(const json& row) {
  if (const json* lines = array_member(row, "payments")) return object_elements(*lines);
  if (const json* lines = array_member(row, "lines")) return object_elements(*lines);
  return parsed_array(row, "payments_json").value_or(std::vector<json>{});
}

bool row_is_void(const json& row) {
  for (const auto key : {"is_deleted", "is_cancelled", "is_reversal"}) {
    if (json_value_truthy(member(row, key))) return true;
  }
  for (const auto key : {"amount", "total_amount"}) {
    const json* value = member(row, key);
    // Only a text with a leading minus can read as a negative number.
    if (value != nullptr && value->is_string() &&
        !core::trim_unicode_white_space(value->get_ref<const std::string&>()).starts_with('-')) {
      continue;
    }
    const auto amount = json_value_f64(value);
    if (amount && *amount < 0) return true;
  }
  return false;
}

bool row_is_active(const json& row) {
  if (json_value_truthy(member(row, "is_deleted"))) return false;
  const json* active = member(row, "is_active");
  if (active == nullptr || active->is_null()) return true;
  if (active->is_boolean()) return active->get<bool>();
  if (active->is_number_unsigned()) return active->get<std::uint64_t>() != 0;
  if (active->is_number_integer()) return active->get<std::int64_t>() != 0;
  if (active->is_string()) {
    const std::string_view trimmed = core::trim_unicode_white_space(active->get_ref<const std::string&>());
    if (trimmed == "0") return false;
    if (trimmed.size() != 5) return true;
    for (std::size_t i = 0; i < 5; ++i) {
      const char c = static_cast<char>(trimmed[i] | 0x20);
      if (c != "false"[i]) return true;
    }
    return false;
  }
  return true;
}

}  // namespace kesto::offline::projections
