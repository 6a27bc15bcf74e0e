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
#include "kesto/offline/projections/payment_splits.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/row_helpers.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections::detail {

// Adds `amount` to `sum`; false when the sum would leave the 128-bit range.
[[nodiscard]] inline bool add_checked(Int128& sum, Int128 amount) {
  const auto added = core::checked_add(sum, amount);
  if (!added) return false;
  sum = *added;
  return true;
}

// False for the readings that stand for a value beyond the 128-bit range
// (the readers saturate to the ends of it).
inline bool within_range(Int128 value) { return value != kInt128Max && value != kInt128Min; }

// What one row adds to the figures, applied whole or not at all: a row
// that would carry any of its sums out of the 128-bit range is left out of
// every figure (the caller counts it).
class RowAdditions {
 public:
  void add(Int128& sum, Int128 amount) { parts_.push_back({&sum, amount, false}); }
  void subtract(Int128& sum, Int128 amount) { parts_.push_back({&sum, amount, true}); }
  // False, and nothing changed, when one of the amounts is itself beyond the
  // range or one of the sums would leave it.
  [[nodiscard]] bool apply() {
    std::array<Int128, kMaxParts> results{};
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (!within_range(parts_[i].amount)) return false;
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      const auto& part = parts_[i];
      const auto result = part.subtract ? core::checked_sub(*part.sum, part.amount) : core::checked_add(*part.sum, part.amount);
      if (!result) return false;
      results[i] = *result;
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) *parts_[i].sum = results[i];
    return true;
  }

 private:
  static constexpr std::size_t kMaxParts = 8;
  struct Part {
    Int128* sum;
    Int128 amount;
    bool subtract;
  };
  struct Parts {
    std::array<Part, kMaxParts> items{};
    std::size_t count = 0;
    void push_back(Part part) { items[count++] = part; }
    std::size_t size() const { return count; }
    const Part& operator[](std::size_t i) const { return items[i]; }
  } parts_;
};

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

// An operation of the period: how it sorts among those of one instant (list
// order, then the rows of pending creates before the mirror rows, then their
// place) and where its row is.
struct PeriodOperation {
  std::int64_t time_key;
  DocumentList list;
  bool mirrored;
  std::int64_t order;  // the create's place, or the mirror row's rowid
  std::int32_t kept;   // the index of its row among the kept ones, -1 for a mirror row read again
};

struct DocumentFigures {
  std::array<SectionFigures, 5> sections;  // by DocumentList
  DashboardTrends trends;
  std::vector<PeriodOperation> period;  // every operation of the period
  std::uint64_t skipped_rows = 0;       // rows whose sums would leave the 128-bit range
};

// The figures of the live rows, one row at a time.
class DocumentPass {
 public:
  explicit DocumentPass(const DashboardDays& days) : days_(days) {}
  // `lines`: a sale's payment lines (none for the other lists).
  void add(DocumentList list, const ProjectionRow& row, const std::vector<SalePaymentLine>& lines, bool mirrored,
           std::int64_t order, std::int32_t kept);
  DocumentFigures& figures() { return figures_; }

 private:
  const DashboardDays& days_;
  DocumentFigures figures_;
};

// The ten newest operations of the period, newest first.
std::vector<PeriodOperation> newest_operations(std::vector<PeriodOperation> period);

// The items of the newest operations (their rows in the same order) with
// their parties named. Error: the name lookups' texts.
Result<std::vector<nlohmann::json>> recent_operations(ReadSnapshot& snapshot, const std::vector<PeriodOperation>& newest,
                                                      const std::vector<const ProjectionRow*>& rows);

struct InventoryFigures {
  std::uint64_t skipped_rows = 0;  // products whose stock or value would leave the 128-bit range
  std::uint64_t products_count = 0;
  Int128 total_value = 0;  // hundredths
  std::uint64_t low_stock_count = 0;
  std::vector<nlohmann::json> low_stock;
};

// The active products with the pending stock laid over them. Error: the
// probe's or the query's text.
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
