#pragma once
// The parts of the fund statement that do not depend on the kind of
// movement: the transaction object, the exchange members of a transfer, the
// ledger inputs and the readers of the fund row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/core/statements.hpp"
#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {

// One movement of the fund, kept plain: its object is built only when it
// is answered.
struct FundTransaction {
  Int128 amount = 0;         // hundredths, as the caller gives it
  Int128 signed_amount = 0;  // hundredths; positive adds to the fund
  std::int64_t time_key = 0;
  std::string date;
  std::string id;
  std::string_view type;  // one of the statement's own words
  std::string type_label;
  std::string notes;
  bool is_pending_sync = false;
  std::optional<std::string> sync_status;  // when the row holds it as a text
  nlohmann::json exchange;                 // a transfer's exchange members, else null
};

// The movement of a row: its id (json_value_text, else ""), its
// is_pending_sync (json_value_truthy) and its sync_status when a text.
FundTransaction fund_transaction_of(const ProjectionRow& row, std::string_view type, std::string_view type_label,
                                    std::string date, Int128 amount, Int128 signed_amount, std::string_view note);

// {id, type, type_label, date, amount, signed_amount, balance_before 0,
// balance_after 0, notes, is_pending_sync, sync_status (when a text)} and
// the exchange members.
nlohmann::json fund_transaction_object(const FundTransaction& transaction);

// source_currency, dest_currency, exchange_rate, dest_amount and base_amount
// where the transfer row has them.
void put_exchange_fields(const ProjectionRow& transfer, Int128 dest_amount, FundTransaction& transaction);

// The ledger's inputs (amounts at scale 6, sequence numbers in list order).
// An amount that does not fit scale 6 gives the ledger's overflow text.
Result<std::vector<core::FundLedgerEntry>> fund_entries_to_statement_inputs(
    const std::vector<FundTransaction>& transactions);

// The ledger's result, or its failure as the ledger's overflow text.
Result<core::FundLedgerResult> fund_statement_overflow_error(Result<core::FundLedgerResult> result);

std::string fund_type_or_cash(std::optional<std::string> type);

// The trimmed currency_code with a-z upper-cased ("" when missing); none
// without a row.
std::optional<std::string> row_currency_code_upper(const ProjectionRow* fund);

// The row's balance in hundredths; none without a row.
std::optional<Int128> row_balance_cents(const ProjectionRow* fund);

// A six-place value as the double of its decimal text.
std::optional<double> decimal6_to_f64(std::optional<ScaledDecimal> value);

}  // namespace kesto::offline::projections
