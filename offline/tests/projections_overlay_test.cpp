// Operation effects, edit overrides, the pending overlay, pending edits and
// pending creates on the cases that show their rules.

#include <gtest/gtest.h>

#include "kesto/core/time.hpp"
#include "kesto/offline/projections/edit_overrides.hpp"
#include "kesto/offline/projections/mixed_payments.hpp"
#include "kesto/offline/projections/op_effects.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Inverting an unsigned zero sets all 128 bits, and shifting right by one clears the top bit,
// leaving 2^127 - 1, the largest Int128. The shift is done on the unsigned type because a signed
// -1 would stay -1.
constexpr Int128 kMax = static_cast<Int128>(~static_cast<core::UInt128>(0) >> 1);

// The four maps as one JSON object of texts, for readable comparisons.
json dump(const OverlayDeltas& d) {
  // Starting from an object rather than null lets an operation without effects compare equal to
  // json::object(). A map's name appears only once it has an entry.
  json out = json::object();
  auto put = [&](const char* name, const DeltaMap& map) {
    // The values are written as the scaled integers they are, with no decimal places: money in
    // hundredths, stock in millionths. An amount of 100.00 reads "10000" and 24 units read
    // "24000000".
    for (const auto& [key, value] : map) out[name][key] = core::decimal_to_string(value, 0);
  };
  put("clients", d.clients);
  put("suppliers", d.suppliers);
  put("funds", d.funds);
  put("stock", d.stock);
  return out;
}

// The deltas start empty on each call, because derive_op_effects adds to what it is given and one
// case must not leak into the next.
json effects(std::string_view type, const json& p) {
  OverlayDeltas d;
  derive_op_effects(type, p, d);
  return dump(d);
}

// Fills only the fields that tests share. The row id, entity_id, before_snapshot and
// optimistic_delta_json keep their defaults, and a test that depends on one sets it afterwards.
PendingOutboxOp op(std::string type, json payload, std::int64_t created_at = 0, std::string status = "pending") {
  PendingOutboxOp o;
  o.type = std::move(type);
  o.payload = std::move(payload);
  o.created_at = created_at;
  o.status = std::move(status);
  return o;
}

// Each payload is checked against the complete dump, so an unexpected extra map or key fails as
// surely as a wrong number. In the first case 2 items at a factor of 12 take out 24 base units,
// hence -24000000. Change given back from a payment lowers its own fund (50 - 5 gives 4500) unless
// return_fund names another, which then carries the -500 itself.
TEST(OperationEffects, RulesOfEachDocumentKind) {
  // Fallbacks and refusals sit among the ordinary cases. A dest_amount of 0 means the transfer
  // arrives at its source amount, while "37.50" is taken as stated. Paying 30 of a 100 credit
  // purchase leaves 7000 owed to the supplier, but payments of 80 and 40 exceed the 100 and yield
  // no effect at all.
  const struct {
    const char* type;
    json payload;
    json expected;
  } cases[] = {
      {"sale",
       {{"amount", "100.00"}, {"payment_type", "cash"}, {"fund", "f1"},
        {"items", {{{"product", "p1"}, {"quantity", 2}, {"conversion_factor", 12}}}}},
       {{"funds", {{"f1", "10000"}}}, {"stock", {{"p1", "-24000000"}}}}},
      {"sale", {{"amount", 40}, {"payment_type", "credit"}, {"client", "c1"}, {"fund", "f1"}},
       {{"clients", {{"c1", "4000"}}}}},
      {"sale", {{"amount", 50}, {"fund", "f1"}, {"payments", {{{"amount", 50}, {"return_amount", 5}}}}},
       {{"funds", {{"f1", "4500"}}}}},
      {"sale",
       {{"amount", 50}, {"fund", "f1"}, {"payments", {{{"amount", 50}, {"return_amount", 5}, {"return_fund", "f2"}}}}},
       {{"funds", {{"f1", "5000"}, {"f2", "-500"}}}}},
      {"sale", {{"amount", 50}, {"payments", {{{"amount", 50}, {"foreign_amount", 40}, {"fund", "f3"}}}}},
       {{"funds", {{"f3", "4000"}}}}},
      {"sale", {{"amount", 30}, {"payments", {{{"amount", 30}, {"payment_method", "clearing"}, {"supplier", "s1"}}}}},
       {{"suppliers", {{"s1", "-3000"}}}}},
      {"sale", {{"amount", 30}, {"payment_type", "cash"}, {"fund", "f1"}, {"is_cancelled", "true"}}, json::object()},
      {"payment", {{"amount", 20}, {"discount", 1}, {"client", "c1"}, {"fund", "f1"}},
       {{"clients", {{"c1", "-2100"}}}, {"funds", {{"f1", "2000"}}}}},
      {"payment", {{"amount", 20}, {"transaction_type", "payout"}, {"client", "c1"}, {"fund", "f1"}},
       {{"clients", {{"c1", "2000"}}}, {"funds", {{"f1", "-2000"}}}}},
      {"purchase",
       {{"amount", 100}, {"payment_type", "credit"}, {"paid_cash", 30}, {"fund", "f1"}, {"supplier", "s1"}},
       {{"funds", {{"f1", "-3000"}}}, {"suppliers", {{"s1", "7000"}}}}},
      {"purchase", {{"amount", 100}, {"paid_cash", 80}, {"paid_bank", 40}, {"supplier", "s1"}}, json::object()},
      {"fund_transfer", {{"amount", 100}, {"dest_amount", 0}, {"source_fund", "a"}, {"dest_fund", "b"}},
       {{"funds", {{"a", "-10000"}, {"b", "10000"}}}}},
      {"fund_transfer", {{"amount", 100}, {"dest_amount", "37.50"}, {"source_fund", "a"}, {"dest_fund", "b"}},
       {{"funds", {{"a", "-10000"}, {"b", "3750"}}}}},
      {"stock_movement", {{"product", "p1"}, {"movement_type", " OUT "}, {"quantity", 3}},
       {{"stock", {{"p1", "-3000000"}}}}},
      {"stock_movement", {{"product", "p1"}, {"movement_type", "odd"}, {"quantity", -2}},
       {{"stock", {{"p1", "-2000000"}}}}},
      {"sale_return", {{"total_amount", 10}, {"amount", 99}, {"refund_method", "credit"}, {"client", "c1"}},
       {{"clients", {{"c1", "-1000"}}}}},
      {"purchase_return", {{"amount", 10}, {"supplier", "s1"}, {"items", {{{"product_id", "p"}, {"base_quantity", 1}}}}},
       {{"suppliers", {{"s1", "-1000"}}}, {"stock", {{"p", "-1000000"}}}}},
      {"supplier_payment", {{"amount", 10}, {"discount", 2}, {"supplier", "s1"}, {"fund", "f"}},
       {{"suppliers", {{"s1", "-1200"}}}, {"funds", {{"f", "-1000"}}}}},
      {"expense", {{"amount", 10}, {"payment_method", "offset"}, {"fund", "f"}}, json::object()},
      {"fund_deposit", {{"amount", 10}, {"fund", 3}}, {{"funds", {{"3", "1000"}}}}},
      {"stock_transfer", {{"amount", 10}, {"fund", "f"}}, json::object()},
      {"inventory_transfer", {{"product", "p"}, {"quantity", 1}}, json::object()},
      {"payment_mixed",
       {{"client", "c1"}, {"fund", "f"}, {"payments", {{{"amount", 10}, {"fund", "f"}}, {{"amount", 5}, {"fund", "g"}}}}},
       {{"clients", {{"c1", "-1500"}}}, {"funds", {{"f", "1000"}, {"g", "500"}}}}},
  };
  // A discount settles debt without moving cash: a payment of 20 with a discount of 1 lowers the
  // client by 2100 but raises the fund by 2000.
  for (const auto& c : cases) EXPECT_EQ(effects(c.type, c.payload), c.expected) << c.type << " " << c.payload.dump();
}

TEST(OperationEffects, ItemQuantitiesAndSaturatingDeltas) {
  // A stated base quantity wins even when it is zero; the quantity of 5 is not consulted.
  EXPECT_EQ(item_base_quantity({{"base_quantity", "0"}, {"quantity", 5}}), 0);
  // A null base quantity counts as absent, so the result is 2 x 0.5 = 1 unit, or 1000000
  // millionths.
  EXPECT_EQ(item_base_quantity({{"base_quantity", nullptr}, {"quantity", 2}, {"conversion_factor", "0.5"}}), 1000000);
  // A factor that is zero, negative or null is treated as 1, so 1.5 stays 1.5 units instead of
  // vanishing or changing sign.
  for (const json factor : {json(0), json(-2), json(nullptr)}) {
    EXPECT_EQ(item_base_quantity({{"quantity", "1.5"}, {"conversion_factor", factor}}), 1500000) << factor.dump();
  }
  // The exact product is 0.0000005, half of the smallest unit that can be held.
  EXPECT_EQ(item_base_quantity({{"quantity", "0.000001"}, {"conversion_factor", "0.5"}}), 1);  // half rounds away

  DeltaMap map;
  add_delta(map, "a", kMax);
  // The true sum would not fit in an Int128, so the second addition leaves the entry at the bound.
  add_delta(map, "a", kMax);
  EXPECT_EQ(map["a"], kMax);
  // An empty key and a zero delta must not create entries, which is why the size below is still 1.
  add_delta(map, "", 5);
  add_delta(map, "b", 0);
  EXPECT_EQ(map.size(), 1u);
  // Reaching exactly zero erases the entry. Saturation also loses what was cut off: two additions
  // of kMax are undone here by a single subtraction.
  add_delta(map, "a", -kMax);
  EXPECT_TRUE(map.empty());
}

TEST(EditOverrides, SaleEditsRecomputeTheirAmount) {
  const json row = {{"discount", "5.00"}, {"payments", {{{"amount", 1}}}}, {"clearing_supplier", "s"}};
  // The lines give 10 x 2.5 = 25.00, and the row's own discount of 5.00 still applies because the
  // edit states none, leaving 20.00. Changing the payment type to cash also drops the old payment
  // lines and the clearing supplier, which belonged to the earlier way of paying.
  const json edited = apply_edit_overrides(
      row, "sale_edit", {{"payment_type", "cash"}, {"items", {{{"price", "10"}, {"quantity", "2.5"}}}}});
  EXPECT_EQ(edited["amount"], "20.00");
  EXPECT_EQ(edited["payments"], json::array());
  EXPECT_EQ(edited["clearing_supplier"], nullptr);

  // The base row is empty, so no discount or earlier amount affects these results.
  const auto amount_of = [](const json& items) {
    return apply_edit_overrides(json::object(), "sale_edit", {{"items", items}})["amount"].get<std::string>();
  };
  // An empty total_price falls back to price times quantity: 1.25 x 0.004 = 0.005, which rounds up
  // to 0.01. The next case gives 0.004 and rounds down.
  EXPECT_EQ(amount_of({{{"total_price", ""}, {"price", "1.25"}, {"quantity", "0.004"}}}), "0.01");
  EXPECT_EQ(amount_of({{{"price", "1.00"}, {"quantity", "0.004"}}}), "0.00");
  // A negative line counts against the others: -2.00 + 5 = 3.00.
  EXPECT_EQ(amount_of({{{"price", "2.00"}, {"quantity", -1}}, {{"total_price", "5"}}}), "3.00");
  // Line totals that overflow stop at the bound instead of wrapping negative.
  const std::string huge = "1" + std::string(30, '0');
  // A total below zero is shown as "0.00", as the next check proves, so that text is what a
  // wrapped negative sum would produce.
  EXPECT_NE(amount_of({{{"price", huge}, {"quantity", huge}}, {{"price", huge}, {"quantity", huge}}}), "0.00");
  // The discount of 50 exceeds the 10 of the lines, and the amount stops at zero rather than
  // becoming -40.
  EXPECT_EQ(apply_edit_overrides({{"discount", 50}}, "sale_edit", {{"items", {{{"total_price", 10}}}}})["amount"],
            "0.00");

  // Without items nothing is recomputed, so the stated amount stays the number 7, and a clearing
  // payment keeps its supplier.
  const json kept = apply_edit_overrides(row, "sale_edit", {{"payment_type", "clearing"}, {"amount", 7}});
  EXPECT_EQ(kept["amount"], 7);
  EXPECT_EQ(kept["clearing_supplier"], "s");
}

TEST(EditOverrides, PurchaseNoteAndCancelEdits) {
  // A credit edit adds no paid parts of its own, whereas a cash edit fills in a missing paid_cash
  // as "0.00" and leaves the stated paid_bank alone.
  EXPECT_FALSE(apply_edit_overrides(json::object(), "purchase_edit", {{"payment_type", "credit"}}).contains("paid_cash"));
  const json cash = apply_edit_overrides(json::object(), "purchase_edit", {{"payment_type", "cash"}, {"paid_bank", 3}});
  EXPECT_EQ(cash["paid_cash"], "0.00");
  EXPECT_EQ(cash["paid_bank"], 3);
  // The edit's note lands in the row's "notes" field, and the amount is ignored: a note edit
  // cannot change money.
  EXPECT_EQ(apply_edit_overrides(json::object(), "payment_note_edit", {{"note", "n"}, {"amount", 1}}),
            (json{{"notes", "n"}}));
  // A null note clears the stored one to empty text instead of leaving "x" or storing null.
  EXPECT_EQ(apply_edit_overrides({{"internal_note", "x"}}, "sale_note_edit", {{"internal_note", nullptr}}),
            (json{{"internal_note", ""}}));
  // A cancellation only sets the flag; the amount of 9 in its payload does not replace the row's
  // 5.
  EXPECT_EQ(apply_edit_overrides({{"amount", 5}}, "sale_cancel", {{"amount", 9}}),
            (json{{"amount", 5}, {"is_cancelled", true}}));
}

TEST(MixedPayments, RowsPerLine) {
  const json payload = {{"client_uuid", "u1"}, {"client", 5}, {"discount", "3.00"},
                        {"payments", {{{"amount", 10}, {"payment_method", "cash"}},
                                      {{"amount", 5}, {"payment_method", "bank"}}}}};
  // Each line becomes a row whose id and client_uuid are the payload's client_uuid plus the line's
  // index, with group_id tying them together. The payload's discount goes on the last of the two
  // rows only, since repeating it would count 3.00 twice.
  const auto rows = mixed_payment_rows(payload);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], "u1-0");
  EXPECT_EQ(rows[1]["client_uuid"], "u1-1");
  EXPECT_EQ(rows[0]["transaction_type"], "receipt");
  EXPECT_EQ(rows[0]["group_id"], "u1");
  EXPECT_FALSE(rows[0].contains("discount"));
  EXPECT_EQ(rows[1]["discount"], "3.00");
  // A line that has its own id keeps it, turned into text.
  EXPECT_EQ(mixed_payment_rows({{"lines", {{{"amount", 1}, {"id", 77}}}}})[0]["id"], "77");
  const auto anonymous = mixed_payment_rows({{"lines", {json::object(), json::object()}}});
  EXPECT_EQ(anonymous[1]["id"], "mixed-pay-1");
  EXPECT_EQ(anonymous[0]["group_id"], nullptr);

  // Lines given as JSON text are not parsed; only a real array yields rows.
  EXPECT_TRUE(mixed_supplier_payment_rows({{"lines", "[{}]"}}).empty());
  // With no client_uuid the supplier rows have just the "-index" ending as their id. The bare 7 is
  // no object, yet it still yields a row, without an amount, and that last row takes the payload's
  // discount.
  const auto supplier = mixed_supplier_payment_rows({{"discount", "2.50"}, {"lines", {{{"amount", 1}, {"discount", "1.00"}}, 7}}});
  ASSERT_EQ(supplier.size(), 2u);
  EXPECT_EQ(supplier[0]["id"], "-0");
  EXPECT_EQ(supplier[1]["id"], "-1");
  EXPECT_FALSE(supplier[1].contains("amount"));
  EXPECT_EQ(supplier[1]["discount"], "2.50");
}

TEST(PendingOverlay, CreatesEditsAndLookups) {
  const json cash_sale = {{"amount", 10}, {"payment_type", "cash"}, {"fund", "f1"}, {"id", "s1"}};
  PendingOutboxOp cancel = op("sale_cancel", {{"id", "s1"}});
  // The cancel payload has only an id, so the effect to reverse has to come from this snapshot.
  cancel.before_snapshot = cash_sale;
  const PendingOverlay overlay = compute_pending_op_effects({op("sale", cash_sale), cancel});
  // The create adds 1000 and the cancellation takes 1000 back. Passing true leaves the create's
  // share out while the cancellation still counts, hence -1000 on the next check.
  EXPECT_EQ(lookup_fund_delta(overlay, "f1", false), 0);
  EXPECT_EQ(lookup_fund_delta(overlay, "f1", true), -1000);
  // Edits are filed under the document kind, "sale", not under the operation type "sale_cancel".
  EXPECT_EQ(overlay.pending_edits.at("sale").at("s1").size(), 1u);
  EXPECT_EQ(dump(overlay.document_edit_deltas.at({"sale", "s1"})), (json{{"funds", {{"f1", "-1000"}}}}));

  PendingOutboxOp stated = op("payment_edit", {{"id", 15}});
  // A stated delta takes the place of anything derived from the snapshot, so neither the 999 nor
  // its effect on the funds shows up below.
  stated.optimistic_delta_json = R"({"clients": {"c1": "10.50", "c2": 0}, "funds": {"f": 10}})";
  stated.before_snapshot = json{{"amount", 999}, {"fund", "f"}};
  PendingOutboxOp empty_stated = op("payment_edit", {{"id", 16}});
  // An empty object still counts as a stated delta: fund "g" stays at 0 although the snapshot
  // names it.
  empty_stated.optimistic_delta_json = "{}";
  empty_stated.before_snapshot = json{{"amount", 999}, {"fund", "g"}};
  PendingOutboxOp products = op("stock_movement_edit", json::object());
  products.optimistic_delta_json = R"({"stock": 5, "products": {"p1": "2.5"}})";
  // The payload's entity_id does not stand in for the null id.
  PendingOutboxOp only_products = op("product_edit", {{"id", nullptr}, {"entity_id", "p9"}});
  only_products.optimistic_delta_json = R"({"products": {"p1": "2.5"}})";
  const PendingOverlay edits = compute_pending_op_effects({stated, empty_stated, products, only_products});
  EXPECT_EQ(lookup_client_delta(edits, "c1", false), 1050);
  EXPECT_EQ(lookup_fund_delta(edits, "f", false), 1000);
  EXPECT_EQ(lookup_fund_delta(edits, "g", false), 0);
  // Two operations state 2.5 for p1, yet the total is 2500000 and not 5000000, so just one of them
  // counts.
  EXPECT_EQ(lookup_stock_delta(edits, "p1", false), 2500000);
  // The numeric id 15 is filed as text, so lookups must use the text form.
  EXPECT_TRUE(edits.pending_edits.at("payment").contains("15"));
  EXPECT_FALSE(edits.pending_edits.contains("product"));  // id present but null: not filed
}

TEST(PendingEdits, LaidOverInTimeOrder) {
  // The later edit is queued first on purpose: created_at decides the order, not the position in
  // the list. The purchase edit shares id 7 to show that kinds do not mix.
  PendingOverlay overlay = compute_pending_op_effects({
      op("sale_note_edit", {{"id", 7}, {"note", "second"}}, 2000, "failed"),
      op("sale_note_edit", {{"id", 7}, {"note", "first"}}, 1000, "syncing"),
      op("purchase_edit", {{"id", 7}, {"note", "other table"}}),
  });
  // The numeric id 7 matches its edits. A blank id and an id without edits leave their rows
  // unflagged.
  const auto rows = apply_pending_edits(overlay, {{{"id", 7}, {"note", "base"}}, {{"id", " "}}, {{"id", "8"}}}, "sale", false);
  EXPECT_EQ(rows[0]["note"], "second");
  EXPECT_EQ(rows[0]["sync_status"], "failed");
  EXPECT_EQ(rows[0]["is_pending_sync"], true);
  EXPECT_FALSE(rows[1].contains("is_pending_sync"));
  EXPECT_FALSE(rows[2].contains("is_pending_sync"));
}

TEST(PendingEdits, RecomputeReplacesMoneyAndKeepsTheRecordedStock) {
  // The edit's snapshot has its item lines; the mirror row does not.
  const json before = {{"id", "s1"}, {"amount", 10}, {"payment_type", "cash"}, {"fund", "f"},
                       {"items", {{{"product", "p"}, {"quantity", 1}}}}};
  PendingOutboxOp edit = op("sale_edit", {{"amount", 15}, {"items", {{{"product", "p"}, {"quantity", 2}}}}});
  edit.entity_id = "s1";
  edit.before_snapshot = before;
  PendingOverlay overlay = compute_pending_op_effects({edit});
  // The snapshot already took 1 unit and the edit takes 2, so only the difference of -1 counts.
  EXPECT_EQ(lookup_stock_delta(overlay, "p", false), -1000000);
  const json mirror = {{"id", "s1"}, {"amount", 12}, {"payment_type", "cash"}, {"fund", "f"}};
  // Recomputing measures the money against the mirror row's 12 instead of the snapshot's 10. The
  // stock cannot be measured that way because the mirror row has no items, so the recorded
  // difference stays.
  const auto rows = apply_pending_edits(overlay, {mirror}, "sale", true);
  EXPECT_EQ(lookup_fund_delta(overlay, "f", false), 300);  // 15 over the mirror's 12
  EXPECT_EQ(lookup_stock_delta(overlay, "p", false), -1000000);
  // The document's recorded difference is removed once it has been replaced.
  EXPECT_TRUE(overlay.document_edit_deltas.empty());

  // A cancellation keeps its return to stock.
  PendingOutboxOp cancel = op("sale_cancel", json::object());
  cancel.entity_id = "s1";
  cancel.before_snapshot = before;
  PendingOverlay cancelled = compute_pending_op_effects({cancel});
  // The returned rows are not needed here; the call matters for what it changes in the overlay.
  // The fund then gives back the mirror's 12, not the snapshot's 10.
  apply_pending_edits(cancelled, {mirror}, "sale", true);
  EXPECT_EQ(lookup_fund_delta(cancelled, "f", false), -1200);
  EXPECT_EQ(lookup_stock_delta(cancelled, "p", false), 1000000);
}

TEST(PendingCreates, RowsFlagsAndCancellations) {
  // Creates with a created_at of 0 take the current time, so the clock is fixed to make their
  // dates predictable.
  const core::ScopedClockOverride clock(std::chrono::sys_days(std::chrono::year{2024} / 1 / 1));
  // 86400000 ms is one day after the epoch, which becomes the sale_date because the payload has
  // none.
  PendingOutboxOp first = op("sale", {{"id", 10}}, 86400000);
  PendingOutboxOp second = op("sale", {{"id", 11}, {"sale_date", "2024-02-02"}}, 0, "failed");
  PendingOutboxOp anonymous = op("sale", json::object());
  PendingOutboxOp queued = op("sale", json::object());
  // A queue id gives the row id "q42". Without one, or an id in the payload, the position in the
  // operation list is used: the anonymous create is at index 2, hence "pending-2".
  queued.id = 42;
  PendingOutboxOp cancel = op("sale_cancel", json::object());
  cancel.entity_id = "m1";
  PendingOutboxOp uuid_cancel = op("sale_cancel", {{"client_uuid", "c1"}});
  const auto rows = merge_pending_rows({{{"id", "m1"}}, {{"id", "m2"}, {"local_pending", 1}}},
                                       {first, second, anonymous, queued, cancel, uuid_cancel}, "sale", "sale_date");
  // Four creates and two mirror rows. The cancellation by client_uuid matches no row and adds
  // none. Creates come first in reverse list order, whatever their created_at, then the mirror
  // rows in their own order.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0]["id"], "q42");
  EXPECT_EQ(rows[1]["id"], "pending-2");
  EXPECT_EQ(rows[1]["created_at"], "2024-01-01T00:00:00Z");
  EXPECT_EQ(rows[2]["id"], "11");
  EXPECT_EQ(rows[2]["sale_date"], "2024-02-02");
  EXPECT_EQ(rows[2]["sync_status"], "failed");
  EXPECT_EQ(rows[3]["sale_date"], "1970-01-02T00:00:00Z");
  EXPECT_EQ(rows[4]["is_cancelled"], true);
  EXPECT_EQ(rows[4]["sync_status"], "pending");
  // The local_pending mark alone makes this row pending, with "pending" as its status since no
  // operation supplies another.
  EXPECT_EQ(rows[5]["is_pending_sync"], true);
  EXPECT_EQ(rows[5]["sync_status"], "pending");
  EXPECT_FALSE(rows[5].contains("is_cancelled"));

  const auto plain = merge_pending_rows({{{"id", "x"}}}, {}, "client", "created_at");
  EXPECT_EQ(plain, (std::vector<json>{{{"id", "x"}, {"is_pending_sync", false}}}));
}

TEST(PendingCreates, MixedPaymentLinesAndDuplicates) {
  const json payload = {{"client_uuid", "c1"}, {"lines", {{{"amount", 1}}, {{"amount", 2}}, {{"amount", 3}}}}};
  const auto rows = merge_pending_rows({}, {op("payment_mixed", payload), op("payment_mixed", payload)}, "payment",
                                       "payment_date");
  // Both operations produce the same ids, so the three lines are listed once, the last line first.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["id"], "c1-2");
  EXPECT_EQ(rows[2]["id"], "c1-0");

  // The page wrote the pending sale itself: only its row is listed.
  const auto local = merge_pending_rows({{{"id", "9"}, {"client_uuid", "c1"}, {"local_pending", 1}}},
                                        {op("sale", {{"client_uuid", "c1"}}, 0, "syncing")}, "sale", "sale_date");
  ASSERT_EQ(local.size(), 1u);
  // The dropped create still passes its status on to the local row.
  EXPECT_EQ(local[0]["sync_status"], "syncing");
}

TEST(PendingCreates, ACreateTheServerAlreadyHasLeavesTheBalances) {
  const json sale = {{"client_uuid", "u1"}, {"amount", 10}, {"payment_type", "cash"}, {"fund", "f"}};
  const json mixed = {{"client_uuid", "u2"}, {"client", "c"},
                      {"payments", {{{"amount", 4}, {"fund", "f"}}, {{"amount", 6}, {"fund", "g"}}}}};
  const std::vector<PendingOutboxOp> ops = {op("sale", sale), op("payment_mixed", mixed)};
  PendingOverlay overlay = compute_pending_op_effects(ops);
  // 1000 from the sale and 400 from the first mixed line.
  EXPECT_EQ(lookup_fund_delta(overlay, "f", false), 1400);

  // The sale reached the server (its reply was lost); so did the first line.
  for (int call = 0; call < 2; ++call) {  // a second call takes nothing more out
    merge_pending_rows({{{"id", "100"}, {"client_uuid", "u1"}}}, ops, "sale", "sale_date", &overlay);
    // Only the first line's share is taken out: f loses its 400 and the client goes from -1000 to
    // -600, while the second line keeps its 600 in g.
    merge_pending_rows({{{"id", "u2-0"}}}, ops, "payment", "payment_date", &overlay);
  }
  EXPECT_EQ(lookup_fund_delta(overlay, "f", false), 0);
  EXPECT_EQ(lookup_fund_delta(overlay, "g", false), 600);
  EXPECT_EQ(lookup_client_delta(overlay, "c", false), -600);

  // A row the page wrote locally is not on the server: the create still counts.
  PendingOverlay local = compute_pending_op_effects(ops);
  merge_pending_rows({{{"id", "100"}, {"client_uuid", "u1"}, {"local_pending", 1}}}, ops, "sale", "sale_date", &local);
  EXPECT_EQ(lookup_fund_delta(local, "f", false), 1400);
}

}  // namespace
}  // namespace kesto::offline::projections
