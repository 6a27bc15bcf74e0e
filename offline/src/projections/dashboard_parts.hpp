#pragma once
// The steps of the dashboard body that work on rows already loaded: the
// section figures of the five document tables with the trend and per-day
// sums taken in the same passes, the recent operations, and the inventory,
// chart and profit figures.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/decimal.hpp"
#include "kesto/core/result.hpp"
#include "kesto/offline/projections/dashboard.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/row_helpers.hpp"

namespace kesto::offline::projections::detail {

inline std::unexpected<std::string> dashboard_overflow() { return fail(std::string(kDashboardOverflow)); }

// Adds `amount` to `sum`; false when the sum would leave the 128-bit range.
[[nodiscard]] inline bool add_checked(Int128& sum, Int128 amount) {
  const auto added = core::checked_add(sum, amount);
  if (!added) return false;
  sum = *added;
  return true;
}

struct DashboardDays {
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::string today;
  std::string week_start;
  std::string month_start;
};

// Hundredths, except the count.
struct SectionFigures {
  std::uint64_t count = 0;
  Int128 total = 0;
  Int128 cash = 0;
  Int128 bank = 0;
  Int128 credit = 0;
};

struct DashboardTrends {
  Int128 daily_client_payments = 0;
  Int128 daily_client_debts = 0;
  Int128 daily_purchases = 0;
  Int128 weekly_purchases = 0;
  Int128 monthly_purchases = 0;
  std::map<std::string, Int128> sales_by_day;
  std::map<std::string, Int128> purchases_by_day;
};

enum DocumentList : std::size_t { kSales, kPurchases, kExpenses, kClientPayments, kSupplierPayments };

using LiveRows = std::array<std::vector<ProjectionRow>, 5>;

struct DocumentFigures {
  std::array<SectionFigures, 5> sections;  // by DocumentList
  DashboardTrends trends;
  std::vector<RecentOperation> recent;  // every operation of the period, in pass order
};

// One pass per list over the live rows. Error: the dashboard's overflow text.
Result<DocumentFigures> document_figures(const LiveRows& live, const DashboardDays& days);

// The ten newest operations with their parties named. Error: the name
// lookups' texts.
Result<std::vector<nlohmann::json>> recent_operations(ReadSnapshot& snapshot, std::vector<RecentOperation> operations);

struct InventoryFigures {
  std::uint64_t products_count = 0;
  Int128 total_value = 0;  // hundredths
  std::uint64_t low_stock_count = 0;
  std::vector<nlohmann::json> low_stock;
};

// The active products with the pending stock laid over them. Error: the
// probe's or the query's text, or the overflow text.
Result<InventoryFigures> inventory_figures(ReadSnapshot& snapshot, PendingOverlay& overlay,
                                           bool base_includes_pending_creates);

// The value of a positive stock (millionths) at a positive price
// (hundredths), in hundredths: the stock cut to thousandths half up, the
// product (at most the largest 128-bit value) back to hundredths half away
// from zero.
Int128 stock_value(Int128 stock_millionths, Int128 price_cents);

// operating * 100 / sales truncated toward zero, without overflow, clamped
// to the 64-bit range; 0 when sales is not above zero.
std::int64_t gross_margin_pct(Int128 operating, Int128 sales);

// labels, dates, sales, purchases of the seven days up to today.
nlohmann::json chart_json(const DashboardTrends& trends, const std::string& today);

}  // namespace kesto::offline::projections::detail
