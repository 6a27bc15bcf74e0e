// The statement and dashboard row helpers and the fund statement entries.

#include <gtest/gtest.h>

#include "kesto/offline/projections/fund_entries.hpp"
#include "kesto/offline/projections/operations_feed.hpp"
#include "kesto/offline/projections/row_helpers.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

TEST(RowHelpers, PartyAndStateFilters) {
  // An empty party id matches no row, not even one that has no supplier.
  EXPECT_FALSE(row_supplier_is("", json::object()));
  // Ids are compared as trimmed text, so the number 12 and the padded text both match. A cancelled
  // row belongs to nobody, even when the id fits.
  EXPECT_TRUE(row_supplier_is("12", {{"supplier", 12}}));
  EXPECT_TRUE(row_supplier_is("12", {{"supplier", " 12 "}}));
  EXPECT_FALSE(row_supplier_is("12", {{"supplier", "12"}, {"is_cancelled", 1}}));
  EXPECT_TRUE(row_fund_is("3", {{"fund", "3"}, {"amount", "5"}}));

  // The keys stand for the client's sales. A client named on the row decides first, so c2 is
  // refused although the sale matches. The keys count just when the client is empty or missing.
  const std::vector<std::string> keys = {"s1", "u1"};
  EXPECT_FALSE(row_client_is("c1", keys, {{"client", "c2"}, {"sale", "s1"}}));
  EXPECT_TRUE(row_client_is("c1", keys, {{"client", ""}, {"sale", "s1"}}));
  EXPECT_TRUE(row_client_is("c1", keys, {{"client", "c1"}}));
  EXPECT_FALSE(row_client_is("c1", keys, {{"sale", "s9"}}));

  // A deleted flag or a negative amount makes a row void, which leaves the first one.
  const auto kept = retain_non_void_rows({{{"id", 1}}, {{"id", 2}, {"is_deleted", true}}, {{"id", 3}, {"amount", -1}}});
  ASSERT_EQ(kept.size(), 1u);
  // The text false counts as inactive, not as a non-empty and so true value.
  EXPECT_EQ(retain_active_rows({{{"is_active", "false"}}, {{"is_active", 1}}}).size(), 1u);

  // The start day is included, a missing end leaves the range open, and an undated row is kept.
  // The result comes back in the opposite order, latest first.
  const auto in_range = filter_rows_in_date_range(
      {{"2024-01-01", 1}, {"2024-01-02", 2}, {"2024-01-03", 3}, {"undated", 4}}, std::string("2024-01-02"), std::nullopt);
  EXPECT_EQ(json(in_range), json::array({4, 3, 2}));
}

TEST(RowHelpers, JsonShapes) {
  // Missing numbers become 0, a missing conversion_factor becomes 1, and number text is converted.
  // A null total_cost stays null, while unreadable text becomes 0.
  const std::string lines = statement_item_lines_text(
      {{{"product_name", "شاي"}, {"quantity", "2"}, {"total_cost", nullptr}}, {{"total_cost", "x"}, {"conversion_factor", 12}}});
  // The first object is compared as text, which fixes the key order and the decimal form such as
  // 2.0. The cut ends just after its closing brace.
  EXPECT_EQ(lines.substr(0, lines.find("},") + 1),
            R"([{"base_unit":"","conversion_factor":1.0,"price":0.0,"product_name":"شاي","quantity":2.0,)"
            R"("total_cost":null,"total_price":0.0,"unit_name":""})");
  const json parsed = json::parse(lines);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1]["total_cost"], 0.0);
  EXPECT_EQ(parsed[1]["conversion_factor"], 12.0);
  EXPECT_EQ(statement_item_lines_text({}), "[]");

  // Balances are held in cents, so -1250 prints as -12.50. A party with a zero balance is still
  // listed, and a limit above the count returns them all.
  const std::vector<PartyBalance> parties = {{"1", "أ", "059", -1250}, {"2", "ب", "", 5}, {"3", "ج", "", 0}};
  const auto top = party_balance_list_json(parties, 5);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]["balance"], "-12.50");
  EXPECT_TRUE(party_balance_list_json(parties, 0).empty());
  // The entries are taken in the order given, not sorted by their numbers.
  EXPECT_EQ(json(take_first_entries({{3, "a"}, {1, "b"}, {2, "c"}}, 2)), json::array({"a", "b"}));

  // A party id found among the names gives the name, and one not found gives the fallback text. An
  // operation without a party id keeps the name it already has.
  std::vector<RecentOperation> recent;
  recent.push_back({"fallback", "s9", 0, {{"id", 1}}, 2});
  recent.push_back({"fallback", "c1", 0, {{"id", 2}}, 1});
  recent.push_back({"fallback", "x", 0, {{"id", 3}}, 4});
  recent.push_back({"fallback", std::nullopt, 0, {{"name", "kept"}}, 1});
  const auto summaries = collect_row_summaries(std::move(recent), {{"c1", "سعيد"}}, {}, {});
  EXPECT_EQ(summaries[0]["name"], "fallback");
  EXPECT_EQ(summaries[1]["name"], "سعيد");
  EXPECT_EQ(summaries[2]["name"], "fallback");
  EXPECT_EQ(summaries[3]["name"], "kept");
}

TEST(RowHelpers, SalePaymentsAndFeedPages) {
  const SalePaymentMap map = {{"7", {{{"amount", 1}}}}, {"u8", {{{"amount", 2}}}}};
  // The first sale matches by its numeric id and its empty payments are replaced. The second is
  // found by client_uuid, as its id is not in the map. The third carries its own lines, so nothing
  // is attached despite the matching id.
  const auto sales = attach_sale_payments(
      {{{"id", 7}, {"payments", json::array()}}, {{"id", "8"}, {"client_uuid", "u8"}}, {{"id", "7"}, {"lines", {{{"amount", 9}}}}}},
      map);
  EXPECT_EQ(sales[0]["payments"][0]["amount"], 1);
  EXPECT_EQ(sales[1]["payments"][0]["amount"], 2);
  EXPECT_FALSE(sales[2].contains("payments"));

  // Skipping 20 of 25 leaves a short page of five, and skipping all 25 gives an empty page, not an
  // error.
  std::vector<OperationFeedEntry> entries(25);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].item = static_cast<int>(i + 1);
  const auto page = feed_page_objects(entries, 20, 20);
  EXPECT_EQ(json(page), json::array({21, 22, 23, 24, 25}));
  EXPECT_TRUE(feed_page_objects(entries, 25, 20).empty());
}

TEST(FundEntries, TransactionsAndTheirLedgerInputs) {
  // Amounts go in as cents and come out as units, 12345 as 123.45. The pending flag is read
  // without regard to case, and an empty sync_status is kept because it is text.
  const auto made = fund_transaction_of({{"id", 42}, {"is_pending_sync", "TRUE"}, {"sync_status", ""}}, "deposit",
                                        "إيداع", "2024-01-01", 12345, -12345, "n");
  const json transaction = fund_transaction_object(made);
  EXPECT_EQ(transaction["id"], "42");
  EXPECT_EQ(transaction["amount"], 123.45);
  EXPECT_EQ(transaction["signed_amount"], -123.45);
  EXPECT_EQ(transaction["is_pending_sync"], true);
  EXPECT_EQ(transaction["sync_status"], "");
  EXPECT_GT(made.time_key, 0);
  // A sync_status that is not text is left out, and a pending flag stored as 1.0 does not count as
  // set. A zero amount must still print as 0.0.
  const auto plain = fund_transaction_of({{"sync_status", 1}, {"is_pending_sync", 1.0}}, "t", "l", "", 0, 0, "");
  const json plain_object = fund_transaction_object(plain);
  EXPECT_EQ(plain_object["id"], "");
  EXPECT_FALSE(plain_object.contains("sync_status"));
  EXPECT_EQ(plain_object["is_pending_sync"], false);
  EXPECT_EQ(plain_object["amount"].dump(), "0.0");

  FundTransaction transfer = plain;
  // Empty currencies, an unreadable rate and a zero dest_amount are left out, but a base_amount of
  // 0 is a real value and stays.
  put_exchange_fields({{"source_currency", " usd "}, {"dest_currency", ""}, {"exchange_rate", "x"}, {"base_amount", 0}},
                      0, transfer);
  json exchanged = fund_transaction_object(transfer);
  EXPECT_EQ(exchanged["source_currency"], "USD");
  EXPECT_FALSE(exchanged.contains("dest_currency"));
  EXPECT_FALSE(exchanged.contains("exchange_rate"));
  EXPECT_FALSE(exchanged.contains("dest_amount"));
  EXPECT_EQ(exchanged["base_amount"], 0.0);
  put_exchange_fields({{"exchange_rate", 3.75}, {"base_amount", nullptr}}, 250, transfer);
  exchanged = fund_transaction_object(transfer);
  EXPECT_EQ(exchanged["exchange_rate"], 3.75);
  EXPECT_EQ(exchanged["dest_amount"], 2.5);

  std::vector<FundTransaction> list(3, plain);
  // The ledger counts in millionths, so 250 cents become 250 * 10000 = 2500000.
  for (auto& entry : list) entry.amount = entry.signed_amount = 250;
  const auto inputs = fund_entries_to_statement_inputs(list);
  ASSERT_TRUE(inputs.has_value());
  EXPECT_EQ((*inputs)[2].entry_index, 2u);
  EXPECT_EQ((*inputs)[1].amount, 2500000);
  // This is 2^126 - 1, which still fits a signed 128-bit number but no longer does once it is
  // scaled by 10000.
  list[1].amount = static_cast<Int128>(~static_cast<core::UInt128>(0) >> 2);
  const auto overflow = fund_entries_to_statement_inputs(list);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error(), "overflow in kessto_core::statements::finalize_fund_statement");
  // Whatever the inner error says, callers get this one fixed text.
  EXPECT_EQ(fund_statement_overflow_error(fail("anything")).error(),
            "overflow in kessto_core::statements::finalize_fund_statement");
}

TEST(FundEntries, FundRowReaders) {
  EXPECT_EQ(fund_type_or_cash(std::nullopt), "cash");
  EXPECT_EQ(fund_type_or_cash("bank"), "bank");
  // A fund without a code gives an empty string, while no fund at all gives nullopt, and the two
  // must stay apart. The balance text 1,250.50 is read as 125050 cents.
  const json fund = {{"currency_code", " jod "}, {"balance", "1,250.50"}};
  EXPECT_EQ(row_currency_code_upper(&fund), "JOD");
  const json bare = json::object();
  EXPECT_EQ(row_currency_code_upper(&bare), "");
  EXPECT_EQ(row_currency_code_upper(nullptr), std::nullopt);
  EXPECT_EQ(row_balance_cents(&fund), 125050);
  EXPECT_EQ(row_balance_cents(nullptr), std::nullopt);
  // Six decimal places are implied: 1500000 is 1.5. A missing value stays missing and does not
  // become 0.
  EXPECT_EQ(decimal6_to_f64(std::nullopt), std::nullopt);
  EXPECT_EQ(decimal6_to_f64(0), 0.0);
  EXPECT_EQ(decimal6_to_f64(1500000), 1.5);
}

}  // namespace
}  // namespace kesto::offline::projections
