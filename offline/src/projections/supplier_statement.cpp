#include "kesto/offline/projections/supplier_statement.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <tuple>
#include <vector>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/json_text.hpp"
#include "kesto/offline/projections/overlaid_rows.hpp"
#include "kesto/offline/projections/payment_splits.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "kesto/offline/projections/row_helpers.hpp"
#include "statement_lines.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

std::unexpected<std::string> overflow() { return fail(std::string(kSupplierStatementOverflow)); }

struct Line {
  Int128 debit = 0;
  Int128 credit = 0;
  Int128 effect = 0;
  ObjectMembers object;  // until the line is made
  std::int64_t time_key = 0;
  std::string date;
  std::size_t source = 0;  // its table's position in kSources
  std::int64_t place = 0;  // its place in its table's list
  ObjectText text;         // the object's text, its balance written when it is listed
};

struct Source {
  std::string_view table;
  std::string_view key;
  std::string_view date_key;
};

constexpr std::array<Source, 3> kSources = {{
    {"purchases", "purchase", "purchase_date"},
    {"supplier_payments", "supplier_payment", "payment_date"},
    {"purchase_returns", "purchase_return", "return_date"},
}};

// The columns the statement reads from the supplier's documents (and those
// by which the outbox names and flags a row).
constexpr std::array<std::string_view, 30> kDocumentColumns = {
    "amount",          "clearing_info",  "clearing_payer_name", "client_uuid",  "created_at",
    "customer_paid_via", "discount",     "id",                  "invoice_number", "is_cancelled",
    "is_deleted",      "is_pending_sync", "is_reversal",        "local_pending", "note",
    "notes",           "paid_bank",      "paid_cash",           "payment_date",  "payment_method",
    "payment_type",    "purchase_date",  "reason",              "reference_number", "return_date",
    "return_serial",   "serial",         "supplier",            "sync_status",   "total_amount",
};

Int128 cents(const ProjectionRow& row, std::string_view key) { return json_amount_cents(member(row, key)); }

// The members every kind of line has.
Line start_line(const ProjectionRow& row, std::string_view type, std::string_view label, std::string date) {
  ObjectMembers object = detail::statement_line_members(row, type, label, date);
  const std::int64_t time_key = core::parse_timestamp_micros(date);
  return {0, 0, 0, std::move(object), time_key, std::move(date), 0, 0};
}

Line purchase_line(const ProjectionRow& row) {
  Line line = start_line(row, "purchase", "فاتورة شراء", row_text_first_of(row, {"purchase_date", "created_at"}, ""));
  const Int128 amount = cents(row, "amount");
  const std::string type = row_text_first_of(row, {"payment_type"}, "credit");
  // Only a cash or bank purchase is paid in full; any other one by its paid parts.
  line.debit = split_purchase_payment(row).credit;
  line.effect = line.debit;
  line.object.set("amount", cents_to_f64(amount));
  line.object.set("payment_type", type);
  line.object.set("notes", row_text_first_of(row, {"note", "notes"}, ""));
  line.object.set("reference_number", row_text_first_of(row, {"serial", "invoice_number"}, ""));
  line.object.set("is_affecting_balance", line.debit > 0);
  return line;
}

json clearing_info(const ProjectionRow& row, std::string_view method) {
  if (auto info = json_value_or_parsed_text(member(row, "clearing_info"))) return *info;
  if (method != "clearing") return nullptr;
  if (!json_value_text(member(row, "clearing_payer_name")) && !json_value_text(member(row, "customer_paid_via"))) {
    return nullptr;
  }
  const auto value_of = [&row](std::string_view key) {
    const json* value = member(row, key);
    return value != nullptr ? *value : json(nullptr);
  };
  return {{"is_clearing", true},
          {"payer_name", value_of("clearing_payer_name")},
          {"customer_paid_via", value_of("customer_paid_via")}};
}

Result<Line> payment_line(const ProjectionRow& row) {
  const std::string method = row_text_first_of(row, {"payment_method"}, "cash");
  Line line = start_line(row, "payment", method == "clearing" ? "دفعة مقاصة" : "سند صرف",
                         row_text_first_of(row, {"payment_date", "created_at"}, ""));
  const Int128 amount = cents(row, "amount");
  const Int128 discount = cents(row, "discount");
  const auto credit = core::checked_add(amount, discount);
  if (!credit) return overflow();
  const auto effect = core::checked_neg(*credit);
  if (!effect) return overflow();
  line.credit = *credit;
  line.effect = *effect;
  line.object.set("amount", cents_to_f64(amount));
  line.object.set("discount", cents_to_f64(discount));
  line.object.set("payment_type", method);
  line.object.set("clearing_info", clearing_info(row, method));
  line.object.set("notes", row_text_first_of(row, {"notes", "note"}, ""));
  line.object.set("reference_number", row_text_first_of(row, {"serial", "reference_number"}, ""));
  line.object.set("is_affecting_balance", true);
  return line;
}

Result<Line> return_line(const ProjectionRow& row) {
  Line line = start_line(row, "purchase_return", "مرتجع شراء", row_text_first_of(row, {"return_date", "created_at"}, ""));
  const Int128 amount = cents(row, row.contains("total_amount") ? "total_amount" : "amount");
  const auto effect = core::checked_neg(amount);
  if (!effect) return overflow();
  line.credit = amount;
  line.effect = *effect;
  line.object.set("amount", cents_to_f64(amount));
  line.object.set("notes", row_text_first_of(row, {"reason", "note"}, ""));
  line.object.set("reference_number", row_text_first_of(row, {"serial", "return_serial"}, ""));
  line.object.set("is_affecting_balance", true);
  return line;
}

// The line's text, its debit, credit and effect written in and its balance
// held for the listing.
constexpr std::array<std::string_view, 1> kLateMembers = {"balance_after"};
void finish_line(Line& line, TextStore& texts) {
  line.object.set("debit", cents_to_f64(line.debit));
  line.object.set("credit", cents_to_f64(line.credit));
  line.object.set("effect", cents_to_f64(line.effect));
  line.text = ObjectText(line.object, kLateMembers, texts);
  line.object = ObjectMembers();
}

// The outbox operations that can list a document here or move a
// supplier's balance: those of the supplier, its purchases, payments and
// returns, and the sales and client payments settled by clearing with a
// supplier.
constexpr std::array<std::string_view, 21> kSupplierOpTypes = {
    "supplier_edit",          "purchase",               "purchase_edit",        "purchase_cancel",
    "purchase_return",        "purchase_return_edit",   "purchase_return_cancel", "supplier_payment",
    "supplier_payment_edit",  "supplier_payment_cancel", "supplier_payment_mixed", "sale",
    "sale_edit",              "sale_cancel",            "sale_note_edit",       "payment",
    "payment_edit",           "payment_cancel",         "payment_note_edit",    "client_payment",
    "payment_mixed",
};

constexpr std::array<std::string_view, 3> kListedWords = {"purchase", "supplier_payment", "purchase_return"};

// The statement over `ops`, on a copy of their overlay; none when a row it
// reads has one of the `foreign` keys (see party_pending_ops).
Result<std::optional<std::string>> statement_text(ReadSnapshot& snapshot, const SupplierStatementRequest& request,
                                                  const SharedOutboxOps& ops, PendingOverlay overlay,
                                                  const RowKeys& foreign) {

  std::optional<ProjectionRow> supplier;
  auto suppliers_exist = sqlite_table_exists(snapshot, "suppliers");
  if (!suppliers_exist) return std::unexpected(std::move(suppliers_exist.error()));
  if (*suppliers_exist) {
    auto rows = run_kept_projection_query(snapshot, "SELECT * FROM \"suppliers\" WHERE id = ?1 LIMIT 1", request.supplier_id);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto edited = apply_pending_edits(overlay, std::move(*rows), "supplier", false);
    if (!edited.empty()) supplier = std::move(edited.front());
  }

  // The lines in date order, each table's in the order of its list
  // (creates, then mirror rows as read).
  constexpr std::array<Result<Line> (*)(const ProjectionRow&), 3> kLines = {
      [](const ProjectionRow& row) -> Result<Line> { return purchase_line(row); }, payment_line, return_line};
  TextStore texts;         // the lines' texts
  std::deque<Line> lines;  // no spare room for a party's every document
  bool met = false;
  for (std::size_t i = 0; i < kSources.size(); ++i) {
    // The supplier may be stored as its id text or as the integer it names.
    auto read = for_each_overlaid_row(
        snapshot, overlay, ops, {kSources[i].table, kSources[i].key, kSources[i].date_key}, "(supplier = ?1 OR supplier = ?2)",
        request.supplier_id, kDocumentColumns, [&](const ProjectionRow& row, std::int64_t place, bool) -> Status {
          met = met || row_has_key_of(row, foreign);
          if (!row_supplier_is(request.supplier_id, row)) return {};
          auto line = kLines[i](row);
          if (!line) return std::unexpected(std::move(line.error()));
          line->source = i;
          line->place = place;
          finish_line(*line, texts);
          lines.push_back(std::move(*line));
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  if (met) return std::nullopt;
  // Sorted by reference: a line is many times the size of a pointer.
  std::vector<const Line*> order;
  order.reserve(lines.size());
  for (const auto& line : lines) order.push_back(&line);
  std::ranges::sort(order, [](const Line* a, const Line* b) {
    return std::tie(a->time_key, a->source, a->place) < std::tie(b->time_key, b->source, b->place);
  });

  const auto current = core::checked_add(
      supplier ? cents(*supplier, "balance") : 0,
      lookup_supplier_delta(overlay, request.supplier_id, request.base_includes_pending_creates));
  if (!current) return overflow();
  const auto start = date_prefix_of(request.start_date);
  const auto end = date_prefix_of(request.end_date);
  // Newest first, each line's balance the one after it.
  std::vector<Int128> balances;
  balances.reserve(order.size());
  Int128 running = *current;
  Int128 total_debit = 0;
  Int128 total_credit = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Line& line = **it;
    balances.push_back(running);
    const auto before = core::checked_sub(running, line.effect);
    if (!before) return overflow();
    running = *before;
    if (!date_in_range(std::string_view(line.date), start, end)) continue;
    const auto debit = core::checked_add(total_debit, line.debit);
    const auto credit = core::checked_add(total_credit, line.credit);
    if (!debit || !credit) return overflow();
    total_debit = *debit;
    total_credit = *credit;
  }

  const auto text_of = [&supplier](std::string_view key) { return supplier ? row_text(*supplier, key) : std::string(); };
  json answer = json::object();
  answer["supplier_id"] = request.supplier_id;
  answer["supplier_name"] = text_of("supplier_name");
  answer["contact_person"] = text_of("contact_person");
  answer["phone"] = text_of("phone");
  answer["current_balance"] = cents_to_f64(*current);
  answer["total_debit"] = cents_to_f64(total_debit);
  answer["total_credit"] = cents_to_f64(total_credit);
  answer["transactions"] = nullptr;
  answer["offline_estimate"] = true;

  // The period's lines, newest first, written into the answer one by one.
  constexpr std::array<std::string_view, 1> kListed = {"transactions"};
  const ObjectText head(answer, kListed, texts);
  // Room for the whole answer at once: pages of it not written are never touched.
  std::size_t room = head.size() + 2;
  for (const auto& line : lines) room += line.text.size() + kMaxNumberText + 1;
  std::string text;
  text.reserve(room);
  JsonTextWriter writer(text);
  head.append_to(text, texts, [&](std::size_t, std::string& out) {
    out.push_back('[');
    bool first = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Line& line = *order[order.size() - 1 - i];
      if (!date_in_range(std::string_view(line.date), start, end)) continue;
      if (!first) out.push_back(',');
      first = false;
      line.text.append_to(out, texts, [&](std::size_t, std::string&) { writer.write(cents_to_f64(balances[i])); });
    }
    out.push_back(']');
  });
  return text;
}

}  // namespace

Result<std::string> local_supplier_statement_text(ReadSnapshot& snapshot, const SupplierStatementRequest& request) {
  return party_statement_text(
      snapshot, {kSupplierOpTypes, "suppliers"}, "supplier", request.supplier_id, kListedWords,
      &OverlayDeltas::suppliers, [&](const SharedOutboxOps& ops, const PendingOverlay& overlay, const RowKeys& foreign) {
        return statement_text(snapshot, request, ops, overlay, foreign);
      });
}

Result<std::string> local_supplier_statement_text(const std::filesystem::path& database_path,
                                                  const SupplierStatementRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_supplier_statement_text(*snapshot, request);
}

Result<json> local_supplier_statement(ReadSnapshot& snapshot, const SupplierStatementRequest& request) {
  auto text = local_supplier_statement_text(snapshot, request);
  if (!text) return std::unexpected(std::move(text.error()));
  return json::parse(*text);
}

Result<json> local_supplier_statement(const std::filesystem::path& database_path,
                                      const SupplierStatementRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_supplier_statement(*snapshot, request);
}

}  // namespace kesto::offline::projections
