/*
 * Checks whether a JSON value nests arrays and objects beyond a limit, using its own list of
 * pending containers instead of recursion, so deep input does not use up the call stack.
 */
#include "kesto/core/json_depth.hpp"

#include <utility>
#include <vector>

namespace kesto::core {

std::string json_too_deep_text() { return "nested deeper than " + std::to_string(max_json_depth) + " levels"; }

bool json_deeper_than(const nlohmann::json& value, std::size_t limit) {
  if (!value.is_structured()) return false;
  // (container, its depth); each container is visited once.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [container, depth] = pending.back();
    pending.pop_back();
    // The outermost container has depth 1, so [[1]] exceeds a limit of 1 but not 2.
    if (depth > limit) return true;
    for (const auto& element : *container) {
      if (element.is_structured()) pending.emplace_back(&element, depth + 1);
    }
  }
  return false;
}

}  // namespace kesto::core
