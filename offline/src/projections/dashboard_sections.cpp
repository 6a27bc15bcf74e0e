// The dashboard's passes over the live document rows: the figures of each
// section within the period, the trend and per-day sums of every row, and
// the recent operations with the names of their parties.

#include <algorithm>
#include <array>
#include <unordered_set>

#include "dashboard_parts.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/payment_splits.hpp"

namespace kesto::offline::projections::detail {
namespace {

using nlohmann::json;

// How one document table shows in the recent operations. Kinds with fewer
// serial columns repeat the last one.
struct Kind {
  std::string_view date_column;
  // Tried in this order for the serial shown; the row's id stands in when none of them gives a
  // text.
  std::array<std::string_view, 3> serial_columns;
  std::string_view type;
  std::string_view label;
  std::string_view payment_column;
  std::string_view name_column;
  std::string_view fallback_name;
  std::string_view details_column;
  std::string_view party_column;
  PartyKind party_kind;
};

// Indexed by DocumentList, so the entries must stay in the order of that enum: sales, purchases,
// expenses, client payments, supplier payments.
constexpr std::array<Kind, 5> kKinds = {{
    {"sale_date", {"serial", "local_receipt_number", "id"}, "sale", "فاتورة مبيعات", "payment_type", "client_name",
     "زبون نقدي", "note", "client", PartyKind::client},
    {"purchase_date", {"serial", "invoice_number", "id"}, "purchase", "فاتورة شراء", "payment_type", "supplier_name",
     "مورد عام", "note", "supplier", PartyKind::supplier},
    {"expense_date", {"serial", "id", "id"}, "expense", "سند مصروفات", "payment_method", "category_name",
     "نثريات عامة", "description", "category", PartyKind::expense_category},
    {"payment_date", {"serial", "id", "id"}, "client_payment", "سند قبض زبون", "payment_method", "client_name", "زبون",
     "notes", "client", PartyKind::client},
    {"payment_date", {"serial", "id", "id"}, "supplier_payment", "دفعة سداد مورد", "payment_method", "supplier_name",
     "مورد", "notes", "supplier", PartyKind::supplier},
}};

// Offsets and clearings move no money of the shop's.
bool is_offset_or_clearing(const ProjectionRow& row) {
  const std::string method = row_text(row, "payment_method");
  return method == "offset" || method == "clearing";
}

// A client payment without a text transaction type, or of type "receipt".
bool is_receipt(const ProjectionRow& row) {
  const json* type = member(row, "transaction_type");
  // Null and numeric types count as receipts too; an empty string does not, so that row's amount
  // is taken off.
  return type == nullptr || !type->is_string() || type->get_ref<const std::string&>() == "receipt";
}

// A receipt adds its amount to the sum; any other client payment takes it off.
void add_client_payment(RowAdditions& additions, Int128& sum, const ProjectionRow& row) {
  const Int128 amount = json_amount_cents(member(row, "amount"));
  if (is_receipt(row)) {
    additions.add(sum, amount);
  } else {
    additions.subtract(sum, amount);
  }
}

// The pass and the recent list both take the date from here, so an operation is shown with the
// same date that placed it in the period. With neither column to read, the text is empty.
std::string operation_date(const ProjectionRow& row, const Kind& kind) {
  return row_text_first_of(row, {kind.date_column, "created_at"}, "");
}

RecentOperation recent_operation(const ProjectionRow& row, const Kind& kind, const std::string& date) {
  const std::string id = json_value_text(member(row, "id")).value_or("");
  const auto& serials = kind.serial_columns;
  json item = {
      {"id", id},
      {"serial", row_text_first_of(row, {serials[0], serials[1], serials[2]}, id)},
      {"type", kind.type},
      {"type_label", kind.label},
      {"date", date},
      {"amount", core::decimal_to_string(json_amount_cents(member(row, "amount")), 2)},
      {"payment_type", row_text(row, kind.payment_column)},
      {"name", row_text_first_of(row, {kind.name_column}, kind.fallback_name)},
      {"details", row_text(row, kind.details_column)},
  };
  std::optional<std::string> party_id;
  // A row that already has a name needs no lookup, so party_id stays unset and no id is collected
  // for it.
  if (!json_value_text(member(row, kind.name_column))) party_id = json_value_text(member(row, kind.party_column));
  return {.fallback_name = std::string(kind.fallback_name),
          .party_id = std::move(party_id),
          .time_key = core::parse_timestamp_micros(date),
          .item = std::move(item),
          .party_kind = static_cast<std::uint8_t>(kind.party_kind)};
}

// The trend and per-day sums of one row, whatever the period.
void add_to_trends(DocumentList list, const ProjectionRow& row, const std::vector<SalePaymentLine>& lines,
                   const std::string& date_text, const DashboardDays& days, DashboardTrends& trends,
                   RowAdditions& additions) {
  // A row whose date text yields no day adds nothing here, but the caller still tests it against
  // the period.
  const std::optional<std::string> date = date_prefix_of(std::string_view(date_text));
  if (!date) return;
  const bool today = *date == days.today;
  switch (list) {
    case kSales:
      if (today) additions.add(trends.daily_client_debts, sale_credit_part(row, lines));
      // operator[] creates a missing day at 0 and returns a reference that later inserts into the
      // std::map leave valid, so additions can hold its address. The new entry remains even if the
      // row is then skipped.
      additions.add(trends.sales_by_day[*date], json_amount_cents(member(row, "amount")));
      return;
    case kPurchases: {
      const Int128 amount = json_amount_cents(member(row, "amount"));
      // Days compare as text. Purchases dated after today stay out of the week and month sums but
      // still enter purchases_by_day. With today 2024-03-03 and month start 2024-03-01, a purchase
      // of 2024-03-02 adds to the month and one of 2024-03-04 does not.
      const bool until_today = *date <= days.today;
      if (today) additions.add(trends.daily_purchases, amount);
      if (until_today && *date >= days.week_start) additions.add(trends.weekly_purchases, amount);
      if (until_today && *date >= days.month_start) additions.add(trends.monthly_purchases, amount);
      additions.add(trends.purchases_by_day[*date], amount);
      return;
    }
    case kClientPayments:
      if (today) add_client_payment(additions, trends.daily_client_payments, row);
      return;
    // Expenses and supplier payments feed no trend.
    default:
      return;
  }
}

// Only sales and purchases are split into cash, bank and credit; the other lists fill total alone,
// so their split fields stay 0.
void add_to_section(DocumentList list, const ProjectionRow& row, const std::vector<SalePaymentLine>& lines,
                    SectionFigures& section, RowAdditions& additions) {
  PaymentSplit split;
  switch (list) {
    case kSales:
      split = split_sale_payment(row, lines);
      break;
    case kPurchases:
      split = split_purchase_payment(row);
      break;
    case kClientPayments:
      return add_client_payment(additions, section.total, row);
    default:
      return additions.add(section.total, json_amount_cents(member(row, "amount")));
  }
  additions.add(section.total, split.total);
  additions.add(section.cash, split.cash);
  additions.add(section.bank, split.bank);
  additions.add(section.credit, split.credit);
}

}  // namespace

void DocumentPass::add(DocumentList list, const ProjectionRow& row, const std::vector<SalePaymentLine>& lines,
                       bool mirrored, std::int64_t order, std::int32_t kept) {
  // Left out before anything is gathered, so these rows count neither as operations nor as skipped
  // ones.
  if ((list == kClientPayments || list == kSupplierPayments) && is_offset_or_clearing(row)) return;
  const std::string date = operation_date(row, kKinds[list]);
  // Holds pointers to the sums and changes none until apply. Each result is worked out from the
  // sum's old value, so a row may name a given sum only once. A purchase dated today can fill all
  // eight places, four trend sums and four section sums; one more would need a larger kMaxParts.
  RowAdditions additions;
  add_to_trends(list, row, lines, date, days_, figures_.trends, additions);
  const bool in_period = date_in_range(std::string_view(date), days_.start, days_.end);
  if (in_period) add_to_section(list, row, lines, figures_.sections[list], additions);
  // Trends and section succeed or fail together: one sum out of range keeps the row out of both,
  // out of the count and out of the period list.
  if (!additions.apply()) {
    ++figures_.skipped_rows;
    return;
  }
  // Rows outside the period have done their part by feeding the trends.
  if (!in_period) return;
  ++figures_.sections[list].count;
  figures_.period.push_back({core::parse_timestamp_micros(date), list, mirrored, order, kept});
}

std::vector<PeriodOperation> newest_operations(std::vector<PeriodOperation> period) {
  const std::size_t shown = std::min<std::size_t>(period.size(), 10);
  // Newest first; equal instants keep their pass order.
  std::partial_sort(period.begin(), period.begin() + static_cast<std::ptrdiff_t>(shown), period.end(),
                    [](const PeriodOperation& a, const PeriodOperation& b) {
                      if (a.time_key != b.time_key) return a.time_key > b.time_key;
                      // partial_sort is not stable, so the order of equal instants has to come
                      // from the fields compared from here on.
                      if (a.list != b.list) return a.list < b.list;
                      if (a.mirrored != b.mirrored) return !a.mirrored;
                      return a.order < b.order;
                    });
  // Entries past the first ten are in no set order after the partial sort and are dropped.
  period.resize(shown);
  return period;
}

Result<std::vector<json>> recent_operations(ReadSnapshot& snapshot, const std::vector<PeriodOperation>& newest,
                                            const std::vector<const ProjectionRow*>& rows) {
  std::vector<RecentOperation> operations;
  for (std::size_t i = 0; i < newest.size(); ++i) {
    const Kind& kind = kKinds[newest[i].list];
    // rows[i] must belong to newest[i], as the list stored there selects the columns to read.
    operations.push_back(recent_operation(*rows[i], kind, operation_date(*rows[i], kind)));
  }
  std::array<std::unordered_set<std::string>, 3> ids;  // clients, suppliers, expense categories
  for (const auto& operation : operations) {
    // party_kind is used as 1 to 3 in the order of the sets. Three operations of one client put
    // its id in the set once.
    if (operation.party_id) ids[operation.party_kind - 1].insert(*operation.party_id);
  }
  auto clients = load_id_name_map(snapshot, "clients", "client_name", ids[0]);
  // The first lookup that fails ends the call with its error; no partly named list is returned.
  if (!clients) return std::unexpected(std::move(clients.error()));
  auto suppliers = load_id_name_map(snapshot, "suppliers", "supplier_name", ids[1]);
  if (!suppliers) return std::unexpected(std::move(suppliers.error()));
  auto categories = load_id_name_map(snapshot, "expense_categories", "name", ids[2]);
  if (!categories) return std::unexpected(std::move(categories.error()));
  return collect_row_summaries(std::move(operations), *clients, *suppliers, *categories);
}

}  // namespace kesto::offline::projections::detail
