#pragma once
// Reads the JSON text of one call. The JSON library keeps only the last of a
// member given twice, so a call would run on part of what was sent; the
// reader notes every repeat instead. A repeat inside an argument is refused
// by the argument reader when the body reads that argument (as the
// duplicate field of that record); a repeat anywhere else refuses the call.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dispatch/command.hpp"
#include "kesto/core/result.hpp"

namespace kesto::app {

struct RequestJson {
  nlohmann::json value;
  // Argument name -> the first member repeated in it ("args" repeating the
  // argument itself names the argument).
  RepeatedMembers repeated_in_args;
  // The first member repeated outside "args".
  std::optional<std::string> repeated_outside;
};

// Failure: the JSON reader's message, e.g. "parse error at line 1, column 2:
// syntax error while parsing value - invalid literal; last read: 'no'", or
// "nested deeper than 128 levels" (core::json_too_deep_text()) for text whose
// arrays and objects nest deeper than that: the reading stops there.
Result<RequestJson> read_request_json(std::string_view text);

}  // namespace kesto::app
