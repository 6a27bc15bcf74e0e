#include "mirror_run.hpp"

#include <algorithm>

#include "kesto/offline/sync/sync_state.hpp"

namespace kesto::offline::sync::detail {

void MirrorRun::add(const SyncPageOutcome& page) {
  result.rows_fetched += page.rows_fetched;
  result.rows_upserted += page.rows_upserted;
  result.rows_deleted += page.rows_deleted;
  result.skipped_pending += page.skipped_pending;
  applied.insert(page.applied_labels.begin(), page.applied_labels.end());
}

void MirrorRun::progress(std::string phase, std::optional<std::string> label, std::optional<std::string> display_name,
                         std::uint64_t completed, std::uint64_t total, std::uint8_t percent) const {
  const SyncProgress event{config.db_name, std::move(phase), std::move(label), std::move(display_name),
                           result.rows_fetched, completed, total, percent};
  emit_app_event(sink, sync_progress_event, event.to_json());
}

void MirrorRun::report_changes(std::string_view mode) {
  result.applied_labels.assign(applied.begin(), applied.end());
  result.changed = !result.applied_labels.empty();
  if (!result.changed) return;
  const MirrorChangeSummary summary{config.db_name,        std::string(mode),    result.applied_labels,
                                    changed_ids,           deleted_ids,          result.rows_upserted,
                                    result.rows_deleted,   result.server_time};
  emit_app_event(sink, mirror_changed_event, summary.to_json());
}

Result<MirrorRun> open_mirror_run(const SyncRequestConfig& config, const std::filesystem::path& database_path,
                                  const SyncEventSink& sink, const SyncRunGuard& guard) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  if (auto made = ensure_local_meta_table(*pools->write); !made) return std::unexpected(std::move(made.error()));
  auto client = SyncHttpClient::build(config.access_token, config.tenant_header, config.headers, config.extra_headers,
                                      config.timeout_ms);
  if (!client) return std::unexpected(std::move(client.error()));
  if (auto checked = check_api_base_url(config.api_base_url); !checked) return std::unexpected(std::move(checked.error()));
  return MirrorRun{config, database_path, sink, guard, *pools, std::move(*client), {}, {}, {}, {}, {}, {}};
}

}  // namespace kesto::offline::sync::detail
