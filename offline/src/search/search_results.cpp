#include "kesto/offline/search/search_results.hpp"

#include <algorithm>

namespace kesto::offline::search {

PageRange select_page(std::size_t count, std::optional<std::uint64_t> offset, std::optional<std::uint64_t> limit) {
  const std::uint64_t start = offset.value_or(0);
  if (start >= count) return {count, 0};
  std::size_t length = count - static_cast<std::size_t>(start);
  if (limit && *limit != 0) length = static_cast<std::size_t>(std::min<std::uint64_t>(*limit, length));
  return {static_cast<std::size_t>(start), length};
}

double SearchTimer::elapsed_ms() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return (static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

nlohmann::ordered_json object_of_size(std::size_t members) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object.get_ref<nlohmann::ordered_json::object_t&>().reserve(members);
  return object;
}

nlohmann::ordered_json native_search_results(nlohmann::ordered_json items, std::size_t total, double took_ms) {
  nlohmann::ordered_json results = object_of_size(3);
  results["items"] = std::move(items);
  results["total"] = static_cast<std::uint64_t>(total);
  results["took_ms"] = took_ms;
  return results;
}

}  // namespace kesto::offline::search
