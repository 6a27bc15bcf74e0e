// What an accepted create changes in the rest of the outbox: its local id
// gives way to the server's id, and jobs that failed for want of it are
// queued again.

#include <algorithm>
#include <optional>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/push.hpp"

namespace kesto::offline::sync {
namespace {

void add_once(std::vector<std::string>& ids, const std::string& id) {
  if (std::ranges::find(ids, id) == ids.end()) ids.push_back(id);
}

constexpr std::string_view read_failed_text = "failed to read offline_queue: ";

// Reads the rows one statement selects, as jobs.
Status read_jobs(db::Statement& stmt, const nlohmann::json& params, std::vector<OutboxJob>& out) {
  if (auto bound = db::bind_json_params(stmt, params); !bound) return fail(bound.error().message);
  while (true) {
    auto row = stmt.step();
    if (!row) return fail(core::str_cat(read_failed_text, row.error().message));
    if (!*row) break;
    if (auto job = outbox_job_from_statement(stmt)) out.push_back(std::move(*job));
  }
  stmt.reset();
  return {};
}

Status read_jobs(db::Connection& conn, std::string_view sql, const nlohmann::json& params, std::vector<OutboxJob>& out) {
  auto stmt = conn.kept(sql);
  if (!stmt) return fail(core::str_cat(read_failed_text, stmt.error().message));
  return read_jobs(**stmt, params, out);
}

}  // namespace

OutboxNames::OutboxNames(const std::vector<OutboxJob>& jobs) {
  for (const auto& job : jobs) put(job);
}

void OutboxNames::put(const OutboxJob& job) {
  remove(job.id);
  for (auto& failed : failed_) {
    if (failed.id == job.id) failed = job;
  }
  newest_ = std::max(newest_, job.id);
  auto& names = names_by_job_[job.id];
  for (auto& name : collect_referenced_ids(job.payload)) {
    jobs_by_name_[name].insert(job.id);
    names.push_back(std::move(name));
  }
  if (job.entity_id) {
    jobs_by_entity_[*job.entity_id].insert(job.id);
    entities_.emplace(job.id, *job.entity_id);
  }
}

void OutboxNames::remove(std::int64_t id) {
  if (const auto found = names_by_job_.find(id); found != names_by_job_.end()) {
    for (const auto& name : found->second) {
      const auto list = jobs_by_name_.find(name);
      if (list == jobs_by_name_.end()) continue;
      list->second.erase(id);
      if (list->second.empty()) jobs_by_name_.erase(list);
    }
    names_by_job_.erase(found);
  }
  if (const auto found = entities_.find(id); found != entities_.end()) {
    if (const auto list = jobs_by_entity_.find(found->second); list != jobs_by_entity_.end()) {
      list->second.erase(id);
      if (list->second.empty()) jobs_by_entity_.erase(list);
    }
    entities_.erase(found);
  }
}

Status OutboxNames::catch_up(db::Connection& conn) {
  std::vector<OutboxJob> added;
  if (auto read = read_jobs(conn, "SELECT * FROM \"offline_queue\" WHERE id > ?1 ORDER BY id", nlohmann::json::array({newest_}),
                            added);
      !read) {
    return read;
  }
  for (const auto& job : added) put(job);
  return {};
}

Status OutboxNames::refresh(db::Connection& conn) {
  if (current_) return {};
  if (auto caught = catch_up(conn); !caught) return caught;
  failed_.clear();
  if (auto read = read_jobs(conn, "SELECT * FROM \"offline_queue\" WHERE status = 'failed' AND failure_kind = 'permanent'",
                            nlohmann::json::array(), failed_);
      !read) {
    return read;
  }
  current_ = true;
  return {};
}

void OutboxNames::requeued(std::int64_t id) {
  std::erase_if(failed_, [&](const OutboxJob& job) { return job.id == id; });
}

std::vector<std::int64_t> OutboxNames::naming(const std::string& id) const {
  const auto found = jobs_by_name_.find(id);
  if (found == jobs_by_name_.end()) return {};
  return {found->second.begin(), found->second.end()};
}

std::vector<std::int64_t> OutboxNames::acting_on(const std::string& entity) const {
  const auto found = jobs_by_entity_.find(entity);
  if (found == jobs_by_entity_.end()) return {};
  return {found->second.begin(), found->second.end()};
}

Status rewrite_outbox_ids(db::Connection& conn, std::string_view old_id, std::string_view new_id,
                          const std::vector<std::string>& ids, OutboxNames* names) {
  const bool rebind = !old_id.empty() && !new_id.empty() && old_id != new_id;
  // A server id such as "3" must not turn every quantity 3 into it: only a
  // local id's own form is looked for throughout the payload.
  const bool whole_payload = rebind && is_local_id_form(old_id);

  // The jobs to look at, read afresh: those that name the old id (or act on
  // it), and the jobs that failed for good (only they may be put back).
  std::optional<OutboxNames> own;
  if (names == nullptr) {
    auto jobs = load_outbox_jobs(conn);
    if (!jobs) return std::unexpected(std::move(jobs.error()));
    names = &own.emplace(*jobs);
  }
  if (auto read = names->refresh(conn); !read) return read;
  std::vector<OutboxJob> jobs;
  if (rebind) {
    const std::string old_text(old_id);
    auto wanted = whole_payload ? names->naming(old_text) : std::vector<std::int64_t>();
    for (const auto id : names->acting_on(old_text)) wanted.push_back(id);
    std::ranges::sort(wanted);
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (!wanted.empty()) {
      for (const auto id : wanted) {
        if (auto read = read_jobs(conn, "SELECT * FROM \"offline_queue\" WHERE id = ?1", nlohmann::json::array({id}), jobs); !read) {
          return read;
        }
      }
    }
  }
  if (std::ranges::any_of(ids, [](const std::string& id) { return !id.empty(); })) {
    for (const auto& job : names->failed_for_good()) {
      if (std::ranges::none_of(jobs, [&](const OutboxJob& known) { return known.id == job.id; })) jobs.push_back(job);
    }
  }
  std::ranges::sort(jobs, [](const OutboxJob& a, const OutboxJob& b) {
    return a.created_at != b.created_at ? a.created_at < b.created_at : a.id < b.id;
  });

  const auto now = db::unix_time_millis();
  for (const auto& job : jobs) {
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
      if (payload_changed || entity_changed) {
        OutboxJob rewritten = job;
        rewritten.payload = std::move(payload);
        if (entity_changed) rewritten.entity_id = std::string(new_id);
        names->put(rewritten);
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
        names->requeued(job.id);
        break;
      }
    }
  }
  return {};
}

Rebound remap_accepted_job(db::Connection& conn, const nlohmann::json* reply_data, const OutboxJob& job,
                           AliasMap& aliases, AliasMap& new_aliases, ReferenceIndex& awaited, OutboxNames* names) {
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
    (void)rewrite_outbox_ids(conn, *old_id, *server_id, ids, names);
  } else if (!ids.empty()) {
    (void)rewrite_outbox_ids(conn, "", "", ids, names);
  }
  return rebound;
}

}  // namespace kesto::offline::sync
