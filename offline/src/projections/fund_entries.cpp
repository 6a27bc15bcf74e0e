/*
 * Turns a document row into a fund movement, the movement into its JSON object, and a list of
 * movements into ledger inputs. Amounts stay whole cents until the object is built, where they
 * become doubles, while the ledger takes them scaled to six decimals. For a transfer,
 * `put_exchange_fields` has to run between `fund_transaction_of` and `fund_transaction_object`,
 * which merges what it stored. The helpers that read a fund row give no value when there is no
 * row.
 */
#include "kesto/offline/projections/fund_entries.hpp"

#include <charconv>
#include <cmath>

#include "kesto/core/text.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Trims and upper-cases ASCII letters only, so " usd " becomes "USD" and the bytes of other
// scripts stay as they are.
std::string upper_code(std::string_view text) {
  std::string code(core::trim_unicode_white_space(text));
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return code;
}

}  // namespace

FundTransaction fund_transaction_of(const ProjectionRow& row, std::string_view type, std::string_view type_label,
                                    std::string date, Int128 amount, Int128 signed_amount, std::string_view note) {
  FundTransaction transaction;
  transaction.amount = amount;
  transaction.signed_amount = signed_amount;
  // Parsed before the next line moves `date` away.
  transaction.time_key = core::parse_timestamp_micros(date);
  transaction.date = std::move(date);
  transaction.id = json_value_text(member(row, "id")).value_or("");
  transaction.type = type;
  transaction.type_label = type_label;
  transaction.notes = note;
  transaction.is_pending_sync = json_value_truthy(member(row, "is_pending_sync"));
  if (const json* status = member(row, "sync_status"); status != nullptr && status->is_string()) {
    transaction.sync_status = status->get<std::string>();
  }
  return transaction;
}

json fund_transaction_object(const FundTransaction& transaction) {
  // Member by member: an initializer list would build and copy a pair for each.
  json object = json::object();
  object["id"] = transaction.id;
  object["type"] = transaction.type;
  object["type_label"] = transaction.type_label;
  object["date"] = transaction.date;
  object["amount"] = cents_to_f64(transaction.amount);
  object["signed_amount"] = cents_to_f64(transaction.signed_amount);
  object["balance_before"] = 0;
  object["balance_after"] = 0;
  object["notes"] = transaction.notes;
  object["is_pending_sync"] = transaction.is_pending_sync;
  if (transaction.sync_status) object["sync_status"] = *transaction.sync_status;
  // Merged last, so an exchange key would replace a field of the same name; a movement without
  // exchange data adds nothing.
  if (transaction.exchange.is_object()) {
    for (const auto& [key, value] : transaction.exchange.items()) object[key] = value;
  }
  return object;
}

// Writes only the usable values. The first assignment turns `exchange` into an object, so a
// transfer with none of them leaves it as it was.
void put_exchange_fields(const ProjectionRow& transfer, Int128 dest_amount, FundTransaction& transaction) {
  json& object = transaction.exchange;
  for (const auto key : {"source_currency", "dest_currency"}) {
    if (std::string code = upper_code(row_text(transfer, key)); !code.empty()) object[key] = std::move(code);
  }
  if (const double rate = json_value_f64_or(member(transfer, "exchange_rate"), 0); rate > 0) {
    object["exchange_rate"] = rate;
  }
  if (dest_amount > 0) object["dest_amount"] = cents_to_f64(dest_amount);
  if (const json* base = member(transfer, "base_amount"); base != nullptr && !base->is_null()) {
    // NaN as the fallback tells a value that gives no number from a stored 0, which is still
    // written.
    const double value = json_value_f64_or(base, std::nan(""));
    if (std::isfinite(value)) object["base_amount"] = value;
  }
}

// Scales cents to six decimals: 1250 cents (12.50) become 12,500,000. The index `i` ties each
// ledger entry to its movement, and one overflow fails the whole list.
Result<std::vector<core::FundLedgerEntry>> fund_entries_to_statement_inputs(
    const std::vector<FundTransaction>& transactions) {
  std::vector<core::FundLedgerEntry> entries;
  entries.reserve(transactions.size());
  for (std::size_t i = 0; i < transactions.size(); ++i) {
    const auto& transaction = transactions[i];
    const auto amount = core::checked_mul(transaction.amount, 10'000);
    const auto signed_amount = core::checked_mul(transaction.signed_amount, 10'000);
    if (!amount || !signed_amount) return fail(std::string(core::kFundStatementOverflow));
    entries.push_back({*amount, *signed_amount, i, transaction.time_key, false});
  }
  return entries;
}

// Any error is replaced by the overflow message; a good result passes through unchanged.
Result<core::FundLedgerResult> fund_statement_overflow_error(Result<core::FundLedgerResult> result) {
  if (result) return result;
  return fail(std::string(core::kFundStatementOverflow));
}

std::string fund_type_or_cash(std::optional<std::string> type) { return type ? std::move(*type) : "cash"; }

std::optional<std::string> row_currency_code_upper(const ProjectionRow* fund) {
  if (fund == nullptr) return std::nullopt;
  return upper_code(row_text(*fund, "currency_code"));
}

std::optional<Int128> row_balance_cents(const ProjectionRow* fund) {
  if (fund == nullptr) return std::nullopt;
  return json_amount_cents(member(*fund, "balance"));
}

// Goes through decimal text so that the double is the one nearest to the decimal value; the
// division serves only when the text does not parse completely.
std::optional<double> decimal6_to_f64(std::optional<ScaledDecimal> value) {
  if (!value) return std::nullopt;
  if (*value == 0) return 0.0;
  const std::string text = core::decimal_to_string(*value, 6);
  double parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error == std::errc() && end == text.data() + text.size()) return parsed;
  return static_cast<double>(*value) / 1'000'000.0;
}

}  // namespace kesto::offline::projections
