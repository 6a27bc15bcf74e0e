#pragma once
// The engine's progress in the database's `local_meta` table: the cursors,
// the finished bootstrap labels, the server's clock values and the times of
// the last runs, under keys beginning "mobile_sync_".

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/pool.hpp"

namespace kesto::offline::sync {

namespace meta_key {
inline constexpr std::string_view cursors = "mobile_sync_cursors";
inline constexpr std::string_view bootstrap_done = "mobile_sync_bootstrap_done";
inline constexpr std::string_view last_server_time = "mobile_sync_last_server_time";
inline constexpr std::string_view min_valid_cursor = "mobile_sync_min_valid_cursor";
inline constexpr std::string_view window_start = "mobile_sync_window_start";
inline constexpr std::string_view last_sync_at = "mobile_sync_last_sync_at";
inline constexpr std::string_view bootstrapped = "mobile_sync_bootstrapped";
inline constexpr std::string_view bootstrapped_at = "mobile_sync_bootstrapped_at";
inline constexpr std::string_view anchors_refreshed_at = "mobile_sync_anchors_refreshed_at";
}  // namespace meta_key

// Where a label continues: two non-empty texts, sent as a two-string array.
using SyncCursor = std::pair<std::string, std::string>;
using CursorMap = std::map<std::string, SyncCursor>;
// Label texts in byte order (the order the done list is stored in).
using LabelSet = std::set<std::string>;

// Creates the table when missing ("failed to ensure local_meta table: ...").
Status ensure_local_meta_table(db::Pool& pool);
// Upserts one key on the caller's connection (inside its transaction).
Status write_local_meta(db::Connection& conn, std::string_view key, std::string_view value);
// The value of a key; absent for no row, NULL or an empty text.
Result<std::optional<std::string>> read_local_meta(db::Pool& pool, std::string_view key);

// The stored cursor map; unusable members are dropped.
Result<CursorMap> load_sync_cursors(db::Pool& pool);
std::string cursors_to_text(const CursorMap& cursors);
// The stored done list: every non-empty text of a JSON array.
LabelSet parse_bootstrap_done(const std::optional<std::string>& stored);
std::string done_to_text(const LabelSet& done);

// A cursor from a JSON array of exactly two texts, each trimmed of Unicode
// white space and non-empty after it.
std::optional<SyncCursor> parse_sync_cursor(const nlohmann::json* value);
nlohmann::json cursor_to_json(const SyncCursor& cursor);

// "soft" in any ASCII letter case, nothing around it.
bool is_soft_tombstone_mode(const std::optional<std::string>& mode);

}  // namespace kesto::offline::sync
