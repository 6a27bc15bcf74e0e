#pragma once
// The mirror runs: the bootstrap (a full, resumable load of every label)
// and the pull (changes since the stored cursors, with a wipe and a new
// bootstrap when the server can no longer continue from them). Mirror runs
// of one database take turns.

#include <filesystem>
#include <string_view>

#include "kesto/core/result.hpp"
#include "kesto/offline/sync/config.hpp"
#include "kesto/offline/sync/results.hpp"
#include "kesto/offline/sync/runs.hpp"
#include "kesto/offline/sync/sync_state.hpp"

namespace kesto::offline::sync {

// mode: "bootstrap" (from the command) or "rebootstrap". The caller has
// registered the run.
Result<SyncRunResult> bootstrap_mirror(const std::filesystem::path& database_path, std::string_view mode,
                                       const SyncEventSink& sink, const SyncRequestConfig& config,
                                       const SyncRunGuard& run);

// Registers itself.
Result<SyncRunResult> pull_mirror(const SyncEventSink& sink, const SyncRequestConfig& config,
                                  const std::filesystem::path& database_path);

// True when the local state is older than the server's minimum valid cursor.
bool cursor_requires_rebootstrap(const CursorMap& cursors, const std::optional<std::string>& last_server_time,
                                 const std::optional<std::string>& min_valid_cursor,
                                 const std::vector<std::string>* requested_labels);

}  // namespace kesto::offline::sync
