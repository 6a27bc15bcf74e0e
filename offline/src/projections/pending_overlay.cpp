#include "kesto/offline/projections/pending_overlay.hpp"

#include "kesto/core/text.hpp"
#include "kesto/offline/projections/edit_overrides.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// The deltas an operation states itself: an object of the groups "clients",
// "suppliers", "funds" and "stock" (or "products" when "stock" is missing).
std::optional<OverlayDeltas> stated_deltas(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = core::trim_unicode_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  const json stated(trimmed);
  auto parsed = json_value_or_parsed_text(&stated);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  OverlayDeltas deltas;
  auto read_money = [&](std::string_view group, DeltaMap& map) {
    const json* members = member(*parsed, group);
    if (members == nullptr || !members->is_object()) return;
    for (const auto& [id, amount] : members->items()) add_delta(map, id, json_amount_cents(&amount));
  };
  read_money("clients", deltas.clients);
  read_money("suppliers", deltas.suppliers);
  read_money("funds", deltas.funds);
  const json* stock = member(*parsed, "stock");
  if (stock == nullptr) stock = member(*parsed, "products");
  if (stock != nullptr && stock->is_object()) {
    for (const auto& [id, quantity] : stock->items()) add_delta(deltas.stock, id, json_decimal6(&quantity, 0));
  }
  return deltas;
}

OverlayDeltas edit_deltas_of(const PendingOutboxOp& op, std::string_view type) {
  if (auto stated = stated_deltas(op.optimistic_delta_json)) return std::move(*stated);
  if (!op.before_snapshot) return {};
  const json edited = apply_edit_overrides(*op.before_snapshot, type, op.payload);
  return diff_op_effects(type, *op.before_snapshot, edited);
}

// The operation's entity_id, else the payload's "id" when it has that key,
// else its "entity_id".
std::optional<std::string> document_id_of(const PendingOutboxOp& op) {
  if (op.entity_id) return op.entity_id;
  if (const json* id = member(op.payload, "id")) return json_value_text(id);
  return json_value_text(member(op.payload, "entity_id"));
}

Int128 lookup(const DeltaMap& edits, const DeltaMap& creates, std::string_view id, bool base_includes_pending_creates) {
  const Int128 edit = delta_of(edits, id);
  if (base_includes_pending_creates) return edit;
  return detail::saturating_add(edit, delta_of(creates, id));
}

}  // namespace

std::string_view table_word_of(std::string_view op_type) {
  struct Entry {
    std::string_view type;
    std::string_view word;
  };
  static constexpr Entry table[] = {
      {"sale_edit", "sale"},
      {"sale_cancel", "sale"},
      {"sale_note_edit", "sale"},
      {"sale_return_edit", "sale_return"},
      {"sale_return_cancel", "sale_return"},
      {"purchase_edit", "purchase"},
      {"purchase_cancel", "purchase"},
      {"purchase_return_edit", "purchase_return"},
      {"purchase_return_cancel", "purchase_return"},
      {"payment_edit", "payment"},
      {"payment_cancel", "payment"},
      {"payment_note_edit", "payment"},
      {"supplier_payment_edit", "supplier_payment"},
      {"supplier_payment_cancel", "supplier_payment"},
      {"expense_edit", "expense"},
      {"expense_cancel", "expense"},
      {"fund_deposit_edit", "fund_deposit"},
      {"fund_deposit_cancel", "fund_deposit"},
      {"fund_transfer_edit", "fund_transfer"},
      {"fund_transfer_cancel", "fund_transfer"},
      {"client_edit", "client"},
      {"supplier_edit", "supplier"},
      {"fund_edit", "fund"},
      {"product_edit", "product"},
  };
  for (const auto& entry : table) {
    if (entry.type == op_type) return entry.word;
  }
  return {};
}

PendingOverlay compute_pending_op_effects(const std::vector<PendingOutboxOp>& ops) {
  PendingOverlay overlay;
  for (const auto& op : ops) {
    const std::string_view type = canonical_op_type(op.type);
    if (!is_edit_op_type(type) && !is_cancel_op_type(type)) {
      derive_op_effects(type, op.payload, overlay.create_deltas);
      continue;
    }
    const OverlayDeltas deltas = edit_deltas_of(op, type);
    merge_deltas(overlay.edit_deltas, deltas);
    const std::string_view word = table_word_of(type);
    if (word.empty()) continue;
    const auto id = document_id_of(op);
    if (!id) continue;
    merge_deltas(overlay.document_edit_deltas[{std::string(word), *id}], deltas);
    overlay.pending_edits.add(word, *id, op);
  }
  return overlay;
}

Int128 lookup_client_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates) {
  return lookup(overlay.edit_deltas.clients, overlay.create_deltas.clients, id, base_includes_pending_creates);
}

Int128 lookup_supplier_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates) {
  return lookup(overlay.edit_deltas.suppliers, overlay.create_deltas.suppliers, id, base_includes_pending_creates);
}

Int128 lookup_fund_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates) {
  return lookup(overlay.edit_deltas.funds, overlay.create_deltas.funds, id, base_includes_pending_creates);
}

Int128 lookup_stock_delta(const PendingOverlay& overlay, std::string_view id, bool base_includes_pending_creates) {
  return lookup(overlay.edit_deltas.stock, overlay.create_deltas.stock, id, base_includes_pending_creates);
}

}  // namespace kesto::offline::projections
