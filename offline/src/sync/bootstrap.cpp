// The full, resumable load of the mirror: the master labels together, one
// combined request per pass, then the ledger labels one at a time.

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <utility>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/anchors.hpp"
#include "kesto/offline/sync/labels.hpp"
#include "kesto/offline/sync/row_values.hpp"
#include "mirror_run.hpp"

namespace kesto::offline::sync {
namespace detail {
namespace {

using core::str_cat;

// How long written pages may wait for a commit that syncs the log: the
// pages between two such commits are written without waiting for the disk
// and counted once the later one is done.
constexpr std::chrono::milliseconds sync_interval{200};

struct Bootstrap {
  MirrorRun& run;
  std::string mode;
  std::vector<const SyncLabel*> labels;
  std::uint64_t page_size;
  std::uint64_t budget;
  bool soft;
  CursorMap cursors;
  LabelSet done;

  std::uint64_t total() const { return labels.size(); }
  std::uint64_t completed() const { return count_labels_in_set(labels, done); }
  void progress(std::string phase, std::optional<std::string> label, std::optional<std::string> display_name) const {
    const auto count = completed();
    run.progress(std::move(phase), std::move(label), std::move(display_name), count, total(),
                 progress_percent(count, total()));
  }

  SyncHttpReply fetch(const std::vector<std::string>& requested) {
    return fetch_sync_page(run.client, run.config.api_base_url, run.flags,
                           PageRequest{"bootstrap", cursors, page_size, &requested, run.config.device_id});
  }

  // The next page, asked for on a thread of its own from the cursors as
  // they are now, while this thread writes the page before it: the next
  // page of the same labels, or the first of the label that comes next.
  // Only that thread uses the client until the reply is taken. It also
  // frees `spent`, a page already written, which this thread need not wait
  // for.
  void fetch_ahead(std::vector<std::string> requested) {
    next_labels = requested;
    next_page = std::async(std::launch::async, [this, requested = std::move(requested), from = cursors,
                                            spent = std::exchange(spent, std::nullopt)]() mutable {
      auto reply = fetch_sync_page(run.client, run.config.api_base_url, run.flags,
                                   PageRequest{"bootstrap", from, page_size, &requested, run.config.device_id});
      spent.reset();
      return reply;
    });
  }

  // The page of `requested`: the one asked for ahead, or asked for now.
  SyncHttpReply take(const std::vector<std::string>& requested) {
    if (next_page.valid()) {
      auto reply = next_page.get();
      if (next_labels == requested) return reply;
    }
    return fetch(requested);
  }

  // The counts of the pages written since the last synced commit join the
  // run once one is done.
  void synced() {
    for (const auto& page : unsynced) run.add(page);
    unsynced.clear();
    synced_at = std::chrono::steady_clock::now();
  }

  // Carries the pages still waiting to the disk: a synced commit of the
  // cursors as they stand (the last page's).
  Status settle() {
    if (unsynced.empty()) return {};
    auto tx = db::Transaction::begin_immediate(*run.pools.write);
    if (!tx) return fail(str_cat("failed to begin sync page transaction: ", tx.error().message));
    if (auto written = write_local_meta(tx->connection(), meta_key::cursors, cursors_to_text(cursors)); !written) {
      return written;
    }
    if (auto committed = tx->commit(); !committed) {
      return fail(str_cat("failed to commit sync page transaction: ", committed.error().message));
    }
    synced();
    return {};
  }

  // A first download fills a table faster without its secondary indexes
  // and builds them once, when its label is done, in the transaction that
  // records it done: a done label always has its indexes, and a cut while
  // a label loads leaves them out until a later run finishes the label.
  // These are the layout's indexes of the label's table on columns it has,
  // but for those on local_pending, through which every page of the table
  // looks for pending rows.
  std::vector<db::layout::MirrorIndex> indexes_left_out_while_loading(const std::string& label) const {
    std::vector<db::layout::MirrorIndex> out;
    const SyncLabel* entry = find_sync_label(label);
    const auto* table = entry ? db::layout::find_mirror_table(entry->table) : nullptr;
    const auto columns = entry ? run.column_cache.find(entry->table) : run.column_cache.end();
    if (table == nullptr || columns == run.column_cache.end()) return out;
    for (auto& index : db::layout::mirror_table_indexes(*table)) {
      const bool kept = index.columns.front() == "local_pending" ||
                        !std::ranges::all_of(index.columns, [&](const std::string& c) { return columns->second.contains(c); });
      if (!kept) out.push_back(std::move(index));
    }
    return out;
  }

  static std::vector<std::string> build_statements(const std::vector<db::layout::MirrorIndex>& indexes) {
    std::vector<std::string> statements;
    for (const auto& index : indexes) statements.push_back(index.statement());
    return statements;
  }

  // The indexes the database holds (name to stored text), and the labels an
  // earlier run left loading without theirs: none of them is there.
  Status find_indexes_left_out() {
    auto failed = [](const std::string& cause) { return fail(str_cat("failed to read the mirror's indexes: ", cause)); };
    auto lease = run.pools.read->acquire();
    if (!lease) return failed(lease.error().message);
    auto stmt = (*lease)->prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    if (!stmt) return failed(stmt.error().message);
    auto rows = db::rows_to_json_array(*stmt);
    if (!rows) return failed(rows.error().message);
    for (const auto& row : *rows) {
      if (row["name"].is_string() && row["sql"].is_string()) stored_indexes[row["name"].get<std::string>()] = row["sql"].get<std::string>();
    }
    for (const auto* label : asked) {
      if (done.contains(label->label)) continue;
      const auto indexes = indexes_left_out_while_loading(label->label);
      if (!indexes.empty() && std::ranges::none_of(indexes, [&](const auto& index) { return stored_indexes.contains(index.name); })) {
        left_out[label->label] = build_statements(indexes);
      }
    }
    return {};
  }

  // The indexes a label's first page leaves out: all of them, when its
  // table is still empty and holds each as the layout makes it (so that
  // building them again gives the same); none otherwise.
  Result<std::vector<db::layout::MirrorIndex>> indexes_to_leave_out(const std::string& label) const {
    auto indexes = indexes_left_out_while_loading(label);
    const bool as_made = !indexes.empty() && std::ranges::all_of(indexes, [&](const auto& index) {
      const auto stored = stored_indexes.find(index.name);
      return stored != stored_indexes.end() && stored->second == index.stored_sql();
    });
    if (!as_made) return std::vector<db::layout::MirrorIndex>{};
    auto failed = [&](const std::string& cause) { return fail(str_cat("failed to read the table of '", label, "': ", cause)); };
    auto lease = run.pools.read->acquire();
    if (!lease) return failed(lease.error().message);
    auto stmt = (*lease)->prepare(str_cat("SELECT 1 FROM \"", find_sync_label(label)->table, "\" LIMIT 1"));
    if (!stmt) return failed(stmt.error().message);
    auto row = stmt->step();
    if (!row) return failed(row.error().message);
    if (*row) return std::vector<db::layout::MirrorIndex>{};
    return indexes;
  }

  // The labels given a next cursor, or the page's error. `ahead` learns
  // them once the cursors are read, before the page is written.
  Result<std::vector<std::string>> handle_reply(const nlohmann::json& reply, const std::vector<std::string>& requested,
                                                const std::function<void(const std::vector<std::string>&)>& ahead = {}) {
    for (const auto& [member, target] : {std::pair{"server_time", &run.result.server_time},
                                         std::pair{"min_valid_cursor", &run.result.min_valid_cursor},
                                         std::pair{"window_start", &window_start}}) {
      if (!reply.is_object()) break;
      const auto value = reply.find(member);
      if (value != reply.end() && value->is_string() && !value->get_ref<const std::string&>().empty()) {
        *target = value->get<std::string>();
      }
    }
    static const nlohmann::json empty = nlohmann::json::object();
    const auto results_member = reply.is_object() ? reply.find("results") : reply.end();
    const nlohmann::json& results =
        reply.is_object() && results_member != reply.end() && results_member->is_object() ? *results_member : empty;
    std::vector<std::string> more;
    for (const auto& label : requested) {
      const auto entry = results.find(label);
      const bool has_entry = entry != results.end() && entry->is_object();
      auto member = [&](const char* name) -> const nlohmann::json* {
        if (!has_entry) return nullptr;
        const auto found = entry->find(name);
        return found == entry->end() ? nullptr : &*found;
      };
      if (auto next = parse_sync_cursor(member("next_cursor"))) {
        cursors[label] = std::move(*next);
        more.push_back(label);
        continue;
      }
      if (auto resume = parse_sync_cursor(member("resume_cursor"))) cursors[label] = std::move(*resume);
      done.insert(label);
    }
    if (ahead) ahead(more);
    // A first download's label that goes on past its first page of the run
    // may leave its table's indexes out; those of the labels done now are
    // built.
    std::vector<std::string> drops;
    std::map<std::string, std::vector<std::string>> leaving;
    if (mode == "bootstrap") {
      for (const auto& label : more) {
        if (!started.insert(label).second || left_out.contains(label)) continue;
        auto indexes = indexes_to_leave_out(label);
        if (!indexes) return std::unexpected(std::move(indexes.error()));
        if (indexes->empty()) continue;
        for (const auto& index : *indexes) drops.push_back(str_cat("DROP INDEX \"", index.name, "\""));
        leaving[label] = build_statements(*indexes);
      }
    }
    std::vector<std::string> builds;
    std::vector<std::string> built;
    for (const auto& label : requested) {
      const auto found = left_out.find(label);
      if (found == left_out.end() || !done.contains(label)) continue;
      builds.insert(builds.end(), found->second.begin(), found->second.end());
      built.push_back(label);
    }
    const bool sync = std::chrono::steady_clock::now() - synced_at >= sync_interval;
    auto page = apply_sync_page(SyncPage{run.database_path, &done, run.pools, results, run.column_cache, cursors,
                                         run.changed_ids, run.deleted_ids, soft, mode == "bootstrap",
                                         &tables_without_pending,
                                         sync ? db::Durability::synced : db::Durability::unsynced, &drops, &builds});
    if (!page) return std::unexpected(std::move(page.error()));
    left_out.merge(leaving);
    for (const auto& label : built) left_out.erase(label);
    unsynced.push_back(std::move(*page));
    if (sync) synced();
    return more;
  }

  // Labels whose table the local database lacks are not asked for: the page
  // apply could keep none of their rows. They are neither done nor moved
  // on, so a later run (once the table exists) loads them from where they
  // were.
  Status skip_missing_tables() {
    std::vector<const SyncLabel*> kept;
    for (const auto* label : labels) {
      auto columns = table_columns(run.pools, run.column_cache, label->table);
      if (!columns) return std::unexpected(std::move(columns.error()));
      if (columns->contains("id") || done.contains(label->label)) kept.push_back(label);
      else skipped.insert(label->label);
    }
    asked = std::move(kept);
    return {};
  }

  // With every label already done there is nothing left to load, but the
  // run still asks the server once, for every label from its cursor (what
  // changed since): a run that reached no server must not claim a sync.
  Status confirm_phase() {
    if (asked.empty() ||
        !std::ranges::all_of(asked, [&](const SyncLabel* label) { return done.contains(label->label); })) {
      return {};
    }
    std::vector<std::string> all;
    for (const auto* label : asked) all.push_back(label->label);
    progress("bootstrapping", all.front(), std::nullopt);
    const auto reply = fetch(all);
    if (reply.is_json()) {
      auto more = handle_reply(reply.value, all);
      if (!more) return std::unexpected(std::move(more.error()));
    } else if (reply.is_http_failure() && reply.status == 401) {
      mark_auth_expired();
    } else if (reply.is_http_failure() && reply.status != 400) {
      return fail(str_cat("bootstrap HTTP ", reply.status, ": ", truncate_error_text(reply.text)));
    } else if (reply.is_network_failure()) {
      return fail(str_cat("bootstrap network error: ", reply.text));
    }
    return {};
  }

  // Records `label` done, with the indexes it loaded without.
  Status save_done(const std::string& label) {
    auto tx = db::Transaction::begin_immediate(*run.pools.write);
    if (!tx) return fail(str_cat("failed to persist bootstrap_done: ", tx.error().message));
    const auto found = left_out.find(label);
    if (found != left_out.end()) {
      for (const auto& sql : found->second) {
        if (auto ran = tx->connection().execute(sql); !ran) {
          return fail(str_cat("failed to build the indexes of a filled table: ", ran.error().message));
        }
      }
    }
    if (auto written = write_local_meta(tx->connection(), meta_key::bootstrap_done, done_to_text(done)); !written) {
      return written;
    }
    if (auto committed = tx->commit(); !committed) return fail(str_cat("failed to commit bootstrap_done: ", committed.error().message));
    if (found != left_out.end()) left_out.erase(found);
    synced();
    return {};
  }

  Status save_final(std::int64_t end) {
    auto tx = db::Transaction::begin_immediate(*run.pools.write);
    if (!tx) return fail(str_cat("failed to finalize bootstrap meta: ", tx.error().message));
    auto& conn = tx->connection();
    const auto end_text = std::to_string(end);
    const std::pair<std::string_view, const std::optional<std::string>*> optional_keys[] = {
        {meta_key::last_server_time, &run.result.server_time},
        {meta_key::min_valid_cursor, &run.result.min_valid_cursor},
        {meta_key::window_start, &window_start}};
    for (const auto& [key, value] : optional_keys) {
      if (!*value) continue;
      if (auto written = write_local_meta(conn, key, **value); !written) return written;
    }
    for (const auto& [key, value] : {std::pair{meta_key::bootstrapped, std::string("1")},
                                     std::pair{meta_key::bootstrapped_at, end_text},
                                     std::pair{meta_key::last_sync_at, end_text}}) {
      if (auto written = write_local_meta(conn, key, value); !written) return written;
    }
    if (auto committed = tx->commit(); !committed) return fail(str_cat("failed to commit bootstrap meta: ", committed.error().message));
    synced();
    return {};
  }

  void mark_auth_expired() {
    run.result.auth_expired = true;
    run.result.http_status = 401;
  }

  // The master labels, together.
  Result<std::vector<std::string>> combined_phase() {
    auto pending = master_labels_not_in_set(asked, done);
    if (pending.empty()) return pending;
    for (std::uint64_t pass = 0;; ++pass) {
      if (pass >= budget) break;
      if (pending.empty()) {
        run.result.cancelled = run.guard.cancelled();
        break;
      }
      if (run.guard.cancelled()) {
        run.result.cancelled = true;
        break;
      }
      std::string names;
      for (const auto& name : label_display_names(pending)) names += str_cat(names.empty() ? "" : "، ", name);
      progress("bootstrapping", pending.front(), names);
      auto reply = take(pending);
      if (reply.is_json()) {
        auto more = handle_reply(reply.value, pending, [&](const std::vector<std::string>& going_on) {
          if (run.guard.cancelled()) return;
          if (!going_on.empty()) {
            if (pass + 1 < budget) fetch_ahead(going_on);
          } else if (const auto work = label_work({}); !work.empty()) {
            fetch_ahead({work.front()});
          }
        });
        if (!more) return std::unexpected(std::move(more.error()));
        pending = std::move(*more);
        spent = std::move(reply);
      } else if (reply.is_http_failure() && reply.status == 400) {
        break;
      } else if (reply.is_http_failure() && reply.status == 401) {
        mark_auth_expired();
        break;
      } else if (reply.is_http_failure()) {
        return fail(str_cat("bootstrap HTTP ", reply.status, ": ", truncate_error_text(reply.text)));
      } else {
        return fail(str_cat("bootstrap network error: ", reply.text));
      }
    }
    return pending;
  }

  // The labels left for one at a time: those the combined passes left,
  // then the ledger labels, none of them done.
  std::vector<std::string> label_work(const std::vector<std::string>& pending) const {
    std::vector<std::string> work;
    for (const auto& label : pending) {
      if (!done.contains(label)) work.push_back(label);
    }
    for (const auto* label : asked) {
      if (label->kind == LabelKind::ledger && !done.contains(label->label)) work.push_back(label->label);
    }
    return work;
  }

  // One label at a time.
  Status per_label_phase(const std::vector<std::string>& pending) {
    const auto work = label_work(pending);
    if (run.result.cancelled || run.result.auth_expired) return {};
    for (std::size_t at = 0; at < work.size(); ++at) {
      const auto& label = work[at];
      if (run.guard.cancelled()) {
        run.result.cancelled = true;
        return {};
      }
      const SyncLabel* entry = find_sync_label(label);
      const std::string display = entry ? entry->display_name : label;
      progress("bootstrapping", label, display);
      const std::vector<std::string> one{label};
      bool finished = false;
      bool stopped = false;
      for (std::uint64_t page = 0;; ++page) {
        if (page >= budget) {
          finished = true;
          break;
        }
        if (run.guard.cancelled()) {
          run.result.cancelled = true;
          stopped = true;
          break;
        }
        auto reply = take(one);
        if (reply.is_json()) {
          auto more = handle_reply(reply.value, one, [&](const std::vector<std::string>& going_on) {
            if (run.guard.cancelled()) return;
            if (!going_on.empty()) {
              if (page + 1 < budget) fetch_ahead(going_on);
            } else if (at + 1 < work.size()) {
              fetch_ahead({work[at + 1]});
            }
          });
          if (!more) return std::unexpected(std::move(more.error()));
          spent = std::move(reply);
          progress("bootstrapping", label, display);
          if (more->empty()) {
            finished = true;
            break;
          }
        } else if (reply.is_http_failure() && reply.status == 400) {
          finished = true;
          break;
        } else if (reply.is_http_failure() && reply.status == 401) {
          mark_auth_expired();
          stopped = true;
          break;
        } else if (reply.is_http_failure()) {
          return fail(str_cat("bootstrap '", label, "' HTTP ", reply.status, ": ", truncate_error_text(reply.text)));
        } else {
          return fail(str_cat("bootstrap '", label, "' network error: ", reply.text));
        }
      }
      if (finished && !done.contains(label)) {
        done.insert(label);
        if (auto saved = save_done(label); !saved) return saved;
      }
      if (stopped) return {};
    }
    return {};
  }

  std::optional<std::string> window_start;
  std::set<std::string, std::less<>> tables_without_pending;
  // Index name to its stored text, as the run found them at its start.
  std::map<std::string, std::string> stored_indexes;
  // Labels loading without their table's indexes, with the statements that
  // build them once the label is done.
  std::map<std::string, std::vector<std::string>> left_out;
  // Labels whose first page of the run has come.
  std::set<std::string> started;
  // The labels the run asks for: those of `labels` whose table exists.
  std::vector<const SyncLabel*> asked;
  // Labels whose table is missing locally: neither done nor moved on.
  std::set<std::string> skipped;
  // The page asked for ahead (`next_labels` its labels) and the reply
  // last written, freed by the next fetch.
  std::vector<std::string> next_labels;
  std::future<SyncHttpReply> next_page;
  std::optional<SyncHttpReply> spent;
  // Pages written since the last commit that waited for the disk.
  std::vector<SyncPageOutcome> unsynced;
  std::chrono::steady_clock::time_point synced_at = std::chrono::steady_clock::now();
};

}  // namespace

Result<SyncRunResult> run_bootstrap(const std::filesystem::path& database_path, std::string_view mode,
                                    const SyncEventSink& sink, const SyncRequestConfig& config,
                                    const SyncRunGuard& guard) {
  auto opened = open_mirror_run(config, database_path, sink, guard);
  if (!opened) return std::unexpected(std::move(opened.error()));
  MirrorRun& run = *opened;
  run.result.mode = std::string(mode);

  Bootstrap boot{run,
                 std::string(mode),
                 resolve_sync_labels(config.labels ? &*config.labels : nullptr),
                 effective_page_size(config),
                 bootstrap_page_budget(config),
                 is_soft_tombstone_mode(config.tombstone_mode),
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {}};
  auto cursors = load_sync_cursors(*run.pools.read);
  if (!cursors) return std::unexpected(std::move(cursors.error()));
  boot.cursors = std::move(*cursors);
  auto stored_done = read_local_meta(*run.pools.read, meta_key::bootstrap_done);
  if (!stored_done) return std::unexpected(std::move(stored_done.error()));
  boot.done = parse_bootstrap_done(*stored_done);

  if (auto checked = boot.skip_missing_tables(); !checked) return std::unexpected(std::move(checked.error()));
  if (auto found = boot.find_indexes_left_out(); !found) return std::unexpected(std::move(found.error()));
  boot.progress("bootstrapping", std::nullopt, std::nullopt);
  if (auto confirmed = boot.confirm_phase(); !confirmed) return std::unexpected(std::move(confirmed.error()));
  auto pending = boot.combined_phase();
  if (!pending) return std::unexpected(std::move(pending.error()));
  if (auto labels_done = boot.per_label_phase(*pending); !labels_done) return std::unexpected(std::move(labels_done.error()));

  // A page asked for ahead that no label took is waited for: the client is
  // this thread's again.
  if (boot.next_page.valid()) boot.next_page.wait();
  const std::int64_t end = db::unix_time_millis();
  run.result.last_sync_at = end;
  run.result.skipped_labels.assign(boot.skipped.begin(), boot.skipped.end());
  if (run.result.cancelled || run.result.auth_expired) {
    if (auto settled = boot.settle(); !settled) return std::unexpected(std::move(settled.error()));
  } else {
    if (auto saved = boot.save_final(end); !saved) return std::unexpected(std::move(saved.error()));
    if (effective_refresh_anchors(config) && labels_include_balance_models(boot.labels)) {
      run.progress("anchors", std::nullopt, "مراسي الأرصدة", boot.total(), boot.total(), 99);
      auto refreshed = refresh_balance_anchors(config.api_base_url, run.pools, run.client, run.flags, run.column_cache, guard);
      run.result.anchors_refreshed = refreshed && *refreshed;
    }
    run.progress("ready", std::nullopt, std::nullopt, boot.total(), boot.total(), 100);
  }
  run.report_changes(mode);
  return std::move(run.result);
}

}  // namespace detail

Result<SyncRunResult> bootstrap_mirror(const std::filesystem::path& database_path, std::string_view mode,
                                       const SyncEventSink& sink, const SyncRequestConfig& config,
                                       const SyncRunGuard& run) {
  const auto turn = MirrorTurn::wait(run);
  if (!turn) {
    SyncRunResult result;
    result.mode = std::string(mode);
    result.cancelled = true;
    result.last_sync_at = db::unix_time_millis();
    return result;
  }
  return detail::run_bootstrap(database_path, mode, sink, config, run);
}

}  // namespace kesto::offline::sync
