#pragma once
// Statement ledgers: put the entries of a fund or client statement in their
// final order and compute running balances and totals in exact 128-bit
// fixed point (ScaledDecimal at scale 6). Both functions take the entry list
// over and return a whole result or their overflow error text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesto/core/decimal.hpp"
#include "kesto/core/result.hpp"

namespace kesto::core {

inline constexpr std::string_view kFundStatementOverflow =
    "overflow in kessto_core::statements::finalize_fund_statement";
inline constexpr std::string_view kClientStatementOverflow =
    "overflow in kessto_core::statements::compute_client_statement_ledger";

// Output decimals of the totals and balances as text.
inline constexpr unsigned kStatementDecimals = 2;

struct FundLedgerEntry {
  ScaledDecimal amount = 0;         // as shown; negative marks a reversal
  ScaledDecimal signed_amount = 0;  // effect on the balance: + in, - out
  std::uint64_t entry_index = 0;    // the caller's own position, returned unchanged
  std::int64_t time_key = 0;        // microseconds since the epoch (0: no date)
  bool is_reversal = false;
};

struct FundLedgerRow {
  std::uint64_t entry_index = 0;
  double balance_before = 0;
  double balance_after = 0;
  double amount = 0;  // magnitude
  double signed_amount = 0;
  bool is_reversal = false;  // flagged, or a negative amount
};

struct FundLedgerResult {
  std::vector<FundLedgerRow> rows;  // ascending time, ties in list order
  std::string closing_balance;
  std::string total_in;
  std::string total_out;
};

// Orders the movements of one fund by time and runs the balance; money in
// and out are summed, reversals counting against the total they undo.
Result<FundLedgerResult> finalize_fund_statement_at_scale(std::vector<FundLedgerEntry> entries,
                                                          unsigned output_decimals);
Result<FundLedgerResult> finalize_fund_statement(std::vector<FundLedgerEntry> entries);

// Kinds of client ledger entries; other values are listed without effect.
inline constexpr std::uint8_t kClientOpening = 0;  // + amount
inline constexpr std::uint8_t kClientSale = 1;     // + second_amount
inline constexpr std::uint8_t kClientReturn = 2;   // - amount
inline constexpr std::uint8_t kClientPayment = 3;  // ±(amount + third_amount) by direction

// The entry_index of an entry that has no source row (the opening entry).
inline constexpr std::uint64_t kNoSourceRow = UINT64_MAX;

struct ClientLedgerEntry {
  ScaledDecimal amount = 0;
  ScaledDecimal second_amount = 0;  // the balance part of a sale
  ScaledDecimal third_amount = 0;   // added to amount for a payment (its discount)
  std::uint64_t entry_index = 0;
  std::string sort_key;   // first sort key
  std::string tie_key;    // second sort key
  std::string extra_key;  // fourth sort key
  std::string date;       // compared with the start and end dates
  std::string stamp;      // full date and time, reported as the reset date
  std::uint8_t origin_rank = 0;  // third sort key
  std::uint8_t kind = kClientOpening;
  bool direction = false;  // a payment that raises the balance
  bool affects_balance = false;
  bool is_cancelled = false;
  bool is_deleted = false;
};

struct ClientLedgerRow {
  std::optional<double> active_balance_after;  // absent for a cancelled or deleted entry
  std::uint64_t entry_index = 0;
  double balance_after = 0;
};

struct ClientLedgerResult {
  std::optional<double> reset_balance;
  std::vector<ClientLedgerRow> rows;  // newest first
  std::string closing_balance;
  std::string closing_active_balance;
  std::string opening_balance;
  std::string opening_active_balance;
  std::string charges_total;
  std::string payments_total;
  std::optional<std::string> reset_stamp;
};

// Orders a client's entries, chooses the listed ones (entries before
// `start_date` go into the openings; with the scope "reset" the list starts
// after the last point where the account was settled), cuts at `end_date`
// and runs the balance, the balance without cancelled and deleted entries,
// and the totals of charges and payments.
Result<ClientLedgerResult> compute_client_statement_ledger_at_scale(std::vector<ClientLedgerEntry> entries,
                                                                    std::string_view scope,
                                                                    std::optional<std::string_view> start_date,
                                                                    std::optional<std::string_view> end_date,
                                                                    bool exclude_void, unsigned output_decimals);
Result<ClientLedgerResult> compute_client_statement_ledger(std::vector<ClientLedgerEntry> entries,
                                                           std::string_view scope,
                                                           std::optional<std::string_view> start_date,
                                                           std::optional<std::string_view> end_date,
                                                           bool exclude_void);

}  // namespace kesto::core
