#pragma once
// The pending outbox laid over the mirror for one projection run: the
// balance and stock changes of pending creates and of pending edits and
// cancellations (kept apart, so that a caller whose base already holds the
// creates can leave them out), and per edited row its operations and the
// share of the changes they made.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kesto/offline/projections/op_effects.hpp"
#include "kesto/offline/projections/pending_ops.hpp"

namespace kesto::offline::projections {

// table word -> document id -> its edits and cancellations, in list order.
// Filled while the overlay is worked out and only read after that, so that
// copies of an overlay share it rather than copying every operation.
class PendingEdits {
 public:
  using Rows = std::unordered_map<std::string, std::vector<PendingOutboxOp>>;
  using Map = std::unordered_map<std::string, Rows>;

  Map::const_iterator find(const std::string& word) const { return map_->find(word); }
  Map::const_iterator end() const { return map_->end(); }
  const Rows& at(const std::string& word) const { return map_->at(word); }
  bool contains(const std::string& word) const { return map_->contains(word); }
  // While the overlay is worked out (before it is copied).
  void add(std::string_view word, const std::string& id, const PendingOutboxOp& op) {
    (*map_)[std::string(word)][id].push_back(op);
  }

 private:
  std::shared_ptr<Map> map_ = std::make_shared<Map>();
};

struct PendingOverlay {
  OverlayDeltas create_deltas;
  OverlayDeltas edit_deltas;
  // (table word, document id) -> the part of edit_deltas from that
  // document's pending edits and cancellations.
  std::map<std::pair<std::string, std::string>, OverlayDeltas> document_edit_deltas;
  PendingEdits pending_edits;
  // Creates whose effects merge_pending_rows already took back out of
  // create_deltas (they are on the server already).
  std::unordered_set<std::string> withdrawn_creates;
};

// The table word under which an edit or cancel type is filed ("sale" for
// "sale_edit", "sale_cancel" and "sale_note_edit", ...); "" for none.
std::string_view table_word_of(std::string_view op_type);

// One pass over the operations (in load order); never fails.
PendingOverlay compute_pending_op_effects(const std::vector<PendingOutboxOp>& ops);

// The change of one entity: its edit delta plus, unless the base already
// includes the pending creates, its create delta.
Int128 lookup_client_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates);
Int128 lookup_supplier_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates);
Int128 lookup_fund_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates);
Int128 lookup_stock_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates);

}  // namespace kesto::offline::projections
