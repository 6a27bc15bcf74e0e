#include "kesto/offline/sync/outbox_jobs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/transport.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;
using core::trim_unicode_white_space;

std::optional<std::int64_t> fitting_integer(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::optional<std::string> member_text(const nlohmann::json& value) {
  if (value.is_number()) return value.dump();
  if (value.is_string()) {
    const auto trimmed = trim_unicode_white_space(value.get_ref<const std::string&>());
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

const nlohmann::json* member(const nlohmann::json* value, const char* name) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto it = value->find(name);
  return it == value->end() ? nullptr : &*it;
}

std::optional<std::string> reply_code(const nlohmann::json* body) {
  const auto* code = member(body, "code");
  if (code == nullptr) code = member(body, "error_code");
  if (code != nullptr && code->is_string()) return code->get<std::string>();
  return std::nullopt;
}

constexpr std::string_view period_closed_text = "هذه العملية تقع في مدّةٍ مقفلة. افتح المدّة ثم اضغط «أعد المحاولة».";
constexpr std::string_view period_locked_text = "هذه العملية تقع في مدّةٍ مقفلة نهائياً ولا تُفتح.";

}  // namespace

namespace {

// The job from its fields; `field(name)` gives a field's value or nullopt.
template <class Field>
std::optional<OutboxJob> job_from_fields(const Field& field, const OutboxJob* stored) {
  OutboxJob job;
  const auto id = field("id");
  if (!id) return std::nullopt;
  const auto fitted = fitting_integer(*id);
  if (!fitted) return std::nullopt;
  job.id = *fitted;
  auto type = field("type");
  if (!type || !type->is_string() || type->template get_ref<const std::string&>().empty()) return std::nullopt;
  job.type = std::move(type->template get_ref<std::string&>());
  bool have_payload = false;
  if (auto text = field("payload_json"); text && text->is_string()) {
    auto& stored_text = text->template get_ref<std::string&>();
    if (stored != nullptr && stored->id == job.id && !stored->payload_text.empty() && stored->payload_text == stored_text) {
      job.payload = stored->payload;
      have_payload = true;
    } else if (auto parsed = nlohmann::json::parse(stored_text, nullptr, false); !parsed.is_discarded()) {
      job.payload = std::move(parsed);
      have_payload = true;
    }
    if (have_payload) job.payload_text = std::move(stored_text);
  }
  if (!have_payload) {
    if (auto raw = field("payload")) job.payload = std::move(*raw);
  }
  if (auto status = field("status"); status && status->is_string()) job.status = std::move(status->template get_ref<std::string&>());
  const auto text_of = [&](const char* name) -> std::optional<std::string> {
    const auto value = field(name);
    return value ? member_text(*value) : std::nullopt;
  };
  job.client_uuid = text_of("client_uuid");
  job.user_id = text_of("user_id");
  job.entity_id = text_of("entity_id");
  job.http_method = text_of("http_method");
  job.expected_updated_at = text_of("expected_updated_at");
  if (const auto it = field("retry_count")) job.retry_count = fitting_integer(*it).value_or(0);
  if (const auto it = field("next_attempt_at")) job.next_attempt_at = fitting_integer(*it);
  job.failure_kind = text_of("failure_kind");
  if (const auto it = field("created_at")) job.created_at = fitting_integer(*it).value_or(0);
  return job;
}

}  // namespace

std::optional<OutboxJob> outbox_job_from_row(const nlohmann::json& row) {
  if (!row.is_object()) return std::nullopt;
  return job_from_fields(
      [&](const char* name) -> std::optional<nlohmann::json> {
        const auto it = row.find(name);
        if (it == row.end()) return std::nullopt;
        return *it;
      },
      nullptr);
}

std::optional<OutboxJob> outbox_job_from_statement(const db::Statement& stmt, const OutboxJob* stored) {
  // The fields a job is read from, and the column of each (a repeated name
  // is read from its last column, as in row_to_json).
  static constexpr std::array<std::string_view, 14> names = {
      "id",       "type",        "payload_json", "payload",         "status",        "client_uuid",  "user_id",
      "entity_id", "http_method", "expected_updated_at", "retry_count", "next_attempt_at", "failure_kind", "created_at"};
  std::array<int, names.size()> at;
  at.fill(-1);
  const int columns = sqlite3_column_count(stmt.get());
  for (int column = 0; column < columns; ++column) {
    const char* own = sqlite3_column_name(stmt.get(), column);
    if (own == nullptr) continue;
    const auto found = std::ranges::find(names, std::string_view(own));
    if (found != names.end()) at[static_cast<std::size_t>(found - names.begin())] = column;
  }
  return job_from_fields(
      [&](std::string_view name) -> std::optional<nlohmann::json> {
        const auto found = std::ranges::find(names, name);
        if (found == names.end()) return std::nullopt;
        const int column = at[static_cast<std::size_t>(found - names.begin())];
        if (column < 0) return std::nullopt;
        return db::column_to_json(stmt, column);
      },
      stored);
}

Result<std::vector<OutboxJob>> load_outbox_jobs(db::Connection& conn) {
  auto probe = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'offline_queue' LIMIT 1");
  if (!probe) return fail(str_cat("failed to inspect offline_queue: ", probe.error().message));
  auto found = probe->step();
  if (!found) return fail(str_cat("failed to inspect offline_queue: ", found.error().message));
  std::vector<OutboxJob> jobs;
  if (!*found) return jobs;
  auto stmt = conn.prepare("SELECT * FROM \"offline_queue\" ORDER BY created_at ASC, id ASC");
  if (!stmt) return fail(str_cat("failed to read offline_queue: ", stmt.error().message));
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(str_cat("failed to read offline_queue: ", row.error().message));
    if (!*row) break;
    if (auto job = outbox_job_from_statement(*stmt)) jobs.push_back(std::move(*job));
  }
  return jobs;
}

Result<std::vector<OutboxJob>> load_outbox_jobs(db::Pool& pool) {
  auto lease = pool.acquire();
  if (!lease) return fail(str_cat("failed to read offline_queue: ", lease.error().message));
  return load_outbox_jobs(**lease);
}

void run_outbox_statement(db::Connection& conn, std::string_view sql, const nlohmann::json& params) {
  auto stmt = conn.kept(sql);
  if (stmt && db::bind_json_params(**stmt, params)) (void)(*stmt)->run();
}

std::int64_t outbox_backoff_ms(std::int64_t retry_count, std::int64_t cap_ms) {
  const auto n = std::clamp<std::int64_t>(retry_count, 0, 20);
  return std::min<std::int64_t>(std::int64_t{1000} << n, std::max<std::int64_t>(cap_ms, 1000));
}

bool outbox_job_admits_user(const OutboxJob& job, const std::optional<std::string>& user_id) {
  return !job.user_id || !user_id || *job.user_id == *user_id;
}

bool is_outbox_job_due(const OutboxJob& job, const DueFilter& filter) {
  if (job.status != "pending") return false;
  if (!outbox_job_admits_user(job, filter.user_id)) return false;
  if (filter.ignore_backoff) return true;
  const auto due = job.next_attempt_at.value_or(
      saturating_add(job.created_at, outbox_backoff_ms(job.retry_count, filter.backoff_cap_ms)));
  return filter.now_ms >= due;
}

std::optional<std::int64_t> retry_after_delay_ms(std::string_view value, std::int64_t cap_ms) {
  if (!std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); })) return std::nullopt;
  auto text = trim_unicode_white_space(value);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char c : text) {
    if (__builtin_mul_overflow(seconds, 10, &seconds) || __builtin_add_overflow(seconds, c - '0', &seconds)) {
      return std::nullopt;
    }
  }
  if (negative || seconds <= 0) return std::nullopt;
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(seconds, 1000, &ms)) ms = std::numeric_limits<std::int64_t>::max();
  return std::clamp<std::int64_t>(ms, 1000, std::max<std::int64_t>(cap_ms, 1000));
}

RecordedOutcome record_push_outcome(db::Connection& conn, const OutboxJob& job, std::optional<std::uint16_t> status,
                                    const nlohmann::json* body, std::string_view body_text,
                                    std::optional<std::int64_t> retry_after_ms, const OutcomeSettings& settings) {
  const auto now = db::unix_time_millis();
  RecordedOutcome recorded;
  auto& out = recorded.outcome;
  out.job_id = job.id;
  out.job_type = job.type;
  out.client_uuid = job_client_uuid(job);
  out.entity_id = job.entity_id;
  out.status_code = status;
  if (body != nullptr && !body->is_discarded()) out.response_data = *body;
  auto message = http_failure_message(status, body, body_text);

  if (status == 401) {
    run_outbox_statement(conn,
               "UPDATE \"offline_queue\" SET status = 'pending', syncing_since = NULL, error = ?1, failure_kind = NULL, "
               "blocked_reason = NULL, next_attempt_at = ?2, updated_at = ?2 WHERE id = ?3",
               {message, now, job.id});
    out.outcome = "auth_expired";
    out.error = std::move(message);
    recorded.auth_expired = recorded.stop = true;
    return recorded;
  }
  const auto code = status == 409 ? reply_code(body) : std::nullopt;
  if (code == "PERIOD_CLOSED") {
    const auto* period = member(body, "period");
    const auto* state = member(period, "state");
    const bool locked = state != nullptr && state->is_string() && state->get_ref<const std::string&>() == "locked";
    const std::string reason = locked ? "period_locked" : "period_closed";
    auto error = str_cat(message, " ", locked ? period_locked_text : period_closed_text);
    run_outbox_statement(conn,
               "UPDATE \"offline_queue\" SET status = 'failed', syncing_since = NULL, failure_kind = 'blocked', "
               "blocked_reason = ?1, error = ?2, next_attempt_at = ?3, updated_at = ?3 WHERE id = ?4",
               {reason, error, now, job.id});
    out.outcome = "blocked";
    out.failure_kind = "blocked";
    out.blocked_reason = reason;
    out.error = std::move(error);
    return recorded;
  }
  if (code == "STALE_VERSION") {
    const nlohmann::json* snapshot = member(body, "current");
    if (snapshot == nullptr) snapshot = member(body, "server_snapshot");
    if (snapshot == nullptr) snapshot = member(body, "snapshot");
    const nlohmann::json* stamp = member(body, "current_updated_at");
    if (stamp == nullptr) stamp = member(snapshot, "updated_at");
    if (stamp == nullptr) stamp = member(body, "updated_at");
    nlohmann::ordered_json conflict;
    conflict["current"] = snapshot != nullptr ? *snapshot : nlohmann::json();
    conflict["current_updated_at"] = stamp != nullptr && stamp->is_string() ? *stamp : nlohmann::json();
    auto text = conflict.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    run_outbox_statement(conn,
               "UPDATE \"offline_queue\" SET status = 'failed', syncing_since = NULL, failure_kind = 'conflict', "
               "error = ?1, server_snapshot_json = ?2, next_attempt_at = ?3, updated_at = ?3 WHERE id = ?4",
               {message, text, now, job.id});
    out.outcome = "conflict";
    out.failure_kind = "conflict";
    out.error = std::move(message);
    out.server_snapshot_json = std::move(text);
    return recorded;
  }

  std::int64_t retries = job.retry_count;
  std::string row_status = "pending";
  std::string kind;
  const auto raised = [&] { return retries == std::numeric_limits<std::int64_t>::max() ? retries : retries + 1; };
  const bool network_like = !status || *status == 429 || (*status >= 502 && *status <= 504);
  const bool retry_raised = status && (*status == 408 || (*status >= 500 && *status <= 599) || *status < 400 || *status > 599);
  if (code == "SHIFT_REQUIRED") {
    kind = settings.treat_shift_required_as_permanent ? "permanent" : "retryable";
    if (settings.treat_shift_required_as_permanent || retries >= settings.max_retries) row_status = "failed";
  } else if (network_like) {
    kind = "network";
    recorded.network_like = recorded.stop = true;
  } else if (retry_raised) {
    retries = raised();
    kind = "retryable";
    if (retries >= settings.max_retries) row_status = "failed";
  } else {
    retries = raised();
    kind = "permanent";
    row_status = "failed";
  }
  auto delay = outbox_backoff_ms(retries, settings.backoff_cap_ms);
  if (retry_after_ms) delay = std::min(settings.backoff_cap_ms, std::max(delay, *retry_after_ms));
  run_outbox_statement(conn,
             "UPDATE \"offline_queue\" SET status = ?1, syncing_since = NULL, error = ?2, retry_count = ?3, "
             "failure_kind = ?4, blocked_reason = NULL, next_attempt_at = ?5, updated_at = ?6 WHERE id = ?7",
             {row_status, message, retries, kind, saturating_add(now, delay), now, job.id});
  out.outcome = row_status == "failed" ? "failed" : "retryable";
  out.failure_kind = kind;
  out.error = std::move(message);
  return recorded;
}

std::string job_client_uuid(const OutboxJob& job) {
  if (job.client_uuid) return *job.client_uuid;
  if (job.payload.is_object()) {
    const auto it = job.payload.find("client_uuid");
    if (it != job.payload.end() && it->is_string()) return std::string(trim_unicode_white_space(it->get_ref<const std::string&>()));
  }
  return {};
}

bool is_create_job_type(std::string_view type) {
  static constexpr std::string_view types[] = {
      "fund",           "sale",         "client",          "cheque",           "product",          "payment",
      "expense",        "supplier",     "purchase",        "shift_open",       "note_create",      "sale_return",
      "fund_deposit",   "fund_transfer", "purchase_return", "product_category", "expense_category", "supplier_payment",
      "stock_transfer", "inventory_transfer"};
  return std::ranges::find(types, type) != std::end(types);
}

std::optional<std::string> json_id_text(const nlohmann::json& value) {
  if (value.is_number()) return value.dump();
  if (value.is_string()) {
    const auto trimmed = trim_unicode_white_space(value.get_ref<const std::string&>());
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> job_local_id(const OutboxJob& job) {
  if (!is_create_job_type(job.type) || !job.payload.is_object()) return std::nullopt;
  const auto it = job.payload.find("id");
  if (it == job.payload.end()) return std::nullopt;
  return json_id_text(*it);
}

std::vector<std::string> job_created_ids(const OutboxJob& job) {
  std::vector<std::string> ids;
  if (auto own = job_local_id(job)) ids.push_back(std::move(*own));
  if (!is_create_job_type(job.type) || !job.payload.is_object()) return ids;
  for (const char* list : {"items", "lines"}) {
    const auto it = job.payload.find(list);
    if (it == job.payload.end() || !it->is_array()) continue;
    for (const auto& element : *it) {
      if (!element.is_object()) continue;
      const auto id = element.find("id");
      if (id == element.end()) continue;
      auto text = json_id_text(*id);
      if (text && std::ranges::find(ids, *text) == ids.end()) ids.push_back(std::move(*text));
    }
  }
  return ids;
}

bool is_local_id_form(std::string_view id) {
  if (id.starts_with("offline-")) return true;
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace kesto::offline::sync
