#include "kesto/core/statements.hpp"

#include <algorithm>
#include <charconv>
#include <span>
#include <tuple>
#include <vector>

namespace kesto::core {
namespace {

constexpr unsigned kLedgerScale = 6;

// std::stable_sort's order, found by moving indices rather than entries
// (an entry holds several texts); the entries are then put in place cycle
// by cycle, each moved about once.
template <class Entry, class Less>
void stable_sort_entries(std::vector<Entry>& entries, Less less) {
  std::vector<std::size_t> order(entries.size());  // order[k]: the entry that goes to k
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return less(entries[a], entries[b]); });
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Entry held = std::move(entries[i]);
    std::size_t at = i;
    while (order[at] != i) {
      const std::size_t from = order[at];
      entries[at] = std::move(entries[from]);
      order[at] = at;
      at = from;
    }
    entries[at] = std::move(held);
    order[at] = at;
  }
}
// A balance within half a currency unit of zero counts as settled.
constexpr Int128 kSettledTolerance = 500000;

// Checked arithmetic for a whole computation: the first overflow marks it
// failed (later results are meaningless and discarded).
class CheckedMath {
 public:
  Int128 add(Int128 a, Int128 b) { return take(checked_add(a, b)); }
  Int128 sub(Int128 a, Int128 b) { return take(checked_sub(a, b)); }
  Int128 neg(Int128 a) { return take(checked_neg(a)); }
  Int128 abs(Int128 a) { return take(checked_abs(a)); }
  bool overflowed() const { return overflowed_; }

 private:
  Int128 take(std::optional<Int128> value) {
    if (!value) overflowed_ = true;
    return value.value_or(0);
  }
  bool overflowed_ = false;
};

// The nearest double to a scale-6 value, read from its exact text. Up to
// 2^53 millionths the value and 10^6 are exact doubles, so one correctly
// rounded division gives that same nearest double.
double floating_form(Int128 value) {
  if (value == 0) return 0.0;
  constexpr Int128 kExactDoubles = Int128{1} << 53;
  if (value >= -kExactDoubles && value <= kExactDoubles) return static_cast<double>(value) / 1e6;
  char buffer[kMaxDecimalChars];
  const char* end = decimal_to_chars(buffer, value, kLedgerScale);
  double result = 0.0;
  if (std::from_chars(buffer, end, result).ec != std::errc{}) {
    return static_cast<double>(value) / 1e6;
  }
  return result;
}

// A scale-6 value as text with `decimals` places when it has no more
// (12.50, -3.00), else with all its places up to the last non-zero one.
std::string text_form(Int128 value, unsigned decimals) {
  decimals = std::min(decimals, kLedgerScale);
  const auto unit = static_cast<Int128>(*pow10_u128(kLedgerScale - decimals));
  if (value % unit == 0) return decimal_to_string(value / unit, decimals);
  return decimal6_to_trimmed_string(value);
}

bool is_void(const ClientLedgerEntry& entry) { return entry.is_cancelled || entry.is_deleted; }

// The entry's effect on the balance by its kind.
Int128 balance_effect(const ClientLedgerEntry& entry, CheckedMath& math) {
  switch (entry.kind) {
    case kClientOpening:
      return entry.amount;
    case kClientSale:
      return entry.second_amount;
    case kClientReturn:
      return math.neg(entry.amount);
    case kClientPayment: {
      const Int128 paid = math.add(entry.amount, entry.third_amount);
      return entry.direction ? paid : math.neg(paid);
    }
    default:
      return 0;
  }
}

bool within_settled_tolerance(Int128 value) { return value >= -kSettledTolerance && value <= kSettledTolerance; }

struct Openings {
  std::size_t first_listed = 0;  // entries before it are not listed
  Int128 balance = 0;
  Int128 active_balance = 0;
  std::optional<double> reset_balance;
  std::optional<std::string> reset_stamp;
};

// Entries dated before the start date are not listed; their effects open
// the balances. Sorted entries need not be sorted by date, so they are
// moved out of the list rather than cut at one point.
Openings openings_before_start(std::vector<ClientLedgerEntry>& entries, std::string_view start_date,
                               CheckedMath& math) {
  Openings openings;
  std::erase_if(entries, [&](const ClientLedgerEntry& entry) {
    if (entry.date >= start_date) return false;
    if (entry.affects_balance) {
      const Int128 effect = balance_effect(entry, math);
      openings.balance = math.add(openings.balance, effect);
      if (!is_void(entry)) openings.active_balance = math.add(openings.active_balance, effect);
    }
    return true;
  });
  return openings;
}

// The last entry (not void, not the last one) after which both running
// balances were settled; the list starts after it.
Openings openings_after_reset(const std::vector<ClientLedgerEntry>& entries, CheckedMath& math) {
  Openings openings;
  Int128 balance = 0;
  Int128 active_balance = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ClientLedgerEntry& entry = entries[i];
    if (entry.affects_balance) {
      const Int128 effect = balance_effect(entry, math);
      balance = math.add(balance, effect);
      if (!is_void(entry)) active_balance = math.add(active_balance, effect);
    }
    if (!is_void(entry) && i + 1 < entries.size() && within_settled_tolerance(balance) &&
        within_settled_tolerance(active_balance)) {
      openings.first_listed = i + 1;
      openings.balance = active_balance;
      openings.active_balance = active_balance;
      openings.reset_stamp = entry.stamp;
    }
  }
  if (openings.reset_stamp) openings.reset_balance = floating_form(openings.active_balance);
  return openings;
}

}  // namespace

Result<FundLedgerResult> finalize_fund_statement_at_scale(std::vector<FundLedgerEntry> entries,
                                                          unsigned output_decimals) {
  stable_sort_entries(entries,
                      [](const FundLedgerEntry& a, const FundLedgerEntry& b) { return a.time_key < b.time_key; });
  CheckedMath math;
  Int128 balance = 0;
  Int128 total_in = 0;
  Int128 total_out = 0;
  FundLedgerResult result;
  result.rows.reserve(entries.size());
  for (const FundLedgerEntry& entry : entries) {
    const Int128 new_balance = math.add(balance, entry.signed_amount);
    const bool reversal = entry.is_reversal || entry.amount < 0;
    if (!reversal) {
      if (entry.signed_amount > 0) {
        total_in = math.add(total_in, entry.signed_amount);
      } else {
        total_out = math.add(total_out, math.neg(entry.signed_amount));
      }
    } else if (entry.signed_amount < 0) {
      // A reversal counts against the total it would have gone to.
      total_in = math.add(total_in, entry.signed_amount);
    } else {
      total_out = math.sub(total_out, entry.signed_amount);
    }
    result.rows.push_back({entry.entry_index, floating_form(balance), floating_form(new_balance),
                           floating_form(math.abs(entry.amount)), floating_form(entry.signed_amount), reversal});
    balance = new_balance;
  }
  if (math.overflowed()) return fail(std::string(kFundStatementOverflow));
  result.closing_balance = text_form(balance, output_decimals);
  result.total_in = text_form(total_in, output_decimals);
  result.total_out = text_form(total_out, output_decimals);
  return result;
}

Result<FundLedgerResult> finalize_fund_statement(std::vector<FundLedgerEntry> entries) {
  return finalize_fund_statement_at_scale(std::move(entries), kStatementDecimals);
}

Result<ClientLedgerResult> compute_client_statement_ledger_at_scale(std::vector<ClientLedgerEntry> entries,
                                                                    std::string_view scope,
                                                                    std::optional<std::string_view> start_date,
                                                                    std::optional<std::string_view> end_date,
                                                                    bool exclude_void, unsigned output_decimals) {
  // std::string compares bytes as unsigned, a prefix first.
  stable_sort_entries(entries, [](const ClientLedgerEntry& a, const ClientLedgerEntry& b) {
    return std::tie(a.sort_key, a.tie_key, a.origin_rank, a.extra_key) <
           std::tie(b.sort_key, b.tie_key, b.origin_rank, b.extra_key);
  });
  if (exclude_void) std::erase_if(entries, is_void);

  CheckedMath math;
  Openings openings;
  if (start_date) {
    openings = openings_before_start(entries, *start_date, math);
  } else if (scope == "reset") {
    openings = openings_after_reset(entries, math);
  }
  auto listed = std::span<const ClientLedgerEntry>(entries).subspan(openings.first_listed);

  Int128 balance = openings.balance;
  Int128 active_balance = openings.active_balance;
  Int128 charges = 0;
  Int128 payments = 0;
  ClientLedgerResult result;
  for (const ClientLedgerEntry& entry : listed) {
    if (end_date && entry.date > *end_date) continue;
    if (entry.affects_balance) {
      const Int128 effect = balance_effect(entry, math);
      balance = math.add(balance, effect);
      switch (entry.kind) {
        case kClientOpening:
          if (entry.amount > 0) charges = math.add(charges, entry.amount);
          break;
        case kClientSale:
          charges = math.add(charges, entry.second_amount);
          break;
        case kClientReturn:
          charges = math.sub(charges, entry.amount);
          break;
        case kClientPayment: {
          // A payment that raises the balance (money paid out to the
          // client) lowers the payments total.
          const Int128 paid = math.add(entry.amount, entry.third_amount);
          payments = entry.direction ? math.sub(payments, paid) : math.add(payments, paid);
          break;
        }
        default:
          break;
      }
      if (!is_void(entry)) active_balance = math.add(active_balance, effect);
    }
    const std::optional<double> active_after =
        is_void(entry) ? std::nullopt : std::optional<double>(floating_form(active_balance));
    result.rows.push_back({active_after, entry.entry_index, floating_form(balance)});
  }
  if (math.overflowed()) return fail(std::string(kClientStatementOverflow));
  std::reverse(result.rows.begin(), result.rows.end());
  result.reset_balance = openings.reset_balance;
  result.reset_stamp = std::move(openings.reset_stamp);
  result.closing_balance = text_form(balance, output_decimals);
  result.closing_active_balance = text_form(active_balance, output_decimals);
  result.opening_balance = text_form(openings.balance, output_decimals);
  result.opening_active_balance = text_form(openings.active_balance, output_decimals);
  result.charges_total = text_form(charges, output_decimals);
  result.payments_total = text_form(payments, output_decimals);
  return result;
}

Result<ClientLedgerResult> compute_client_statement_ledger(std::vector<ClientLedgerEntry> entries,
                                                           std::string_view scope,
                                                           std::optional<std::string_view> start_date,
                                                           std::optional<std::string_view> end_date,
                                                           bool exclude_void) {
  return compute_client_statement_ledger_at_scale(std::move(entries), scope, start_date, end_date, exclude_void,
                                                  kStatementDecimals);
}

}  // namespace kesto::core
