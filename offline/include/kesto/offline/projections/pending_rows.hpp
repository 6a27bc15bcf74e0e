#pragma once
// The pending outbox laid over the rows of one table: pending edits and
// cancellations of mirrored rows, rows of pending local creates, and the
// marks of pending cancellations.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {

// Each row with pending operations under `table_word` rebuilt by them in
// created_at order (stable), marked "is_pending_sync" with the last one's
// "sync_status"; other rows unchanged, order and length kept.
//
// With `recompute`, the money deltas the row's operations recorded are
// replaced by the difference between the mirror row and the rebuilt row.
// The stock share they recorded is kept: mirror rows carry no item lines
// (those live in the items tables), so the rows alone cannot say what an
// edit does to stock.
std::vector<ProjectionRow> apply_pending_edits(PendingOverlay& overlay, std::vector<ProjectionRow> rows,
                                               std::string_view table_word, bool recompute);

// The rows of pending creates of `table_word` (newest create first) before
// the given rows, every row flagged "is_pending_sync" (and its
// "sync_status"), rows named by a pending cancellation marked cancelled. A
// create whose id or client_uuid is already listed adds no row.
//
// When such a create names a mirror row that is not `local_pending`, the
// server already has it (its reply was lost and the job waits to be sent
// again): with an overlay, its effects also leave create_deltas, once, so
// that no balance counts it twice. Call it before any lookup.
std::vector<ProjectionRow> merge_pending_rows(std::vector<ProjectionRow> rows, const std::vector<PendingOutboxOp>& ops,
                                              std::string_view table_word, std::string_view date_key,
                                              PendingOverlay* overlay = nullptr);

// What merge_pending_rows makes of a row no pending operation reaches:
// "is_pending_sync" set from its own local_pending and is_pending_sync
// flags and, when it is set, "sync_status" its own text or "pending".
void flag_unreached_row(ProjectionRow& row);

// The id of a pending create that names none, made of its job's queue id
// ("q42"), so that it never equals a server id or another job's.
std::string queued_job_id(std::int64_t queue_id);

// The id and client_uuid texts through which the pending operations reach
// rows of `table_word`: the rows its pending edits rebuild, the keys of its
// pending creates and the targets of its pending cancellations. A row that
// names none of them by its id or client_uuid comes out of
// apply_pending_edits and merge_pending_rows as merge_pending_rows without
// operations gives it.
struct RowKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using RowKeys = std::unordered_set<std::string, RowKeyHash, std::equal_to<>>;
RowKeys pending_row_keys(const PendingOverlay& overlay, const std::vector<PendingOutboxOp>& ops,
                         std::string_view table_word);
// The first share of those keys: the ids of the rows the overlay's pending
// edits of `table_word` rebuild.
RowKeys pending_edit_keys(const PendingOverlay& overlay, std::string_view table_word);

// A pending create as merge_pending_rows lists it: one per create, one per
// line of a mixed payment, with the id and client key it is listed by.
struct PendingCreate {
  const PendingOutboxOp* op;
  std::size_t op_index;
  std::size_t line;  // position within a mixed payment
  std::string_view effect_type;
  nlohmann::json line_row;  // the row of a mixed payment's line
  bool own_row = false;     // the row is line_row, else the operation's payload
  std::optional<std::string> client_key;  // the row's client_uuid, else the operation's
  std::string id;
  // The row it lists, made beforehand unless its created_at is read from
  // the clock when it is listed.
  std::optional<nlohmann::json> listed;
  const nlohmann::json& row() const { return own_row ? line_row : op->payload; }
};

// What the pending operations hold for one table word apart from its edits,
// worked out once from them (they must outlive it): its pending creates
// with the rows they list under `date_key`, their keys and the status each
// key is listed with, the targets of its pending cancellations with the
// status of the last one naming each, and all those keys together (the rest
// of pending_row_keys). The rows of the creates are made beforehand when it
// is `kept` for many calls, else when they are listed.
struct PendingTableOps {
  std::string date_key;
  std::vector<PendingCreate> creates;
  std::unordered_set<std::string> create_keys;
  std::unordered_map<std::string, std::string> status_by_key;
  std::unordered_map<std::string, std::string> cancelled;
  RowKeys keys;
};
PendingTableOps pending_table_ops(const std::vector<PendingOutboxOp>& ops, std::string_view table_word,
                                  std::string_view date_key, bool kept = false);

// merge_pending_rows over the operations `table` was worked out from.
std::vector<ProjectionRow> merge_pending_rows(std::vector<ProjectionRow> rows, const PendingTableOps& table,
                                              PendingOverlay* overlay = nullptr);

// The same list without copying the creates' rows: the rows of the creates
// it lists (newest first; in `table`, or in `made` for those made on the
// call), then the given rows, flagged and marked as it flags and marks them.
struct MergedRows {
  std::vector<const ProjectionRow*> creates;
  std::vector<ProjectionRow> rows;
  std::vector<ProjectionRow> made;
};
MergedRows merge_pending_rows_in_place(std::vector<ProjectionRow> rows, const PendingTableOps& table,
                                       PendingOverlay* overlay = nullptr);

// One party's share of the outbox: the operations its statement needs and
// the keys of the creates left out. A create is left out when every row it
// would list names another party under `party_key` (only rows of the
// `listed` table words are listed) and its effects leave the party's
// balance in `group` as it is; edits and cancellations are always kept.
// Nothing is left out while some operation has no queue id (the made-up ids
// of creates then depend on their number). A statement that meets one of
// the keys among the rows it reads (a create of another party's naming a
// document listed here, which changes that document's flags) reads again
// with every operation.
struct PartyOps {
  std::vector<PendingOutboxOp> ops;
  RowKeys foreign_keys;
};
PartyOps party_pending_ops(std::vector<PendingOutboxOp> ops, std::string_view party_key, std::string_view party_id,
                           std::span<const std::string_view> listed, DeltaMap OverlayDeltas::*group);

// Whether the row's id or client_uuid text is one of the keys.
bool row_has_key_of(const ProjectionRow& row, const RowKeys& keys);

}  // namespace kesto::offline::projections
