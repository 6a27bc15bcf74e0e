// The dashboard body: the day values, the five document tables with the
// pending outbox laid over them, the balances of clients, suppliers and
// funds, and the answer object.

#include "kesto/offline/projections/dashboard.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>

#include <sqlite3.h>
#include <initializer_list>
#include <optional>

#include "dashboard_parts.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/pending_rows.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;
using namespace detail;

// Describes one document table with two column lists over the same rows: `sql` for rows that are
// kept or shown, `pass_columns` for the cheap scan. `sql` has to end inside its WHERE clause,
// because callers append an AND condition to it.
struct DocumentSource {
  std::string_view table;
  std::string_view sql;
  std::string_view key;
  std::string_view date_key;
  // The columns of `sql` the pass reads of a row it does not keep: its keys
  // (id and client_uuid first), its void flags, date, amounts and payment.
  std::string_view pass_columns;
};

// The position of an entry is its DocumentList value: the pass indexes this array with the enum,
// and the summary casts the loop index back to it. Reordering entries would book one table's rows
// under another section. `date_key` goes only to the merge of pending rows and need not be a
// column of `sql`, as the expenses entry shows.
constexpr std::array<DocumentSource, 5> kDocumentSources = {{
    {"sales",
     "SELECT id, client_uuid, client, amount, payment_type, fund, clearing_supplier, note, sale_date, created_at, "
     "is_cancelled, is_deleted, local_pending FROM \"sales\" WHERE COALESCE(is_deleted, 0) = 0",
     "sale", "sale_date", "id, client_uuid, amount, payment_type, sale_date, created_at, is_cancelled, is_deleted"},
    {"purchases",
     "SELECT id, client_uuid, supplier, amount, paid_cash, paid_bank, invoice_number, payment_type, fund, note, "
     "purchase_date, created_at, is_cancelled, is_deleted, local_pending FROM \"purchases\" WHERE "
     "COALESCE(is_deleted, 0) = 0",
     "purchase", "purchase_date",
     "id, client_uuid, amount, paid_cash, paid_bank, payment_type, purchase_date, created_at, is_cancelled, is_deleted"},
    {"expenses",
     "SELECT id, client_uuid, category, amount, fund, description, created_at, is_cancelled, is_deleted, "
     "local_pending FROM \"expenses\" WHERE COALESCE(is_deleted, 0) = 0",
     "expense", "expense_date", "id, client_uuid, amount, created_at, is_cancelled, is_deleted"},
    {"client_payments",
     "SELECT id, client_uuid, client, transaction_type, amount, discount, payment_method, fund, clearing_supplier, "
     "notes, payment_date, created_at, is_cancelled, is_deleted, local_pending FROM \"client_payments\" WHERE "
     "COALESCE(is_deleted, 0) = 0",
     "payment", "payment_date",
     "id, client_uuid, transaction_type, amount, payment_method, payment_date, created_at, is_cancelled, is_deleted"},
    {"supplier_payments",
     "SELECT id, client_uuid, supplier, amount, discount, payment_method, fund, notes, payment_date, created_at, "
     "is_cancelled, is_deleted, local_pending FROM \"supplier_payments\" WHERE COALESCE(is_deleted, 0) = 0",
     "supplier_payment", "payment_date",
     "id, client_uuid, amount, payment_method, payment_date, created_at, is_cancelled, is_deleted"},
}};

// The rows of a table that may be missing (then none).
Result<std::vector<ProjectionRow>> load_table(ReadSnapshot& snapshot, std::string_view table, std::string_view sql) {
  // Checked first so that a table the database does not have yet gives an empty list, while a
  // query that fails on an existing table still comes back as an error.
  auto exists = sqlite_table_exists(snapshot, table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return std::vector<ProjectionRow>{};
  return run_projection_query(snapshot, sql);
}

// The rows of a document table with those rowids (ascending, all present).
Result<std::vector<ProjectionRow>> rows_by_rowid(ReadSnapshot& snapshot, const DocumentSource& source,
                                                 std::span<const std::int64_t> rowids) {
  std::vector<ProjectionRow> rows;
  rows.reserve(rowids.size());
  // The rowids are queried in several lists, each ordered by rowid. As the input is ascending,
  // result k belongs to rowids[k], and both callers pair them by that index.
  for (const auto& list : rowid_lists(rowids)) {
    auto chunk = run_projection_query(snapshot, core::str_cat(source.sql, " AND rowid IN (", list, ") ORDER BY rowid"));
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    for (auto& row : *chunk) rows.push_back(std::move(row));
  }
  return rows;
}

// Besides being an empty list, its address means "no lines found yet" in the scan below, so
// compare pointers with this object and not with another empty vector.
const std::vector<SalePaymentLine> kNoLines;

// Feeds the live rows of one document table to the pass. The rows the
// outbox reaches (by id or client_uuid) and the rows of pending creates go
// through the overlay whole and are kept; the others are read into one
// refilled object, each sale with its stored payment lines.
Status pass_documents(ReadSnapshot& snapshot, PendingOverlay& overlay, const std::vector<PendingOutboxOp>& ops,
                      DocumentList list, DocumentPass& pass, std::vector<ProjectionRow>& kept) {
  const DocumentSource& source = kDocumentSources[list];
  auto exists = sqlite_table_exists(snapshot, source.table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  std::vector<std::int64_t> reached;
  if (*exists) {
    // The keys of this document kind that the outbox touches. They decide per row whether the scan
    // can count it as stored or has to leave it to the overlay.
    const RowKeys keys = pending_row_keys(overlay, ops, source.key);
    std::optional<StoredSaleLines> lines;  // read at the first sale that needs them
    constexpr std::string_view prefix = "SQLite projection query failed: ";
    // The same rows in the same order as `sql` gives them.
    const std::string_view from = source.sql.substr(source.sql.find(" FROM "));
    auto stmt =
        snapshot.connection().prepare(core::str_cat("SELECT rowid, ", source.pass_columns, from, " ORDER BY rowid"));
    if (!stmt) return fail(core::str_cat(prefix, stmt.error().message));
    // One object serves the whole scan. `slots` points at its values, which stay in place because
    // nlohmann::json keeps object members in a std::map by default. Replacing `row` or erasing a
    // key inside the loop would leave those pointers dangling.
    ProjectionRow row = json::object();
    std::vector<json*> slots;
    // Starts at 1 because column 0 is the rowid, which does not belong in the row object. Slot i
    // therefore takes column i + 1.
    for (int column = 1; column < sqlite3_column_count(stmt->get()); ++column) {
      slots.push_back(&row[sqlite3_column_name(stmt->get(), column)]);
    }
    // id and client_uuid come first in every source's list.
    while (true) {
      auto more = stmt->step();
      if (!more) return fail(core::str_cat(prefix, more.error().message));
      if (!*more) break;
      const std::int64_t rowid = sqlite3_column_int64(stmt->get(), 0);
      // Columns 1 and 2 are id and client_uuid, tested on the statement itself before any JSON
      // value is written. This is why both must lead every `pass_columns` list.
      if (row_keys_reached(*stmt, 1, 2, keys)) {
        // Only the rowid is noted; the full row is read after the scan. The scan runs in rowid
        // order, so `reached` is ascending, as rows_by_rowid needs.
        reached.push_back(rowid);
        continue;
      }
      // Every slot is overwritten for every row, so no value of the previous row survives in the
      // shared object.
      for (std::size_t i = 0; i < slots.size(); ++i) db::assign_column_json(*slots[i], *stmt, static_cast<int>(i) + 1);
      const std::vector<SalePaymentLine>* own_lines = &kNoLines;
      if (list == kSales) {
        // The lines of all sales are fetched in one go and then looked up per sale. If the outbox
        // reaches every sale, or there are none, they are not read here at all.
        if (!lines) {
          auto found = stored_sale_payment_lines(snapshot);
          if (!found) return std::unexpected(std::move(found.error()));
          lines = std::move(*found);
        }
        // Lines may be filed under either key. The id is tried first, and client_uuid only when
        // the id found nothing, so a sale never gets both sets.
        for (const auto key : {"id", "client_uuid"}) {
          if (own_lines != &kNoLines) break;
          if (const auto text = json_value_text(member(row, key))) {
            if (const auto found = lines->find(*text); found != lines->end()) own_lines = &found->second;
          }
        }
      }
      // The -1 says that the row is not in `kept`. The object is refilled on the next step, so the
      // rowid is what lets the summary fetch the row again if it is among the newest.
      if (!row_is_void(row)) pass.add(list, row, *own_lines, true, rowid, -1);
    }
  }
  // Runs even when the table is missing: `reached` is then empty, and pending creates still get
  // into the figures through the merge below.
  auto rows = rows_by_rowid(snapshot, source, reached);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (list == kSales) {
    // Lines are attached before the edits are applied, so the edits and the merge work on complete
    // sales.
    rows = attach_sale_payment_lines(snapshot, std::move(*rows));
    if (!rows) return std::unexpected(std::move(rows.error()));
  }
  auto edited = apply_pending_edits(overlay, std::move(*rows), source.key, true);
  auto merged = merge_pending_rows(std::move(edited), ops, source.key, source.date_key, &overlay);
  // Counts on the merge putting the creates in front and on both steps keeping every reached row
  // in order. With 2 reached rows and 5 merged ones, creates is 3: indexes 0 to 2 are creates, and
  // 3 and 4 belong to reached[0] and reached[1]. A step that dropped a row would break this
  // mapping.
  const std::size_t creates = merged.size() - reached.size();
  for (std::size_t i = 0; i < merged.size(); ++i) {
    // Tested after the overlay, so void flags changed by a pending edit count. Skipping here does
    // not shift the mapping, because `i` still runs over all merged rows.
    if (row_is_void(merged[i])) continue;
    const bool from_mirror = i >= creates;
    kept.push_back(std::move(merged[i]));
    // The row was moved in the line before, so it is read from `kept` from here on. Unlike in the
    // scan, the lines come from the row itself, where the overlay had its say.
    const auto own_lines = list == kSales ? sale_payment_lines(kept.back()) : kNoLines;
    // A mirror row is ordered by its rowid, a create by its place among the merged rows. The last
    // argument is an index and not a pointer, because `kept` grows across all five tables and may
    // reallocate.
    pass.add(list, kept.back(), own_lines, from_mirror, from_mirror ? reached[i - creates] : static_cast<std::int64_t>(i),
             static_cast<std::int32_t>(kept.size() - 1));
  }
  return {};
}

struct PartyDebts {
  std::vector<PartyBalance> list;  // largest first
  Int128 total = 0;
  std::uint64_t skipped_rows = 0;  // balances that would carry a sum out of the 128-bit range
};

using DeltaLookup = Int128 (*)(const PendingOverlay&, std::string_view, bool);

// What differs between clients and suppliers, including the function that looks up the pending
// change of a balance, so that one routine serves both.
struct PartySource {
  std::string_view table;
  std::string_view sql;
  std::string_view key;
  std::string_view name_column;
  DeltaLookup delta;
};

// The active parties whose effective balance is above zero.
Result<PartyDebts> party_debts(ReadSnapshot& snapshot, PendingOverlay& overlay, const PartySource& source,
                               bool base_includes_pending_creates) {
  auto rows = load_table(snapshot, source.table, source.sql);
  if (!rows) return std::unexpected(std::move(rows.error()));
  PartyDebts debts;
  // Edits come before the filter, so a pending change of the active or deleted flag decides
  // whether the party is listed.
  for (const auto& row : retain_active_rows(apply_pending_edits(overlay, std::move(*rows), source.key, false))) {
    std::string id = json_value_text(member(row, "id")).value_or("");
    // Stored balance plus pending change, both in cents: 12000 stored and -2000 pending give
    // 10000, which is 100.00.
    const auto balance = core::checked_add(json_amount_cents(member(row, "balance")),
                                           source.delta(overlay, id, base_includes_pending_creates));
    // The total is touched only for a balance that is in range and above zero. Balances of 100,
    // -30 and 50 give a total of 150, not 120: what is owed the other way does not reduce the
    // debts.
    if (!balance || !within_range(*balance) || (*balance > 0 && !add_checked(debts.total, *balance))) {
      ++debts.skipped_rows;
      continue;
    }
    // Settled and negative balances are an ordinary case, so they are left out without raising
    // skipped_rows.
    if (*balance <= 0) continue;
    debts.list.push_back({std::move(id), row_text(row, source.name_column), row_text(row, "phone"), *balance});
  }
  // Stable, so parties with equal balances keep their row order. The top lists of the answer are
  // made from this order.
  std::ranges::stable_sort(debts.list, [](const PartyBalance& a, const PartyBalance& b) { return a.balance > b.balance; });
  return debts;
}

// The list also holds inactive funds, while total_cash adds up the active ones only, so the two
// need not agree.
struct Funds {
  json list = json::array();
  Int128 total_cash = 0;
  std::uint64_t skipped_rows = 0;  // balances that would carry a sum out of the 128-bit range
};

Result<Funds> fund_figures(ReadSnapshot& snapshot, PendingOverlay& overlay, bool base_includes_pending_creates) {
  auto rows = load_table(snapshot, "funds",
                         "SELECT id, fund_name, fund_type, balance, is_active, is_default, is_deleted FROM \"funds\" "
                         "WHERE COALESCE(is_deleted, 0) = 0");
  if (!rows) return std::unexpected(std::move(rows.error()));
  Funds funds;
  for (const auto& row : apply_pending_edits(overlay, std::move(*rows), "fund", false)) {
    // The query has already filtered on the stored flag; this catches a fund that a pending edit
    // marks as deleted.
    if (json_value_truthy(member(row, "is_deleted"))) continue;
    const std::string id = json_value_text(member(row, "id")).value_or("");
    const auto balance = core::checked_add(json_amount_cents(member(row, "balance")),
                                           lookup_fund_delta(overlay, id, base_includes_pending_creates));
    const bool active = row_is_active(row);
    // For an inactive fund the addition is not attempted, yet the fund is still listed. Negative
    // balances do count here: active funds of 500 and -50 with an inactive one of 200 give a total
    // of 450 and three entries.
    if (!balance || !within_range(*balance) || (active && !add_checked(funds.total_cash, *balance))) {
      ++funds.skipped_rows;
      continue;
    }
    funds.list.push_back({{"id", id},
                          {"fund_name", row_text(row, "fund_name")},
                          {"fund_type", row_text_first_of(row, {"fund_type"}, "cash")},
                          {"balance", core::decimal_to_string(*balance, 2)},
                          {"is_active", active},
                          {"is_default", json_value_truthy(member(row, "is_default"))}});
  }
  return funds;
}

// Amounts leave as decimal text, not as JSON numbers, so a 128-bit sum loses no digits: 12345
// cents become "123.45".
std::string money(Int128 cents) { return core::decimal_to_string(cents, 2); }

json section_json(const SectionFigures& section, bool split) {
  json object = {{"count", section.count}, {"total", money(section.total)}};
  if (split) {
    object["cash"] = money(section.cash);
    object["bank"] = money(section.bank);
    object["credit"] = money(section.credit);
  }
  return object;
}

json optional_date(const std::optional<std::string>& date) { return date ? json(*date) : json(nullptr); }

// The figures made of other sums: each is written as money, or, when it
// leaves the 128-bit range, as null with its name in "overflow".
class CombinedFigures {
 public:
  // Has a side effect: a missing value also records its name, so call it once per figure and read
  // overflow() only after the last call.
  json money_or_null(const std::optional<Int128>& value, std::string_view name) {
    if (value) return money(*value);
    overflow_.push_back(std::string(name));
    return nullptr;
  }
  const std::vector<std::string>& overflow() const { return overflow_; }

 private:
  std::vector<std::string> overflow_;
};

// Gives up at the first step that leaves the range, even if a later part of opposite sign would
// have brought the sum back.
std::optional<Int128> sum_of(std::initializer_list<Int128> parts) {
  Int128 sum = 0;
  for (const Int128 part : parts) {
    if (!add_checked(sum, part)) return std::nullopt;
  }
  return sum;
}

// A missing operand makes the result missing too. If inflow overflows, net is also null, and both
// names end up in "overflow".
std::optional<Int128> difference(const std::optional<Int128>& a, const std::optional<Int128>& b) {
  if (!a || !b) return std::nullopt;
  return core::checked_sub(*a, *b);
}

}  // namespace

// Every figure is read through the one snapshot, so documents, balances and stock describe the
// same state of the database. The first failing step ends the call with its error; no partial
// answer is returned.
Result<json> local_dashboard_summary(ReadSnapshot& snapshot, const DashboardRequest& request) {
  auto ops = load_pending_outbox_ops(snapshot);
  if (!ops) return std::unexpected(std::move(ops.error()));
  PendingOverlay overlay = compute_pending_op_effects(*ops);
  // Handed unchanged to the party, fund and inventory figures, so that all of them treat pending
  // creates alike. The document pass does not use it.
  const bool base = request.base_includes_pending_creates;

  DashboardDays days;
  days.start = date_prefix_of(request.start_date);
  days.end = date_prefix_of(request.end_date);
  // Has to be settled before the two starts below, which count back from it. On the 31st of March
  // the week starts on the 25th and the month on the 1st: 7 and 31 dates with today included.
  days.today = today_or_utc_date(date_prefix_of(request.today_iso));
  days.week_start = date_add_days(days.today, -6);
  days.month_start = date_add_days(days.today, -30);

  // One pass and one `kept` list serve all five tables, so the newest operations can be picked
  // across tables and a `kept` index is unique over all of them.
  DocumentPass pass(days);
  std::vector<ProjectionRow> kept;
  for (std::size_t i = 0; i < kDocumentSources.size(); ++i) {
    if (auto passed = pass_documents(snapshot, overlay, *ops, static_cast<DocumentList>(i), pass, kept); !passed) {
      return std::unexpected(std::move(passed.error()));
    }
  }
  auto& documents = pass.figures();
  // Moves the period list out of the pass figures. The sections, trends and skipped count of the
  // same object stay untouched and are read further down.
  const auto newest = newest_operations(std::move(documents.period));
  // The newest mirror rows outside the overlay, read again.
  std::array<std::vector<std::int64_t>, kDocumentSources.size()> wanted;
  for (const auto& operation : newest) {
    // For these entries `order` is a rowid. Rowids repeat between tables, hence one list per
    // table.
    if (operation.kept < 0) wanted[operation.list].push_back(operation.order);
  }
  std::array<std::unordered_map<std::int64_t, ProjectionRow>, kDocumentSources.size()> read_again;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i].empty()) continue;
    // rows_by_rowid needs ascending rowids, and the pairing by `k` below holds only for the sorted
    // list.
    std::ranges::sort(wanted[i]);
    auto rows = rows_by_rowid(snapshot, kDocumentSources[i], wanted[i]);
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (std::size_t k = 0; k < rows->size(); ++k) read_again[i][wanted[i][k]] = std::move((*rows)[k]);
  }
  std::vector<const ProjectionRow*> newest_rows;
  // Brings the rows back into the order of `newest`, one pointer per entry. They point into `kept`
  // and `read_again`, so neither may change until recent_operations has run.
  for (const auto& operation : newest) {
    newest_rows.push_back(operation.kept >= 0 ? &kept[static_cast<std::size_t>(operation.kept)]
                                              : &read_again[operation.list][operation.order]);
  }
  auto recent = recent_operations(snapshot, newest, newest_rows);
  if (!recent) return std::unexpected(std::move(recent.error()));

  auto clients = party_debts(snapshot, overlay,
                             {"clients",
                              "SELECT id, client_name, phone, balance, is_active, is_deleted FROM \"clients\" WHERE "
                              "COALESCE(is_deleted, 0) = 0",
                              "client", "client_name", lookup_client_delta},
                             base);
  if (!clients) return std::unexpected(std::move(clients.error()));
  auto suppliers = party_debts(snapshot, overlay,
                               {"suppliers",
                                "SELECT id, supplier_name, phone, balance, is_active, is_deleted FROM \"suppliers\" "
                                "WHERE COALESCE(is_deleted, 0) = 0",
                                "supplier", "supplier_name", lookup_supplier_delta},
                               base);
  if (!suppliers) return std::unexpected(std::move(suppliers.error()));
  auto funds = fund_figures(snapshot, overlay, base);
  if (!funds) return std::unexpected(std::move(funds.error()));
  auto inventory = inventory_figures(snapshot, overlay, base);
  if (!inventory) return std::unexpected(std::move(inventory.error()));

  const auto& sections = documents.sections;
  const auto& sales = sections[kSales];
  const auto& purchases = sections[kPurchases];
  const Int128 expenses = sections[kExpenses].total;
  // The credit part of sales is no inflow; client payments are. Sales of 100 cash, 50 bank and 30
  // credit with payments of 20 give 170. Outflow treats purchases the same way and adds the
  // expenses.
  const auto inflow = sum_of({sales.cash, sales.bank, sections[kClientPayments].total});
  const auto outflow = sum_of({purchases.cash, purchases.bank, sections[kSupplierPayments].total, expenses});
  const auto net = difference(inflow, outflow);
  // Works on full totals, credit included, unlike the cash flow. Sales of 1000, purchases of 600
  // and expenses of 150 give a surplus of 400 and an operating figure of 250.
  const auto net_surplus = core::checked_sub(sales.total, purchases.total);
  const auto operating = difference(net_surplus, expenses);
  CombinedFigures combined;

  const auto& trends = documents.trends;
  json answer = json::object();
  answer["period"] = {{"start_date", optional_date(days.start)}, {"end_date", optional_date(days.end)}};
  answer["sales"] = section_json(sales, true);
  answer["purchases"] = section_json(purchases, true);
  answer["expenses"] = section_json(sections[kExpenses], false);
  answer["client_payments"] = section_json(sections[kClientPayments], false);
  answer["supplier_payments"] = section_json(sections[kSupplierPayments], false);
  const auto debts_json = [](const PartyDebts& debts) {
    return json{{"count", debts.list.size()}, {"total", money(debts.total)}};
  };
  answer["debts"] = json{{"clients", debts_json(*clients)}, {"suppliers", debts_json(*suppliers)}};
  answer["funds"] = {{"total_cash", money(funds->total_cash)}, {"list", std::move(funds->list)}};
  answer["inventory"] = {{"products_count", inventory->products_count},
                         {"total_value", money(inventory->total_value)},
                         {"low_stock_count", inventory->low_stock_count},
                         {"low_stock", std::move(inventory->low_stock)}};
  answer["cash_flow"] = {{"inflow", combined.money_or_null(inflow, "cash_flow.inflow")},
                         {"outflow", combined.money_or_null(outflow, "cash_flow.outflow")},
                         {"net", combined.money_or_null(net, "cash_flow.net")}};
  // The percentage is null whenever operating is, and adds no name of its own to "overflow".
  // Braced lists are evaluated left to right, so the names are recorded in the order written here.
  answer["profit"] = {{"net_surplus", combined.money_or_null(net_surplus, "profit.net_surplus")},
                      {"operating", combined.money_or_null(operating, "profit.operating")},
                      {"gross_margin_pct", operating ? json(gross_margin_pct(*operating, sales.total)) : json(nullptr)}};
  answer["trends"] = {{"daily_client_payments", money(trends.daily_client_payments)},
                      {"daily_client_debts", money(trends.daily_client_debts)},
                      {"daily_purchases", money(trends.daily_purchases)},
                      {"weekly_purchases", money(trends.weekly_purchases)},
                      {"monthly_purchases", money(trends.monthly_purchases)}};
  answer["top_debtors"] = party_balance_list_json(clients->list, 5);
  answer["top_suppliers"] = party_balance_list_json(suppliers->list, 5);
  answer["recent_operations"] = std::move(*recent);
  answer["chart"] = chart_json(trends, days.today);
  answer["offline_estimate"] = true;
  // Absurd rows (sums beyond the 128-bit range) are left out and counted;
  // the rest of the answer stands.
  const std::uint64_t skipped = documents.skipped_rows + clients->skipped_rows + suppliers->skipped_rows +
                                funds->skipped_rows + inventory->skipped_rows;
  // Present only when something was left out, so a reader must treat a missing key as zero.
  if (skipped > 0) answer["skipped_rows"] = skipped;
  // Must stay below all the money_or_null calls, as the names are collected while the answer is
  // built.
  if (!combined.overflow().empty()) answer["overflow"] = combined.overflow();
  return answer;
}

// Opens a snapshot for this one call. The answer holds its own values, so it stays valid after the
// snapshot is gone.
Result<json> local_dashboard_summary(const std::filesystem::path& database_path, const DashboardRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_dashboard_summary(*snapshot, request);
}

}  // namespace kesto::offline::projections
