#pragma once
// The one set of conversions through which every projection reads mirror
// rows and outbox payloads. A column can arrive as text, integer, double,
// boolean or null depending on how the server sent it and how SQLite stored
// it; each reader has a fixed result for a missing or unreadable value and
// none of them fails.
//
// A "value" argument is a pointer into a JSON object: nullptr stands for a
// missing key and reads like null unless a reader says otherwise.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/decimal.hpp"

namespace kesto::offline::projections {

// One mirror row (or payload) as an object whose members are kept in
// ascending byte order of their keys.
using ProjectionRow = nlohmann::json;

using core::Int128;
using core::ScaledDecimal;

// The member `key` of `object`, nullptr when it is missing or `object` is
// not an object.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

// The JSON writer's text of a number: 150, -3, 150.0, 0.5.
std::string number_text(const nlohmann::json& number);

// A string as stored (not trimmed), a boolean as "true"/"false", a number as
// its number text; "" for a missing key, null, an array or an object.
std::string row_text(const nlohmann::json& row, std::string_view key);

// The first key holding a non-empty string (as stored) or a number (its
// number text); `fallback` when none does.
std::string row_text_first_of(const nlohmann::json& row, std::initializer_list<std::string_view> keys,
                              std::string_view fallback);

// A number's text, or a string trimmed of Unicode white space when something
// is left; none for everything else.
std::optional<std::string> json_value_text(const nlohmann::json* value);

// Money in hundredths from any value; 0 for anything unreadable. Texts may
// use thousands separators ("1,234.50") or a decimal comma ("12,5").
Int128 json_amount_cents(const nlohmann::json* value);

// A six-place decimal from a text or a number's text; `fallback` when the
// value is missing, of another kind, blank or unreadable.
ScaledDecimal json_decimal6(const nlohmann::json* value, ScaledDecimal fallback);

// True for true, a non-zero integer within the signed 64-bit range and the
// texts "1", "true" and "TRUE" (trimmed); false for everything else.
bool json_value_truthy(const nlohmann::json* value);

// A finite double from a number, or from a trimmed decimal floating-point
// text; none otherwise.
std::optional<double> json_value_f64(const nlohmann::json* value);
// json_value_f64, or `fallback`.
double json_value_f64_or(const nlohmann::json* value, double fallback);

// A copy of a number, boolean, array or object; a text trimmed and parsed as
// one JSON document (at most 128 levels deep); none for missing, null, a
// blank text or a text that does not parse.
std::optional<nlohmann::json> json_value_or_parsed_text(const nlohmann::json* value);

// The object elements of "items", else of "items_json" (an array or a text
// holding one).
std::vector<nlohmann::json> row_items(const nlohmann::json& row);

// The object elements of "payments", else "lines", else "payments_json" (an
// array or a text holding one).
std::vector<nlohmann::json> row_payment_lines(const nlohmann::json& row);

// Deleted, cancelled, a reversal, or of a negative amount or total_amount.
bool row_is_void(const nlohmann::json& row);

// Not deleted and not switched off by "is_active" (false, 0, "0", "false" in
// any case).
bool row_is_active(const nlohmann::json& row);

}  // namespace kesto::offline::projections
