#include "kesto/offline/sync/sync_state.hpp"

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::sync {

using core::str_cat;

Status ensure_local_meta_table(db::Pool& pool) {
  auto lease = pool.acquire();
  if (!lease) return fail(str_cat("failed to ensure local_meta table: ", lease.error().message));
  if (auto made = db::layout::ensure_local_table(**lease, "local_meta"); !made) {
    return fail(str_cat("failed to ensure local_meta table: ", made.error().message));
  }
  return {};
}

Status write_local_meta(db::Connection& conn, std::string_view key, std::string_view value) {
  auto failed = [&](const std::string& cause) { return fail(str_cat("failed to write local_meta['", key, "']: ", cause)); };
  auto stmt = conn.prepare(
      "INSERT INTO \"local_meta\" (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return failed(stmt.error().message);
  const nlohmann::json params = {std::string(key), std::string(value)};
  if (auto bound = db::bind_json_params(*stmt, params); !bound) return failed(bound.error().message);
  if (auto ran = stmt->run(); !ran) return failed(ran.error().message);
  return {};
}

Result<std::optional<std::string>> read_local_meta(db::Pool& pool, std::string_view key) {
  auto failed = [&](const std::string& cause) { return fail(str_cat("failed to read local_meta['", key, "']: ", cause)); };
  auto lease = pool.acquire();
  if (!lease) return failed(lease.error().message);
  auto stmt = (*lease)->prepare("SELECT value FROM \"local_meta\" WHERE key = ?1 LIMIT 1");
  if (!stmt) return failed(stmt.error().message);
  const nlohmann::json params = {std::string(key)};
  if (auto bound = db::bind_json_params(*stmt, params); !bound) return failed(bound.error().message);
  auto row = stmt->step();
  if (!row) return failed(row.error().message);
  if (!*row) return std::optional<std::string>{};
  const auto value = db::row_to_json(*stmt)["value"];
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) return std::optional<std::string>(value.get<std::string>());
  if (value.is_number()) return std::optional<std::string>(value.dump());
  return std::optional<std::string>{};
}

Result<CursorMap> load_sync_cursors(db::Pool& pool) {
  auto stored = read_local_meta(pool, meta_key::cursors);
  if (!stored) return std::unexpected(std::move(stored.error()));
  CursorMap cursors;
  if (!*stored) return cursors;
  const auto parsed = nlohmann::json::parse(**stored, nullptr, false);
  if (!parsed.is_object()) return cursors;
  for (const auto& [label, value] : parsed.items()) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_string() || !value[1].is_string()) continue;
    auto first = value[0].get<std::string>();
    auto second = value[1].get<std::string>();
    if (first.empty() || second.empty()) continue;
    cursors.emplace(label, SyncCursor{std::move(first), std::move(second)});
  }
  return cursors;
}

nlohmann::json cursor_to_json(const SyncCursor& cursor) { return nlohmann::json::array({cursor.first, cursor.second}); }

std::string cursors_to_text(const CursorMap& cursors) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [label, cursor] : cursors) out[label] = cursor_to_json(cursor);
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LabelSet parse_bootstrap_done(const std::optional<std::string>& stored) {
  LabelSet done;
  if (!stored) return done;
  const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  if (!parsed.is_array()) return done;
  for (const auto& item : parsed) {
    if (item.is_string() && !item.get_ref<const std::string&>().empty()) done.insert(item.get<std::string>());
  }
  return done;
}

std::string done_to_text(const LabelSet& done) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& label : done) out.push_back(label);
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SyncCursor> parse_sync_cursor(const nlohmann::json* value) {
  if (value == nullptr || !value->is_array() || value->size() != 2) return std::nullopt;
  const auto& a = (*value)[0];
  const auto& b = (*value)[1];
  if (!a.is_string() || !b.is_string()) return std::nullopt;
  auto first = core::trim_unicode_white_space(a.get_ref<const std::string&>());
  auto second = core::trim_unicode_white_space(b.get_ref<const std::string&>());
  if (first.empty() || second.empty()) return std::nullopt;
  return SyncCursor{std::string(first), std::string(second)};
}

bool is_soft_tombstone_mode(const std::optional<std::string>& mode) {
  return mode && db::ascii_lower(*mode) == "soft";
}

}  // namespace kesto::offline::sync
