#pragma once
// Descriptions of a JSON value that does not fit the type a reader expects,
// in the wording the page sees in argument errors:
//   invalid type: string "12", expected f64
//   invalid value: integer `-1`, expected u64

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kesto::app {

// How a value shows in a mismatch text: `string "abc"`, `integer `5``,
// `floating point `1.5``, `boolean `true``, `null`, `sequence`, `map`.
std::string describe_unexpected(const nlohmann::json& value);

// "invalid type: <value>, expected <expected>"
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// "invalid value: <value>, expected <expected>" (right kind, out of range)
std::string invalid_value(const nlohmann::json& value, std::string_view expected);

}  // namespace kesto::app
