#pragma once
// What a pending outbox operation does to balances and stock: the delta
// groups, the classes of operation types and the effect rules of each
// document kind.

#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {

// Entity id -> change. No key is empty and no value is 0; every change goes
// through add_delta.
using DeltaMap = std::unordered_map<std::string, Int128>;

struct OverlayDeltas {
  DeltaMap clients;    // hundredths; positive: the client owes more
  DeltaMap suppliers;  // hundredths; positive: the shop owes the supplier more
  DeltaMap funds;      // hundredths; positive: money into the fund
  DeltaMap stock;      // scale 6; positive: stock in

  bool empty() const { return clients.empty() && suppliers.empty() && funds.empty() && stock.empty(); }
};

// Adds `amount` under `key` (nothing for an empty key or 0), removing the
// key when the sum is 0. The sum stops at the 128-bit bounds.
void add_delta(DeltaMap& map, std::string_view key, Int128 amount);

// Adds every entry of `source` to `target`, map by map.
void merge_deltas(OverlayDeltas& target, const OverlayDeltas& source);

// The value of `key` in `map`, 0 when absent.
Int128 delta_of(const DeltaMap& map, std::string_view key);

// "inventory_transfer" is an old name of "stock_transfer".
std::string_view canonical_op_type(std::string_view type);

bool is_edit_op_type(std::string_view type);
// The ten cancellation types ("sale_cancel", ...).
bool is_cancel_op_type(std::string_view type);

// The quantity of an item line (or a stock movement) in the product's base
// unit at scale 6: "base_quantity", else quantity x conversion_factor.
Int128 item_base_quantity(const nlohmann::json& item);

// Adds to `target` what an operation of `type` with the payload (or row) `p`
// does to client, supplier and fund balances and to stock.
void derive_op_effects(std::string_view type, const nlohmann::json& p, OverlayDeltas& target);

// The effects of `edited` minus those of `before`, both read as `type`.
OverlayDeltas diff_op_effects(std::string_view type, const nlohmann::json& before, const nlohmann::json& edited);

}  // namespace kesto::offline::projections
