/*
 * Describes the eight kinds of operation that make up the feed, each with its SQL, column lists
 * and two row readers. The sort reader takes just date, method and cancelled flag from a row; the
 * entry reader starts from the same values and adds the texts to search and, on request, the JSON
 * item to display. Both therefore agree on date and method for a given row. feed_sections holds
 * the finished table, and feed_section_sql builds queries from its parts.
 */
#include "feed_sections.hpp"

#include "kesto/core/decimal.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/core/time.hpp"

namespace kesto::offline::projections::detail {
namespace {

using core::str_cat;
using nlohmann::json;

// Keeps the key in the item with a null value when the row has no text for it.
json text_or_null(const json& row, std::string_view key) {
  auto text = json_value_text(member(row, key));
  return text ? json(std::move(*text)) : json(nullptr);
}

// Every method other than cash and credit gets the bank label, "mixed" and "clearing" included.
// The items also carry the raw word in paymentMethodRaw, so the exact method is not lost.
std::string_view method_label(std::string_view method) {
  if (method == "cash") return "نقدي";
  if (method == "credit") return "آجل";
  return "بنكي";
}

// An absent fund or an id that is not in the map gives an empty name, unlike named_fund, which
// falls back to a general word.
std::string fund_name_of(const json& row, const IdNameMap& fund_names) {
  const auto fund = json_value_text(member(row, "fund"));
  if (!fund) return {};
  const auto found = fund_names.find(*fund);
  return found == fund_names.end() ? std::string() : found->second;
}

std::string money_text(Int128 cents) { return core::decimal_to_string(cents, 2); }

// The members every item carries: id, client_uuid, serial (for all but
// sales), the flags and created_by_name.
json common_item(const json& row, bool with_serial) {
  json item = json::object();
  // The id is always a text, empty when the row has none, whereas client_uuid and serial may be
  // null.
  item["id"] = json_value_text(member(row, "id")).value_or("");
  item["client_uuid"] = text_or_null(row, "client_uuid");
  if (with_serial) item["serial"] = text_or_null(row, "serial");
  item["is_cancelled"] = json_value_truthy(member(row, "is_cancelled"));
  item["is_pending_sync"] = json_value_truthy(member(row, "is_pending_sync"));
  // The key is left out, not set to null, when the row has no sync status text.
  if (const json* status = member(row, "sync_status"); status != nullptr && status->is_string()) {
    item["sync_status"] = *status;
  }
  item["created_by_name"] = "";
  return item;
}

OperationFeedEntry finish(const json& row, json item, std::string date, std::string method, std::string counterparty, std::string note,
                          std::string internal_note, std::string recipient, std::string amount) {
  OperationFeedEntry entry;
  // The date must be parsed before it is moved into the entry a few lines below; after the move
  // the parameter no longer holds it.
  entry.time_key = core::parse_timestamp_micros(date);
  // The flag comes from the row and not from the item, because the item may not have been built.
  entry.is_cancelled = json_value_truthy(member(row, "is_cancelled"));
  entry.date = std::move(date);
  entry.method = std::move(method);
  entry.counterparty = std::move(counterparty);
  entry.note = std::move(note);
  entry.internal_note = std::move(internal_note);
  entry.recipient = std::move(recipient);
  entry.amount = std::move(amount);
  entry.item = std::move(item);
  return entry;
}

// The present key of `first` (whatever its value), else `second`.
const json* present_or(const json& row, std::string_view first, std::string_view second) {
  // The second key is read only when the first is absent from the row. With total_amount present,
  // amount is not looked at, even if the first value turns out to be unusable.
  const json* value = member(row, first);
  return value != nullptr ? value : member(row, second);
}

// Date keys are given in order of preference, so the operation's own date goes before created_at.
// The result's date stays empty when the row has none of them.
SortFields sort_fields(const json& row, std::initializer_list<std::string_view> date_keys, std::string method) {
  return {row_text_first_of(row, date_keys, ""), std::move(method), json_value_truthy(member(row, "is_cancelled"))};
}

// The sort readers are also the first step of the entry readers. A changed default here thus
// changes the order, the method filter and the displayed item together.
SortFields sale_sort(const json& row) {
  return sort_fields(row, {"sale_date", "created_at"}, row_text_first_of(row, {"payment_type"}, "cash"));
}
SortFields sale_return_sort(const json& row) {
  return sort_fields(row, {"return_date", "created_at"}, row_text_first_of(row, {"refund_method"}, "cash"));
}
// A purchase return names no method of its own, so "credit" is fixed here and repeated in its
// entry.
SortFields purchase_return_sort(const json& row) { return sort_fields(row, {"return_date", "created_at"}, "credit"); }
SortFields client_payment_sort(const json& row) {
  return sort_fields(row, {"payment_date", "created_at"}, row_text_first_of(row, {"payment_method"}, "cash"));
}
// A purchase without a payment type counts as credit, while a sale without one counts as cash.
SortFields purchase_sort(const json& row) {
  return sort_fields(row, {"purchase_date", "created_at"}, row_text_first_of(row, {"payment_type"}, "credit"));
}
SortFields supplier_payment_sort(const json& row) {
  return sort_fields(row, {"payment_date", "created_at"}, row_text_first_of(row, {"payment_method"}, "cash"));
}
// Expenses have no separate operation date and no method to read: created_at and "cash" stand for
// them.
SortFields expense_sort(const json& row) {
  return {row_text(row, "created_at"), "cash", json_value_truthy(member(row, "is_cancelled"))};
}
// "transfer" is a method of its own, so filtering by cash does not bring up transfers.
SortFields fund_transfer_sort(const json& row) {
  return {row_text(row, "created_at"), "transfer", json_value_truthy(member(row, "is_cancelled"))};
}

// Without with_item the JSON stays null and its cost is saved, but the entry still has all the
// fields that operation_entry_matches tests. Texts are therefore read before the condition, and
// only the item's own keys are set inside it.
OperationFeedEntry sale_entry(const json& row, const IdNameMap& funds, bool with_item) {
  const SortFields sort = sale_sort(row);
  const std::string& method = sort.method;
  // The name is looked for in the purchaser, then in the row's client_name, then in the joined
  // client table; the last resort is the label for a cash customer.
  const std::string counterparty =
      row_text_first_of(row, {"purchaser", "client_name", "_joined_client_name"}, "زبون نقدي");
  const std::string amount = money_text(json_amount_cents(member(row, "amount")));
  const Int128 discount = json_amount_cents(member(row, "discount"));
  const std::string note = row_text(row, "note");
  const std::string internal_note = row_text(row, "internal_note");
  // The purchaser is also passed on as recipient, so a search can find it there as well.
  const std::string recipient = row_text(row, "purchaser");
  const std::string& date = sort.date;
  // A sale not carrying a serial key shows its local receipt number instead. That is why
  // common_item is called without the serial here and the key is set by hand.
  auto serial = json_value_text(present_or(row, "serial", "local_receipt_number"));
  json item;
  if (with_item) {
    item = common_item(row, false);
    item["serial"] = serial ? json(std::move(*serial)) : json(nullptr);
    item["type"] = "sale";
    item["typeLabel"] = "فاتورة بيع";
    item["direction"] = "in";
    item["counterparty"] = counterparty;
    item["counterpartyKind"] = "client";
    item["amount"] = amount;
    // A zero discount leaves the key out, so a reader of the item must allow for its absence.
    if (discount != 0) item["discount"] = money_text(discount);
    item["paymentMethod"] = method_label(method);
    item["paymentMethodRaw"] = method;
    item["fundName"] = fund_name_of(row, funds);
    item["note"] = note;
    item["internal_note"] = internal_note;
    item["recipient"] = recipient;
    item["date"] = date;
  }
  // The item is moved because it is not needed again; the date and the other texts are copied into
  // the parameters of finish.
  return finish(row, std::move(item), date, method, counterparty, note, internal_note, recipient, amount);
}

// A return moves money the opposite way to its sale, hence direction "out". The note is taken from
// reason before note.
OperationFeedEntry sale_return_entry(const json& row, const IdNameMap& funds, bool with_item) {
  const SortFields sort = sale_return_sort(row);
  const std::string& method = sort.method;
  const std::string counterparty = row_text_first_of(row, {"client_name", "_joined_client_name"}, "زبون");
  const std::string amount = money_text(json_amount_cents(present_or(row, "total_amount", "amount")));
  const std::string note = row_text_first_of(row, {"reason", "note"}, "");
  const std::string& date = sort.date;
  json item;
  if (with_item) {
    item = common_item(row, true);
    item["type"] = "sale_return";
    item["typeLabel"] = "مرتجع بيع";
    item["direction"] = "out";
    item["counterparty"] = counterparty;
    item["counterpartyKind"] = "client";
    item["amount"] = amount;
    item["paymentMethod"] = method_label(method);
    item["paymentMethodRaw"] = method;
    item["fundName"] = fund_name_of(row, funds);
    item["note"] = note;
    item["date"] = date;
    // Set only when the row names the return it reverses, so the key's presence marks a reversal.
    if (auto reversed = json_value_text(member(row, "reversed_return"))) item["reversedOperationId"] = *reversed;
  }
  return finish(row, std::move(item), date, method, counterparty, note, "", "", amount);
}

// The fund map is not used, but the parameter must stay so the function fits the pointer type that
// section takes.
OperationFeedEntry purchase_return_entry(const json& row, const IdNameMap&, bool with_item) {
  const SortFields sort = purchase_return_sort(row);
  const std::string counterparty = row_text_first_of(row, {"supplier_name", "_joined_supplier_name"}, "مورد");
  const std::string amount = money_text(json_amount_cents(present_or(row, "total_amount", "amount")));
  const std::string note = row_text_first_of(row, {"reason", "note"}, "");
  const std::string& date = sort.date;
  json item;
  if (with_item) {
    item = common_item(row, true);
    item["type"] = "purchase_return";
    item["typeLabel"] = "مرتجع شراء";
    item["direction"] = "in";
    item["counterparty"] = counterparty;
    item["counterpartyKind"] = "supplier";
    // Only this kind of item carries the counterparty's id besides the name.
    item["counterpartyId"] = text_or_null(row, "supplier");
    item["amount"] = amount;
    // The label is written out because method_label would give a different word for "credit". The
    // raw word stays "credit", matching the method in the entry.
    item["paymentMethod"] = "على الحساب";
    item["paymentMethodRaw"] = "credit";
    // The name is fixed as empty, so a fund stored on the row does not show here.
    item["fundName"] = "";
    item["note"] = note;
    item["date"] = date;
    if (auto reversed = json_value_text(member(row, "reversed_return"))) item["reversedOperationId"] = *reversed;
  }
  return finish(row, std::move(item), date, "credit", counterparty, note, "", "", amount);
}

OperationFeedEntry client_payment_entry(const json& row, const IdNameMap& funds, bool with_item) {
  const SortFields sort = client_payment_sort(row);
  const json* kind = member(row, "transaction_type");
  // A row without a text in transaction_type is taken as a receipt; any text other than "receipt"
  // makes it a payout.
  const bool receipt = kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() == "receipt";
  const std::string& method = sort.method;
  const std::string counterparty = row_text_first_of(row, {"client_name", "_joined_client_name"}, "عميل");
  const std::string amount = money_text(json_amount_cents(member(row, "amount")));
  const Int128 discount = json_amount_cents(member(row, "discount"));
  const std::string note = row_text(row, "notes");
  const std::string& date = sort.date;
  json item;
  if (with_item) {
    item = common_item(row, true);
    item["group_id"] = text_or_null(row, "group_id");
    item["type"] = "payment";
    // Label and direction hang on the same flag, so the two cannot disagree. Both kinds keep the
    // type "payment".
    item["typeLabel"] = receipt ? "سند قبض" : "سند صرف";
    item["direction"] = receipt ? "in" : "out";
    item["counterparty"] = counterparty;
    item["counterpartyKind"] = "client";
    item["amount"] = amount;
    // A payout never shows a discount, even if its row holds one.
    if (receipt && discount != 0) item["discount"] = money_text(discount);
    item["paymentMethod"] = method_label(method);
    item["paymentMethodRaw"] = method;
    item["fundName"] = fund_name_of(row, funds);
    item["note"] = note;
    item["date"] = date;
  }
  return finish(row, std::move(item), date, method, counterparty, note, "", "", amount);
}

// The discount comes from discount_amount here, not from discount as in sales and client payments.
OperationFeedEntry purchase_entry(const json& row, const IdNameMap& funds, bool with_item) {
  const SortFields sort = purchase_sort(row);
  const std::string& method = sort.method;
  const std::string supplier = row_text_first_of(row, {"supplier_name", "_joined_supplier_name"}, "مورد");
  const std::string amount = money_text(json_amount_cents(member(row, "amount")));
  const Int128 discount = json_amount_cents(member(row, "discount_amount"));
  const std::string note = row_text(row, "note");
  // The invoice number travels in the recipient field, so it is displayed there and the search
  // finds a purchase by it.
  const std::string invoice = row_text(row, "invoice_number");
  const std::string& date = sort.date;
  json item;
  if (with_item) {
    item = common_item(row, true);
    item["type"] = "purchase";
    item["typeLabel"] = "فاتورة شراء";
    item["direction"] = "out";
    item["counterparty"] = supplier;
    item["counterpartyKind"] = "supplier";
    item["amount"] = amount;
    if (discount != 0) item["discount"] = money_text(discount);
    item["paymentMethod"] = method_label(method);
    item["paymentMethodRaw"] = method;
    item["fundName"] = fund_name_of(row, funds);
    item["note"] = note;
    item["recipient"] = invoice;
    item["date"] = date;
  }
  return finish(row, std::move(item), date, method, supplier, note, "", invoice, amount);
}

// Unlike client payments, these go one way only, so label and direction are fixed and no
// transaction type is read.
OperationFeedEntry supplier_payment_entry(const json& row, const IdNameMap& funds, bool with_item) {
  const SortFields sort = supplier_payment_sort(row);
  const std::string& method = sort.method;
  const std::string supplier = row_text_first_of(row, {"supplier_name", "_joined_supplier_name"}, "مورد");
  const std::string amount = money_text(json_amount_cents(member(row, "amount")));
  const std::string note = row_text(row, "notes");
  const std::string& date = sort.date;
  json item;
  if (with_item) {
    item = common_item(row, true);
    // group_id is set for both kinds of payment and is null when the row has none.
    item["group_id"] = text_or_null(row, "group_id");
    item["type"] = "supplier_payment";
    item["typeLabel"] = "سند صرف";
    item["direction"] = "out";
    item["counterparty"] = supplier;
    item["counterpartyKind"] = "supplier";
    item["amount"] = amount;
    item["paymentMethod"] = method_label(method);
    item["paymentMethodRaw"] = method;
    item["fundName"] = fund_name_of(row, funds);
    item["note"] = note;
    item["date"] = date;
  }
  return finish(row, std::move(item), date, method, supplier, note, "", "", amount);
}

// An expense has no person on the other side, so the category takes the counterparty's place, and
// searching for a category finds its expenses.
OperationFeedEntry expense_entry(const json& row, const IdNameMap& funds, bool with_item) {
  const SortFields sort = expense_sort(row);
  const std::string category = row_text_first_of(row, {"category_name", "_joined_cat_name"}, "مصروف");
  const std::string amount = money_text(json_amount_cents(member(row, "amount")));
  const std::string note = row_text(row, "description");
  const std::string& date = sort.date;
  json item;
  if (with_item) {
    item = common_item(row, true);
    item["type"] = "expense";
    item["typeLabel"] = "مصروف";
    item["direction"] = "out";
    item["counterparty"] = category;
    item["counterpartyKind"] = "category";
    item["amount"] = amount;
    item["paymentMethod"] = "نقدي";
    // Must stay the same word as in expense_sort and in the call to finish, or the shown method
    // and the filtered one would differ.
    item["paymentMethodRaw"] = "cash";
    item["fundName"] = fund_name_of(row, funds);
    item["note"] = note;
    item["date"] = date;
  }
  return finish(row, std::move(item), date, "cash", category, note, "", "", amount);
}

// A missing id, an unknown fund and a fund with an empty name all give the general word for a
// fund, so neither side of a transfer is ever blank.
std::string named_fund(const json& row, std::string_view key, const IdNameMap& funds) {
  if (const auto id = json_value_text(member(row, key))) {
    if (const auto found = funds.find(*id); found != funds.end() && !found->second.empty()) return found->second;
  }
  return "صندوق";
}

// A transfer reads its own is_cancelled like the other sections, so one
// under a pending "fund_transfer_cancel" shows cancelled and the status
// filter finds it.
OperationFeedEntry fund_transfer_entry(const json& row, const IdNameMap& funds, bool with_item) {
  const SortFields sort = fund_transfer_sort(row);
  const std::string amount = money_text(json_amount_cents(member(row, "amount")));
  // The source fund acts as counterparty and the destination as recipient, so a search on either
  // name finds the transfer. The item has no fundName, since two funds are involved.
  const std::string source = named_fund(row, "source_fund", funds);
  const std::string destination = named_fund(row, "dest_fund", funds);
  const std::string note = row_text(row, "note");
  const std::string& date = sort.date;
  json item;
  if (with_item) {
    item = common_item(row, true);
    item["type"] = "transfer";
    item["typeLabel"] = "تحويل";
    item["direction"] = "internal";
    item["counterparty"] = source;
    item["counterpartyKind"] = "fund";
    item["recipient"] = destination;
    item["amount"] = amount;
    item["paymentMethod"] = "تحويل";
    item["paymentMethodRaw"] = "transfer";
    item["note"] = note;
    item["date"] = date;
  }
  return finish(row, std::move(item), date, "transfer", source, note, "", destination, amount);
}

// What the overlay reads of every row (and a sale edit without an amount).
#define KESTO_FEED_COMMON "id", "client_uuid", "serial", "is_cancelled", "is_pending_sync", "sync_status", \
    "local_pending", "fund"

// Each column list covers the keys that its entry reader and common_item read. When a reader takes
// a new key, add it to the list as well. "rounding" is not read by sale_entry;
// recompute_sale_amount needs it when an edit leaves the amount out.
constexpr std::string_view kSaleColumns[] = {KESTO_FEED_COMMON, "payment_type", "purchaser", "client_name",
                                             "_joined_client_name", "amount", "discount", "rounding", "note",
                                             "internal_note", "sale_date", "created_at", "local_receipt_number"};
constexpr std::string_view kSaleReturnColumns[] = {KESTO_FEED_COMMON, "refund_method", "client_name",
                                                   "_joined_client_name", "total_amount", "amount", "reason", "note",
                                                   "return_date", "created_at", "reversed_return"};
constexpr std::string_view kPurchaseReturnColumns[] = {KESTO_FEED_COMMON, "supplier", "supplier_name",
                                                       "_joined_supplier_name", "total_amount", "amount", "reason",
                                                       "note", "return_date", "created_at", "reversed_return"};
constexpr std::string_view kClientPaymentColumns[] = {KESTO_FEED_COMMON, "transaction_type", "payment_method",
                                                      "client_name", "_joined_client_name", "amount", "discount",
                                                      "notes", "payment_date", "created_at", "group_id"};
constexpr std::string_view kPurchaseColumns[] = {KESTO_FEED_COMMON, "payment_type", "supplier_name",
                                                 "_joined_supplier_name", "amount", "discount_amount", "note",
                                                 "invoice_number", "purchase_date", "created_at"};
constexpr std::string_view kSupplierPaymentColumns[] = {KESTO_FEED_COMMON, "payment_method", "supplier_name",
                                                        "_joined_supplier_name", "amount", "notes", "payment_date",
                                                        "created_at", "group_id"};
constexpr std::string_view kExpenseColumns[] = {KESTO_FEED_COMMON, "category_name", "_joined_cat_name", "amount",
                                                "description", "created_at"};
// "fund" comes in through the common columns, but a transfer's names are read from source_fund and
// dest_fund.
constexpr std::string_view kTransferColumns[] = {KESTO_FEED_COMMON, "amount", "source_fund", "dest_fund", "note",
                                                 "created_at"};
#undef KESTO_FEED_COMMON

#define KESTO_FEED_KEYS "id", "client_uuid", "is_cancelled", "created_at"

// These short lists hold the keys the sort readers use, plus id and client_uuid to tell rows
// apart. A sort reader that takes another key needs it added here too.
constexpr std::string_view kSaleSort[] = {KESTO_FEED_KEYS, "payment_type", "sale_date"};
constexpr std::string_view kSaleReturnSort[] = {KESTO_FEED_KEYS, "refund_method", "return_date"};
constexpr std::string_view kPurchaseReturnSort[] = {KESTO_FEED_KEYS, "return_date"};
constexpr std::string_view kClientPaymentSort[] = {KESTO_FEED_KEYS, "payment_method", "payment_date"};
constexpr std::string_view kPurchaseSort[] = {KESTO_FEED_KEYS, "payment_type", "purchase_date"};
constexpr std::string_view kSupplierPaymentSort[] = {KESTO_FEED_KEYS, "payment_method", "payment_date"};
// Shared by expenses and transfers, whose readers take the date from created_at alone and fix the
// method.
constexpr std::string_view kCreatedAtSort[] = {KESTO_FEED_KEYS};
#undef KESTO_FEED_KEYS

FeedSection section(std::string_view table, std::string_view alias, std::string_view from, std::string_view joined_name,
                    std::string_view joined_expression, std::string_view type_word, std::string_view table_key,
                    std::string_view date_column, std::span<const std::string_view> columns,
                    std::span<const std::string_view> sort_columns, SortFields (*sort)(const ProjectionRow&),
                    OperationFeedEntry (*entry)(const ProjectionRow&, const IdNameMap&, bool)) {
  // The initialiser goes by position, so its order must follow the members of FeedSection. The
  // select and query texts start empty and are filled in below.
  FeedSection made{table,   alias,        from, joined_name, joined_expression, {},   {}, type_word, table_key,
                   date_column, columns, sort_columns, sort, entry};
  made.select = str_cat(alias, ".*");
  // The joined name is added beside the row's own columns under an alias starting with "_joined",
  // so it does not hide a stored client_name. A section without a join, such as transfers, selects
  // its table's columns only.
  if (!joined_name.empty()) made.select = str_cat(made.select, ", ", joined_expression, " AS ", joined_name);
  // Comes last, because the query is built from the finished select text as well as from the
  // table's source and alias.
  made.query = feed_section_sql(made, made.select, "");
  return made;
}

}  // namespace

// The condition is placed directly after the deleted check, so it must be empty or start with a
// space and AND. All parts go into the SQL as they stand, without quoting. A transfer's plain
// query reads: SELECT t.* FROM "fund_transfers" t WHERE COALESCE(t.is_deleted, 0) = 0 ORDER BY
// t.rowid.
std::string feed_section_sql(const FeedSection& section, std::string_view select, std::string_view condition) {
  // COALESCE counts a null is_deleted as not deleted; a bare comparison with 0 would drop such
  // rows. Ordering by rowid gives the rows a fixed order.
  return str_cat("SELECT ", select, " FROM ", section.from, " WHERE COALESCE(", section.alias, ".is_deleted, 0) = 0",
                 condition, " ORDER BY ", section.alias, ".rowid");
}

// Built on the first call and shared from then on, so callers may keep references to the sections.
const std::vector<FeedSection>& feed_sections() {
  // The left joins keep rows whose client, supplier or category is not found, and the readers then
  // use their fallback names. The cast makes the stored reference a text before it is compared
  // with the id. Type word and table key are equal except for transfers, with "transfer" and
  // "fund_transfer". The date column is the first date key of the section's sort reader, so keep
  // them in step.
  static const std::vector<FeedSection> sections = {
      section("sales", "s", "\"sales\" s LEFT JOIN \"clients\" c ON c.id = CAST(s.client AS TEXT)",
              "_joined_client_name", "c.client_name", "sale", "sale", "sale_date", kSaleColumns, kSaleSort, sale_sort, sale_entry),
      section("sale_returns", "r", "\"sale_returns\" r LEFT JOIN \"clients\" c ON c.id = CAST(r.client AS TEXT)",
              "_joined_client_name", "c.client_name", "sale_return", "sale_return", "return_date", kSaleReturnColumns,
              kSaleReturnSort, sale_return_sort, sale_return_entry),
      section("purchase_returns", "r",
              "\"purchase_returns\" r LEFT JOIN \"suppliers\" s ON s.id = CAST(r.supplier AS TEXT)",
              "_joined_supplier_name", "s.supplier_name", "purchase_return", "purchase_return", "return_date",
              kPurchaseReturnColumns, kPurchaseReturnSort, purchase_return_sort, purchase_return_entry),
      section("client_payments", "cp",
              "\"client_payments\" cp LEFT JOIN \"clients\" c ON c.id = CAST(cp.client AS TEXT)",
              "_joined_client_name", "c.client_name", "payment", "payment", "payment_date", kClientPaymentColumns,
              kClientPaymentSort, client_payment_sort, client_payment_entry),
      section("purchases", "p", "\"purchases\" p LEFT JOIN \"suppliers\" s ON s.id = CAST(p.supplier AS TEXT)",
              "_joined_supplier_name", "s.supplier_name", "purchase", "purchase", "purchase_date", kPurchaseColumns,
              kPurchaseSort, purchase_sort, purchase_entry),
      section("supplier_payments", "sp",
              "\"supplier_payments\" sp LEFT JOIN \"suppliers\" s ON s.id = CAST(sp.supplier AS TEXT)",
              "_joined_supplier_name", "s.supplier_name", "supplier_payment", "supplier_payment", "payment_date",
              kSupplierPaymentColumns, kSupplierPaymentSort, supplier_payment_sort, supplier_payment_entry),
      section("expenses", "e", "\"expenses\" e LEFT JOIN \"expense_categories\" ec ON ec.id = CAST(e.category AS TEXT)",
              "_joined_cat_name", "ec.name", "expense", "expense", "created_at", kExpenseColumns, kCreatedAtSort,
              expense_sort, expense_entry),
      section("fund_transfers", "t", "\"fund_transfers\" t", "", "", "transfer", "fund_transfer", "created_at",
              kTransferColumns, kCreatedAtSort, fund_transfer_sort, fund_transfer_entry),
  };
  return sections;
}

}  // namespace kesto::offline::projections::detail
