#pragma once
// The operations feed: every sale, return, client payment, purchase,
// supplier payment, expense and fund transfer of the mirror, with the
// pending outbox laid over them, filtered, newest first and paged.

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/projections/feed_params.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections {

// The answer {count, next, offline_estimate, page, page_size, previous,
// results, total_pages} for the database file, or the first error text.
// Everything is read in one snapshot.
Result<nlohmann::json> local_operations(const std::filesystem::path& database_path,
                                        const LocalOperationsParams& params);

// Where a call's time went, for the benchmarks.
struct FeedTimings {
  std::chrono::nanoseconds sql{};      // statements and row conversion
  std::chrono::nanoseconds overlay{};  // the outbox, its overlay, pending edits and creates
  std::chrono::nanoseconds items{};    // items and their entries
  std::chrono::nanoseconds filters{};
  std::chrono::nanoseconds sort{};     // order, page and answer
};

// The same on an open snapshot; with `timings`, adds the time of each part.
Result<nlohmann::json> local_operations(ReadSnapshot& snapshot, const LocalOperationsParams& params,
                                        FeedTimings* timings = nullptr);

// The items of the entries after the first `skip`, at most `take` of them.
std::vector<nlohmann::json> feed_page_objects(std::vector<OperationFeedEntry> entries, std::uint64_t skip,
                                              std::uint64_t take);

// The page of filtered, sorted entries and the answer object around it.
nlohmann::json feed_page_result(std::vector<OperationFeedEntry> entries, std::uint64_t page, std::uint64_t page_size);

}  // namespace kesto::offline::projections
