// The dashboard's figures beyond the document sections: the stock and its
// value at purchase price, the products at or below their alert, the
// gross margin and the seven-day chart.

#include <algorithm>
#include <limits>

#include "dashboard_parts.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections::detail {
namespace {

using nlohmann::json;
using core::UInt128;

// Millionths to hundredths, half away from zero.
Int128 millionths_to_cents(Int128 value) { return core::div_round_half_away(value, 10'000).value_or(0); }

// A missing or null barcode becomes JSON null, a string passes through unchanged, and another type
// is shown as its JSON text, so the number 123 becomes "123".
json barcode_value(const ProjectionRow& row) {
  const json* barcode = member(row, "barcode");
  if (barcode == nullptr || barcode->is_null()) return nullptr;
  if (barcode->is_string()) return *barcode;
  return barcode->dump(-1, ' ', false, json::error_handler_t::replace);
}

// floor(10 * r / s) and 10 * r mod s for 0 <= r < s <= 2^127, by adding r
// ten times: no step leaves the unsigned range.
unsigned next_digit(UInt128& r, UInt128 s) {
  UInt128 rest = 0;
  unsigned digit = 0;
  for (int i = 0; i < 10; ++i) {
    // rest stays below s, and this test is rest + r >= s rewritten so that the sum is never
    // formed. For r = 1 and s = 3 the ten additions reach s three times, giving digit 3 with 1
    // left over.
    if (r >= s - rest) {
      rest -= s - r;
      ++digit;
    } else {
      rest += r;
    }
  }
  r = rest;
  return digit;
}

}  // namespace

Int128 stock_value(Int128 stock_millionths, Int128 price_cents) {
  // The remainder test rounds correctly only for positive stock, which the caller checks first.
  // Stock 1,234,500 gives 1235 thousandths; at price 250 the product is 308,750, which comes back
  // as 309 hundredths.
  const Int128 thousandths = stock_millionths / 1000 + (stock_millionths % 1000 >= 500 ? 1 : 0);
  const Int128 product = saturating_mul(price_cents, thousandths);  // 10^-5 units
  return core::div_round_half_away(product, 1000).value_or(0);
}

std::int64_t gross_margin_pct(Int128 operating, Int128 sales) {
  if (sales <= 0) return 0;
  const bool negative = operating < 0;
  // Subtracting from zero in unsigned arithmetic gives the magnitude even of the lowest 128-bit
  // value, whose signed negation would overflow.
  const UInt128 magnitude = negative ? UInt128(0) - static_cast<UInt128>(operating) : static_cast<UInt128>(operating);
  const auto s = static_cast<UInt128>(sales);
  // Long division: the whole quotient, then two decimal digits from the remainder. Operating -250
  // on sales of 200 gives whole 1, rest 50, digits 2 and 5, hence 125 and a result of -125.
  const UInt128 whole = magnitude / s;
  UInt128 rest = magnitude % s;
  const unsigned tens = next_digit(rest, s);
  const unsigned ones = next_digit(rest, s);
  constexpr auto kLimit = static_cast<UInt128>(std::numeric_limits<std::int64_t>::max());
  // Anything above the limit clamps, so a whole part this large need not be multiplied.
  if (whole > kLimit / 100 + 1) return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  const UInt128 percent = whole * 100 + tens * 10 + ones;
  if (negative) return percent > kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(percent);
  return percent > kLimit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(percent);
}

Result<InventoryFigures> inventory_figures(ReadSnapshot& snapshot, PendingOverlay& overlay,
                                           bool base_includes_pending_creates) {
  InventoryFigures figures;
  auto exists = sqlite_table_exists(snapshot, "products");
  if (!exists) return std::unexpected(std::move(exists.error()));
  // A database without the table yields zero figures, not an error.
  if (!*exists) return figures;
  // The products are read one at a time: a shop's catalogue can be far
  // larger than what the figures keep of it. Only the rows pending edits
  // name go through them.
  constexpr std::string_view prefix = "SQLite projection query failed: ";
  auto stmt = snapshot.connection().kept(
      "SELECT id, product_name, barcode, stock_quantity, min_stock_alert, purchase_price, is_active, is_deleted FROM "
      "\"products\" WHERE COALESCE(is_deleted, 0) = 0");
  if (!stmt) return fail(core::str_cat(prefix, stmt.error().message));
  const db::ResetWhenDone done(**stmt);
  const RowKeys edited = pending_edit_keys(overlay, "product");
  std::vector<std::pair<Int128, json>> low;
  const auto take = [&](ProjectionRow& read) {
    // Declared outside the branch because row may point into it until the end of the callback.
    std::vector<ProjectionRow> rebuilt;
    const ProjectionRow* row = &read;
    if (!edited.empty()) {
      // An edited row is moved out of read and rebuilt, so the code below must go through row, not
      // read.
      if (const auto id = json_value_text(member(read, "id")); id && edited.contains(*id)) {
        std::vector<ProjectionRow> alone;
        alone.push_back(std::move(read));
        rebuilt = apply_pending_edits(overlay, std::move(alone), "product", false);
        row = &rebuilt.front();
      }
    }
    // Tested after the edits are laid on, so the edited row decides whether the product counts.
    if (!row_is_active(*row)) return;
    ++figures.products_count;
    const std::string id = json_value_text(member(*row, "id")).value_or("");
    const auto stock = core::checked_add(json_decimal6(member(*row, "stock_quantity"), 0),
                                         lookup_stock_delta(overlay, id, base_includes_pending_creates));
    const Int128 price = json_amount_cents(member(*row, "purchase_price"));
    // Stock or a price not above zero adds no value, but the product can still be low. A failed
    // addition leaves total_value as it was; the product stays in products_count yet is kept out
    // of the low list.
    if (!stock || (*stock > 0 && price > 0 && !add_checked(figures.total_value, stock_value(*stock, price)))) {
      ++figures.skipped_rows;
      return;
    }
    const json* alert_value = member(*row, "min_stock_alert");
    // Without an alert a product is never low. An alert of 0 is still an alert and matches stock
    // of zero or less.
    if (alert_value == nullptr || alert_value->is_null() || (alert_value->is_string() && alert_value->get_ref<const std::string&>().empty())) {
      return;
    }
    const Int128 alert = json_decimal6(alert_value, 0);
    if (*stock > alert) return;
    // The exact millionths travel beside the item for sorting, as the text in it is rounded to two
    // places.
    low.emplace_back(*stock, json{{"id", id},
                                  {"product_name", row_text(*row, "product_name")},
                                  {"barcode", barcode_value(*row)},
                                  {"stock_quantity", core::decimal_to_string(millionths_to_cents(*stock), 2)},
                                  {"min_stock_alert", core::decimal_to_string(millionths_to_cents(alert), 2)},
                                  {"purchase_price", core::decimal_to_string(price, 2)}});
  };
  if (auto stepped = db::for_each_json_row_of(**stmt, {}, take); !stepped) {
    return fail(core::str_cat(prefix, stepped.error().message));
  }
  // Taken before the list is cut to six, so the count includes the entries that the cut drops.
  figures.low_stock_count = low.size();
  // Lowest stock first, with equal stocks left in the order the query returned them.
  std::ranges::stable_sort(low, [](const auto& a, const auto& b) { return a.first < b.first; });
  figures.low_stock = take_first_entries(std::move(low), 6);
  return figures;
}

json chart_json(const DashboardTrends& trends, const std::string& today) {
  json chart = {{"labels", json::array()}, {"dates", json::array()}, {"sales", json::array()}, {"purchases", json::array()}};
  const auto sum_of = [](const std::map<std::string, Int128>& sums, const std::string& date) {
    const auto found = sums.find(date);
    return core::decimal_to_string(found == sums.end() ? 0 : found->second, 2);
  };
  // Counting down puts the oldest day first and today last, and the four arrays stay aligned by
  // index. For today 2024-03-03 the first date is 2024-02-26.
  for (std::int64_t k = 6; k >= 0; --k) {
    const std::string date = date_add_days(today, -k);
    chart["labels"].push_back(arabic_weekday_name(date));
    chart["dates"].push_back(date);
    chart["sales"].push_back(sum_of(trends.sales_by_day, date));
    chart["purchases"].push_back(sum_of(trends.purchases_by_day, date));
  }
  return chart;
}

}  // namespace kesto::offline::projections::detail
