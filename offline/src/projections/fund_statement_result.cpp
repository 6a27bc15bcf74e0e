// The second half of the fund statement: the ledger order from the core
// ledger, the running balance counted from the opening balance, the totals,
// the day totals and the page of the period's transactions.

#include <algorithm>
#include <map>
#include <utility>

#include "kesto/core/statements.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/fund_statement.hpp"
#include "kesto/offline/projections/row_helpers.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Each checked sum below leaves through this error, so an amount past the 128-bit range fails the
// whole statement instead of wrapping.
std::unexpected<std::string> overflow() { return fail(std::string(core::kFundStatementOverflow)); }

// Both sides are held as amounts of zero or more: `out` adds up the sizes of the outgoing
// movements, not their negative values.
struct DayTotals {
  Int128 in = 0;
  Int128 out = 0;
};

// A movement of the ledger with the balance around it.
struct Placed {
  // An index into the movements vector, which must therefore stay unchanged while these are in
  // use.
  std::size_t movement;
  Int128 before;
  Int128 after;
};

// The transactions of one page (newest first) and the pagination object
// around them; only the page's objects are built.
std::pair<json, json> page_of(const std::vector<FundTransaction>& movements, const std::vector<Placed>& period,
                              std::uint64_t page, std::uint64_t page_size) {
  const std::uint64_t count = period.size();
  json transactions = json::array();
  const auto take = [&](const Placed& placed) {
    json object = fund_transaction_object(movements[placed.movement]);
    object["balance_before"] = cents_to_f64(placed.before);
    object["balance_after"] = cents_to_f64(placed.after);
    transactions.push_back(std::move(object));
  };
  std::uint64_t pages = 1;
  bool has_next = false;
  // A page size of zero asks for the whole period at once: one page with nothing after it,
  // whatever page number is reported back.
  if (page_size == 0) {
    for (const auto& placed : period) take(placed);
  } else {
    // The page must be at least 1, or the subtraction would wrap; the caller raises a zero to 1.
    // Saturation keeps a huge page number past the end, so it gives an empty page instead of
    // wrapping round to an early one.
    const std::uint64_t offset = detail::saturating_mul_u64(page - 1, page_size);
    const std::uint64_t end = detail::saturating_add_u64(offset, page_size);
    // With 25 movements and pages of 10, page 3 has offset 20 and end 30, so it takes places 20 to
    // 24; it is the last of 3 pages and has no next.
    for (std::uint64_t i = offset; i < std::min(end, count); ++i) take(period[i]);
    // An empty period still counts as one page.
    pages = std::max<std::uint64_t>(1, count / page_size + (count % page_size != 0 ? 1 : 0));
    has_next = end < count;
  }
  json pagination = {{"has_next", has_next},
                     {"page", page},
                     {"page_size", page_size},
                     {"total_count", count},
                     {"total_pages", pages}};
  return {std::move(transactions), std::move(pagination)};
}

}  // namespace

// The movements must be the fund's own and reach up to the current balance, because the opening
// balance is worked back from them. The requested dates narrow the listed transactions and their
// count; the balances and totals come from the whole ledger.
Result<json> fund_statement_result(const std::vector<FundTransaction>& movements, const ProjectionRow* fund,
                                   const FundStatementRequest& request, const PendingOverlay& overlay,
                                   std::string_view today) {
  auto inputs = fund_entries_to_statement_inputs(movements);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto ledger = fund_statement_overflow_error(core::finalize_fund_statement(std::move(*inputs)));
  if (!ledger) return std::unexpected(std::move(ledger.error()));

  // The balance to end on is the stored one plus the fund's pending change from the overlay. A
  // balance that can't be read counts as zero.
  const auto current = core::checked_add(row_balance_cents(fund).value_or(0),
                                         lookup_fund_delta(overlay, request.fund_id,
                                                           request.base_includes_pending_creates));
  if (!current) return overflow();
  Int128 signed_sum = 0;
  for (const auto& movement : movements) {
    const auto sum = core::checked_add(signed_sum, movement.signed_amount);
    if (!sum) return overflow();
    signed_sum = *sum;
  }
  // With a current balance of 1000 cents and movements of +300 and -100, the sum is 200 and the
  // opening balance 800; the walk below then goes to 1100 and back to 1000.
  const auto opening = core::checked_sub(*current, signed_sum);
  if (!opening) return overflow();

  Int128 running = *opening;
  std::map<std::string, DayTotals> days;
  std::vector<Placed> placed;
  placed.reserve(ledger->rows.size());
  for (const auto& row : ledger->rows) {
    // The ledger rows come in their own order, and entry_index leads back to the movement the row
    // was made from.
    const FundTransaction& movement = movements[row.entry_index];
    const Int128 before = running;
    const auto after = core::checked_add(before, movement.signed_amount);
    if (!after) return overflow();
    running = *after;
    // A movement without a readable date still moves the running balance but belongs to no day.
    if (const auto day = date_prefix_of(movement.date)) {
      DayTotals& totals = days[*day];
      if (movement.signed_amount > 0) {
        const auto in = core::checked_add(totals.in, movement.signed_amount);
        if (!in) return overflow();
        totals.in = *in;
      } else if (movement.signed_amount < 0) {
        // Subtracting the negative amount adds its size: 200 out and a movement of -50 give 250.
        const auto out = core::checked_sub(totals.out, movement.signed_amount);
        if (!out) return overflow();
        totals.out = *out;
      }
    }
    placed.push_back({row.entry_index, before, running});
  }

  json daily = json::object();
  double today_in = 0.0;
  double today_out = 0.0;
  for (const auto& [day, totals] : days) {
    daily[day] = {{"in", cents_to_f64(totals.in)}, {"out", cents_to_f64(totals.out)}};
    // Without a movement today the map has no such day, and both figures stay at 0.0.
    if (day == today) {
      today_in = cents_to_f64(totals.in);
      today_out = cents_to_f64(totals.out);
    }
  }

  const auto start = date_prefix_of(request.start_date);
  const auto end = date_prefix_of(request.end_date);
  // The period's movements, newest first.
  std::vector<Placed> period;
  // Walking the ledger backwards puts the newest first. The dates are applied after the running
  // balance is complete, so the first movement of the period still starts from the balance that
  // earlier ones left.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    if (date_in_range(std::string_view(movements[it->movement].date), start, end)) period.push_back(*it);
  }
  const std::uint64_t count = period.size();
  auto [transactions, pagination] =
      page_of(movements, period, std::max<std::uint64_t>(request.page, 1), request.page_size);

  const double balance = cents_to_f64(*current);
  // The ledger gives its totals as decimal text; they are read at six decimals, and text that
  // can't be parsed becomes 0.0.
  const double total_in = decimal6_to_f64(core::parse_decimal(ledger->total_in, 6)).value_or(0.0);
  const double total_out = decimal6_to_f64(core::parse_decimal(ledger->total_out, 6)).value_or(0.0);
  json answer = json::object();
  answer["calculated_balance"] = balance;
  // The key is left out when the code is missing or empty.
  if (const auto code = row_currency_code_upper(fund); code && !code->empty()) answer["currency_code"] = *code;
  answer["current_balance"] = balance;
  answer["daily_totals"] = std::move(daily);
  answer["fund_id"] = request.fund_id;
  answer["fund_name"] = fund != nullptr ? row_text(*fund, "fund_name") : std::string();
  answer["fund_type"] = fund != nullptr ? row_text_first_of(*fund, {"fund_type"}, "cash") : fund_type_or_cash(std::nullopt);
  answer["offline_estimate"] = true;
  answer["pagination"] = std::move(pagination);
  // The opening balance was derived from the current one, so both balances here are the same
  // figure and the difference is zero by construction.
  answer["reconciliation"] = {{"calculated_balance", balance}, {"difference", 0},       {"is_matching", true},
                              {"stored_balance", balance},     {"total_in", total_in}, {"total_out", total_out},
                              {"transactions_count", count}};
  answer["today_date"] = std::string(today);
  answer["today_in"] = today_in;
  answer["today_out"] = today_out;
  answer["total_in"] = total_in;
  answer["total_out"] = total_out;
  answer["transactions"] = std::move(transactions);
  answer["warning"] = nullptr;
  return answer;
}

}  // namespace kesto::offline::projections
