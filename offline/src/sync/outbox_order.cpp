#include "kesto/offline/sync/outbox_order.hpp"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "kesto/core/text.hpp"
#include "kesto/offline/sync/outbox_routing.hpp"

namespace kesto::offline::sync {
namespace {

void collect_at(const nlohmann::json& value, int depth, std::set<std::string>& out) {
  if (depth > 6) return;
  if (value.is_string()) {
    if (!value.get_ref<const std::string&>().empty()) out.insert(value.get<std::string>());
  } else if (value.is_number()) {
    out.insert(value.dump());
  } else if (value.is_array()) {
    for (const auto& element : value) collect_at(element, depth + 1, out);
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (depth == 0 && (key == "id" || key == "client_uuid")) continue;
      collect_at(member, depth + 1, out);
    }
  }
}

bool earlier(const OutboxJob& a, const OutboxJob& b) {
  return a.created_at != b.created_at ? a.created_at < b.created_at : a.id < b.id;
}

constexpr std::string_view shift_bound_types[] = {
    "sale",    "sale_return",     "payment",       "supplier_payment", "supplier_payment_mixed", "expense",
    "purchase", "purchase_return", "cash_movement", "fund_deposit",     "fund_transfer"};

bool is_shift_bound(std::string_view type) {
  return std::ranges::find(shift_bound_types, type) != std::end(shift_bound_types);
}

}  // namespace

std::set<std::string> collect_referenced_ids(const nlohmann::json& payload) {
  std::set<std::string> ids;
  collect_at(payload, 0, ids);
  return ids;
}

ReferenceIndex build_reference_index(const std::vector<OutboxJob>& jobs) {
  ReferenceIndex index;
  for (const auto& job : jobs) {
    for (auto& id : job_created_ids(job)) index[std::move(id)] = job.id;
  }
  return index;
}

std::optional<std::string> job_entity_key(const OutboxJob& job) {
  if (job.entity_id) return job.entity_id;  // already trimmed, never blank
  return job_local_id(job);
}

QueuedJobs::QueuedJobs(std::vector<OutboxJob> jobs) : jobs_(std::move(jobs)) {
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    const auto& job = jobs_[i];
    by_id_.emplace(job.id, i);
    if (auto key = job_entity_key(job)) by_entity_[*key].emplace_back(job.created_at, job.id);
    if (job.status == "pending" && job.type != "shift_close" && (is_shift_bound(job.type) || job.type == "shift_open")) {
      shift_candidates_.push_back(i);
    }
    if (job.status == "pending" && job.type == "sale") pending_sales_by_uuid_[job_client_uuid(job)].push_back(job.id);
  }
  for (auto& [key, list] : by_entity_) std::ranges::sort(list);
}

const OutboxJob* QueuedJobs::find(std::int64_t id) const {
  const auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : &jobs_[it->second];
}

std::span<const QueuedJobs::EntityEntry> QueuedJobs::earlier_on_entity(const OutboxJob& job) const {
  const auto key = job_entity_key(job);
  if (!key) return {};
  const auto list = by_entity_.find(*key);
  if (list == by_entity_.end()) return {};
  const EntityEntry self{job.created_at, job.id};
  const auto end = std::ranges::lower_bound(list->second, self);
  return {list->second.data(), static_cast<std::size_t>(end - list->second.begin())};
}

std::vector<std::int64_t> QueuedJobs::dependencies_beside_entity(const OutboxJob& job, const ReferenceIndex& index) const {
  std::unordered_set<std::int64_t> found;
  add_beside_entity(job, index, found);
  return {found.begin(), found.end()};
}

void QueuedJobs::add_beside_entity(const OutboxJob& job, const ReferenceIndex& index,
                                   std::unordered_set<std::int64_t>& found) const {
  const auto add = [&](std::int64_t id) {
    if (id != job.id) found.insert(id);
  };
  for (const auto& text : collect_referenced_ids(job.payload)) {
    if (const auto it = index.find(text); it != index.end()) add(it->second);
  }
  if (job.entity_id) {
    if (const auto it = index.find(*job.entity_id); it != index.end()) add(it->second);
  }
  if (job.type == "shift_close") {
    const auto shift = outbox_shift_id(job);
    for (const auto i : shift_candidates_) {
      const auto& other = jobs_[i];
      const auto theirs = outbox_shift_id(other);
      const bool same_shift = shift && theirs && *shift == *theirs;
      if (other.type == "shift_open" ? same_shift : ((!theirs && other.created_at <= job.created_at) || same_shift)) {
        add(other.id);
      }
    }
  }
  if (job.type == "sale_return" && job.payload.is_object()) {
    const auto it = job.payload.find("sale_client_uuid");
    if (it != job.payload.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      if (const auto sales = pending_sales_by_uuid_.find(it->get<std::string>()); sales != pending_sales_by_uuid_.end()) {
        for (const auto id : sales->second) add(id);
      }
    }
  }
}

std::vector<std::int64_t> QueuedJobs::dependencies(const OutboxJob& job, const ReferenceIndex& index) const {
  std::unordered_set<std::int64_t> found;
  add_beside_entity(job, index, found);
  for (const auto& entry : earlier_on_entity(job)) {
    if (entry.second != job.id) found.insert(entry.second);
  }
  return {found.begin(), found.end()};
}

std::vector<std::int64_t> QueuedJobs::direct_dependencies(const OutboxJob& job, const ReferenceIndex& index) const {
  std::unordered_set<std::int64_t> found;
  add_beside_entity(job, index, found);
  if (const auto earlier = earlier_on_entity(job); !earlier.empty() && earlier.back().second != job.id) {
    found.insert(earlier.back().second);
  }
  return {found.begin(), found.end()};
}

std::vector<OutboxJob> order_jobs_by_dependencies(const std::vector<OutboxJob>& to_send, const QueuedJobs& queued,
                                                  const ReferenceIndex& index) {
  if (to_send.size() < 2) return to_send;
  std::vector<OutboxJob> sorted = to_send;
  std::ranges::stable_sort(sorted, earlier);
  const std::size_t n = sorted.size();
  std::unordered_map<std::int64_t, std::size_t> position;
  for (std::size_t i = 0; i < n; ++i) position.emplace(sorted[i].id, i);

  // The selected jobs of each entity, by position (which follows
  // (created_at, id)). A job depends on every earlier one of them; rather
  // than listing them per job (a long edit chain would cost its length
  // squared), a visit walks them beside its other dependencies, from the
  // first of the entity not yet done.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::unordered_map<std::string, std::size_t> group_of_key;
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> group(n, none);
  for (std::size_t i = 0; i < n; ++i) {
    if (position.at(sorted[i].id) != i) continue;  // a job handed in twice counts once
    const auto key = job_entity_key(sorted[i]);
    if (!key) continue;
    const auto [it, added] = group_of_key.try_emplace(*key, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
    group[i] = it->second;
  }
  std::vector<std::size_t> first_open(groups.size(), 0);

  // A depth-first walk with its own stack: long chains must not exhaust
  // the thread's stack. A job is emitted when its visit finishes.
  struct Frame {
    std::size_t job;
    std::vector<std::size_t> next;  // dependencies other than the entity's earlier jobs, by position
    std::size_t at = 0;
    std::size_t group = none;
    std::size_t member = 0;  // next of the entity's jobs to look at
    std::size_t members_end = 0;
  };
  std::vector<char> state(n, 0);  // 0 new, 1 in progress, 2 done
  std::vector<OutboxJob> result;
  result.reserve(n);
  std::vector<Frame> stack;
  const auto enter = [&](std::size_t i) {
    state[i] = 1;
    Frame frame{i, {}, 0, none, 0, 0};
    for (const auto id : queued.dependencies_beside_entity(sorted[i], index)) {
      if (const auto it = position.find(id); it != position.end()) frame.next.push_back(it->second);
    }
    std::ranges::sort(frame.next);
    const auto key = job_entity_key(sorted[i]);
    if (const auto g = key ? group_of_key.find(*key) : group_of_key.end(); g != group_of_key.end()) {
      const auto& members = groups[g->second];
      auto& open = first_open[g->second];
      while (open < members.size() && state[members[open]] == 2) ++open;
      frame.group = g->second;
      frame.member = open;
      // Members strictly earlier than this job by (created_at, id).
      frame.members_end = static_cast<std::size_t>(
          std::ranges::partition_point(members, [&](std::size_t m) { return earlier(sorted[m], sorted[i]); }) - members.begin());
    }
    stack.push_back(std::move(frame));
  };
  for (std::size_t start = 0; start < n; ++start) {
    if (state[start] != 0) continue;
    enter(start);
    while (!stack.empty()) {
      auto& top = stack.back();
      std::size_t entity_next = none;
      if (top.group != none) {
        const auto& members = groups[top.group];
        while (top.member < top.members_end && state[members[top.member]] != 0) ++top.member;
        if (top.member < top.members_end) entity_next = members[top.member];
      }
      const std::size_t other_next = top.at < top.next.size() ? top.next[top.at] : none;
      if (entity_next != none || other_next != none) {
        // The smaller position first, as one sorted list of dependencies would give.
        std::size_t next;
        if (other_next == none || (entity_next != none && entity_next < other_next)) {
          next = entity_next;
          ++top.member;
        } else {
          next = other_next;
          ++top.at;
          if (entity_next == other_next) ++top.member;
        }
        if (state[next] == 0) enter(next);
        continue;
      }
      state[top.job] = 2;
      result.push_back(sorted[top.job]);
      stack.pop_back();
    }
  }
  return result;
}

std::unordered_map<std::int64_t, std::size_t> dependency_cycles(const QueuedJobs& queued, const ReferenceIndex& index) {
  // Tarjan's strongly connected components, without recursion.
  const auto& jobs = queued.jobs();
  const std::size_t n = jobs.size();
  std::unordered_map<std::int64_t, std::size_t> position;
  for (std::size_t i = 0; i < n; ++i) position.emplace(jobs[i].id, i);
  std::vector<std::vector<std::size_t>> edges(n);
  // The nearest earlier job of an entity stands for all of them: the same
  // jobs reach each other, so the cycles are the same.
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto id : queued.direct_dependencies(jobs[i], index)) {
      if (const auto it = position.find(id); it != position.end()) edges[i].push_back(it->second);
    }
  }
  constexpr std::size_t unseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> order(n, unseen), low(n, 0);
  std::vector<char> on_stack(n, 0);
  std::vector<std::size_t> members;
  std::vector<std::pair<std::size_t, std::size_t>> walk;  // node, next edge
  std::unordered_map<std::int64_t, std::size_t> cycles;
  std::size_t counter = 0;
  std::size_t component = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (order[root] != unseen) continue;
    walk.emplace_back(root, 0);
    order[root] = low[root] = counter++;
    members.push_back(root);
    on_stack[root] = 1;
    while (!walk.empty()) {
      auto& [node, edge] = walk.back();
      if (edge < edges[node].size()) {
        const auto next = edges[node][edge++];
        if (order[next] == unseen) {
          order[next] = low[next] = counter++;
          members.push_back(next);
          on_stack[next] = 1;
          walk.emplace_back(next, 0);
        } else if (on_stack[next]) {
          low[node] = std::min(low[node], order[next]);
        }
        continue;
      }
      const auto done = node;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      if (low[done] != order[done]) continue;
      std::vector<std::size_t> group;
      while (true) {
        const auto member = members.back();
        members.pop_back();
        on_stack[member] = 0;
        group.push_back(member);
        if (member == done) break;
      }
      if (group.size() > 1) {
        for (const auto member : group) cycles.emplace(jobs[member].id, component);
        ++component;
      }
    }
  }
  return cycles;
}

bool is_batchable_path(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  for (const std::string_view bad : {"?", "..", "//", "\\"}) {
    if (path.find(bad) != std::string_view::npos) return false;
  }
  for (const std::string_view prefix : {"sales/", "payments/", "expenses/", "clients/", "suppliers/", "products/", "funds/",
                                        "purchases/", "inventory/", "shifts/", "cheques/", "notes/", "hr/attendance/",
                                        "accounting/entries/"}) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace kesto::offline::sync
