#pragma once
// What the pull and the bootstrap share: the run's database, client,
// endpoint flags, column cache and totals, and its progress events.

#include <set>

#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/sync/mirror.hpp"
#include "kesto/offline/sync/page_apply.hpp"
#include "kesto/offline/sync/transport.hpp"

namespace kesto::offline::sync::detail {

struct MirrorRun {
  const SyncRequestConfig& config;
  std::filesystem::path database_path;
  const SyncEventSink& sink;
  const SyncRunGuard& guard;
  db::DatabasePools pools;
  SyncHttpClient client;
  SyncEndpointFlags flags;
  ColumnCache column_cache;
  IdLists changed_ids;
  IdLists deleted_ids;
  std::set<std::string> applied;
  SyncRunResult result;

  // Adds a page's counts and labels to the run.
  void add(const SyncPageOutcome& page);
  void progress(std::string phase, std::optional<std::string> label, std::optional<std::string> display_name,
                std::uint64_t completed, std::uint64_t total, std::uint8_t percent) const;
  // Sorts the applied labels into the result and emits the change event
  // when there are any.
  void report_changes(std::string_view mode);
};

// Pools, local_meta, the client and the address check, in that order.
Result<MirrorRun> open_mirror_run(const SyncRequestConfig& config, const std::filesystem::path& database_path,
                                  const SyncEventSink& sink, const SyncRunGuard& guard);

// The bootstrap without taking the turn (the pull's rebootstrap holds it).
Result<SyncRunResult> run_bootstrap(const std::filesystem::path& database_path, std::string_view mode,
                                    const SyncEventSink& sink, const SyncRequestConfig& config, const SyncRunGuard& guard);

}  // namespace kesto::offline::sync::detail
