// What an accepted create changes in the rest of the outbox: its local id
// gives way to the server's id, and jobs that failed for want of it are
// queued again.

#include <algorithm>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/push.hpp"

namespace kesto::offline::sync {
namespace {

void add_once(std::vector<std::string>& ids, const std::string& id) {
  if (std::ranges::find(ids, id) == ids.end()) ids.push_back(id);
}

// The queued jobs a rewrite of `old_id` or a requeue for `ids` may touch:
// those whose payload text holds the old id as JSON writes it or whose
// entity is it, and the jobs that failed for good naming one of the ids.
// Every job when an id would be escaped in JSON (the text search could miss
// it). A job without payload text is found by its entity only.
Result<std::vector<OutboxJob>> jobs_mentioning(db::Connection& conn, std::string_view old_id,
                                               const std::vector<std::string>& ids) {
  nlohmann::json params = nlohmann::json::array();
  const auto mention = [&](std::string_view id) -> std::optional<std::string> {
    const auto quoted = nlohmann::json(std::string(id)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (quoted.size() != id.size() + 2) return std::nullopt;
    params.push_back(std::string(id));
    const auto n = std::to_string(params.size());
    return core::str_cat("instr(payload_json, ?", n, ") > 0 OR entity_id = ?", n);
  };
  std::string where = "0";
  if (!old_id.empty()) {
    const auto test = mention(old_id);
    if (!test) return load_outbox_jobs(conn);
    where = core::str_cat("(", *test, ")");
  }
  std::string failed = "0";
  for (const auto& id : ids) {
    if (id.empty()) continue;
    const auto test = mention(id);
    if (!test) return load_outbox_jobs(conn);
    failed += core::str_cat(" OR ", *test);
  }
  auto probe = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'offline_queue' LIMIT 1");
  if (!probe) return fail(core::str_cat("failed to inspect offline_queue: ", probe.error().message));
  auto found = probe->step();
  if (!found) return fail(core::str_cat("failed to inspect offline_queue: ", found.error().message));
  std::vector<OutboxJob> jobs;
  if (!*found) return jobs;
  auto stmt = conn.prepare(core::str_cat("SELECT * FROM \"offline_queue\" WHERE ", where,
                                         " OR (status = 'failed' AND failure_kind = 'permanent' AND (", failed,
                                         ")) ORDER BY created_at ASC, id ASC"));
  if (!stmt) return fail(core::str_cat("failed to read offline_queue: ", stmt.error().message));
  if (auto bound = db::bind_json_params(*stmt, params); !bound) return fail(bound.error().message);
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(core::str_cat("failed to read offline_queue: ", row.error().message));
    if (!*row) break;
    if (auto job = outbox_job_from_row(db::row_to_json(*stmt))) jobs.push_back(std::move(*job));
  }
  return jobs;
}

}  // namespace

Status rewrite_outbox_ids(db::Connection& conn, std::string_view old_id, std::string_view new_id,
                          const std::vector<std::string>& ids) {
  const bool rebind = !old_id.empty() && !new_id.empty() && old_id != new_id;
  auto jobs = jobs_mentioning(conn, rebind ? old_id : std::string_view(), ids);
  if (!jobs) return std::unexpected(std::move(jobs.error()));
  const auto now = db::unix_time_millis();
  // A server id such as "3" must not turn every quantity 3 into it: only a
  // local id's own form is looked for throughout the payload.
  const bool whole_payload = rebind && is_local_id_form(old_id);
  for (const auto& job : *jobs) {
    if (rebind) {
      nlohmann::json payload = job.payload;
      const bool payload_changed = whole_payload && replace_local_id(payload, old_id, new_id);
      const bool entity_changed = job.entity_id && *job.entity_id == old_id;
      const auto text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (payload_changed && entity_changed) {
        run_outbox_statement(conn, "UPDATE \"offline_queue\" SET payload_json = ?1, entity_id = ?2, updated_at = ?3 WHERE id = ?4",
                      {text, std::string(new_id), now, job.id});
      } else if (payload_changed) {
        run_outbox_statement(conn, "UPDATE \"offline_queue\" SET payload_json = ?1, updated_at = ?2 WHERE id = ?3", {text, now, job.id});
      } else if (entity_changed) {
        run_outbox_statement(conn, "UPDATE \"offline_queue\" SET entity_id = ?1, updated_at = ?2 WHERE id = ?3",
                      {std::string(new_id), now, job.id});
      }
    }
    if (job.status != "failed" || job.failure_kind != "permanent") continue;
    const auto refs = collect_referenced_ids(job.payload);
    for (const auto& id : ids) {
      if (id.empty()) continue;
      if (refs.contains(id) || (job.entity_id && *job.entity_id == id)) {
        run_outbox_statement(conn,
                      "UPDATE \"offline_queue\" SET status = 'pending', retry_count = 0, error = '', failure_kind = NULL, "
                      "next_attempt_at = ?1, updated_at = ?1 WHERE id = ?2",
                      {now, job.id});
        break;
      }
    }
  }
  return {};
}

Rebound remap_accepted_job(db::Connection& conn, const nlohmann::json* reply_data, const OutboxJob& job,
                           AliasMap& aliases, AliasMap& new_aliases, ReferenceIndex& awaited) {
  std::optional<std::string> server_id;
  if (reply_data != nullptr && reply_data->is_object()) {
    if (const auto it = reply_data->find("id"); it != reply_data->end()) server_id = json_id_text(*it);
  }
  auto ids = job_created_ids(job);
  for (const auto& id : ids) awaited.erase(id);

  std::optional<std::string> old_id;
  if (job.type == "sale_edit") {
    const auto it = job.payload.is_object() ? job.payload.find("local_replacement_id") : job.payload.end();
    if (job.payload.is_object() && it != job.payload.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      old_id = it->get<std::string>();
    } else {
      old_id = job.entity_id;
    }
  } else {
    old_id = job_local_id(job);
  }
  if (old_id) add_once(ids, *old_id);
  if (server_id) add_once(ids, *server_id);

  Rebound rebound;
  if (old_id && server_id && *old_id != *server_id) {
    aliases[*old_id] = *server_id;
    new_aliases[*old_id] = *server_id;
    rebound.from = old_id;
    rebound.to = server_id;
    (void)rewrite_outbox_ids(conn, *old_id, *server_id, ids);
  } else if (!ids.empty()) {
    (void)rewrite_outbox_ids(conn, "", "", ids);
  }
  return rebound;
}

}  // namespace kesto::offline::sync
