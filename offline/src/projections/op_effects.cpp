/*
 * Works out how an operation changes client and supplier balances, fund balances and product
 * stock, as signed amounts by id. The operation's type selects a rule, and the rule's function
 * reads the payload and adds its changes to the caller's deltas, so several operations can build
 * up in one target. Mixed payments are first split into single rows, which go through the same
 * derivation again. Changes are stored through add_delta, which saturates and keeps zero amounts
 * out of the maps. An edit is measured by deriving both payloads and subtracting the old effects
 * from the new.
 */
#include "kesto/offline/projections/op_effects.hpp"

#include <array>
#include <optional>

#include "kesto/core/text.hpp"
#include "kesto/offline/projections/mixed_payments.hpp"
#include "kesto/offline/projections/payment_splits.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections {
namespace {

using detail::saturating_add;
using detail::saturating_neg;
using detail::saturating_sub;
using nlohmann::json;

// The number 1 at six decimals, the scale of quantities and conversion factors.
constexpr Int128 kOne6 = 1'000'000;

// Being listed here does not mean having effects: "client_edit", for one, has no entry in rule_of
// and so changes no balance.
constexpr std::array<std::string_view, 19> kEditTypes = {
    "sale_edit",          "fund_edit",           "client_edit",          "payment_edit",
    "expense_edit",       "product_edit",        "supplier_edit",        "purchase_edit",
    "sale_note_edit",     "sale_return_edit",    "payment_note_edit",    "fund_deposit_edit",
    "fund_transfer_edit", "stock_movement_edit", "stock_transfer_edit",  "purchase_return_edit",
    "supplier_payment_edit", "expense_category_edit", "product_category_edit"};

constexpr std::array<std::string_view, 10> kCancelTypes = {
    "sale_cancel",          "payment_cancel",        "expense_cancel",        "purchase_cancel",
    "sale_return_cancel",   "fund_deposit_cancel",   "fund_transfer_cancel",  "stock_transfer_cancel",
    "purchase_return_cancel", "supplier_payment_cancel"};

// Types that move balances in the same way share a rule.
enum class Rule {
  none,
  sale,
  payment,
  mixed_payment,
  expense,
  purchase,
  sale_return,
  purchase_return,
  supplier_payment,
  mixed_supplier_payment,
  fund_deposit,
  fund_transfer,
  stock_movement,
};

// The match is exact, and an unlisted type gives Rule::none, which has no effects. A cancel type
// gets the rule of the operation it cancels with the same signs; nothing here turns them round, so
// a caller that wants the reversal must negate.
Rule rule_of(std::string_view type) {
  struct Entry {
    std::string_view type;
    Rule rule;
  };
  static constexpr Entry table[] = {
      {"sale", Rule::sale},
      {"sale_edit", Rule::sale},
      {"sale_cancel", Rule::sale},
      {"sale_note_edit", Rule::sale},
      {"payment", Rule::payment},
      {"payment_edit", Rule::payment},
      {"payment_cancel", Rule::payment},
      {"payment_note_edit", Rule::payment},
      {"client_payment", Rule::payment},
      {"payment_mixed", Rule::mixed_payment},
      {"expense", Rule::expense},
      {"expense_edit", Rule::expense},
      {"expense_cancel", Rule::expense},
      {"purchase", Rule::purchase},
      {"purchase_edit", Rule::purchase},
      {"purchase_cancel", Rule::purchase},
      {"sale_return", Rule::sale_return},
      {"sale_return_edit", Rule::sale_return},
      {"sale_return_cancel", Rule::sale_return},
      {"purchase_return", Rule::purchase_return},
      {"purchase_return_edit", Rule::purchase_return},
      {"purchase_return_cancel", Rule::purchase_return},
      {"supplier_payment", Rule::supplier_payment},
      {"supplier_payment_edit", Rule::supplier_payment},
      {"supplier_payment_cancel", Rule::supplier_payment},
      {"supplier_payment_mixed", Rule::mixed_supplier_payment},
      {"fund_deposit", Rule::fund_deposit},
      {"fund_deposit_edit", Rule::fund_deposit},
      {"fund_deposit_cancel", Rule::fund_deposit},
      {"fund_transfer", Rule::fund_transfer},
      {"fund_transfer_edit", Rule::fund_transfer},
      {"fund_transfer_cancel", Rule::fund_transfer},
      {"stock_movement", Rule::stock_movement},
      {"stock_movement_edit", Rule::stock_movement},
  };
  for (const auto& entry : table) {
    if (entry.type == type) return entry.rule;
  }
  return Rule::none;
}

std::optional<std::string> id_of(const json& p, std::string_view key) { return json_value_text(member(p, key)); }

// The id under `first`, else (when `first` is missing) under `second`.
std::optional<std::string> id_of_either(const json& p, std::string_view first, std::string_view second) {
  // The second key is tried when the first is not found. A first value that is there but gives no
  // id text ends the search.
  const json* value = member(p, first);
  return json_value_text(value != nullptr ? value : member(p, second));
}

Int128 cents_of(const json& p, std::string_view key) { return json_amount_cents(member(p, key)); }

Int128 cents_of_either(const json& p, std::string_view first, std::string_view second) {
  const json* value = member(p, first);
  return json_amount_cents(value != nullptr ? value : member(p, second));
}

// The view points into the payload, which must outlive it. A missing value and one that isn't a
// string both read as empty, so they match none of the named methods.
std::string_view text_of(const json& p, std::string_view key) {
  const json* value = member(p, key);
  return value != nullptr && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                                : std::string_view();
}

// A change without an id has nowhere to go and is dropped; the operation's other changes still
// count.
void add(DeltaMap& map, const std::optional<std::string>& key, Int128 amount) {
  if (key) add_delta(map, *key, amount);
}

// The negation saturates because the lowest 128-bit value has no positive counterpart.
void sub(DeltaMap& map, const std::optional<std::string>& key, Int128 amount) {
  if (key) add_delta(map, *key, saturating_neg(amount));
}

std::optional<std::string> product_of(const json& item) { return id_of_either(item, "product", "product_id"); }

// The flag picks the direction: purchases and sale returns bring goods in, sales and purchase
// returns take them out.
void items_stock(const json& p, OverlayDeltas& target, bool stock_in) {
  for (const auto& item : row_items(p)) {
    const Int128 quantity = item_base_quantity(item);
    if (stock_in) {
      add(target.stock, product_of(item), quantity);
    } else {
      sub(target.stock, product_of(item), quantity);
    }
  }
}

void sale_effects(const json& p, OverlayDeltas& target) {
  // A missing amount reads as zero and goes on, so the payment lines and items of such a sale
  // still count.
  if (json_value_f64_or(member(p, "amount"), 0) < 0) return;
  // The unpaid part is taken here as a whole, which is why credit lines are skipped below.
  add(target.clients, id_of(p, "client"), sale_credit_part(p));
  const auto lines = row_payment_lines(p);
  if (!lines.empty()) {
    for (const auto& line : lines) {
      const Int128 amount = cents_of(line, "amount");
      if (amount <= 0) continue;
      const std::string_view method = text_of(line, "payment_method");
      if (method == "credit" || method == "offset") continue;
      if (method == "clearing") {
        // The supplier is looked for on the line first, then as the line's clearing_supplier, then
        // as the sale's.
        auto supplier = id_of(line, "supplier");
        if (!supplier) supplier = id_of(line, "clearing_supplier");
        if (!supplier) supplier = id_of(p, "clearing_supplier");
        sub(target.suppliers, supplier, amount);
        continue;
      }
      auto fund = id_of(line, "fund");
      if (!fund) fund = id_of(p, "fund");
      const Int128 foreign = cents_of(line, "foreign_amount");
      // A positive foreign amount replaces the plain one as what the fund receives, and the
      // returned amount follows the same rule.
      const Int128 paid = foreign > 0 ? foreign : amount;
      const Int128 foreign_back = cents_of(line, "foreign_return_amount");
      const Int128 back = foreign_back > 0 ? foreign_back : cents_of(line, "return_amount");
      const auto return_fund = id_of(line, "return_fund");
      // Change handed out of a named return fund is booked against that fund, so both funds move.
      // Otherwise it is netted: 5000 paid and 800 returned add 4200 to the one fund.
      if (back > 0 && return_fund) {
        add(target.funds, fund, paid);
        sub(target.funds, return_fund, back);
      } else {
        add(target.funds, fund, saturating_sub(paid, back));
      }
    }
  } else {
    // Without payment lines the sale's own payment_type and fund describe a single payment of the
    // full amount.
    const Int128 amount = cents_of(p, "amount");
    const std::string_view method = text_of(p, "payment_type");
    if (method == "clearing") {
      if (amount > 0) sub(target.suppliers, id_of(p, "clearing_supplier"), amount);
    } else if (method != "credit" && method != "offset") {
      if (amount > 0) add(target.funds, id_of(p, "fund"), amount);
    }
  }
  // The goods leave stock however the sale was paid.
  items_stock(p, target, false);
}

void payment_effects(const json& p, OverlayDeltas& target) {
  const Int128 amount = cents_of(p, "amount");
  if (amount < 0) return;
  const json* kind = member(p, "transaction_type");
  // A missing type, or one that isn't text, counts as a receipt; any other text than "receipt" is
  // taken as money going out to the client.
  const bool receipt = kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() == "receipt";
  if (receipt) {
    // The discount settles debt without bringing in money: 9500 paid with a discount of 500 lowers
    // the client's balance by 10000 and raises the fund by 9500.
    sub(target.clients, id_of(p, "client"), saturating_add(amount, cents_of(p, "discount")));
  } else {
    add(target.clients, id_of(p, "client"), amount);
  }
  const std::string_view method = text_of(p, "payment_method");
  // Clearing goes against a supplier's balance in place of a fund, and an offset moves neither.
  if (method == "clearing") {
    sub(target.suppliers, id_of(p, "clearing_supplier"), amount);
  } else if (method != "offset") {
    if (receipt) {
      add(target.funds, id_of(p, "fund"), amount);
    } else {
      sub(target.funds, id_of(p, "fund"), amount);
    }
  }
}

void expense_effects(const json& p, OverlayDeltas& target) {
  const Int128 amount = cents_of(p, "amount");
  if (amount < 0) return;
  const std::string_view method = text_of(p, "payment_method");
  // These methods take no money out of a fund, and an expense has no other balance to change.
  if (method == "clearing" || method == "offset") return;
  sub(target.funds, id_of(p, "fund"), amount);
}

// A cash or bank purchase is paid in full from one fund. For other types the cash and bank parts
// leave their own funds, with "fund" standing in where one isn't named, and the rest is owed to
// the supplier.
void purchase_effects(const json& p, OverlayDeltas& target) {
  const Int128 amount = cents_of(p, "amount");
  if (amount < 0) return;
  Int128 paid = 0;
  const std::string_view type = text_of(p, "payment_type");
  if (type == "cash" || type == "bank") {
    paid = amount;
    sub(target.funds, id_of(p, "fund"), amount);
  } else {
    const Int128 cash = cents_of(p, "paid_cash");
    const Int128 bank = cents_of(p, "paid_bank");
    auto cash_fund = id_of(p, "cash_fund");
    if (!cash_fund) cash_fund = id_of(p, "fund");
    if (cash > 0) sub(target.funds, cash_fund, cash);
    auto bank_fund = id_of(p, "bank_fund");
    if (!bank_fund) bank_fund = id_of(p, "fund");
    if (bank > 0) sub(target.funds, bank_fund, bank);
    paid = saturating_add(cash, bank);
  }
  // An amount of 10000 with 3000 in cash and 2000 by bank leaves 5000 owed. When the parts cover
  // the amount or more, the supplier's balance stays as it is.
  const Int128 unpaid = saturating_sub(amount, paid);
  if (unpaid > 0) add(target.suppliers, id_of(p, "supplier"), unpaid);
  items_stock(p, target, true);
}

void sale_return_effects(const json& p, OverlayDeltas& target) {
  const Int128 amount = cents_of_either(p, "total_amount", "amount");
  if (amount < 0) return;
  // A credit refund lowers the client's balance instead of a fund, and an offset changes neither;
  // the goods come back into stock in all three cases.
  const std::string_view method = text_of(p, "refund_method");
  if (method == "credit") {
    sub(target.clients, id_of(p, "client"), amount);
  } else if (method != "offset") {
    sub(target.funds, id_of(p, "fund"), amount);
  }
  items_stock(p, target, true);
}

// The value is taken off what the supplier is owed. No fund moves, whatever the payload says of a
// refund.
void purchase_return_effects(const json& p, OverlayDeltas& target) {
  const Int128 amount = cents_of_either(p, "total_amount", "amount");
  if (amount < 0) return;
  sub(target.suppliers, id_of(p, "supplier"), amount);
  items_stock(p, target, false);
}

void supplier_payment_effects(const json& p, OverlayDeltas& target) {
  const Int128 amount = cents_of(p, "amount");
  if (amount < 0) return;
  // The discount counts as settled debt, while the fund below pays the amount alone. Clearing and
  // offset payments still lower the supplier's balance but leave the funds as they are.
  const Int128 settled = saturating_add(amount, cents_of(p, "discount"));
  if (settled > 0) sub(target.suppliers, id_of(p, "supplier"), settled);
  const std::string_view method = text_of(p, "payment_method");
  if (method == "clearing" || method == "offset") return;
  sub(target.funds, id_of(p, "fund"), amount);
}

void fund_transfer_effects(const json& p, OverlayDeltas& target) {
  const Int128 amount = cents_of(p, "amount");
  if (amount <= 0) return;
  const Int128 dest_amount = cents_of(p, "dest_amount");
  sub(target.funds, id_of(p, "source_fund"), amount);
  // A transfer may arrive as a different sum: 10000 sent with a dest_amount of 9000 takes 10000
  // from one fund and adds 9000 to the other. Without a positive dest_amount the sent amount
  // arrives.
  add(target.funds, id_of(p, "dest_fund"), dest_amount > 0 ? dest_amount : amount);
}

// Letters outside ASCII are left as they are, which is enough for the English words compared below
// and doesn't depend on the locale.
std::string lowered_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// A known word decides the direction and the quantity gives just the size, so "out" with 5 or with
// -5 both take 5 from stock. With an unknown or missing word the quantity keeps its own sign.
void stock_movement_effects(const json& p, OverlayDeltas& target) {
  const auto product = product_of(p);
  if (!product) return;
  const Int128 quantity = item_base_quantity(p);
  if (quantity == 0) return;
  // The lowest 128-bit value has no absolute value in range, so the highest stands in for it.
  const Int128 magnitude = core::checked_abs(quantity).value_or(detail::kInt128Max);
  const std::string word = lowered_ascii(core::trim_unicode_white_space(text_of(p, "movement_type")));
  if (word == "out" || word == "loss" || word == "damage" || word == "subtract" || word == "decrease") {
    add_delta(target.stock, *product, saturating_neg(magnitude));
  } else if (word == "in" || word == "add" || word == "return" || word == "increase") {
    add_delta(target.stock, *product, magnitude);
  } else {
    add_delta(target.stock, *product, quantity);
  }
}

}  // namespace

// The one way into the maps. It keeps them without empty ids or zero amounts: adding -5 to an
// entry of 5 removes it, so an empty map means no change at all.
void add_delta(DeltaMap& map, std::string_view key, Int128 amount) {
  if (key.empty() || amount == 0) return;
  const auto found = map.find(std::string(key));
  if (found == map.end()) {
    map.emplace(std::string(key), amount);
    return;
  }
  found->second = saturating_add(found->second, amount);
  if (found->second == 0) map.erase(found);
}

void merge_deltas(OverlayDeltas& target, const OverlayDeltas& source) {
  for (const auto& [key, amount] : source.clients) add_delta(target.clients, key, amount);
  for (const auto& [key, amount] : source.suppliers) add_delta(target.suppliers, key, amount);
  for (const auto& [key, amount] : source.funds) add_delta(target.funds, key, amount);
  for (const auto& [key, amount] : source.stock) add_delta(target.stock, key, amount);
}

// An absent id reads as zero, which fits because add_delta stores no zeros.
Int128 delta_of(const DeltaMap& map, std::string_view key) {
  const auto found = map.find(std::string(key));
  return found == map.end() ? 0 : found->second;
}

// The result views either a literal or the caller's own text, so it must not outlive that text.
std::string_view canonical_op_type(std::string_view type) {
  return type == "inventory_transfer" ? std::string_view("stock_transfer") : type;
}

bool is_edit_op_type(std::string_view type) {
  type = canonical_op_type(type);
  for (const auto edit : kEditTypes) {
    if (edit == type) return true;
  }
  return false;
}

bool is_cancel_op_type(std::string_view type) {
  type = canonical_op_type(type);
  for (const auto cancel : kCancelTypes) {
    if (cancel == type) return true;
  }
  return false;
}

// Gives the quantity in base units at six decimals. A base_quantity that isn't null is taken as
// given, and otherwise the quantity is multiplied by the conversion factor.
Int128 item_base_quantity(const json& item) {
  if (const json* base = member(item, "base_quantity"); base != nullptr && !base->is_null()) {
    return json_decimal6(base, 0);
  }
  const Int128 quantity = json_decimal6(member(item, "quantity"), 0);
  Int128 factor = json_decimal6(member(item, "conversion_factor"), kOne6);
  // A zero or negative factor would wipe out or reverse the quantity, so it counts as 1, like a
  // missing one.
  if (factor <= 0) factor = kOne6;
  const auto product = core::checked_mul(quantity, factor);
  // The factor is positive by now, so the quantity's sign tells which limit an overflowing product
  // ran into.
  const Int128 clamped = product ? *product : (quantity < 0 ? detail::kInt128Min : detail::kInt128Max);
  if (clamped == 0) return 0;
  // Two numbers at six decimals multiply to twelve, and this brings them back to six: 2.5 times 12
  // is 2500000 times 12000000, and dividing by 1000000 leaves 30000000, which is 30.
  return core::div_round_half_away(clamped, kOne6).value_or(0);
}

// Adds to the target without clearing it first. A payload flagged as deleted, cancelled or a
// reversal contributes nothing, whatever its type.
void derive_op_effects(std::string_view type, const json& p, OverlayDeltas& target) {
  for (const auto key : {"is_deleted", "is_cancelled", "is_reversal"}) {
    if (json_value_truthy(member(p, key))) return;
  }
  switch (rule_of(canonical_op_type(type))) {
    case Rule::sale:
      return sale_effects(p, target);
    case Rule::payment:
      return payment_effects(p, target);
    case Rule::mixed_payment:
      // The rows come back through this function as plain payments, so a flag set on a single line
      // drops that line alone.
      for (const auto& row : mixed_payment_rows(p)) derive_op_effects("payment", row, target);
      return;
    case Rule::expense:
      return expense_effects(p, target);
    case Rule::purchase:
      return purchase_effects(p, target);
    case Rule::sale_return:
      return sale_return_effects(p, target);
    case Rule::purchase_return:
      return purchase_return_effects(p, target);
    case Rule::supplier_payment:
      return supplier_payment_effects(p, target);
    case Rule::mixed_supplier_payment:
      for (const auto& row : mixed_supplier_payment_rows(p)) derive_op_effects("supplier_payment", row, target);
      return;
    case Rule::fund_deposit: {
      const Int128 amount = cents_of(p, "amount");
      if (amount > 0) add(target.funds, id_of(p, "fund"), amount);
      return;
    }
    case Rule::fund_transfer:
      return fund_transfer_effects(p, target);
    case Rule::stock_movement:
      return stock_movement_effects(p, target);
    case Rule::none:
      return;
  }
}

// Both payloads are read under the same type. A client's change of 500 edited to 700 gives +200;
// if the edit also moves it to another client, the first gets -500 and the second +700. When the
// edited payload is flagged as deleted, it has no effects and the result is the old ones reversed.
OverlayDeltas diff_op_effects(std::string_view type, const json& before, const json& edited) {
  OverlayDeltas before_effects;
  OverlayDeltas edited_effects;
  derive_op_effects(type, before, before_effects);
  derive_op_effects(type, edited, edited_effects);
  OverlayDeltas result = std::move(edited_effects);
  auto subtract = [](DeltaMap& target, const DeltaMap& source) {
    // Equal amounts on both sides cancel to zero and leave the map, so an edit that moves no
    // balance gives empty deltas.
    for (const auto& [key, amount] : source) add_delta(target, key, saturating_neg(amount));
  };
  subtract(result.clients, before_effects.clients);
  subtract(result.suppliers, before_effects.suppliers);
  subtract(result.funds, before_effects.funds);
  subtract(result.stock, before_effects.stock);
  return result;
}

}  // namespace kesto::offline::projections
