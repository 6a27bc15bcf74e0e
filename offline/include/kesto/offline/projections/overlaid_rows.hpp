#pragma once
// The documents of one table as a statement reads them: the mirror's live
// rows under a condition with the pending outbox laid over them, streamed
// rather than built, so that a reader keeping a few values of each row
// never holds the table.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "kesto/core/result.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections {

struct OverlaidTable {
  std::string_view table;
  std::string_view table_word;  // the outbox's word for its rows
  std::string_view date_key;    // the date a pending create is listed under
  bool sales = false;           // its rows reached by the outbox get their stored payment lines
};

// A row, its place in the list (pending creates first at negative places,
// newest create first, then mirror rows in the order the condition reads
// them: 0, 1, ...) and whether it went through the overlay (a pending
// create or a row the outbox reaches).
using OverlaidRowSink = std::function<Status(const ProjectionRow& row, std::int64_t place, bool overlaid)>;

// Feeds `take` the rows that run_projection_query_of (`SELECT * FROM table
// WHERE condition AND COALESCE(is_deleted, 0) = 0`, `columns`, `parameter`),
// read_edited_rows_whole, apply_pending_edits (recomputing the overlay's
// differences) and merge_pending_rows (with the overlay) would list, each
// with its place. The rows no pending operation reaches come first, in
// read order, each in one object refilled with `columns` and flagged as
// merge_pending_rows flags it; then the pending creates and the rows the
// outbox reaches (read whole, sales with their stored payment lines), as
// the overlay gives them. A reader that needs the list's order sorts by
// place. Error: the probe's, the query's ("SQLite projection query failed:
// {cause}"), the loaders' or the sink's.
Status for_each_overlaid_row(ReadSnapshot& snapshot, PendingOverlay& overlay, const std::vector<PendingOutboxOp>& ops,
                             const OverlaidTable& source, std::string_view condition,
                             std::optional<std::string_view> parameter, std::span<const std::string_view> columns,
                             const OverlaidRowSink& take);
// The same over kept operations: each table word's share of them (what
// pending_table_ops gives) is worked out once and kept with the connection
// beside them, as kept_pending_overlay keeps their overlay.
Status for_each_overlaid_row(ReadSnapshot& snapshot, PendingOverlay& overlay, const SharedOutboxOps& ops,
                             const OverlaidTable& source, std::string_view condition,
                             std::optional<std::string_view> parameter, std::span<const std::string_view> columns,
                             const OverlaidRowSink& take);
// That kept share of the operations for one table word and date key.
std::shared_ptr<const PendingTableOps> kept_pending_table_ops(ReadSnapshot& snapshot, const SharedOutboxOps& ops,
                                                              std::string_view table_word, std::string_view date_key);

// One party's share of the outbox (party_pending_ops of the operations the
// interest names) beside those operations, with its overlay. It is kept with
// the connection alongside them (shared_pending_outbox_ops), so that it is
// worked out again only once they have been read again. Error: the loader's.
struct PartyOutboxShare {
  SharedOutboxOps every;
  std::shared_ptr<const PartyOps> party;
  SharedOutboxOps party_ops;  // party->ops, held by party
  std::shared_ptr<const PendingOverlay> party_overlay;
};
Result<PartyOutboxShare> party_outbox_share(ReadSnapshot& snapshot, const OutboxInterest& interest,
                                            std::string_view party_key, std::string_view party_id,
                                            std::span<const std::string_view> listed, DeltaMap OverlayDeltas::*group);

// One party's statement text over its share of the outbox: `text`(ops, their
// overlay, foreign keys) is run on the party's share of the operations the
// interest names, and once more on all of them when it meets a foreign key
// (gives none). Error: the loader's or the statement's.
template <class Text>
Result<std::string> party_statement_text(ReadSnapshot& snapshot, const OutboxInterest& interest,
                                         std::string_view party_key, std::string_view party_id,
                                         std::span<const std::string_view> listed, DeltaMap OverlayDeltas::*group,
                                         Text&& text) {
  auto share = party_outbox_share(snapshot, interest, party_key, party_id, listed, group);
  if (!share) return std::unexpected(std::move(share.error()));
  Result<std::optional<std::string>> answer = text(share->party_ops, *share->party_overlay, share->party->foreign_keys);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (*answer) return std::move(**answer);
  answer = text(share->every, *kept_pending_overlay(snapshot, share->every), RowKeys{});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return std::move(**answer);
}

}  // namespace kesto::offline::projections
