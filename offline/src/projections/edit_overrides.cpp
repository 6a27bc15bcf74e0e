/*
 * Applies an edit or cancel operation to a copy of a stored row, so the row shows the operation's
 * outcome. Cancels and note edits touch a few keys and return early; other types copy the
 * payload's keys over the row. Purchase and sale edits then adjust the dependent keys that the
 * payload left out, and a sale's amount is worked out again from its items in saturating integer
 * cents.
 */
#include "kesto/offline/projections/edit_overrides.hpp"

#include <cmath>

#include "kesto/core/decimal.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/projections/op_effects.hpp"
#include "kesto/offline/projections/row_readers.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections {
namespace {

using detail::saturating_add;
using detail::saturating_mul;
using detail::saturating_sub;
using nlohmann::json;

// A quantity in thousandths: a text read at scale 3, a number times 1000
// rounded half away from zero (clamped); 0 for anything else.
Int128 quantity_thousandths(const json* value) {
  if (value == nullptr) return 0;
  if (value->is_string()) {
    return core::parse_decimal(core::trim_unicode_white_space(value->get_ref<const std::string&>()), 3).value_or(0);
  }
  if (!value->is_number()) return 0;
  if (value->is_number_integer() || value->is_number_unsigned()) {
    const Int128 whole = value->is_number_unsigned() ? static_cast<Int128>(value->get<std::uint64_t>())
                                                     : static_cast<Int128>(value->get<std::int64_t>());
    // A 64-bit value times 1000 fits in 128 bits, so this needs no clamp.
    return whole * 1000;
  }
  const double d = value->get<double>();
  if (!std::isfinite(d)) return 0;
  const double scaled = std::round(d * 1000.0);
  constexpr double two_127 = 170141183460469231731687303715884105728.0;
  // Converting a double outside the target's range is undefined, so both ends are clamped first.
  // -2^127 itself fits, hence the strict comparison below.
  if (scaled >= two_127) return detail::kInt128Max;
  if (scaled < -two_127) return detail::kInt128Min;
  return static_cast<Int128>(scaled);
}

// A given total_price wins, even when it is zero; only an absent, null or empty one leads to price
// times quantity. Price 2.50 and quantity 1.5 give 250 * 1500 = 375000, and dividing by 1000 gives
// 375 cents.
Int128 line_total_cents(const json& item) {
  const json* total = member(item, "total_price");
  const bool has_total = total != nullptr && !total->is_null() && !(total->is_string() && total->get_ref<const std::string&>().empty());
  if (has_total) return json_amount_cents(total);
  const Int128 price = json_amount_cents(member(item, "price"));
  const Int128 product = saturating_mul(price, quantity_thousandths(member(item, "quantity")));
  if (product == 0) return 0;
  return core::div_round_half_away(product, 1000).value_or(0);
}

void recompute_sale_amount(const json& items, json& row) {
  Int128 total = 0;
  for (const auto& item : items) {
    if (item.is_object()) total = saturating_add(total, line_total_cents(item));
  }
  // Discount and rounding come from the row, which already holds the payload's values. Items of
  // 10000 cents, discount 500 and rounding -25 give 9475; a negative result becomes 0.
  const Int128 discount = json_amount_cents(member(row, "discount"));
  const Int128 rounding = json_amount_cents(member(row, "rounding"));
  Int128 amount = saturating_add(saturating_sub(total, discount), rounding);
  if (amount < 0) amount = 0;
  row["amount"] = core::decimal_to_string(amount, 2);
}

// A new payment type clears what belonged to the old one, unless the payload sets it. "mixed"
// keeps the payments but loses the clearing supplier; "clearing" keeps both.
void sale_edit_extras(const json& payload, json& row) {
  if (const json* type = member(payload, "payment_type"); type != nullptr && type->is_string()) {
    const std::string& word = type->get_ref<const std::string&>();
    if (word != "clearing" && word != "mixed" && !payload.contains("payments")) row["payments"] = json::array();
    if (word != "clearing" && !payload.contains("clearing_supplier")) row["clearing_supplier"] = nullptr;
  }
  const json* items = member(payload, "items");
  if (!payload.contains("amount") && items != nullptr && items->is_array()) recompute_sale_amount(*items, row);
}

void purchase_edit_extras(const json& payload, json& row) {
  const json* type = member(payload, "payment_type");
  // Without a payment type, or with "credit", the paid parts stay as they are. Other types reset
  // those the payload omits.
  if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() == "credit") return;
  if (!payload.contains("paid_cash")) row["paid_cash"] = "0.00";
  if (!payload.contains("paid_bank")) row["paid_bank"] = "0.00";
}

}  // namespace

json apply_edit_overrides(const json& row, std::string_view type, const json& payload) {
  type = canonical_op_type(type);
  json out = row.is_object() ? row : json::object();
  // A cancel ignores the payload, so none of its keys reach the row.
  if (is_cancel_op_type(type)) {
    out["is_cancelled"] = true;
    return out;
  }
  if (type == "sale_note_edit") {
    if (const json* note = member(payload, "note")) {
      // "note" wins over "notes" here, while the payment edit below prefers "notes". With neither
      // key the old note stays.
      out["note"] = *note;
    } else if (const json* notes = member(payload, "notes")) {
      out["note"] = *notes;
    }
    if (const json* internal = member(payload, "internal_note")) {
      out["internal_note"] = internal->is_null() ? json("") : *internal;
    }
    return out;
  }
  if (type == "payment_note_edit") {
    if (const json* notes = member(payload, "notes")) {
      out["notes"] = *notes;
    } else if (const json* note = member(payload, "note")) {
      out["notes"] = *note;
    }
    return out;
  }
  if (payload.is_object()) {
    // A shallow merge: a nested array or object is replaced whole. It must run before the extras,
    // which read the merged row.
    for (const auto& [key, value] : payload.items()) out[key] = value;
  }
  if (type == "purchase_edit") purchase_edit_extras(payload, out);
  if (type == "sale_edit") sale_edit_extras(payload, out);
  return out;
}

}  // namespace kesto::offline::projections
