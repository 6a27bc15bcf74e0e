#pragma once
// Failures travel as values: every operation that can fail returns a Result
// holding either its value or the one error text that the caller passes on.

#include <expected>
#include <string>
#include <utility>

namespace kesto {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

}  // namespace kesto
