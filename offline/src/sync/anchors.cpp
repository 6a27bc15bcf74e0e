#include "kesto/offline/sync/anchors.hpp"

#include <charconv>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;

std::int64_t parse_millis(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  std::string_view digits = *text;
  if (digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

std::vector<std::string> live_ids(const db::DatabasePools& pools, const std::string& table, bool has_pending) {
  std::vector<std::string> ids;
  auto lease = pools.read->acquire();
  if (!lease) return ids;
  auto stmt = (*lease)->prepare(str_cat("SELECT id FROM \"", table, "\" WHERE COALESCE(is_deleted, 0) = 0",
                                        has_pending ? " AND COALESCE(local_pending, 0) = 0" : ""));
  if (!stmt) return ids;
  auto rows = db::rows_to_json_array(*stmt);
  if (!rows) return ids;
  for (const auto& row : *rows) {
    const auto& id = row["id"];
    if (id.is_string()) ids.push_back(id.get<std::string>());
    else if (id.is_number()) ids.push_back(id.dump());
  }
  return ids;
}

SyncHttpReply request_chunk(SyncHttpClient& client, std::string_view api_base_url, SyncEndpointFlags& flags,
                            std::string_view model, const std::vector<std::string>& ids) {
  if (flags.anchors_v2 && flags.anchors_post) {
    const nlohmann::json body = {{"model", model}, {"ids", ids}};
    auto reply = client.send("POST", str_cat(mobile_sync_base_url(api_base_url, true), "/anchors/"), &body);
    if (reply.is_http_failure() && reply.status == 404) flags.anchors_v2 = false;
    else if (reply.is_http_failure() && reply.status == 405) flags.anchors_post = false;
    else return reply;
  }
  std::string joined;
  for (const auto& id : ids) joined += str_cat(joined.empty() ? "" : ",", id);
  const auto query = str_cat("model=", percent_encode(model), "&ids=", percent_encode(joined));
  if (flags.anchors_v2) {
    auto reply = client.send("GET", str_cat(mobile_sync_base_url(api_base_url, true), "/anchors/?", query));
    if (!(reply.is_http_failure() && reply.status == 404)) return reply;
    flags.anchors_v2 = false;
  }
  return client.send("GET", str_cat(mobile_sync_base_url(api_base_url, false), "/anchors/?", query));
}

Status write_anchors(const db::DatabasePools& pools, const std::string& table, const nlohmann::json& reply) {
  const auto as_of_member = reply.find("as_of");
  const std::string as_of = as_of_member != reply.end() && as_of_member->is_string() ? as_of_member->get<std::string>() : "";
  const auto anchors = reply.find("anchors");
  if (anchors == reply.end() || !anchors->is_object() || anchors->empty()) return {};
  auto tx = db::Transaction::begin_immediate(*pools.write);
  if (!tx) return fail(str_cat("failed to begin anchors tx: ", tx.error().message));
  auto& conn = tx->connection();
  auto stmt = conn.prepare(str_cat("UPDATE \"", table, "\" SET balance_anchor = ?1, balance_anchor_as_of = ?2 WHERE id = ?3"));
  if (!stmt) return fail(str_cat("failed to begin anchors tx: ", stmt.error().message));
  for (const auto& [id, value] : anchors->items()) {
    std::string text;
    if (value.is_string()) text = value.get<std::string>();
    else if (value.is_number()) text = value.dump();
    else continue;
    const nlohmann::json params = {text, as_of, id};
    stmt->reset();
    (void)db::bind_json_params(*stmt, params);
    if (auto ran = stmt->run(); !ran && !conn.in_transaction()) {
      // SQLite ended the transaction: the rest would be written outside it.
      return fail(str_cat("failed to commit anchors tx: ", ran.error().message));
    }
  }
  stmt->reset();
  if (auto committed = tx->commit(); !committed) return fail(str_cat("failed to commit anchors tx: ", committed.error().message));
  return {};
}

}  // namespace

Result<bool> refresh_balance_anchors(std::string_view api_base_url, const db::DatabasePools& pools,
                                     SyncHttpClient& client, SyncEndpointFlags& flags, ColumnCache& column_cache,
                                     const SyncRunGuard& run) {
  auto stored = read_local_meta(*pools.read, meta_key::anchors_refreshed_at);
  if (!stored) return std::unexpected(std::move(stored.error()));
  const std::int64_t last = parse_millis(*stored);
  const std::int64_t now = db::unix_time_millis();
  if (last > 0 && last <= now && now - last < anchors_interval_ms) return false;

  static constexpr std::pair<std::string_view, std::string_view> entities[] = {{"clients", "clients.Client"},
                                                                               {"suppliers", "suppliers.Supplier"}};
  for (const auto& [table_name, model] : entities) {
    if (run.cancelled()) return false;
    const std::string table(table_name);
    auto columns = table_columns(pools, column_cache, table);
    if (!columns) return std::unexpected(std::move(columns.error()));
    if (!columns->contains("balance_anchor") || !columns->contains("balance_anchor_as_of")) continue;
    const auto ids = live_ids(pools, table, columns->contains("local_pending"));
    for (std::size_t start = 0; start < ids.size(); start += anchor_ids_per_request) {
      if (run.cancelled()) return false;
      const std::vector<std::string> chunk(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                           ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + anchor_ids_per_request)));
      const auto reply = request_chunk(client, api_base_url, flags, model, chunk);
      if (reply.is_http_failure() && reply.status == 403) break;
      if (reply.is_http_failure()) return fail(str_cat("anchors request failed (", reply.status, "): ", truncate_error_text(reply.text)));
      if (reply.is_network_failure()) return fail(str_cat("anchors network error: ", reply.text));
      if (auto written = write_anchors(pools, table, reply.value); !written) return std::unexpected(std::move(written.error()));
    }
  }

  auto tx = db::Transaction::begin_immediate(*pools.write);
  if (!tx) return fail(str_cat("failed to mark anchors refreshed: ", tx.error().message));
  if (auto written = write_local_meta(tx->connection(), meta_key::anchors_refreshed_at, std::to_string(db::unix_time_millis())); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (auto committed = tx->commit(); !committed) return fail(str_cat("failed to commit anchors meta: ", committed.error().message));
  return true;
}

}  // namespace kesto::offline::sync
