/*
 * Runs the fund and client statement ledgers over small hand-built lists and compares row order,
 * running balances, totals and error texts. Amounts go in as 128-bit integers counting millionths
 * and come back as doubles on the rows and as decimal text in the totals. Fund rows come back
 * oldest first and client rows newest first, so row 0 is the latest client entry although balances
 * build up from the oldest. The client helpers build sort keys that compare correctly as plain
 * text, which the date order in those tests rests on.
 */
#include "kesto/core/statements.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesto/core/decimal.hpp"
#include "kesto/core/time.hpp"

namespace kesto::core {
namespace {

constexpr Int128 kMax = std::numeric_limits<Int128>::max();
// The lower bound has no positive counterpart: negating it or taking its magnitude gives 2^127,
// one more than kMax. The overflow tests use this.
constexpr Int128 kMin = std::numeric_limits<Int128>::min();

// Hundredths to the ledgers' scale 6, as the statement callers do.
constexpr Int128 money(std::int64_t hundredths) { return Int128{hundredths} * 10000; }

// Reduces a result to its source indexes in output order, so that one vector comparison checks the
// whole ordering.
std::vector<std::uint64_t> fund_order(const FundLedgerResult& result) {
  std::vector<std::uint64_t> order;
  for (const auto& row : result.rows) order.push_back(row.entry_index);
  return order;
}

TEST(FundStatement, HasNoRowsAndZeroTotalsWithoutEntries) {
  const auto result = finalize_fund_statement({});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->rows.empty());
  EXPECT_EQ(result->closing_balance, "0.00");
  EXPECT_EQ(result->total_in, "0.00");
  EXPECT_EQ(result->total_out, "0.00");
}

TEST(FundStatement, OrdersByTimeKeepingTiesInListOrder) {
  std::vector<FundLedgerEntry> entries = {
      {money(100), money(100), 0, 2000, false},
      {money(100), money(100), 1, 1000, false},
      {money(100), money(100), 2, 2000, false},
      {money(100), money(100), 3, 0, false},  // a date that did not parse
      {money(100), money(100), 4, 1000, false},
      {money(100), money(100), 5, -5, false},  // before 1970
  };
  const auto result = finalize_fund_statement(entries);
  ASSERT_TRUE(result);
  // Times compare as signed numbers, so -5 comes before the 0 of the unparsed date. Entries 1 and
  // 4 share 1000, and 0 and 2 share 2000; both pairs keep their list order.
  EXPECT_EQ(fund_order(*result), (std::vector<std::uint64_t>{5, 3, 1, 4, 0, 2}));
}

TEST(FundStatement, RunsTheBalanceAndSumsMoneyInAndOut) {
  // The fields are the amount, its signed effect on the balance, the source index, the time and a
  // reversal flag. A negative amount marks a reversal even without the flag. A reversal lowers the
  // total it came from instead of raising the other: 5.00 given back from money out has a positive
  // effect, yet it reduces total_out and leaves total_in alone.
  const auto result = finalize_fund_statement({
      {money(10000), money(10000), 0, 1, false},   // 100.00 in
      {money(3000), money(-3000), 1, 2, false},    // 30.00 out
      {money(2050), money(2050), 2, 3, false},     // 20.50 in
      {money(0), money(0), 3, 4, false},           // nothing
      {money(-500), money(500), 4, 5, false},      // reversal of 5.00 out
      {money(-1000), money(-1000), 5, 6, false},   // reversal of 10.00 in
      {money(700), money(700), 6, 7, true},        // flagged reversal of 7.00 out
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total_in, "110.50");   // 100 + 20.50 - 10
  EXPECT_EQ(result->total_out, "18.00");   // 30 - 5 - 7
  // The closing balance is also total in less total out: 110.50 - 18.00.
  EXPECT_EQ(result->closing_balance, "92.50");
  const auto& rows = result->rows;
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1].balance_before, 100.0);
  EXPECT_EQ(rows[1].balance_after, 70.0);
  EXPECT_EQ(rows[1].amount, 30.0);
  EXPECT_EQ(rows[1].signed_amount, -30.0);
  EXPECT_FALSE(rows[1].is_reversal);
  EXPECT_EQ(rows[4].amount, 5.0);  // shown as a magnitude
  EXPECT_EQ(rows[4].signed_amount, 5.0);
  EXPECT_TRUE(rows[4].is_reversal);
  EXPECT_TRUE(rows[5].is_reversal);
  EXPECT_TRUE(rows[6].is_reversal);
  EXPECT_EQ(rows[6].balance_after, 92.5);
}

TEST(FundStatement, WritesTotalsWithTwoDecimalsUnlessTheyHaveMore) {
  // Trailing zeros are cut down to two places, never further: 1500000 millionths give 1.50, while
  // 1234000 keep their third digit as 1.234.
  const struct {
    Int128 balance;
    const char* expected;
  } cases[] = {
      {1234000, "1.234"}, {1500000, "1.50"}, {-100, "-0.0001"}, {-20000000, "-20.00"},
      {1234500000, "1234.50"}, {1, "0.000001"},
  };
  for (const auto& c : cases) {
    const auto result = finalize_fund_statement({{c.balance, c.balance, 0, 0, false}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->closing_balance, c.expected);
  }
}

TEST(FundStatement, GivesTheNearestDoubleOfEachExactValue) {
  // The second value is above 2^53 millionths. Turning the integer into a double and then dividing
  // by a million could round twice and miss the nearest double.
  const auto result = finalize_fund_statement({{1, 1, 0, 0, false}, {100000000000000003, 100000000000000003, 1, 0, false}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->rows[0].balance_after, 0.000001);
  EXPECT_EQ(result->rows[1].signed_amount, 100000000000.000003);
}

// Each balance and amount is the double its exact six-place text reads as,
// on both sides of 2^53 millionths and for random values of every size.
TEST(FundStatement, EachDoubleIsTheOneItsTextReadsAs) {
  // From 2^53 up a double can no longer hold every integer, so the values just around it and well
  // beyond it show whether a conversion rounds more than once.
  constexpr Int128 kTwo53 = Int128{1} << 53;
  std::vector<Int128> values = {1, 5, 999999, 1000000, 1000001, 123456789, kTwo53 - 1, kTwo53, kTwo53 + 1,
                                kTwo53 + 3, kTwo53 * 10 + 7, static_cast<Int128>(1) << 80};
  std::mt19937_64 random(53);
  for (int i = 0; i < 2000; ++i) {
    // The width is 1 to 60 bits, so the shift below is 4 to 63 and never 64, which would be
    // undefined for a 64-bit value. Adding 1 keeps zero out.
    const int bits = static_cast<int>(random() % 60) + 1;
    values.push_back(static_cast<Int128>(random() >> (64 - bits)) + 1);
  }
  for (const Int128 magnitude : values) {
    for (const Int128 value : {magnitude, -magnitude}) {
      const auto result = finalize_fund_statement({{value, value, 0, 0, false}});
      ASSERT_TRUE(result);
      // The exact decimal text is the reference: from_chars gives the double nearest to it, in one
      // rounding. The comparison can therefore be exact, without a tolerance.
      const std::string text = decimal_to_string(value, 6);
      double expected = 0;
      ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc{}) << text;
      EXPECT_EQ(result->rows[0].signed_amount, expected) << text;
      EXPECT_EQ(result->rows[0].balance_after, expected) << text;
    }
  }
}

TEST(FundStatement, FailsWithItsTextOnAnyOverflow) {
  // One overflowing step fails the whole statement rather than wrapping or returning part of the
  // rows. In the second list the amount is harmless, but its effect is kMin, whose negation does
  // not fit.
  const std::vector<std::vector<FundLedgerEntry>> cases = {
      {{kMax, kMax, 0, 0, false}, {1, 1, 1, 0, false}},      // balance
      {{1, kMin, 0, 0, false}},                              // the negation for total out
      {{kMin, 0, 0, 0, false}},                              // the magnitude of the amount
      {{-1, -1, 0, 0, false}, {-1, kMin, 1, 0, false}},      // total in lowered past the bound
      {{-1, kMax, 0, 0, true}, {-1, 2, 1, 1, true}, {-1, kMin + 2, 2, 2, false}},
  };
  for (const auto& entries : cases) {
    const auto result = finalize_fund_statement(entries);
    ASSERT_FALSE(result);
    // The text is the same whichever step overflowed, and it is compared character for character.
    EXPECT_EQ(result.error(), "overflow in kessto_core::statements::finalize_fund_statement");
  }
}

// A client statement entry as the client statement builds it.
ClientLedgerEntry client_entry(std::uint64_t index, std::uint8_t kind, std::int64_t hundredths, std::string date) {
  ClientLedgerEntry entry;
  entry.entry_index = index;
  entry.kind = kind;
  entry.amount = money(hundredths);
  // A sale acts on the balance through second_amount, so the helper fills both fields. Tests that
  // need them to differ overwrite one afterwards.
  if (kind == kClientSale) entry.second_amount = money(hundredths);
  char key[32];
  // Keys are compared as text, so the number needs a fixed width and no minus sign. Adding 10^18
  // keeps dates before 1970 positive, and zero padding to 20 digits makes text order equal time
  // order: 0 micros becomes 01000000000000000000.
  std::snprintf(key, sizeof key, "%020lld",
                static_cast<long long>(parse_timestamp_micros(date) + 1000000000000000000LL));
  entry.sort_key = key;
  // Padded for the same reason: without the zeros, index 10 would sort before index 9.
  std::snprintf(key, sizeof key, "%010llu", static_cast<unsigned long long>(index));
  entry.tie_key = key;
  entry.origin_rank = 1;
  // Keeps the ten characters of YYYY-MM-DD, while the stamp below keeps the full text that
  // reset_stamp later reports.
  entry.date = date.substr(0, 10);
  entry.stamp = date;
  entry.affects_balance = true;
  return entry;
}

ClientLedgerEntry opening_entry(std::int64_t hundredths) {
  ClientLedgerEntry entry;
  entry.entry_index = kNoSourceRow;
  entry.kind = kClientOpening;
  entry.amount = money(hundredths);
  // Twenty zeros have the width of a dated key but sort below those built from the dates used
  // here, so the opening entry comes first in time and last in the listing.
  entry.sort_key = std::string(20, '0');
  entry.affects_balance = true;
  return entry;
}

std::vector<std::uint64_t> client_order(const ClientLedgerResult& result) {
  std::vector<std::uint64_t> order;
  for (const auto& row : result.rows) order.push_back(row.entry_index);
  return order;
}

Result<ClientLedgerResult> statement(std::vector<ClientLedgerEntry> entries, std::string_view scope = "all",
                                     std::optional<std::string_view> start = std::nullopt,
                                     std::optional<std::string_view> end = std::nullopt, bool exclude_void = false) {
  // The list is taken by value and moved on, so a caller that passes a named vector keeps it and
  // can run it again with other options.
  return compute_client_statement_ledger(std::move(entries), scope, start, end, exclude_void);
}

TEST(ClientStatement, ListsEveryEntryNewestFirstWithScopeAll) {
  const auto result = statement({
      client_entry(0, kClientSale, 5000, "2024-02-01 10:00:00"),
      client_entry(1, kClientPayment, 2000, "2024-01-15"),
      opening_entry(1000),
      client_entry(2, kClientSale, 700, "2024-03-01T08:00:00Z"),
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{2, 0, 1, kNoSourceRow}));
  EXPECT_EQ(result->rows[0].balance_after, 47.0);  // 10 - 20 + 50 + 7
  EXPECT_EQ(result->rows[3].balance_after, 10.0);
  EXPECT_EQ(result->rows[2].balance_after, -10.0);
  // With no start date and scope all nothing lies before the listing. The opening entry is a
  // listed row instead, and its 10.00 counts in charges_total: 10 + 50 + 7.
  EXPECT_EQ(result->opening_balance, "0.00");
  EXPECT_EQ(result->opening_active_balance, "0.00");
  EXPECT_EQ(result->closing_balance, "47.00");
  EXPECT_EQ(result->charges_total, "67.00");
  EXPECT_EQ(result->payments_total, "20.00");
  EXPECT_FALSE(result->reset_balance);
  EXPECT_FALSE(result->reset_stamp);
}

TEST(ClientStatement, SortsByItsFourKeysBytewise) {
  auto make = [](std::uint64_t index, std::string sort, std::string tie, std::uint8_t rank, std::string extra) {
    ClientLedgerEntry entry;
    entry.entry_index = index;
    entry.kind = 9;  // listed, no effect
    entry.sort_key = std::move(sort);
    entry.tie_key = std::move(tie);
    entry.origin_rank = rank;
    entry.extra_key = std::move(extra);
    return entry;
  };
  const auto result = statement({
      make(0, "b", "", 0, ""),
      make(1, "a", "2", 0, ""),
      make(2, "a", "1", 1, "z"),
      make(3, "a", "1", 1, "y"),
      make(4, "a", "1", 0, "zz"),
      make(5, "é", "", 0, ""),  // bytes above ASCII sort after it
      make(6, "a", "1", 1, "y"),  // a full tie keeps the list order
      make(7, "ab", "", 0, ""),   // a longer text after its prefix
  });
  ASSERT_TRUE(result);
  // The expected list is the ascending order read backwards: 4, 3, 6, 2, 1, 7, 0, 5. Entries 3 and
  // 6 tie on all four keys and keep their list order when sorted, so the reversal shows 6 before
  // 3.
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{5, 0, 7, 1, 2, 6, 3, 4}));
}

TEST(ClientStatement, OpensWithTheEntriesBeforeTheStartDate) {
  // A cancelled entry before the start date separates the two openings: its 3.00 counts in
  // opening_balance but not in opening_active_balance.
  auto cancelled = client_entry(1, kClientSale, 300, "2024-01-10");
  cancelled.is_cancelled = true;
  const auto result = statement(
      {
          opening_entry(1000),
          client_entry(0, kClientSale, 5000, "2024-01-05"),
          cancelled,
          client_entry(2, kClientPayment, 2000, "2024-02-01"),  // on the start date: listed
          client_entry(3, kClientSale, 400, "2024-02-10"),
          client_entry(4, kClientSale, 100, "2024-02-29 23:59:59"),  // on the end date: listed
          client_entry(5, kClientSale, 900, "2024-03-01"),           // after the end date
      },
      "reset", "2024-02-01", "2024-02-29");
  ASSERT_TRUE(result);
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{4, 3, 2}));
  EXPECT_EQ(result->opening_balance, "63.00");  // 10 + 50 + 3
  EXPECT_EQ(result->opening_active_balance, "60.00");
  EXPECT_EQ(result->rows[2].balance_after, 43.0);
  EXPECT_EQ(result->rows[2].active_balance_after, 40.0);
  EXPECT_EQ(result->closing_balance, "48.00");
  EXPECT_EQ(result->closing_active_balance, "45.00");
  // Totals cover the listed rows only: 4 + 1 here. The earlier charges are already inside the
  // opening balance.
  EXPECT_EQ(result->charges_total, "5.00");
  EXPECT_EQ(result->payments_total, "20.00");
  EXPECT_FALSE(result->reset_stamp);  // a start date wins over the scope
}

// Nine entries: the balance comes back to 0.30 after the fifth (settled,
// within half a unit) and to 0.00 after the seventh, which wins.
std::vector<ClientLedgerEntry> nine_entries() {
  return {
      client_entry(1, kClientSale, 1000, "2024-01-01"),    // 10.00
      client_entry(2, kClientSale, 500, "2024-01-02"),     // 15.00
      client_entry(3, kClientPayment, 1000, "2024-01-03"), // 5.00
      client_entry(4, kClientPayment, 400, "2024-01-04"),  // 1.00
      client_entry(5, kClientPayment, 70, "2024-01-05"),   // 0.30
      client_entry(6, kClientSale, 200, "2024-01-06"),     // 2.30
      client_entry(7, kClientPayment, 230, "2024-01-07 18:30:00"),  // 0.00
      client_entry(8, kClientSale, 300, "2024-01-08"),     // 3.00
      client_entry(9, kClientSale, 100, "2024-01-09"),     // 4.00
  };
}

TEST(ClientStatement, StartsAfterTheLastSettledPointWithScopeReset) {
  // Two points qualify, after entries 5 and 7. The later one is taken, so the listing starts at
  // entry 8 and the balance runs 0.00, 3.00, 4.00.
  const auto result = statement(nine_entries(), "reset");
  ASSERT_TRUE(result);
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{9, 8}));
  EXPECT_EQ(result->opening_balance, "0.00");
  EXPECT_EQ(result->opening_active_balance, "0.00");
  ASSERT_TRUE(result->reset_balance);
  EXPECT_EQ(*result->reset_balance, 0.0);
  // The stamp carries the time of day, which shows that it is the entry's full stamp and not its
  // ten-character date.
  EXPECT_EQ(result->reset_stamp, "2024-01-07 18:30:00");
  EXPECT_EQ(result->closing_balance, "4.00");
  EXPECT_EQ(result->charges_total, "4.00");
}

TEST(ClientStatement, CarriesANearlySettledBalanceIntoTheOpenings) {
  auto entries = nine_entries();
  entries.resize(6);  // the last settled point is now the fifth entry at 0.30
  const auto result = statement(entries, "reset");
  ASSERT_TRUE(result);
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{6}));
  EXPECT_EQ(result->opening_balance, "0.30");
  // An exact comparison works because the sum is kept in integers and becomes a double once.
  // Adding the same amounts as doubles could drift away from 0.3.
  EXPECT_EQ(result->reset_balance, 0.3);
  EXPECT_EQ(result->closing_balance, "2.30");
}

TEST(ClientStatement, FindsNoResetPointWhenOnlyTheLastEntrySettles) {
  const auto result = statement({
      client_entry(1, kClientSale, 1000, "2024-01-01"),
      client_entry(2, kClientPayment, 1000, "2024-01-02"),
  }, "reset");
  ASSERT_TRUE(result);
  // The balance is zero after entry 2, but no entry follows it. Resetting there would leave an
  // empty statement, so the listing is the same as with scope all.
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{2, 1}));
  EXPECT_FALSE(result->reset_balance);
  EXPECT_FALSE(result->reset_stamp);
  EXPECT_EQ(result->opening_balance, "0.00");
}

TEST(ClientStatement, SkipsVoidEntriesAsResetPoints) {
  auto entries = std::vector<ClientLedgerEntry>{
      client_entry(1, kClientSale, 1000, "2024-01-01"),
      client_entry(2, kClientPayment, 1000, "2024-01-02"),
      client_entry(3, kClientSale, 0, "2024-01-03"),
      client_entry(4, kClientSale, 500, "2024-01-04"),
  };
  entries[2].is_deleted = true;  // settled after it too, but it does not count
  const auto result = statement(entries, "reset");
  ASSERT_TRUE(result);
  // The reset point is entry 2, so the deleted entry 3 comes after it. It cannot be a reset point
  // itself, but it is still listed as a row.
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{4, 3}));
  EXPECT_EQ(result->reset_stamp, "2024-01-02");
}

TEST(ClientStatement, TreatsHalfAUnitAsSettled) {
  const struct {
    std::int64_t left_hundredths;
    bool settled;
  } cases[] = {{50, true}, {-50, true}, {51, false}, {-51, false}, {0, true}};
  // Entry 2 leaves the tested remainder: 50 gives 10.50 - 10.00 = 0.50, still settled, while 51
  // leaves 0.51 and is not. The third sale is there because a settled last entry is no reset
  // point.
  for (const auto& c : cases) {
    const auto result = statement({
        client_entry(1, kClientSale, 1000 + c.left_hundredths, "2024-01-01"),
        client_entry(2, kClientPayment, 1000, "2024-01-02"),
        client_entry(3, kClientSale, 500, "2024-01-03"),
    }, "reset");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows.size(), c.settled ? 1u : 3u) << c.left_hundredths;
    EXPECT_EQ(result->reset_stamp.has_value(), c.settled) << c.left_hundredths;
  }
}

TEST(ClientStatement, CountsCancelledEntriesUnlessExcluded) {
  auto entries = std::vector<ClientLedgerEntry>{
      client_entry(1, kClientSale, 1000, "2024-01-01"),
      client_entry(2, kClientSale, 400, "2024-01-02"),
      client_entry(3, kClientPayment, 300, "2024-01-03"),
  };
  entries[1].is_cancelled = true;
  const auto kept = statement(entries);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->rows[1].entry_index, 2u);
  EXPECT_EQ(kept->rows[1].balance_after, 14.0);
  // A cancelled row moves only the balance that counts it, so it has no active balance to show: 10
  // + 4 = 14 here, while the active balance goes from 10 straight to 7 at the next row.
  EXPECT_FALSE(kept->rows[1].active_balance_after);
  EXPECT_EQ(kept->rows[0].active_balance_after, 7.0);
  EXPECT_EQ(kept->closing_balance, "11.00");
  EXPECT_EQ(kept->closing_active_balance, "7.00");
  EXPECT_EQ(kept->charges_total, "14.00");

  // Excluding removes the cancelled entry from the rows and from charges_total as well, so both
  // balances would close at 10 - 3 = 7.
  const auto excluded = statement(entries, "all", std::nullopt, std::nullopt, true);
  ASSERT_TRUE(excluded);
  EXPECT_EQ(client_order(*excluded), (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(excluded->closing_balance, "7.00");
  EXPECT_EQ(excluded->charges_total, "10.00");
}

TEST(ClientStatement, AppliesEachKindToTheBalanceAndTotals) {
  auto payment_with_discount = client_entry(1, kClientPayment, 10000, "2024-01-02");
  // The third amount of a payment is a discount, which lowers the balance and raises
  // payments_total together with the amount.
  payment_with_discount.third_amount = money(1000);
  auto payout = client_entry(2, kClientPayment, 2500, "2024-01-03");
  payout.direction = true;  // money paid to the client raises the balance
  auto sale = client_entry(3, kClientSale, 9000, "2024-01-04");
  sale.amount = money(12000);  // only the balance part counts
  // An unknown kind is listed with the balance carried over unchanged. It is not an error, and the
  // entry is not dropped.
  auto unknown = client_entry(5, 7, 99999, "2024-01-06");
  auto not_affecting = client_entry(6, kClientSale, 5000, "2024-01-07");
  not_affecting.affects_balance = false;
  const auto result = statement({
      opening_entry(-500),  // a negative opening is no charge
      payment_with_discount,
      payout,
      sale,
      client_entry(4, kClientReturn, 1500, "2024-01-05"),
      unknown,
      not_affecting,
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(client_order(*result), (std::vector<std::uint64_t>{6, 5, 4, 3, 2, 1, kNoSourceRow}));
  EXPECT_EQ(result->rows[5].balance_after, -115.0);  // -5 - (100 + 10)
  EXPECT_EQ(result->rows[4].balance_after, -90.0);
  EXPECT_EQ(result->rows[3].balance_after, 0.0);
  EXPECT_EQ(result->rows[2].balance_after, -15.0);
  EXPECT_EQ(result->rows[1].balance_after, -15.0);
  EXPECT_EQ(result->rows[0].balance_after, -15.0);
  // The payout lowers this total instead of raising the charges, just as the return lowers the
  // charges. Opening, charges and payments still add up to the closing balance: -5 + 75 - 85 =
  // -15.
  EXPECT_EQ(result->payments_total, "85.00");  // 110 - 25
  EXPECT_EQ(result->charges_total, "75.00");   // 90 - 15
  EXPECT_EQ(result->closing_balance, "-15.00");
}

TEST(ClientStatement, WritesMorePlacesOnlyWhenNeeded) {
  auto entry = client_entry(1, kClientSale, 0, "2024-01-01");
  // Set directly because money() counts hundredths and cannot express a third decimal place.
  entry.second_amount = 12345000;  // 12.345
  const auto result = statement({entry});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->closing_balance, "12.345");
  EXPECT_EQ(result->rows[0].balance_after, 12.345);
}

TEST(ClientStatement, FailsWithItsTextOnAnyOverflow) {
  auto huge_sale = client_entry(1, kClientSale, 0, "2024-01-01");
  huge_sale.second_amount = kMax;
  auto overflowing_payment = client_entry(2, kClientPayment, 0, "2024-01-02");
  overflowing_payment.amount = kMax;
  overflowing_payment.third_amount = 1;
  auto negated_return = client_entry(3, kClientReturn, 0, "2024-01-03");
  negated_return.amount = kMin;
  auto cancelled = huge_sale;
  cancelled.is_cancelled = true;
  // The second list overflows while adding the discount to the payment, before any balance is
  // touched. In the last one the active balance stays at kMax and fits; it is the sum including
  // the cancelled sale that does not.
  const std::vector<std::vector<ClientLedgerEntry>> cases = {
      {huge_sale, client_entry(4, kClientSale, 1, "2024-01-04")},
      {overflowing_payment},
      {negated_return},
      {cancelled, huge_sale},  // the balance that counts cancelled entries
  };
  for (const auto& entries : cases) {
    // Both scopes must fail, so choosing a reset point cannot hide an overflow.
    for (std::string_view scope : {"all", "reset"}) {
      const auto result = statement(entries, scope);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "overflow in kessto_core::statements::compute_client_statement_ledger");
    }
  }
  // In the openings before the start date too.
  const auto result = statement({huge_sale, client_entry(4, kClientSale, 1, "2024-01-04")}, "all", "2025-01-01");
  // Both entries are dated before the start, so the overflow happens while summing the opening and
  // not in a listed row.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "overflow in kessto_core::statements::compute_client_statement_ledger");
}

}  // namespace
}  // namespace kesto::core
