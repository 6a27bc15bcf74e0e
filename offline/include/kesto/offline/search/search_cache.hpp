#pragma once
// The process-wide cache of search indexes: one slot per database (by its
// registry key), holding at most one products, clients and suppliers index.
// An index leaves its slot when a table it was built from changes (the
// table-change listener, registered at the first use of the cache) or on
// search_invalidate. Indexes are immutable and shared: a search holds its
// index until it has answered, whatever happens to the slot meanwhile.
//
// One build per slot and table versions: a search that misses while a build
// of the same versions is running waits for that build and shares its index
// instead of reading the tables again.

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::offline::search {

struct ProductSearchIndex;
struct PartySearchIndex;

// A build of one index at given table versions; waiters share its outcome.
template <class Index, std::size_t N>
struct IndexBuild {
  std::array<std::uint64_t, N> versions{};
  std::shared_future<Result<std::shared_ptr<const Index>>> outcome;
};

template <class Index, std::size_t N>
struct IndexSlot {
  std::shared_ptr<const Index> index;
  std::shared_ptr<const IndexBuild<Index, N>> running;
};

struct SearchCache {
  std::mutex mutex;
  IndexSlot<ProductSearchIndex, 3> products;
  IndexSlot<PartySearchIndex, 1> clients;
  IndexSlot<PartySearchIndex, 1> suppliers;
};

// The database's slot, created (with the registry and the listener) on
// first use. Never fails.
std::shared_ptr<SearchCache> get_search_cache(const std::filesystem::path& database_path);

// The listener: empties the index that `table` feeds. Creates nothing.
void on_search_table_changed(const std::filesystem::path& database_key, std::string_view table);

// Bumps the counter of the trimmed table (or of all five search tables when
// it is absent or blank), then empties the matching index (all three for a
// blank or unknown table). Never fails.
void invalidate_search_index(const std::filesystem::path& database_path, std::optional<std::string_view> table);

// What a builder hands back: the index, and whether it may be kept in the
// slot (an index of a missing table is not).
template <class Index>
struct BuiltIndex {
  std::shared_ptr<const Index> index;
  bool keep = true;
};

// The slot's index when its versions are `versions`; otherwise the index of
// the running build of those versions, or a new build by `build` (run on
// this thread, with no lock held). `slot` is a member of the cache.
template <class Index, std::size_t N, class Build>
Result<std::shared_ptr<const Index>> get_or_build_index(SearchCache& cache, IndexSlot<Index, N> SearchCache::*slot,
                                                        const std::array<std::uint64_t, N>& versions, Build build) {
  using Outcome = Result<std::shared_ptr<const Index>>;
  std::promise<Outcome> promise;
  std::shared_ptr<const IndexBuild<Index, N>> mine;
  std::shared_future<Outcome> other_build;
  {
    std::lock_guard lock(cache.mutex);
    auto& s = cache.*slot;
    if (s.index && s.index->versions() == versions) return s.index;
    if (s.running && s.running->versions == versions) {
      other_build = s.running->outcome;
    } else {
      mine = std::make_shared<const IndexBuild<Index, N>>(IndexBuild<Index, N>{versions, promise.get_future().share()});
      s.running = mine;
    }
  }
  if (other_build.valid()) return other_build.get();
  Outcome outcome = [&]() -> Outcome {
    try {
      Result<BuiltIndex<Index>> built = build();
      if (!built) return std::unexpected(std::move(built.error()));
      std::lock_guard lock(cache.mutex);
      if (built->keep) (cache.*slot).index = built->index;
      return built->index;
    } catch (const std::exception& e) {
      return std::unexpected(std::string("search index build failed: ") + e.what());
    }
  }();
  {
    std::lock_guard lock(cache.mutex);
    if ((cache.*slot).running == mine) (cache.*slot).running.reset();
  }
  promise.set_value(outcome);
  return outcome;
}

}  // namespace kesto::offline::search
