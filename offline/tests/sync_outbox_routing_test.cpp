// How queued jobs become requests: paths and methods of every job type,
// ids, bodies, amounts and aliases.

#include <gtest/gtest.h>

#include "kesto/offline/sync/outbox_routing.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;

// Checks how route_outbox_job turns a stored job into a request: path, URL, method, mutation id
// and adjusted body. make_job() builds a job with the fixed id 57, which shows up wherever the job
// id stands in for a missing mutation id, and route() passes it to the router with one base
// address; nothing is sent or stored. An empty result means that the job cannot be routed. The
// later tests follow amounts through rounding and the totals that depend on it, and local ids
// through their aliases.
OutboxJob make_job(std::string type, json payload, std::optional<std::string> entity = std::nullopt) {
  OutboxJob job;
  job.id = 57;
  job.type = std::move(type);
  job.payload = std::move(payload);
  job.entity_id = std::move(entity);
  return job;
}

std::optional<RoutedRequest> route(const OutboxJob& job, const AliasMap& aliases = {}, std::optional<std::uint8_t> s = 2) {
  // The base address ends in two slashes, so the URL check in the path table also shows that they
  // are trimmed before the path is joined.
  return route_outbox_job(job, "http://h/api//", aliases, s);
}

TEST(OutboxRouting, EveryTypeHasItsPathAndMethod) {
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"sale", "/sales/", "POST"},
      {"sale_edit", "/sales/9/edit_sale/", "POST"},
      {"sale_cancel", "/sales/9/cancel/", "POST"},
      {"sale_note_edit", "/sales/9/update_note/", "POST"},
      {"sale_return", "/sales/returns/", "POST"},
      {"sale_return_edit", "/sales/returns/9/", "PATCH"},
      {"sale_return_cancel", "/sales/returns/9/cancel/", "POST"},
      {"payment", "/payments/", "POST"},
      {"payment_edit", "/payments/9/", "PATCH"},
      {"payment_cancel", "/payments/9/cancel/", "POST"},
      {"payment_note_edit", "/payments/9/update_note/", "POST"},
      {"payment_mixed", "/payments/mixed/", "POST"},
      {"supplier_payment", "/payments/supplier-payments/", "POST"},
      {"supplier_payment_edit", "/payments/supplier-payments/9/", "PATCH"},
      {"supplier_payment_cancel", "/payments/supplier-payments/9/cancel/", "POST"},
      {"supplier_payment_mixed", "/payments/supplier-payments/mixed/", "POST"},
      {"expense", "/expenses/", "POST"},
      {"expense_edit", "/expenses/9/", "PATCH"},
      {"expense_cancel", "/expenses/9/cancel/", "POST"},
      {"expense_category", "/expenses/categories/", "POST"},
      {"expense_category_edit", "/expenses/categories/9/", "PATCH"},
      {"client", "/clients/", "POST"},
      {"client_edit", "/clients/9/", "PATCH"},
      {"client_price_set", "/clients/9/prices/set/", "POST"},
      {"client_price_delete", "/clients/9/prices/delete/", "POST"},
      {"supplier", "/suppliers/", "POST"},
      {"supplier_edit", "/suppliers/9/", "PATCH"},
      {"product", "/products/", "POST"},
      {"product_edit", "/products/9/", "PATCH"},
      {"product_category", "/products/categories/", "POST"},
      {"product_category_edit", "/products/categories/9/", "PATCH"},
      {"fund", "/funds/", "POST"},
      {"fund_edit", "/funds/9/", "PATCH"},
      {"fund_transfer", "/funds/transfers/", "POST"},
      {"fund_transfer_cancel", "/funds/transfers/9/cancel/", "POST"},
      {"fund_deposit", "/funds/deposits/", "POST"},
      {"fund_deposit_cancel", "/funds/deposits/9/cancel/", "POST"},
      {"purchase", "/purchases/", "POST"},
      {"purchase_edit", "/purchases/9/", "PATCH"},
      {"purchase_cancel", "/purchases/9/cancel/", "POST"},
      {"purchase_return", "/purchases/returns/", "POST"},
      {"purchase_return_edit", "/purchases/returns/9/", "PATCH"},
      {"purchase_return_cancel", "/purchases/returns/9/cancel/", "POST"},
      {"stock_movement", "/inventory/movements/", "POST"},
      {"stock_transfer", "/inventory/transfers/", "POST"},
      {"inventory_transfer", "/inventory/transfers/", "POST"},
      {"stock_transfer_cancel", "/inventory/transfers/9/cancel/", "POST"},
      {"shift_open", "/shifts/", "POST"},
      {"shift_close", "/shifts/s1/close/", "POST"},
      {"cash_movement", "/shifts/s1/cash-movements/", "POST"},
      {"stocktake", "/inventory/stocktakes/", "POST"},
      {"journal_entry", "/accounting/entries/", "POST"},
      {"cheque", "/cheques/", "POST"},
      {"cheque_edit", "/cheques/9/", "PATCH"},
      {"cheque_clear", "/cheques/9/clear/", "POST"},
      {"cheque_bounce", "/cheques/9/bounce/", "POST"},
      {"cheque_endorse", "/cheques/9/endorse/", "POST"},
      {"note_create", "/notes/", "POST"},
      {"note_delete", "/notes/9/remove/", "POST"},
      {"attendance_check_in", "/hr/attendance/check_in/", "POST"},
      {"attendance_check_out", "/hr/attendance/check_out/", "POST"},
  };
  EXPECT_EQ(cases.size(), 61u);  // the 60 types and the older name of one
  for (const auto& [type, path, method] : cases) {
    // Every job carries both an entity id and a shift, so one loop serves all shapes of path:
    // creates use neither, edits and cancels put in 9, and shift_close and cash_movement put in
    // s1.
    const auto routed = route(make_job(type, {{"shift", "s1"}}, "9"));
    ASSERT_TRUE(routed) << type;
    EXPECT_EQ(routed->path, path) << type;
    EXPECT_EQ(routed->url, std::string("http://h/api") + path) << type;
    EXPECT_EQ(routed->method, method) << type;
  }
}

TEST(OutboxRouting, JobsThatCannotBeRouted) {
  // Types are matched by exact letter case. A payload entity_id that is present but null decides
  // the matter, so the id 5 beside it is not tried. The ids "." and ".." are refused because as
  // path segments they have a meaning of their own and would change which path is asked for.
  const std::vector<std::pair<const char*, OutboxJob>> cases = {
      {"unknown type", make_job("refund", json::object(), "9")},
      {"type in another case", make_job("Sale", json::object())},
      {"no id", make_job("sale_cancel", json::object())},
      {"entity_id null decides", make_job("sale_cancel", {{"entity_id", nullptr}, {"id", 5}})},
      {"dot id", make_job("sale_cancel", json::object(), ".")},
      {"dot-dot id", make_job("payment_cancel", {{"id", ".."}})},
      {"close without shift", make_job("shift_close", {{"counted_cash", 1}})},
      {"movement with payload not object", make_job("cash_movement", json::array())},
  };
  for (const auto& [name, job] : cases) EXPECT_FALSE(route(job)) << name;
}

TEST(OutboxRouting, IdsMethodsAndMutationIds) {
  auto cancel = make_job("sale_cancel", {{"entity_id", "offline-7"}, {"note", "x"}}, "offline-7");
  auto routed = route(cancel, {{"offline-7", "812"}});
  EXPECT_EQ(routed->path, "/sales/812/cancel/");
  // The alias goes into the path, and a cancel's body no longer repeats the entity_id.
  EXPECT_EQ(routed->payload, (json{{"note", "x"}}));
  // Space and slash are escaped, so an id stays one path segment: without that, "a b/c" would add
  // a level to the path.
  EXPECT_EQ(route(make_job("sale_cancel", {}, "a b/c"))->path, "/sales/a%20b%2Fc/cancel/");

  auto sale = make_job("sale", json::object());
  sale.http_method = " patch ";
  // A stored method is trimmed and upper-cased before it is compared. PATCH replaces the default
  // here, while GET on a create and DELETE on an edit fall back to the method of the type.
  EXPECT_EQ(route(sale)->method, "PATCH");
  sale.http_method = "GET";
  EXPECT_EQ(route(sale)->method, "POST");
  auto edit = make_job("expense_edit", json::object(), "1");
  edit.http_method = "DELETE";
  EXPECT_EQ(route(edit)->method, "PATCH");

  EXPECT_EQ(route(make_job("sale", {{"edit_client_uuid", "E1"}}))->mutation_id, "E1");
  EXPECT_EQ(route(make_job("sale", json::object()))->mutation_id, "57");
  auto with_uuid = make_job("sale", {{"client_uuid", "P"}, {"expected_updated_at", "  t1 "}});
  with_uuid.client_uuid = "J";
  // The job's own client_uuid goes before the one in the payload. With neither of them, nor an
  // edit_client_uuid, the job id is used, as "57" above.
  EXPECT_EQ(route(with_uuid)->mutation_id, "J");
  EXPECT_EQ(route(with_uuid)->expected_updated_at, "t1");
}

TEST(OutboxRouting, BodyAdjustments) {
  const auto sale_edit = route(make_job("sale_edit", {{"local_replacement_id", "x"}, {"entity_id", "9"}}));
  // The local replacement id is dropped, and the job id fills the missing edit_client_uuid. Unlike
  // a cancel, a sale edit keeps its entity_id in the body.
  EXPECT_EQ(sale_edit->payload, (json{{"edit_client_uuid", "57"}, {"entity_id", "9"}}));
  const auto kept = route(make_job("sale_edit", {{"edit_client_uuid", nullptr}, {"id", 3}}));
  // The key is present, so its null is kept: only an absent edit_client_uuid is filled in.
  EXPECT_EQ(kept->payload, (json{{"edit_client_uuid", nullptr}, {"id", 3}}));
  EXPECT_EQ(route(make_job("cheque_clear", {{"entity_id", "9"}}))->payload, (json{{"entity_id", "9"}}));
  // A payload that is not an object gives way to an empty one before the flag is added.
  EXPECT_EQ(route(make_job("shift_open", json::array()))->payload, (json{{"recorded_on_device", true}}));

  const auto close = route(make_job("shift_close", {{"shift", "offline-3"}, {"counted_cash", "150.456"}, {"other", 1}}),
                           {{"offline-3", "41"}});
  EXPECT_EQ(close->path, "/shifts/41/close/");
  // The body of a close is built from chosen fields: "other" is dropped, the shift moves into the
  // path, the cash is rounded from 150.456 to 150.46, and the note gets an empty default.
  EXPECT_EQ(close->payload, (json{{"counted_cash", "150.46"}, {"close_note", ""}, {"held_ack", true},
                                  {"recorded_on_device", true}}));
  const auto movement = route(make_job("cash_movement", {{"shift_id", 4}, {"amount", 5}, {"client_uuid", "c"}, {"x", 1}}));
  EXPECT_EQ(movement->payload, (json{{"amount", 5}, {"note", ""}, {"client_uuid", "c"}}));
}

TEST(OutboxRouting, DecimalNormalisation) {
  // Columns are value, decimals, expected text and whether the value counts as changed. Halves
  // round away from zero (-2.345 gives -2.35), and a result of zero loses its minus sign. "7.000"
  // with two decimals does not count as changed although its text differs, while "7.0000" does.
  // Blank, boolean, null, malformed and very large values give no result.
  const std::vector<std::tuple<json, int, std::optional<std::string>, bool>> cases = {
      {"7.000", 2, "7.00", false},  {"7.5", 2, "7.50", false},   {"7.0000", 2, "7.00", true},
      {12.5, 2, "12.50", false},    {"1e3", 2, "1000.00", true}, {"-0.001", 2, "0.00", true},
      {" 3.14159 ", 2, "3.14", true}, {"0.5e1", 0, "5", true},   {"1.5e-3", 0, "0", true},
      {"0.00001", 1, "0.0", true},  {"-2.345", 2, "-2.35", true}, {"abc", 2, std::nullopt, false},
      {"", 2, std::nullopt, false}, {true, 2, std::nullopt, false}, {nullptr, 2, std::nullopt, false},
      {"1e31", 2, std::nullopt, false}, {"1e", 2, std::nullopt, false}, {".", 2, std::nullopt, false},
      {"99999999999999999999999999999999999999999", 2, std::nullopt, false},
  };
  for (const auto& [value, d, text, changed] : cases) {
    const auto normalized = normalize_decimal_value(value, d);
    ASSERT_EQ(normalized.has_value(), text.has_value()) << value.dump();
    if (!normalized) continue;
    EXPECT_EQ(normalized->text, *text) << value.dump();
    EXPECT_EQ(normalized->changed, changed) << value.dump();
  }
  // The digits are padded with zeros up to the decimals: 5 with three decimals becomes 0.005, and
  // the sign goes in front.
  EXPECT_EQ(format_scaled_amount(-5, 3), "-0.005");
  EXPECT_EQ(format_scaled_amount(0, 0), "0");
}

TEST(OutboxRouting, CurrencyDecimals) {
  EXPECT_EQ(currency_decimals(" kwd ", 2), 3);
  EXPECT_EQ(currency_decimals("IQD", 2), 0);
  // A code that is not known gives 2 whatever the fallback says. The fallback serves only a
  // missing or blank code, and 7 is not accepted as one, so the next line gives 2 as well.
  EXPECT_EQ(currency_decimals("XYZ", 3), 2);
  EXPECT_EQ(currency_decimals(std::nullopt, 7), 2);
  EXPECT_EQ(currency_decimals("  ", 0), 0);
}

TEST(OutboxRouting, AmountRulesAndReconciliations) {
  auto kwd = route(make_job("expense", {{"currency_code", "kwd"}, {"amount", "12.3456"}, {"base_amount", "1.005"}}));
  EXPECT_EQ(kwd->payload["amount"], "12.346");
  // The base amount does not follow the job's currency: it keeps two decimals, from 1.005 to 1.01,
  // where the amount in KWD keeps three.
  EXPECT_EQ(kwd->payload["base_amount"], "1.01");
  EXPECT_EQ(route(make_job("payment", {{"currency_code", "IQD"}, {"amount", 1500.5}}))->payload["amount"], "1501");

  json items = json::array({{{"total_price", "3.333"}}, {{"total_price", "3.333"}}, {{"total_price", "3.333"}}});
  auto sale = route(make_job("sale", {{"amount", "10.00"}, {"items", items}}));
  EXPECT_EQ(sale->payload["items"][0]["total_price"], "3.33");
  // Three lines of 3.333 become 3.33 each and add up to 9.99, so 0.01 is recorded to reach the
  // amount of 10.00.
  EXPECT_EQ(sale->payload["rounding"], "0.01");
  auto far = route(make_job("sale", {{"amount", "10.50"}, {"items", items}}));
  // Here the gap is 10.50 - 9.99 = 0.51, too large to come from rounding three lines, so none is
  // recorded.
  EXPECT_FALSE(far->payload.contains("rounding"));
  auto untouched = route(make_job("sale", {{"amount", "10.00"}, {"items", json::array({{{"total_price", "3.33"}}})}}));
  // The only line already has two decimals and is not changed, so no rounding is added although
  // the sums differ.
  EXPECT_FALSE(untouched->payload.contains("rounding"));

  auto ret = route(make_job("sale_return", {{"total_amount", "10.00"},
                                            {"items", json::array({{{"total_price", "5.005"}}, {{"total_price", "5.005"}}})}}));
  EXPECT_EQ(ret->payload["items"][1]["total_price"], "5.01");
  // A return has its total replaced rather than a rounding added: two lines of 5.005 become 5.01
  // each, which makes 10.02.
  EXPECT_EQ(ret->payload["total_amount"], "10.02");

  auto product = route(make_job("product", {{"purchase_price", "1.2345"}, {"sale_price", "2.0004"}, {"price_currency", "JOD"}}),
                       {}, 3);
  EXPECT_EQ(product->payload["purchase_price"], "1.235");
  EXPECT_EQ(product->payload["sale_price"], "2.000");
  auto transfer = route(make_job("fund_transfer", {{"amount", "1e1"}, {"dest_amount", "5.5555"}, {"dest_currency_code", "YER"}}));
  EXPECT_EQ(transfer->payload["amount"], "10.00");
  // Each side of a transfer follows its own currency: YER has no decimals, so 5.5555 becomes 6,
  // while "1e1" is written out as 10.00.
  EXPECT_EQ(transfer->payload["dest_amount"], "6");
  auto fund = route(make_job("fund", {{"amount", "1.23456"}}));
  // The amount of a fund is not rounded: all five decimals go out.
  EXPECT_EQ(fund->payload["amount"], "1.23456");
}

TEST(OutboxRouting, AliasesReplaceLocalIdsButNotEqualNumbers) {
  json payload = {{"id", "offline-1"}, {"client", "offline-1"}, {"items", json::array({{{"id", "offline-1"}}})}};
  auto routed = route(make_job("sale", payload), {{"offline-1", "77"}});
  // The top-level id is the sale's own and stays local. The same text under another key or inside
  // an item is a reference and is replaced.
  EXPECT_EQ(routed->payload["id"], "offline-1");
  EXPECT_EQ(routed->payload["client"], "77");
  EXPECT_EQ(routed->payload["items"][0]["id"], "77");

  // A server id of the same form as a quantity only replaces the id fields.
  auto numeric = route(make_job("sale_cancel", {{"qty", 3}, {"client", "3"}}, "3"), {{"3", "90"}});
  EXPECT_EQ(numeric->path, "/sales/90/cancel/");
  EXPECT_EQ(numeric->payload, (json{{"qty", 3}, {"client", "3"}}));

  json deep = "offline-1";
  for (int i = 0; i < 7; ++i) deep = json{{"x", deep}};
  json copy = deep;
  // Seven levels down is out of reach, so nothing is replaced and the result says so.
  EXPECT_FALSE(replace_local_id(copy, "offline-1", "77"));
  json number = {{"a", 15}};
  // Called directly, the replacement also matches a number by its text and leaves a string in its
  // place. The care taken with the alias of "3" above therefore does not come from this function.
  EXPECT_TRUE(replace_local_id(number, "15", "77"));
  EXPECT_EQ(number["a"], "77");
}

TEST(OutboxRouting, AnEmptyOrBlankServerIdIsNoAlias) {
  for (const char* blank : {"", "   ", "\t\n"}) {
    const AliasMap aliases = {{"offline-x", blank}};
    // The job goes as if the local id had no alias: never with an empty segment.
    const auto cancel = route(make_job("sale_cancel", json::object(), "offline-x"), aliases);
    ASSERT_TRUE(cancel) << '[' << blank << ']';
    EXPECT_EQ(cancel->path, "/sales/offline-x/cancel/");
    const auto sale = route(make_job("sale", {{"client", "offline-x"}}), aliases);
    // The body follows the same rule as the path: a blank alias must not wipe out the reference to
    // the client.
    EXPECT_EQ(sale->payload["client"], "offline-x");
  }
  // An empty id of its own is no path segment: the job cannot be routed.
  EXPECT_FALSE(route(make_job("sale_cancel", {{"id", ""}})));
}

}  // namespace
}  // namespace kesto::offline::sync
