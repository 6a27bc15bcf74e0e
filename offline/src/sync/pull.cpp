// The pull: changes since the stored cursors, page by page; a wipe and a new
// bootstrap when the server can no longer continue from them.

#include "kesto/core/str_cat.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/sync/anchors.hpp"
#include "kesto/offline/sync/labels.hpp"
#include "mirror_run.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;

// True when `stored` is older than `min_valid`: by time when both read as
// timestamps, else by bytes.
bool older_than(const std::string& stored, const std::string& min_valid) {
  const auto a = core::parse_timestamp_micros(stored);
  const auto b = core::parse_timestamp_micros(min_valid);
  if (a != 0 && b != 0) return a < b;
  return stored < min_valid;
}

// Wipes the mirror tables of the labels and resets the sync state, in one
// transaction. A partial wipe drops only the wiped labels' cursors and done
// marks: the others' rows are kept, and so must be the positions that
// describe them.
Status wipe_for_rebootstrap(detail::MirrorRun& run, const std::vector<const SyncLabel*>& labels, bool all_labels) {
  for (const auto* label : labels) {
    if (auto columns = table_columns(run.pools, run.column_cache, label->table); !columns) {
      return std::unexpected(std::move(columns.error()));
    }
  }
  CursorMap kept_cursors;
  LabelSet kept_done;
  if (!all_labels) {
    auto cursors = load_sync_cursors(*run.pools.read);
    if (!cursors) return std::unexpected(std::move(cursors.error()));
    auto done = read_local_meta(*run.pools.read, meta_key::bootstrap_done);
    if (!done) return std::unexpected(std::move(done.error()));
    kept_cursors = std::move(*cursors);
    kept_done = parse_bootstrap_done(*done);
    for (const auto* label : labels) {
      kept_cursors.erase(label->label);
      kept_done.erase(label->label);
    }
  }

  auto tx = db::Transaction::begin_immediate(*run.pools.write);
  if (!tx) return fail(str_cat("failed to begin rebootstrap wipe transaction: ", tx.error().message));
  auto& conn = tx->connection();
  for (const auto* label : labels) {
    const auto& columns = run.column_cache[label->table];
    if (columns.empty()) continue;
    if (auto valid = db::validate_sql_identifier(label->table); !valid) return std::unexpected(std::move(valid.error()));
    const auto sql = columns.contains("local_pending")
                         ? str_cat("DELETE FROM \"", label->table, "\" WHERE COALESCE(local_pending, 0) = 0")
                         : str_cat("DELETE FROM \"", label->table, "\"");
    if (auto wiped = conn.execute(sql); !wiped) {
      return fail(str_cat("failed to wipe mirror table '", label->table, "': ", wiped.error().message));
    }
  }
  const std::pair<std::string_view, std::string> resets[] = {
      {meta_key::cursors, cursors_to_text(kept_cursors)},
      {meta_key::bootstrapped, "0"},
      {meta_key::bootstrapped_at, ""},
      {meta_key::bootstrap_done, done_to_text(kept_done)},
      {meta_key::anchors_refreshed_at, "0"},
      {meta_key::last_sync_at, ""},
      {meta_key::last_server_time, ""},
      {meta_key::min_valid_cursor, ""},
      {meta_key::window_start, ""},
  };
  for (const auto& [key, value] : resets) {
    if (auto written = write_local_meta(conn, key, value); !written) return written;
  }
  if (auto committed = tx->commit(); !committed) {
    return fail(str_cat("failed to commit rebootstrap wipe transaction: ", committed.error().message));
  }
  db::invalidate_mirrored_tables(run.database_path);
  db::bump_table_version(run.database_path, "products_category");
  return {};
}

Status write_pull_meta(detail::MirrorRun& run, std::int64_t end) {
  auto tx = db::Transaction::begin_immediate(*run.pools.write);
  if (!tx) return fail(str_cat("failed to finalize pull meta: ", tx.error().message));
  auto& conn = tx->connection();
  if (run.result.server_time) {
    if (auto written = write_local_meta(conn, meta_key::last_server_time, *run.result.server_time); !written) return written;
  }
  if (run.result.min_valid_cursor) {
    if (auto written = write_local_meta(conn, meta_key::min_valid_cursor, *run.result.min_valid_cursor); !written) {
      return written;
    }
  }
  if (auto written = write_local_meta(conn, meta_key::last_sync_at, std::to_string(end)); !written) return written;
  if (auto committed = tx->commit(); !committed) return fail(str_cat("failed to commit pull meta: ", committed.error().message));
  return {};
}

const nlohmann::json* text_member(const nlohmann::json& reply, const char* name) {
  if (!reply.is_object()) return nullptr;
  const auto member = reply.find(name);
  if (member == reply.end() || !member->is_string() || member->get_ref<const std::string&>().empty()) return nullptr;
  return &*member;
}

}  // namespace

bool cursor_requires_rebootstrap(const CursorMap& cursors, const std::optional<std::string>& last_server_time,
                                 const std::optional<std::string>& min_valid_cursor,
                                 const std::vector<std::string>* requested_labels) {
  if (!min_valid_cursor || min_valid_cursor->empty()) return false;
  if (last_server_time && !last_server_time->empty()) return older_than(*last_server_time, *min_valid_cursor);
  if (requested_labels != nullptr && !requested_labels->empty()) {
    for (const auto& label : *requested_labels) {
      const auto cursor = cursors.find(label);
      if (cursor != cursors.end() && older_than(cursor->second.first, *min_valid_cursor)) return true;
    }
    return false;
  }
  for (const auto& [label, cursor] : cursors) {
    if (older_than(cursor.first, *min_valid_cursor)) return true;
  }
  return false;
}

Result<SyncRunResult> pull_mirror(const SyncEventSink& sink, const SyncRequestConfig& config,
                                  const std::filesystem::path& database_path) {
  const SyncRunGuard guard = register_sync_run(config.db_name);
  const auto turn = MirrorTurn::wait(guard);
  if (!turn) {
    SyncRunResult result;
    result.mode = "pull";
    result.cancelled = true;
    result.last_sync_at = db::unix_time_millis();
    return result;
  }
  auto opened = detail::open_mirror_run(config, database_path, sink, guard);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto& run = *opened;
  run.result.mode = "pull";

  const std::uint64_t page_size = effective_page_size(config);
  const std::uint64_t page_cap = pull_page_cap(config);
  const std::uint64_t total_labels = config.labels && !config.labels->empty() ? config.labels->size() : sync_labels().size();
  const bool soft = is_soft_tombstone_mode(config.tombstone_mode);
  const std::vector<std::string>* requested = config.labels ? &*config.labels : nullptr;

  auto loaded = load_sync_cursors(*run.pools.read);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  CursorMap cursors = std::move(*loaded);
  auto last_server_time = read_local_meta(*run.pools.read, meta_key::last_server_time);
  if (!last_server_time) return std::unexpected(std::move(last_server_time.error()));

  run.progress("pulling", std::nullopt, std::nullopt, 0, total_labels, 0);

  for (std::uint64_t index = 0; index < page_cap; ++index) {
    if (guard.cancelled()) {
      run.result.cancelled = true;
      break;
    }
    const auto reply = fetch_sync_page(run.client, config.api_base_url, run.flags,
                                       PageRequest{"pull", cursors, page_size, requested, config.device_id});
    if (reply.is_http_failure() && reply.status == 401) {
      run.result.auth_expired = true;
      run.result.http_status = 401;
      break;
    }
    if (reply.is_http_failure()) return fail(str_cat("pull HTTP ", reply.status, ": ", truncate_error_text(reply.text)));
    if (reply.is_network_failure()) return fail(str_cat("pull network error: ", reply.text));

    const auto* min_valid = text_member(reply.value, "min_valid_cursor");
    const std::optional<std::string> min_valid_text = min_valid ? std::optional(min_valid->get<std::string>()) : std::nullopt;
    if (index == 0 && !config.disable_auto_rebootstrap.value_or(false) &&
        cursor_requires_rebootstrap(cursors, *last_server_time, min_valid_text, requested)) {
      const auto labels = resolve_sync_labels(requested);
      const bool all_labels = requested == nullptr || requested->empty();
      if (auto wiped = wipe_for_rebootstrap(run, labels, all_labels); !wiped) return std::unexpected(std::move(wiped.error()));
      return detail::run_bootstrap(database_path, "rebootstrap", sink, config, guard);
    }
    if (const auto* server_time = text_member(reply.value, "server_time")) run.result.server_time = server_time->get<std::string>();
    if (min_valid_text) run.result.min_valid_cursor = min_valid_text;

    static const nlohmann::json empty = nlohmann::json::object();
    const auto results_member = reply.value.is_object() ? reply.value.find("results") : reply.value.end();
    const nlohmann::json& results =
        reply.value.is_object() && results_member != reply.value.end() && results_member->is_object() ? *results_member
                                                                                                        : empty;
    bool more = false;
    for (const auto& [label, entry] : results.items()) {
      auto member = [&](const char* name) -> const nlohmann::json* {
        if (!entry.is_object()) return nullptr;
        const auto found = entry.find(name);
        return found == entry.end() ? nullptr : &*found;
      };
      if (auto next = parse_sync_cursor(member("next_cursor"))) {
        cursors[label] = std::move(*next);
        more = true;
      } else if (auto resume = parse_sync_cursor(member("resume_cursor"))) {
        cursors[label] = std::move(*resume);
      }
    }
    auto page = apply_sync_page(SyncPage{database_path, nullptr, run.pools, results, run.column_cache, cursors,
                                         run.changed_ids, run.deleted_ids, soft, false});
    if (!page) return std::unexpected(std::move(page.error()));
    run.add(*page);
    if (!more) break;
  }

  const std::int64_t end = db::unix_time_millis();
  run.result.last_sync_at = end;
  if (!run.result.cancelled && !run.result.auth_expired) {
    if (auto written = write_pull_meta(run, end); !written) return std::unexpected(std::move(written.error()));
    if (effective_refresh_anchors(config)) {
      auto refreshed = refresh_balance_anchors(config.api_base_url, run.pools, run.client, run.flags, run.column_cache, guard);
      run.result.anchors_refreshed = refreshed && *refreshed;
    }
    run.progress("ready", std::nullopt, std::nullopt, total_labels, total_labels, 100);
  }
  run.report_changes("pull");
  return std::move(run.result);
}

}  // namespace kesto::offline::sync
