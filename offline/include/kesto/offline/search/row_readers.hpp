#pragma once
// Readers of the values of mirror rows (JSON objects from row_to_json) that
// every search index uses: they never refuse a value, an unexpected kind
// reads as the default. And the table probe of every index build.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/pool.hpp"

namespace kesto::offline::search {

// The value under `key` of a row object; nullptr when missing (or when the
// row is not an object).
const nlohmann::json* row_value(const nlohmann::json& row, std::string_view key);

// A string as it is, true/false as "true"/"false", a number as its JSON
// text (12, 12.5, 12.0); empty for absent, null, arrays and objects.
std::string json_value_as_text(const nlohmann::json* value);

// Booleans as they are, integers as "not 0", texts 1/true/yes and 0/false/no
// (trimmed, any ASCII case); everything else the default.
bool json_value_as_bool(const nlohmann::json* value, bool fallback);

// Numbers as they are, texts read as decimal numbers (inf and nan too);
// everything else, and unreadable texts, 0.0.
double json_value_as_f64(const nlohmann::json* value);

// Whether the table exists. Error: "failed to inspect sqlite_master for
// 'TABLE': CAUSE".
Result<bool> search_table_exists(db::Pool& read_pool, std::string_view table);

// Every row of a statement without parameters, as row_to_json objects.
db::SqlResult<std::vector<nlohmann::json>> read_rows(db::Pool& read_pool, std::string_view sql);

// A row as the indexes keep it (MessagePack bytes: compact, and quick to
// read back for an answer), and back as an object with its keys in order.
std::string pack_row(const nlohmann::json& row);
nlohmann::ordered_json row_object(const std::string& packed);

// `text` without its leading ASCII "0" characters.
std::string_view strip_leading_zeros(std::string_view text);

// Trimmed of Unicode white space and lower-cased code point by code point:
// the form in which codes and queries are compared with codes.
std::string code_text(std::string_view text);

}  // namespace kesto::offline::search
