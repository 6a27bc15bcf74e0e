#include "kesto/offline/projections/client_statement.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kesto/core/statements.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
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

std::unexpected<std::string> overflow() { return fail(std::string(core::kClientStatementOverflow)); }

struct Entry {
  Int128 amount = 0;
  Int128 credit_amount = 0;
  Int128 discount = 0;
  Int128 effect = 0;
  ObjectText transaction;  // its late members are kLateMembers
  std::string items;       // the text of its item lines
  std::int64_t time_key = 0;
  std::int64_t place = 0;           // its place in its table's list
  std::optional<std::string> day;   // its date's YYYY-MM-DD, when the date begins with one
  std::uint8_t kind = core::kClientOpening;
  std::uint8_t source = 0;          // sales, payments, returns
  bool is_payout = false;
  bool affects_balance = false;
};

// A sale as its purchasers and notes are gathered.
struct SaleRecord {
  std::string purchaser;
  std::int64_t time_key = 0;
  std::int64_t position = 0;  // its place in the list of sales
  std::string note;
};

// A sale's keys: its id and its client_uuid, as texts.
struct SaleKeys {
  std::optional<std::string> id;
  std::optional<std::string> uuid;
};

SaleKeys keys_of_sale(const ProjectionRow& row) {
  return {json_value_text(member(row, "id")), json_value_text(member(row, "client_uuid"))};
}

// What a sale still needs from the stored lines, until they are read.
struct SaleLookups {
  std::optional<std::string> items_of;  // the sale whose stored item lines it lists
  std::vector<std::string> lines_of;    // the keys of the stored payment lines it is paid by
};

// The document's date: its time key and day.
void set_date(Entry& entry, std::string_view date) {
  entry.time_key = core::parse_timestamp_micros(date);
  entry.day = date_prefix_of(date);
}

// A deque: a party's every document, kept without a vector's spare room.
using Entries = std::deque<Entry>;

// The members of a listed transaction written when it is listed: the
// ledger's balance, and what a sale learns from its stored payment and item
// lines once they are read.
constexpr std::array<std::string_view, 5> kLateMembers = {"balance_after", "credit_amount", "effect",
                                                          "is_affecting_balance", "items"};

// Holds the places of the late members in a transaction object; only a
// sale has a credit part.
void hold_late_members(ObjectMembers& transaction, bool sale) {
  for (const auto key : kLateMembers) {
    if (sale || key != "credit_amount") transaction.set(key, nullptr);
  }
}

// The columns the statement reads from the client's sales, payments and
// returns (and those by which the outbox names and flags a row).
constexpr std::array<std::string_view, 33> kDocumentColumns = {
    "amount",        "clearing_info", "client",         "client_uuid",  "created_at",      "discount",
    "id",            "internal_note", "is_cancelled",   "is_deleted",   "is_pending_sync", "is_reversal",
    "items",         "items_json",    "lines",          "local_pending", "note",           "notes",
    "payment_date",  "payment_method", "payment_type",  "payments",     "payments_json",   "purchaser",
    "reason",        "refund_method", "return_date",    "rounding",     "sale",            "sale_date",
    "sync_status",   "total_amount",  "transaction_type",
};

// A number as stored; a text the number reader cannot read ("1,250.00")
// through the money reader instead of as 0.
double money_number(const ProjectionRow& row, std::string_view key) {
  const json* value = member(row, key);
  if (const auto number = json_value_f64(value)) return *number;
  return cents_to_f64(json_amount_cents(value));
}

// The part of a sale left on account and what it does to the balance.
void set_credit(Entry& entry, Int128 credit) {
  entry.credit_amount = credit;
  entry.effect = credit;
  // A negative credit part (change given back on account) moves the balance too.
  entry.affects_balance = credit != 0;
}

// Paid by its own payment lines, else by its payment type until the stored
// lines are read (lines_of); its item lines are its own, else (items_of)
// those stored for it. Its purchaser and note also go into `record`.
Entry sale_entry(const ProjectionRow& row, const SaleKeys& keys, bool reads_stored_lines, SaleLookups& lookups,
                 SaleRecord& record, TextStore& texts) {
  Entry entry;
  entry.kind = core::kClientSale;
  entry.amount = json_amount_cents(member(row, "amount"));
  entry.discount = json_amount_cents(member(row, "discount"));
  const std::string date = row_text_first_of(row, {"sale_date", "created_at"}, "");
  set_date(entry, date);
  ObjectMembers t = detail::statement_line_members(row, "sale", "فاتورة بيع", date);
  t.set("amount", money_number(row, "amount"));
  const double discount = money_number(row, "discount");
  t.set("discount", discount);
  t.set("invoice_discount", discount);
  t.set("rounding", money_number(row, "rounding"));
  t.set("payment_type", row_text_first_of(row, {"payment_type"}, "cash"));
  record.purchaser = row_text(row, "purchaser");
  t.set("purchaser", record.purchaser);
  record.note = row_text_first_of(row, {"note", "notes"}, "");
  t.set("notes", record.note);
  t.set("internal_note", row_text(row, "internal_note"));
  const std::vector<ProjectionRow> own = row_items(row);
  if (own.empty()) lookups.items_of = keys.id.value_or("");
  entry.items = statement_item_lines_text(own);
  hold_late_members(t, true);
  entry.transaction = ObjectText(t, kLateMembers, texts);
  const auto lines = sale_payment_lines(row);
  set_credit(entry, sale_credit_part(row, lines));
  if (reads_stored_lines && lines.empty()) {
    for (const auto* key : {&keys.id, &keys.uuid}) {
      if (*key) lookups.lines_of.push_back(**key);
    }
  }
  return entry;
}

Result<Entry> payment_entry(const ProjectionRow& row, TextStore& texts) {
  Entry entry;
  entry.kind = core::kClientPayment;
  const json* type = member(row, "transaction_type");
  const bool receipt = type == nullptr || !type->is_string() || type->get_ref<const std::string&>() == "receipt";
  entry.is_payout = !receipt;
  entry.amount = json_amount_cents(member(row, "amount"));
  entry.discount = receipt ? json_amount_cents(member(row, "discount")) : 0;
  if (receipt) {
    const auto sum = core::checked_add(entry.amount, entry.discount);
    const auto negated = sum ? core::checked_neg(*sum) : std::nullopt;
    if (!negated) return overflow();
    entry.effect = *negated;
  } else {
    entry.effect = entry.amount;
  }
  entry.affects_balance = true;
  const std::string date = row_text_first_of(row, {"payment_date", "created_at"}, "");
  set_date(entry, date);
  const std::string method = row_text_first_of(row, {"payment_method"}, "cash");
  const std::string_view label = method == "offset"     ? "مقاصّة"
                                 : method == "clearing" ? "دفعة مقاصة"
                                 : receipt              ? "سند قبض"
                                                        : "سند صرف";
  ObjectMembers t = detail::statement_line_members(row, "payment", label, date);
  t.set("transaction_type", receipt ? "receipt" : "payment");
  t.set("amount", cents_to_f64(entry.amount));
  t.set("discount", cents_to_f64(entry.discount));
  t.set("payment_type", method);
  t.set("notes", row_text_first_of(row, {"notes", "note"}, ""));
  if (auto info = json_value_or_parsed_text(member(row, "clearing_info"))) t.set("clearing_info", std::move(*info));
  entry.items = "[]";
  hold_late_members(t, false);
  entry.transaction = ObjectText(t, kLateMembers, texts);
  return entry;
}

Result<Entry> return_entry(const ProjectionRow& row, TextStore& texts) {
  Entry entry;
  entry.kind = core::kClientReturn;
  entry.amount = json_amount_cents(member(row, row.contains("total_amount") ? "total_amount" : "amount"));
  const std::string method = row_text_first_of(row, {"refund_method"}, "credit");
  if (method == "credit") {
    const auto negated = core::checked_neg(entry.amount);
    if (!negated) return overflow();
    entry.effect = *negated;
  }
  entry.affects_balance = entry.effect != 0;
  const std::string date = row_text_first_of(row, {"return_date", "created_at"}, "");
  set_date(entry, date);
  ObjectMembers t = detail::statement_line_members(row, "sale_return", "مرتجع بيع", date);
  t.set("amount", cents_to_f64(entry.amount));
  t.set("discount", 0);
  t.set("payment_type", method);
  t.set("notes", row_text_first_of(row, {"reason", "note"}, ""));
  entry.items = "[]";
  hold_late_members(t, false);
  entry.transaction = ObjectText(t, kLateMembers, texts);
  return entry;
}

// The eight bytes of `value`, most significant first: the ledger compares
// keys byte by byte as unsigned, so they sort as the numbers do, and fit a
// text without a separate block.
std::string big_endian(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[7 - i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

std::string zero_padded(std::uint64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The ledger's rows: the opening first, then one per entry in entry order.
Result<std::vector<core::ClientLedgerEntry>> ledger_inputs(const Entries& entries, Int128 opening) {
  std::vector<core::ClientLedgerEntry> inputs;
  inputs.reserve(entries.size() + 1);
  const auto scaled = [](Int128 value) { return core::checked_mul(value, 10'000); };
  const auto opening_amount = scaled(opening);
  if (!opening_amount) return overflow();
  core::ClientLedgerEntry first;
  first.amount = *opening_amount;
  first.entry_index = core::kNoSourceRow;
  first.sort_key = big_endian(0);
  first.affects_balance = true;
  inputs.push_back(std::move(first));
  constexpr std::int64_t kShift = 1'000'000'000'000'000'000;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const auto amount = scaled(entry.amount);
    const auto credit = scaled(entry.credit_amount);
    const auto discount = scaled(entry.discount);
    if (!amount || !credit || !discount) return overflow();
    core::ClientLedgerEntry input;
    input.amount = *amount;
    input.second_amount = *credit;
    input.third_amount = *discount;
    input.entry_index = i;
    const std::int64_t time = std::max(entry.time_key, -kShift);
    input.sort_key = big_endian(static_cast<std::uint64_t>(time + kShift));
    input.tie_key = zero_padded(i, 10);
    // The ledger reads a stamp only for a reset, which the lifetime
    // statement never asks for.
    input.date = entry.day.value_or("");
    input.origin_rank = 1;
    input.kind = entry.kind;
    input.direction = entry.is_payout;
    input.affects_balance = entry.affects_balance;
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Purchasers and notes of the client's sales, most recent first.
std::pair<json, json> purchasers_and_notes(std::vector<SaleRecord> records) {
  std::sort(records.begin(), records.end(), [](const SaleRecord& a, const SaleRecord& b) {
    return a.time_key != b.time_key ? a.time_key > b.time_key : a.position < b.position;
  });
  json purchasers = json::array();
  json notes = json::array();
  std::unordered_set<std::string> seen_purchasers;
  std::unordered_set<std::string> seen_notes;
  for (const auto& record : records) {
    std::string purchaser(core::trim_unicode_white_space(record.purchaser));
    if (!purchaser.empty() && seen_purchasers.insert(purchaser).second) purchasers.push_back(std::move(purchaser));
    if (notes.size() >= 50) continue;
    if (auto note = user_note_or_none(record.note); note && seen_notes.insert(*note).second) {
      notes.push_back(std::move(*note));
    }
  }
  return {std::move(purchasers), std::move(notes)};
}

// Whether each text is the first of its value.
std::vector<bool> first_of_each(const std::vector<std::string>& texts) {
  std::vector<std::size_t> order(texts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
  std::vector<bool> first(texts.size(), true);
  for (std::size_t i = 1; i < order.size(); ++i) first[order[i]] = texts[order[i]] != texts[order[i - 1]];
  return first;
}

// Adds the returns of the client's sales that name no client, once each.
Status add_unnamed_returns(ReadSnapshot& snapshot, const std::vector<std::string>& sale_ids,
                           std::vector<ProjectionRow>& returns) {
  if (sale_ids.empty()) return {};
  auto exists = sqlite_table_exists(snapshot, "sale_returns");
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return {};
  auto rows = load_rows_where_in(snapshot, "sale_returns", "sale", sale_ids, "AND (client IS NULL OR client = '')");
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::unordered_set<std::string> ids;
  for (const auto& row : returns) {
    if (auto id = json_value_text(member(row, "id"))) ids.insert(std::move(*id));
  }
  for (auto& row : *rows) {
    auto id = json_value_text(member(row, "id"));
    if (id && ids.insert(*id).second) returns.push_back(std::move(row));
  }
  return {};
}

// The outbox operations that can list a document here or move a client's
// balance: those of the client, its sales, payments and returns.
constexpr std::array<std::string_view, 14> kClientOpTypes = {
    "client_edit",       "sale",           "sale_edit",      "sale_cancel",       "sale_note_edit",
    "payment",           "payment_edit",   "payment_cancel", "payment_note_edit", "client_payment",
    "payment_mixed",     "sale_return",    "sale_return_edit", "sale_return_cancel",
};

constexpr std::array<std::string_view, 3> kListedWords = {"sale", "payment", "sale_return"};

// The statement over `ops`, on a copy of their overlay; none when a row it
// reads has one of the `foreign` keys (see party_pending_ops).
Result<std::optional<std::string>> statement_text(ReadSnapshot& snapshot, const ClientStatementRequest& request,
                                                  const SharedOutboxOps& ops, PendingOverlay overlay,
                                                  const RowKeys& foreign) {
  bool met = false;
  const auto meet = [&](const ProjectionRow& row) { met = met || row_has_key_of(row, foreign); };
  const std::string& client_id = request.client_id;

  std::optional<ProjectionRow> client;
  auto clients_exist = sqlite_table_exists(snapshot, "clients");
  if (!clients_exist) return std::unexpected(std::move(clients_exist.error()));
  if (*clients_exist) {
    auto rows = run_kept_projection_query(snapshot, "SELECT * FROM \"clients\" WHERE id = ?1 LIMIT 1", client_id);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto edited = apply_pending_edits(overlay, std::move(*rows), "client", false);
    if (!edited.empty()) client = std::move(edited.front());
  }

  // The client may be stored as its id text or as the integer it names.
  constexpr std::string_view kClientIs = "(client = ?1 OR client = ?2)";
  // The ids and client_uuids of the client's sales (each sale's id, then its
  // client_uuid), sorted once they are read; the ids that came before any
  // key of the same text, in read order.
  std::vector<std::string> sale_keys;
  std::vector<bool> key_is_id;
  std::vector<std::string> sale_ids;
  TextStore texts;  // the entries' transactions
  Entries entries;
  std::vector<SaleRecord> records;
  // By entry: the sale whose stored item lines it lists, the keys of the
  // stored payment lines it is paid by.
  std::vector<std::pair<std::size_t, std::string>> items_wanted;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> lines_wanted;
  bool reordered = false;
  const auto keep = [&](Entry entry, std::uint8_t source, std::int64_t place, bool overlaid) {
    entry.source = source;
    entry.place = place;
    reordered = reordered || overlaid;
    entries.push_back(std::move(entry));
  };

  // A sale that names no client counts by its `sale`, once every sale of
  // the client is known.
  std::vector<std::pair<ProjectionRow, std::int64_t>> unnamed_sales;
  const auto add_sale = [&](const ProjectionRow& row, const SaleKeys& keys, std::int64_t place, bool overlaid) {
    if (client_id.empty() || row_is_void(row)) return;
    // The overlay gives its rows their stored payment lines already.
    SaleLookups lookups;
    SaleRecord record;
    keep(sale_entry(row, keys, !overlaid, lookups, record, texts), 0, place, overlaid);
    if (lookups.items_of) items_wanted.emplace_back(entries.size() - 1, std::move(*lookups.items_of));
    if (!lookups.lines_of.empty()) lines_wanted.emplace_back(entries.size() - 1, std::move(lookups.lines_of));
    record.time_key = entries.back().time_key;
    record.position = place;
    records.push_back(std::move(record));
  };
  auto sales_read = for_each_overlaid_row(
      snapshot, overlay, ops, {"sales", "sale", "sale_date", true}, kClientIs, client_id, kDocumentColumns,
      [&](const ProjectionRow& row, std::int64_t place, bool overlaid) -> Status {
        meet(row);
        const auto named = json_value_text(member(row, "client"));
        if (!named) {
          unnamed_sales.emplace_back(row, place);
          return {};
        }
        if (*named != client_id) return {};
        const SaleKeys keys = keys_of_sale(row);
        for (const auto* key : {&keys.id, &keys.uuid}) {
          if (*key) {
            sale_keys.push_back(**key);
            key_is_id.push_back(key == &keys.id);
          }
        }
        add_sale(row, keys, place, overlaid);
        return {};
      });
  if (!sales_read) return std::unexpected(std::move(sales_read.error()));
  const std::vector<bool> first = first_of_each(sale_keys);
  for (std::size_t i = 0; i < sale_keys.size(); ++i) {
    if (first[i] && key_is_id[i]) sale_ids.push_back(sale_keys[i]);
  }
  std::vector<bool>().swap(key_is_id);
  std::ranges::sort(sale_keys);
  sale_keys.erase(std::ranges::unique(sale_keys).begin(), sale_keys.end());
  for (const auto& [row, place] : unnamed_sales) {
    const auto sale = json_value_text(member(row, "sale"));
    if (!sale || !std::ranges::binary_search(sale_keys, *sale)) continue;
    // Only the overlay lists a sale that names no client.
    add_sale(row, keys_of_sale(row), place, true);
  }
  std::vector<std::pair<ProjectionRow, std::int64_t>>().swap(unnamed_sales);

  const auto counted = [&](const ProjectionRow& row) {
    return !client_id.empty() && row_client_is(client_id, sale_keys, row) && !row_is_void(row);
  };
  auto payments_read = for_each_overlaid_row(
      snapshot, overlay, ops, {"client_payments", "payment", "payment_date"}, kClientIs, client_id, kDocumentColumns,
      [&](const ProjectionRow& row, std::int64_t place, bool overlaid) -> Status {
        meet(row);
        if (!counted(row)) return {};
        auto entry = payment_entry(row, texts);
        if (!entry) return std::unexpected(std::move(entry.error()));
        keep(std::move(*entry), 1, place, overlaid);
        return {};
      });
  if (!payments_read) return std::unexpected(std::move(payments_read.error()));

  std::vector<ProjectionRow> returns;
  auto returns_exist = sqlite_table_exists(snapshot, "sale_returns");
  if (!returns_exist) return std::unexpected(std::move(returns_exist.error()));
  if (*returns_exist) {
    auto rows = run_kept_projection_query(
        snapshot, core::str_cat("SELECT * FROM \"sale_returns\" WHERE ", kClientIs, " AND COALESCE(is_deleted, 0) = 0"),
        client_id, kDocumentColumns);
    if (!rows) return std::unexpected(std::move(rows.error()));
    returns = std::move(*rows);
    if (auto whole = read_edited_rows_whole(snapshot, overlay, "sale_returns", "sale_return", returns); !whole) {
      return std::unexpected(std::move(whole.error()));
    }
  }
  if (auto added = add_unnamed_returns(snapshot, sale_ids, returns); !added) {
    return std::unexpected(std::move(added.error()));
  }
  returns = merge_pending_rows(apply_pending_edits(overlay, std::move(returns), "sale_return", true),
                               *kept_pending_table_ops(snapshot, ops, "sale_return", "return_date"), &overlay);
  for (std::size_t position = 0; position < returns.size(); ++position) {
    meet(returns[position]);
    if (!counted(returns[position])) continue;
    auto entry = return_entry(returns[position], texts);
    if (!entry) return std::unexpected(std::move(entry.error()));
    keep(std::move(*entry), 2, static_cast<std::int64_t>(position), false);
  }
  std::vector<ProjectionRow>().swap(returns);
  if (met) return std::nullopt;

  // The stored payment lines of the sales that carry none of their own, by
  // their id, else their client_uuid.
  std::vector<std::string> line_keys;
  for (const auto& [entry, keys] : lines_wanted) line_keys.insert(line_keys.end(), keys.begin(), keys.end());
  std::unordered_map<std::string, std::vector<SalePaymentLine>> stored;
  auto lines_read = for_each_row_of_keys(snapshot, "sale_payments", "sale", line_keys, kSalePaymentLineColumns,
                                         [&](const ProjectionRow& line) {
                                           if (auto sale = json_value_text(member(line, "sale"))) {
                                             stored[*sale].push_back(sale_payment_line(line));
                                           }
                                         });
  if (!lines_read) return std::unexpected(std::move(lines_read.error()));
  std::vector<std::string>().swap(line_keys);
  for (const auto& [entry, keys] : lines_wanted) {
    for (const auto& key : keys) {
      if (const auto found = stored.find(key); found != stored.end()) {
        // With lines to go by, the sale's own members are not read.
        set_credit(entries[entry], sale_credit_part(json::object(), found->second));
        break;
      }
    }
  }
  std::vector<std::pair<std::size_t, std::vector<std::string>>>().swap(lines_wanted);

  // The stored item lines of the sales that list none of their own.
  constexpr std::array<std::string_view, 9> kItemColumns = {"base_unit", "conversion_factor", "price",
                                                            "product_name", "quantity", "sale",
                                                            "total_cost", "total_price", "unit_name"};
  // Each sale's lines written as they are read, in read order; sized once
  // for the sales that may have some.
  std::unordered_map<std::string, std::string> items;
  items.reserve(items_wanted.size());
  auto items_read = for_each_row_of_keys(snapshot, "sale_items", "sale", sale_ids, kItemColumns, [&](const ProjectionRow& row) {
    const auto sale = json_value_text(member(row, "sale"));
    if (!sale) return;
    std::string& list = items[*sale];
    list.push_back(list.empty() ? '[' : ',');
    append_statement_item_line(row, list);
  });
  if (!items_read) return std::unexpected(std::move(items_read.error()));
  for (auto& [sale, list] : items) list.push_back(']');
  for (const auto& [entry, sale] : items_wanted) {
    if (const auto list = items.find(sale); list != items.end()) entries[entry].items = list->second;
  }
  std::vector<std::pair<std::size_t, std::string>>().swap(items_wanted);
  std::unordered_map<std::string, std::string>().swap(items);
  // The sales' keys served the payments, returns and lines read above.
  std::vector<std::string>().swap(sale_keys);
  std::vector<std::string>().swap(sale_ids);
  if (reordered) {
    std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) {
      return std::tie(a.source, a.place) < std::tie(b.source, b.place);
    });
  }

  const auto current = core::checked_add(client ? json_amount_cents(member(*client, "balance")) : 0,
                                         lookup_client_delta(overlay, client_id, request.base_includes_pending_creates));
  if (!current) return overflow();
  Int128 opening = *current;
  for (const auto& entry : entries) {
    const auto before = core::checked_sub(opening, entry.effect);
    if (!before) return overflow();
    opening = *before;
  }
  // The sales' records go before the ledger is made beside the entries.
  auto [purchasers, notes] = purchasers_and_notes(std::move(records));
  auto inputs = ledger_inputs(entries, opening);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto ledger = core::compute_client_statement_ledger(std::move(*inputs), "all", std::nullopt, std::nullopt, false);
  if (!ledger) return overflow();

  const auto start = date_prefix_of(request.start_date);
  const auto end = date_prefix_of(request.end_date);
  const auto listed = [&](const core::ClientLedgerRow& row) {
    return row.entry_index != core::kNoSourceRow &&
           date_in_range(entries[row.entry_index].day, start, end);
  };
  Int128 total_sales = 0;
  Int128 total_payments = 0;
  for (const auto& row : ledger->rows) {
    if (!listed(row)) continue;
    const Entry& entry = entries[row.entry_index];
    std::optional<Int128> sum = total_sales;
    if (entry.kind == core::kClientSale) sum = core::checked_add(total_sales, entry.amount);
    if (!sum) return overflow();
    total_sales = *sum;
    if (entry.kind == core::kClientPayment) {
      sum = entry.is_payout ? core::checked_sub(total_payments, entry.amount)
                            : core::checked_add(total_payments, entry.amount);
      if (!sum) return overflow();
      total_payments = *sum;
    }
  }

  const auto text_of = [&client](std::string_view key) { return client ? row_text(*client, key) : std::string(); };
  json answer = json::object();
  answer["client_id"] = client_id;
  answer["client_name"] = text_of("client_name");
  answer["phone"] = text_of("phone");
  answer["current_balance"] = cents_to_f64(*current);
  answer["scope"] = "lifetime";
  answer["reset_date"] = nullptr;
  answer["total_sales"] = cents_to_f64(total_sales);
  answer["total_payments"] = cents_to_f64(total_payments);
  answer["transactions"] = nullptr;
  answer["known_purchasers"] = std::move(purchasers);
  answer["known_notes"] = std::move(notes);
  answer["generated_at"] = core::utc_now_iso();
  answer["offline_estimate"] = true;

  // The transactions, newest first, written into the answer one by one.
  constexpr std::array<std::string_view, 1> kListed = {"transactions"};
  const ObjectText head(answer, kListed, texts);
  // Room for the whole answer at once: pages of it not written are never touched.
  std::size_t room = head.size() + 2;
  for (const auto& entry : entries) {
    room += entry.transaction.size() + entry.items.size() + kLateMembers.size() * kMaxNumberText + 1;
  }
  std::string text;
  text.reserve(room);
  JsonTextWriter writer(text);
  head.append_to(text, texts, [&](std::size_t, std::string& out) {
    out.push_back('[');
    bool first = true;
    for (const auto& row : ledger->rows) {
      if (!listed(row)) continue;
      if (!first) out.push_back(',');
      first = false;
      const Entry& entry = entries[row.entry_index];
      entry.transaction.append_to(out, texts, [&](std::size_t late, std::string& value) {
        switch (late) {
          case 0: writer.write(row.balance_after); break;
          case 1: writer.write(cents_to_f64(entry.credit_amount)); break;
          case 2: writer.write(cents_to_f64(entry.effect)); break;
          case 3: value += entry.affects_balance ? "true" : "false"; break;
          default: value += entry.items; break;
        }
      });
    }
    out.push_back(']');
  });
  return text;
}

}  // namespace

Result<std::string> local_client_statement_text(ReadSnapshot& snapshot, const ClientStatementRequest& request) {
  return party_statement_text(
      snapshot, {kClientOpTypes, "clients"}, "client", request.client_id, kListedWords, &OverlayDeltas::clients,
      [&](const SharedOutboxOps& ops, const PendingOverlay& overlay, const RowKeys& foreign) {
        return statement_text(snapshot, request, ops, overlay, foreign);
      });
}

Result<std::string> local_client_statement_text(const std::filesystem::path& database_path,
                                                const ClientStatementRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_client_statement_text(*snapshot, request);
}

Result<json> local_client_statement(ReadSnapshot& snapshot, const ClientStatementRequest& request) {
  auto text = local_client_statement_text(snapshot, request);
  if (!text) return std::unexpected(std::move(text.error()));
  return json::parse(*text);
}

Result<json> local_client_statement(const std::filesystem::path& database_path, const ClientStatementRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_client_statement(*snapshot, request);
}

}  // namespace kesto::offline::projections
