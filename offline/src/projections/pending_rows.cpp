#include "kesto/offline/projections/pending_rows.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kesto/core/time.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/edit_overrides.hpp"
#include "kesto/offline/projections/mixed_payments.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

void subtract_money(OverlayDeltas& target, const OverlayDeltas& source) {
  auto subtract = [](DeltaMap& into, const DeltaMap& from) {
    for (const auto& [key, amount] : from) add_delta(into, key, detail::saturating_neg(amount));
  };
  subtract(target.clients, source.clients);
  subtract(target.suppliers, source.suppliers);
  subtract(target.funds, source.funds);
}

void add_money(OverlayDeltas& target, const OverlayDeltas& source) {
  for (const auto& [key, amount] : source.clients) add_delta(target.clients, key, amount);
  for (const auto& [key, amount] : source.suppliers) add_delta(target.suppliers, key, amount);
  for (const auto& [key, amount] : source.funds) add_delta(target.funds, key, amount);
}

void subtract_all(OverlayDeltas& target, const OverlayDeltas& source) {
  subtract_money(target, source);
  for (const auto& [key, amount] : source.stock) add_delta(target.stock, key, detail::saturating_neg(amount));
}

std::string_view cancel_type_of(std::string_view word) {
  static constexpr std::string_view cancels[] = {
      "sale_cancel",     "sale_return_cancel",     "payment_cancel",          "expense_cancel",
      "purchase_cancel", "purchase_return_cancel", "supplier_payment_cancel", "fund_deposit_cancel",
      "fund_transfer_cancel", "stock_transfer_cancel"};
  for (const auto cancel : cancels) {
    if (cancel.substr(0, cancel.size() - 7) == word || cancel == word) return cancel;
  }
  return {};
}


std::string created_at_text(const json& row, const PendingOutboxOp& op) {
  if (const json* own = member(row, "created_at"); own != nullptr && own->is_string() &&
                                                    !own->get_ref<const std::string&>().empty()) {
    return own->get<std::string>();
  }
  if (op.created_at >= 1) return utc_iso_of_millis(op.created_at);
  return core::utc_now_iso();
}

// The rows of the pending creates of a (canonical) table word, each mixed
// payment giving one per line, with the id and client key each is listed by.
// An id the payload does not give is made of the job's own identity (its
// queue id, else its client_uuid), so that it never equals a server id or
// another job's.
std::vector<PendingCreate> pending_creates(const std::vector<PendingOutboxOp>& ops, std::string_view table_word) {
  std::vector<PendingCreate> candidates;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const auto& op = ops[i];
    const std::string_view type = canonical_op_type(op.type);
    if (type == table_word) {
      candidates.push_back({&op, i, 0, type, {}, false, {}, {}});
      continue;
    }
    const bool payment_lines = table_word == "payment" && type == "payment_mixed";
    if (!payment_lines && !(table_word == "supplier_payment" && type == "supplier_payment_mixed")) continue;
    const std::optional<std::string> own = op.id ? std::optional(queued_job_id(*op.id)) : std::nullopt;
    if (payment_lines) {
      auto lines = own ? mixed_payment_rows(op.payload, *own) : mixed_payment_rows(op.payload);
      for (std::size_t line = 0; line < lines.size(); ++line) {
        candidates.push_back({&op, i, line, "payment", std::move(lines[line]), true, {}, {}});
      }
    } else {
      auto lines = own ? mixed_supplier_payment_rows(op.payload, *own) : mixed_supplier_payment_rows(op.payload);
      for (std::size_t line = 0; line < lines.size(); ++line) {
        candidates.push_back({&op, i, line, "supplier_payment", std::move(lines[line]), true, {}, {}});
      }
    }
  }
  for (std::size_t n = 0; n < candidates.size(); ++n) {
    auto& candidate = candidates[n];
    candidate.client_key = json_value_text(member(candidate.row(), "client_uuid"));
    if (!candidate.client_key) candidate.client_key = candidate.op->client_uuid;
    if (auto own = json_value_text(member(candidate.row(), "id"))) {
      candidate.id = std::move(*own);
    } else if (candidate.op->id) {
      candidate.id = queued_job_id(*candidate.op->id);
    } else if (candidate.client_key) {
      candidate.id = *candidate.client_key;
    } else {
      candidate.id = "pending-" + std::to_string(n);
    }
  }
  return candidates;
}

// The targets of the pending cancellations of a (canonical) table word, each
// with the status of the last one naming it.
std::unordered_map<std::string, std::string> pending_cancellations(const std::vector<PendingOutboxOp>& ops,
                                                                   std::string_view table_word) {
  std::unordered_map<std::string, std::string> cancelled;
  const std::string_view cancel_type = cancel_type_of(table_word);
  if (cancel_type.empty()) return cancelled;
  for (const auto& op : ops) {
    if (canonical_op_type(op.type) != cancel_type) continue;
    std::optional<std::string> target = op.entity_id;
    if (!target) {
      const json* entity = member(op.payload, "entity_id");
      target = json_value_text(entity != nullptr ? entity : member(op.payload, "id"));
    }
    if (target) cancelled[*target] = op.status;
  }
  return cancelled;
}

}  // namespace

std::vector<ProjectionRow> apply_pending_edits(PendingOverlay& overlay, std::vector<ProjectionRow> rows,
                                               std::string_view table_word, bool recompute) {
  const auto table = overlay.pending_edits.find(std::string(table_word));
  if (table == overlay.pending_edits.end() || table->second.empty()) return rows;
  for (auto& row : rows) {
    const auto id = json_value_text(member(row, "id"));
    if (!id) continue;
    const auto found = table->second.find(*id);
    if (found == table->second.end()) continue;
    std::vector<const PendingOutboxOp*> ops;
    ops.reserve(found->second.size());
    for (const auto& op : found->second) ops.push_back(&op);
    std::stable_sort(ops.begin(), ops.end(),
                     [](const PendingOutboxOp* a, const PendingOutboxOp* b) { return a->created_at < b->created_at; });
    json working = row;
    std::string status = "pending";
    for (const auto* op : ops) {
      working = apply_edit_overrides(working, op->type, op->payload);
      status = op->status;
    }
    working["is_pending_sync"] = true;
    working["sync_status"] = status;
    if (recompute) {
      const auto recorded = overlay.document_edit_deltas.find({std::string(table_word), *id});
      if (recorded != overlay.document_edit_deltas.end()) {
        subtract_money(overlay.edit_deltas, recorded->second);
        overlay.document_edit_deltas.erase(recorded);
      }
      add_money(overlay.edit_deltas, diff_op_effects(table_word, row, working));
    }
    row = std::move(working);
  }
  return rows;
}

namespace {

// Marks a row named by a pending cancellation cancelled, with its status.
void mark_cancelled(ProjectionRow& row, const std::unordered_map<std::string, std::string>& cancelled) {
  if (cancelled.empty()) return;
  std::unordered_map<std::string, std::string>::const_iterator found = cancelled.end();
  if (auto id = json_value_text(member(row, "id"))) found = cancelled.find(*id);
  if (found == cancelled.end()) {
    if (auto uuid = json_value_text(member(row, "client_uuid"))) found = cancelled.find(*uuid);
  }
  if (found == cancelled.end()) return;
  row["is_cancelled"] = true;
  row["is_pending_sync"] = true;
  row["sync_status"] = found->second;
}

// Whether the row a create lists takes its created_at from the clock.
bool reads_the_clock(const PendingCreate& create) {
  const json* own = member(create.row(), "created_at");
  return !(own != nullptr && own->is_string() && !own->get_ref<const std::string&>().empty()) &&
         create.op->created_at < 1;
}

// The row a create lists under the table's date key.
ProjectionRow listed_row(const PendingCreate& create, const PendingTableOps& table) {
  json row = create.row();
  const std::string created_at = created_at_text(row, *create.op);
  json date = created_at;
  if (const json* own = member(row, table.date_key);
      own != nullptr && !own->is_null() && !(own->is_string() && own->get_ref<const std::string&>().empty())) {
    date = *own;
  }
  row["id"] = create.id;
  if (create.client_key) row["client_uuid"] = *create.client_key;
  row[table.date_key] = std::move(date);
  row["created_at"] = created_at;
  row["is_pending_sync"] = true;
  row["sync_status"] = create.op->status;
  mark_cancelled(row, table.cancelled);
  return row;
}

}  // namespace

PendingTableOps pending_table_ops(const std::vector<PendingOutboxOp>& ops, std::string_view table_word,
                                  std::string_view date_key, bool kept) {
  PendingTableOps table;
  table.date_key = date_key;
  table_word = canonical_op_type(table_word);
  table.creates = pending_creates(ops, table_word);
  table.cancelled = pending_cancellations(ops, table_word);
  for (auto& candidate : table.creates) {
    if (candidate.client_key) table.create_keys.insert(*candidate.client_key);
    table.create_keys.insert(candidate.id);
    if (auto id = json_value_text(member(candidate.row(), "id"))) table.status_by_key[*id] = candidate.op->status;
    auto uuid = json_value_text(member(candidate.row(), "client_uuid"));
    if (!uuid) uuid = candidate.op->client_uuid;
    if (uuid) table.status_by_key[*uuid] = candidate.op->status;
    if (kept && !reads_the_clock(candidate)) candidate.listed = listed_row(candidate, table);
  }
  table.keys.insert(table.create_keys.begin(), table.create_keys.end());
  for (const auto& [target, status] : table.cancelled) table.keys.insert(target);
  return table;
}

std::vector<ProjectionRow> merge_pending_rows(std::vector<ProjectionRow> rows, const std::vector<PendingOutboxOp>& ops,
                                              std::string_view table_word, std::string_view date_key,
                                              PendingOverlay* overlay) {
  return merge_pending_rows(std::move(rows), pending_table_ops(ops, table_word, date_key), overlay);
}

std::vector<ProjectionRow> merge_pending_rows(std::vector<ProjectionRow> rows, const PendingTableOps& table,
                                              PendingOverlay* overlay) {
  MergedRows merged = merge_pending_rows_in_place(std::move(rows), table, overlay);
  std::vector<ProjectionRow> listed;
  listed.reserve(merged.creates.size() + merged.rows.size());
  const std::less<const ProjectionRow*> before;
  const ProjectionRow* made_end = merged.made.data() + merged.made.size();
  for (const auto* row : merged.creates) {
    // Those made on the call are moved out.
    if (!merged.made.empty() && !before(row, merged.made.data()) && before(row, made_end)) {
      listed.push_back(std::move(merged.made[static_cast<std::size_t>(row - merged.made.data())]));
    } else {
      listed.push_back(*row);
    }
  }
  for (auto& row : merged.rows) listed.push_back(std::move(row));
  return listed;
}

MergedRows merge_pending_rows_in_place(std::vector<ProjectionRow> rows, const PendingTableOps& table,
                                       PendingOverlay* overlay) {
  MergedRows merged;
  const auto& create_keys = table.create_keys;
  // Keys already listed, as far as a create can name them; and those of
  // mirror rows the server already has (not written locally).
  std::unordered_set<std::string> known;
  std::unordered_set<std::string> on_server;
  for (auto& row : rows) {
    const bool local = json_value_truthy(member(row, "local_pending"));
    const bool pending = local || json_value_truthy(member(row, "is_pending_sync"));
    row["is_pending_sync"] = pending;
    if (create_keys.empty()) continue;
    for (const auto key : {"client_uuid", "id"}) {
      auto text = json_value_text(member(row, key));
      if (!text || !create_keys.contains(*text)) continue;
      if (!local) on_server.insert(*text);
      known.insert(std::move(*text));
    }
  }

  const auto& status_by_key = table.status_by_key;
  for (auto& row : rows) {
    if (!row["is_pending_sync"].get<bool>()) continue;
    std::optional<std::string> status;
    for (const auto key : {"id", "client_uuid"}) {
      if (status) break;
      if (auto text = json_value_text(member(row, key))) {
        if (const auto found = status_by_key.find(*text); found != status_by_key.end()) status = found->second;
      }
    }
    if (!status) {
      const json* own = member(row, "sync_status");
      status = own != nullptr && own->is_string() ? own->get<std::string>() : std::string("pending");
    }
    row["sync_status"] = *status;
  }

  // Room for every create made on the call: the list points into it.
  merged.made.reserve(table.creates.size());
  for (const auto& candidate : table.creates) {
    const std::optional<std::string>& uuid = candidate.client_key;
    const std::string& id = candidate.id;
    if ((uuid && known.contains(*uuid)) || known.contains(id)) {
      const bool server_has_it = (uuid && on_server.contains(*uuid)) || on_server.contains(id);
      if (overlay != nullptr && server_has_it) {
        const std::string key = std::to_string(candidate.op_index) + ":" + std::to_string(candidate.line);
        if (overlay->withdrawn_creates.insert(key).second) {
          OverlayDeltas effects;
          derive_op_effects(candidate.effect_type, candidate.row(), effects);
          subtract_all(overlay->create_deltas, effects);
        }
      }
      continue;
    }
    if (uuid) known.insert(*uuid);
    known.insert(id);
    if (candidate.listed) {
      merged.creates.push_back(&*candidate.listed);
    } else {
      merged.made.push_back(listed_row(candidate, table));
      merged.creates.push_back(&merged.made.back());
    }
  }
  std::reverse(merged.creates.begin(), merged.creates.end());
  for (auto& row : rows) mark_cancelled(row, table.cancelled);
  merged.rows = std::move(rows);
  return merged;
}

void flag_unreached_row(ProjectionRow& row) {
  const bool pending = json_value_truthy(member(row, "local_pending")) || json_value_truthy(member(row, "is_pending_sync"));
  row["is_pending_sync"] = pending;
  if (!pending) return;
  const json* own = member(row, "sync_status");
  row["sync_status"] = own != nullptr && own->is_string() ? own->get<std::string>() : std::string("pending");
}

std::string queued_job_id(std::int64_t queue_id) { return "q" + std::to_string(queue_id); }

RowKeys pending_edit_keys(const PendingOverlay& overlay, std::string_view table_word) {
  RowKeys keys;
  if (const auto edits = overlay.pending_edits.find(std::string(table_word)); edits != overlay.pending_edits.end()) {
    for (const auto& [id, list] : edits->second) keys.insert(id);
  }
  return keys;
}

RowKeys pending_row_keys(const PendingOverlay& overlay, const std::vector<PendingOutboxOp>& ops,
                         std::string_view table_word) {
  RowKeys keys = pending_edit_keys(overlay, table_word);
  table_word = canonical_op_type(table_word);
  for (auto& candidate : pending_creates(ops, table_word)) {
    if (candidate.client_key) keys.insert(std::move(*candidate.client_key));
    keys.insert(std::move(candidate.id));
  }
  for (auto& [target, status] : pending_cancellations(ops, table_word)) keys.insert(target);
  return keys;
}

namespace {

// The rows a create would add to the table of its word, each mixed payment
// giving one per line; none for a word that is not listed.
std::vector<json> rows_listed_by(const PendingOutboxOp& op, std::string_view type,
                                 std::span<const std::string_view> listed) {
  const auto is_listed = [&listed](std::string_view word) { return std::ranges::find(listed, word) != listed.end(); };
  const std::string own = queued_job_id(*op.id);
  if (type == "payment_mixed") return is_listed("payment") ? mixed_payment_rows(op.payload, own) : std::vector<json>{};
  if (type == "supplier_payment_mixed") {
    return is_listed("supplier_payment") ? mixed_supplier_payment_rows(op.payload, own) : std::vector<json>{};
  }
  if (is_listed(type)) return {op.payload};
  return {};
}

void add_keys_of(const json& row, RowKeys& keys) {
  for (const auto key : {"id", "client_uuid"}) {
    if (auto text = json_value_text(member(row, key))) keys.insert(std::move(*text));
  }
}

}  // namespace

PartyOps party_pending_ops(std::vector<PendingOutboxOp> ops, std::string_view party_key, std::string_view party_id,
                           std::span<const std::string_view> listed, DeltaMap OverlayDeltas::*group) {
  PartyOps party;
  if (std::ranges::any_of(ops, [](const PendingOutboxOp& op) { return !op.id; })) {
    party.ops = std::move(ops);
    return party;
  }
  party.ops.reserve(ops.size());
  for (auto& op : ops) {
    const std::string_view type = canonical_op_type(op.type);
    if (is_edit_op_type(type) || is_cancel_op_type(type)) {
      party.ops.push_back(std::move(op));
      continue;
    }
    OverlayDeltas effects;
    derive_op_effects(type, op.payload, effects);
    bool needed = (effects.*group).contains(std::string(party_id));
    const std::vector<json> rows = rows_listed_by(op, type, listed);
    for (const auto& row : rows) {
      const auto named = json_value_text(member(row, party_key));
      needed = needed || !named || *named == party_id;
    }
    if (needed) {
      party.ops.push_back(std::move(op));
      continue;
    }
    // Every key the create's rows could be listed by.
    for (const auto& row : rows) add_keys_of(row, party.foreign_keys);
    add_keys_of(op.payload, party.foreign_keys);
    if (op.client_uuid) party.foreign_keys.insert(*op.client_uuid);
    party.foreign_keys.insert(queued_job_id(*op.id));
  }
  return party;
}

bool row_has_key_of(const ProjectionRow& row, const RowKeys& keys) {
  if (keys.empty()) return false;
  for (const auto key : {"id", "client_uuid"}) {
    if (const auto text = json_value_text(member(row, key)); text && keys.contains(*text)) return true;
  }
  return false;
}

}  // namespace kesto::offline::projections
