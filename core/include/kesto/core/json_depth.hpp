#pragma once
// How deeply a JSON value nests, measured without recursion: the copy, the
// writer and the comparison of the JSON library recurse once per level, so
// a value from outside is measured before it is used. A scalar has depth 0,
// [] and {} depth 1, [[1]] depth 2.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace kesto::core {

// The nesting that values from outside may have.
inline constexpr std::size_t max_json_depth = 128;

// "nested deeper than 128 levels"
std::string json_too_deep_text();

// True when `value` nests deeper than `limit`; stops looking once it does.
bool json_deeper_than(const nlohmann::json& value, std::size_t limit = max_json_depth);

}  // namespace kesto::core
