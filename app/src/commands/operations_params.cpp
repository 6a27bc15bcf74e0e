/*
 * Fills LocalOperationsParams from JSON given as an object, an array or null. One constant table,
 * kFields, holds names, aliases and reader functions and drives both forms: arrays use its order,
 * objects its names. Values that are absent or null leave the member untouched, and the first bad
 * value ends the reading.
 */
#include "commands/operations_params.hpp"

#include <array>
#include <optional>

#include "dispatch/json_mismatch.hpp"

namespace kesto::app::commands {
namespace {

using nlohmann::json;
using offline::projections::LocalOperationsParams;

// Accepts whole numbers from zero up: 5 is stored, -1 is an invalid value, and 1.5 is an invalid
// type.
Status read_count(const json& value, std::optional<std::uint64_t>& out) {
  if (value.is_null()) return {};
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    return {};
  }
  // The JSON parser stores non-negative integers as unsigned, so this branch meets negative
  // numbers and signed values built in code.
  if (value.is_number_integer()) {
    if (value.get<std::int64_t>() >= 0) {
      out = static_cast<std::uint64_t>(value.get<std::int64_t>());
      return {};
    }
    return fail(invalid_value(value, "u64"));
  }
  return fail(invalid_type(value, "u64"));
}

Status read_text(const json& value, std::optional<std::string>& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  out = value.get<std::string>();
  return {};
}

// One field: its first name, its other names, and how it is read.
struct Field {
  std::string_view name;
  // Unused slots are empty views, which field_named has to skip; otherwise an empty key would
  // match the first field that has one.
  std::array<std::string_view, 2> aliases;
  Status (*read)(const json&, LocalOperationsParams&);
};

// Taking the member pointer as a template argument gives each field its own plain function, which
// fits the function pointer in the table.
template <auto Member>
Status count_field(const json& value, LocalOperationsParams& params) {
  return read_count(value, params.*Member);
}

template <auto Member>
Status text_field(const json& value, LocalOperationsParams& params) {
  return read_text(value, params.*Member);
}

// In positional order.
constexpr std::array<Field, 10> kFields = {{
    {"page", {}, count_field<&LocalOperationsParams::page>},
    {"page_size", {"pageSize"}, count_field<&LocalOperationsParams::page_size>},
    {"search", {}, text_field<&LocalOperationsParams::search>},
    {"type", {"op_type", "opType"}, text_field<&LocalOperationsParams::type>},
    {"method", {}, text_field<&LocalOperationsParams::method>},
    {"status", {}, text_field<&LocalOperationsParams::status>},
    {"date_range", {"dateRange"}, text_field<&LocalOperationsParams::date_range>},
    {"date_from", {"dateFrom"}, text_field<&LocalOperationsParams::date_from>},
    {"date_to", {"dateTo"}, text_field<&LocalOperationsParams::date_to>},
    {"today_iso", {"todayIso"}, text_field<&LocalOperationsParams::today_iso>},
}};

// Names are compared exactly, case included. The pointer returned refers into kFields, which the
// index calculation below relies on.
const Field* field_named(std::string_view key) {
  for (const auto& field : kFields) {
    if (field.name == key) return &field;
    for (const auto alias : field.aliases) {
      if (!alias.empty() && alias == key) return &field;
    }
  }
  return nullptr;
}

}  // namespace

std::string_view operations_params_field(std::string_view key) {
  const Field* field = field_named(key);
  return field == nullptr ? key : field->name;
}

Result<LocalOperationsParams> read_local_operations_params(const json& value) {
  LocalOperationsParams params;
  if (value.is_null()) return params;
  if (value.is_array()) {
    // Shorter arrays are fine: [2, 50] sets page to 2 and page_size to 50 and leaves the rest
    // unset. The order of kFields is thus part of the input format, and new fields belong at the
    // end.
    if (value.size() > kFields.size()) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto read = kFields[i].read(value[i], params); !read) return std::unexpected(std::move(read.error()));
    }
    return params;
  }
  if (!value.is_object()) return fail(invalid_type(value, "struct LocalOperationsParams"));
  std::array<bool, kFields.size()> seen{};
  for (const auto& [key, member] : value.items()) {
    const Field* field = field_named(key);
    // Unknown keys are ignored, not refused.
    if (field == nullptr) continue;
    const auto index = static_cast<std::size_t>(field - kFields.data());
    // Marked per field, not per key, so "type" together with "opType" is a duplicate of `type`. A
    // null counts as well, because the mark is set before the value is read.
    if (seen[index]) return fail("duplicate field `" + std::string(field->name) + "`");
    seen[index] = true;
    if (auto read = field->read(member, params); !read) return std::unexpected(std::move(read.error()));
  }
  return params;
}

}  // namespace kesto::app::commands
