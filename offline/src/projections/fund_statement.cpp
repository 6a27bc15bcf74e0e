// The first half of the fund statement: the fund's row, the documents of
// the eight tables that can move its money with the outbox laid over them,
// and one movement per document that does.

#include "kesto/offline/projections/fund_statement.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "kesto/offline/projections/row_helpers.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Ids may be stored as text or as integers: ?1 is the id text, ?2 its
// integer form when it has one (see run_projection_query).
constexpr std::string_view kFundIs = "(fund = ?1 OR fund = ?2)";

struct Source {
  std::string_view table;
  std::string_view key;
  std::string_view date_key;
  std::string condition;
};

const std::array<Source, 8>& sources() {
  static const std::array<Source, 8> list = {{
      {"client_payments", "payment", "payment_date", std::string(kFundIs)},
      {"supplier_payments", "supplier_payment", "payment_date", std::string(kFundIs)},
      {"sales", "sale", "sale_date", ""},  // its condition depends on sale_payments
      {"sale_returns", "sale_return", "return_date", std::string(kFundIs)},
      {"purchases", "purchase", "purchase_date",
       core::str_cat("(", kFundIs,
                     " OR (payment_type = 'credit' AND (CAST(COALESCE(paid_cash, 0) AS REAL) > 0 OR "
                     "CAST(COALESCE(paid_bank, 0) AS REAL) > 0)))")},
      {"expenses", "expense", "expense_date", std::string(kFundIs)},
      {"fund_transfers", "fund_transfer", "created_at",
       "(source_fund = ?1 OR source_fund = ?2 OR dest_fund = ?1 OR dest_fund = ?2)"},
      {"fund_deposits", "fund_deposit", "created_at", std::string(kFundIs)},
  }};
  return list;
}

// The columns the movements read from the eight tables (and those by which
// the outbox names and flags a row).
constexpr std::array<std::string_view, 47> kDocumentColumns = {
    "amount", "bank_fund", "base_amount", "cash_fund", "category", "category_name", "client", "client_name",
    "client_uuid", "created_at", "deposit_type", "description", "dest_amount", "dest_currency", "dest_fund",
    "exchange_rate", "expense_date", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync", "is_reversal",
    "lines", "local_pending", "note", "notes", "paid_bank", "paid_cash", "payment_date", "payment_method",
    "payment_type", "payments", "payments_json", "purchase_date", "reason", "refund_method", "return_date",
    "sale_date", "source_currency", "source_description", "source_fund", "supplier", "supplier_name", "sync_status",
    "total_amount", "transaction_type",
};

enum SourceIndex : std::size_t {
  kClientPayments,
  kSupplierPayments,
  kSales,
  kSaleReturns,
  kPurchases,
  kExpenses,
  kTransfers,
  kDeposits
};

std::string sales_condition(bool with_payment_lines) {
  if (!with_payment_lines) return core::str_cat("(", kFundIs, " OR payment_type = 'mixed')");
  return core::str_cat(
      "(", kFundIs,
      " OR payment_type = 'mixed' OR id IN (SELECT CAST(sale AS TEXT) FROM \"sale_payments\" WHERE (fund = ?1 OR "
      "fund = ?2 OR return_fund = ?1 OR return_fund = ?2) AND COALESCE(is_deleted, 0) = 0))");
}

bool cash_like(std::string_view method) {
  return method == "cash" || method == "bank" || method == "card" || method == "bank_transfer";
}

bool excluded_method(std::string_view method) { return method == "offset" || method == "clearing"; }

std::string labelled(std::string_view label, std::string_view name) {
  const auto at = label.find("{}");
  return core::str_cat(label.substr(0, at), name, label.substr(at + 2));
}

// The row's own name, else the map's name for its id, else the fallback.
std::string counterparty(const ProjectionRow& row, std::string_view name_key, std::string_view id_key,
                         const IdNameMap& names, std::string_view fallback) {
  if (auto name = json_value_text(member(row, name_key))) return *name;
  if (const auto id = json_value_text(member(row, id_key))) {
    if (const auto found = names.find(*id); found != names.end()) return found->second;
  }
  return std::string(fallback);
}

void collect_missing_names(const std::vector<ProjectionRow>& rows, std::string_view name_key, std::string_view id_key,
                           std::unordered_set<std::string>& ids) {
  for (const auto& row : rows) {
    if (json_value_text(member(row, name_key))) continue;
    if (auto id = json_value_text(member(row, id_key))) ids.insert(std::move(*id));
  }
}

struct Names {
  IdNameMap funds;
  IdNameMap clients;
  IdNameMap suppliers;
  IdNameMap categories;
};

class MovementBuilder {
 public:
  MovementBuilder(std::string_view fund_id, const Names& names) : fund_id_(fund_id), names_(names) {}

  Status payments(const std::vector<ProjectionRow>& rows, bool from_clients) {
    for (const auto& row : rows) {
      const Int128 amount = json_amount_cents(member(row, "amount"));
      if (!row_fund_is(fund_id_, row) || excluded_method(row_text(row, "payment_method")) || amount < 1) continue;
      const std::string date = row_text_first_of(row, {"payment_date", "created_at"}, "");
      const std::string note = row_text_first_of(row, {"notes", "note"}, "");
      if (from_clients) {
        const json* type = member(row, "transaction_type");
        const bool receipt = type == nullptr || !type->is_string() || type->get_ref<const std::string&>() == "receipt";
        const std::string name = counterparty(row, "client_name", "client", names_.clients, "عميل");
        add(row, "client_payment", labelled(receipt ? "دفعة من عميل ({})" : "سند صرف لعميل ({})", name), date,
            amount, receipt ? amount : -amount, note);
      } else {
        const std::string name = counterparty(row, "supplier_name", "supplier", names_.suppliers, "مورد");
        add(row, "supplier_payment", labelled("دفعة لمورد ({})", name), date, amount, -amount, note);
      }
    }
    return {};
  }

  Status sales(const std::vector<ProjectionRow>& rows) {
    for (const auto& row : rows) {
      if (row_is_void(row)) continue;
      std::string suffix;
      if (const auto client = json_value_text(member(row, "client"))) {
        std::string name = json_value_text(member(row, "client_name")).value_or("");
        if (name.empty()) {
          if (const auto found = names_.clients.find(*client); found != names_.clients.end()) name = found->second;
        }
        suffix = core::str_cat(" لعميل ", name);
      }
      const std::string date = row_text_first_of(row, {"sale_date", "created_at"}, "");
      const std::string note = row_text_first_of(row, {"note", "notes"}, "");
      const auto lines = row_payment_lines(row);
      if (lines.empty()) {
        if (!row_fund_is(fund_id_, row) || !cash_like(row_text(row, "payment_type"))) continue;
        const Int128 amount = json_amount_cents(member(row, "amount"));
        add(row, "quick_sale", labelled("بيع نقدي/بنكي{}", suffix), date, amount, amount, note);
        continue;
      }
      auto total = line_total(row, lines);
      if (!total) return std::unexpected(std::move(total.error()));
      if (*total == 0) continue;
      if (*total > 0) {
        add(row, "quick_sale", labelled("بيع نقدي/بنكي{}", suffix), date, *total, *total, note);
      } else {
        add(row, "sale_return", "رد فكة من فاتورة بيع", date, -*total, *total, note);
      }
    }
    return {};
  }

  void sale_returns(const std::vector<ProjectionRow>& rows) {
    for (const auto& row : rows) {
      if (!row_fund_is(fund_id_, row) || !cash_like(row_text(row, "refund_method"))) continue;
      const json* total = member(row, "total_amount");
      const Int128 amount = json_amount_cents(total != nullptr ? total : member(row, "amount"));
      add(row, "sale_return", "مرتجع بيع", row_text_first_of(row, {"return_date", "created_at"}, ""), amount, -amount,
          row_text_first_of(row, {"reason", "note"}, ""));
    }
  }

  Status purchases(const std::vector<ProjectionRow>& rows) {
    for (const auto& row : rows) {
      if (row_is_void(row)) continue;
      const std::string name = counterparty(row, "supplier_name", "supplier", names_.suppliers, "مورد");
      const std::string date = row_text_first_of(row, {"purchase_date", "created_at"}, "");
      const std::string note = row_text_first_of(row, {"note", "notes"}, "");
      const std::string type = row_text(row, "payment_type");
      if (type == "credit") {
        const auto fund_of = [&](std::string_view key) {
          return json_value_text(member(row, row.contains(key) ? key : std::string_view("fund")));
        };
        const Int128 cash = fund_of("cash_fund") == fund_id_ ? std::max<Int128>(0, json_amount_cents(member(row, "paid_cash"))) : 0;
        const Int128 bank = fund_of("bank_fund") == fund_id_ ? std::max<Int128>(0, json_amount_cents(member(row, "paid_bank"))) : 0;
        const auto sum = core::checked_add(cash, bank);
        if (!sum) return fail(std::string(core::kFundStatementOverflow));
        const Int128 paid = *sum;
        if (paid < 1) continue;
        add(row, "quick_purchase", labelled("شراء من ({})", name), date, paid, -paid, note);
      } else if (cash_like(type) && row_fund_is(fund_id_, row)) {
        const Int128 amount = json_amount_cents(member(row, "amount"));
        add(row, "quick_purchase", labelled("شراء نقدي/بنكي من ({})", name), date, amount, -amount, note);
      }
    }
    return {};
  }

  void transfers(const std::vector<ProjectionRow>& rows) {
    for (const auto& row : rows) {
      if (row_is_void(row)) continue;
      const Int128 amount = json_amount_cents(member(row, "amount"));
      const Int128 dest_amount = json_amount_cents(member(row, "dest_amount"));
      const auto source = json_value_text(member(row, "source_fund"));
      const auto dest = json_value_text(member(row, "dest_fund"));
      const std::string date = row_text(row, "created_at");
      const std::string note = row_text_first_of(row, {"note", "notes"}, "");
      if (dest == fund_id_) {
        const Int128 in = dest_amount > 0 ? dest_amount : amount;
        add(row, "transfer_in", labelled("تحويل وارد من ({})", fund_name(source)), date, in, in, note);
      } else if (source == fund_id_) {
        add(row, "transfer_out", labelled("تحويل صادر إلى ({})", fund_name(dest)), date, amount, -amount, note);
      } else {
        continue;
      }
      put_exchange_fields(row, dest_amount, movements_.back());
    }
  }

  void expenses(const std::vector<ProjectionRow>& rows) {
    for (const auto& row : rows) {
      if (!row_fund_is(fund_id_, row) || excluded_method(row_text(row, "payment_method"))) continue;
      const std::string name = counterparty(row, "category_name", "category", names_.categories, "مصروف");
      const Int128 amount = json_amount_cents(member(row, "amount"));
      add(row, "expense", labelled("مصروف ({})", name), row_text_first_of(row, {"expense_date", "created_at"}, ""),
          amount, -amount, row_text_first_of(row, {"description", "note"}, ""));
    }
  }

  void deposits(const std::vector<ProjectionRow>& rows) {
    for (const auto& row : rows) {
      if (!row_fund_is(fund_id_, row)) continue;
      const json* type = member(row, "deposit_type");
      const bool auto_feed = type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "auto_feed";
      const Int128 amount = json_amount_cents(member(row, "amount"));
      add(row, "deposit", auto_feed ? "تغذية تلقائية" : "إيداع", row_text(row, "created_at"), amount, amount,
          row_text(row, "source_description"));
    }
  }

  std::vector<FundTransaction> take() { return std::move(movements_); }

 private:
  void add(const ProjectionRow& row, std::string_view type, std::string_view label, std::string date, Int128 amount,
           Int128 signed_amount, std::string_view note) {
    movements_.push_back(fund_transaction_json(row, type, label, std::move(date), amount, signed_amount, note));
  }

  // What the sale's payment lines bring into (or take out of) the fund.
  Result<Int128> line_total(const ProjectionRow& sale, const std::vector<json>& lines) const {
    Int128 total = 0;
    const auto step = [&total](Int128 change) {
      const auto sum = core::checked_add(total, change);
      if (sum) total = *sum;
      return sum.has_value();
    };
    for (const auto& line : lines) {
      // A mirror line always has the column; an empty one means the sale's fund.
      auto line_fund = json_value_text(member(line, "fund"));
      if (!line_fund || line_fund->empty()) line_fund = json_value_text(member(sale, "fund"));
      const Int128 foreign_refund = json_amount_cents(member(line, "foreign_return_amount"));
      const Int128 refund = foreign_refund > 0 ? foreign_refund : json_amount_cents(member(line, "return_amount"));
      const auto return_fund = json_value_text(member(line, "return_fund"));
      const json* method = member(line, "payment_method");
      const bool method_cash_like = method != nullptr && method->is_string() &&
                                    cash_like(method->get_ref<const std::string&>());
      if (line_fund == fund_id_ && method_cash_like) {
        const Int128 foreign = json_amount_cents(member(line, "foreign_amount"));
        const Int128 value = foreign > 0 ? foreign : json_amount_cents(member(line, "amount"));
        const bool refund_elsewhere = refund > 0 && return_fund.has_value();
        const auto net = refund_elsewhere ? std::optional<Int128>(value) : core::checked_sub(value, refund);
        if (!net || !step(*net)) return fail(std::string(core::kFundStatementOverflow));
      }
      if (refund > 0 && return_fund == fund_id_ && !step(-refund)) {
        return fail(std::string(core::kFundStatementOverflow));
      }
    }
    return total;
  }

  std::string fund_name(const std::optional<std::string>& id) const {
    if (id) {
      if (const auto found = names_.funds.find(*id); found != names_.funds.end() && !found->second.empty()) {
        return found->second;
      }
    }
    return "صندوق";
  }

  std::string fund_id_;
  const Names& names_;
  std::vector<FundTransaction> movements_;
};

}  // namespace

Result<json> local_fund_statement(ReadSnapshot& snapshot, const FundStatementRequest& request, std::string_view today) {
  auto ops = load_pending_outbox_ops(snapshot);
  if (!ops) return std::unexpected(std::move(ops.error()));
  PendingOverlay overlay = compute_pending_op_effects(*ops);

  Names names;
  std::optional<ProjectionRow> fund;
  auto funds_exist = sqlite_table_exists(snapshot, "funds");
  if (!funds_exist) return std::unexpected(std::move(funds_exist.error()));
  if (*funds_exist) {
    auto rows = run_projection_query(snapshot, "SELECT * FROM \"funds\" WHERE COALESCE(is_deleted, 0) = 0");
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (auto& row : *rows) {
      auto id = json_value_text(member(row, "id"));
      if (!id) continue;
      names.funds[*id] = row_text(row, "fund_name");
      if (*id != request.fund_id) continue;
      std::vector<ProjectionRow> alone;
      alone.push_back(std::move(row));
      auto edited = apply_pending_edits(overlay, std::move(alone), "fund", false);
      fund = edited.empty() ? std::nullopt : std::optional<ProjectionRow>(std::move(edited.front()));
    }
  }

  std::array<std::vector<ProjectionRow>, 8> lists;
  for (std::size_t i = 0; i < sources().size(); ++i) {
    const Source& source = sources()[i];
    auto exists = sqlite_table_exists(snapshot, source.table);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) continue;
    std::string condition = source.condition;
    if (i == kSales) {
      auto lines_exist = sqlite_table_exists(snapshot, "sale_payments");
      if (!lines_exist) return std::unexpected(std::move(lines_exist.error()));
      condition = sales_condition(*lines_exist);
    }
    auto rows = run_projection_query_of(
        snapshot,
        core::str_cat("SELECT * FROM \"", source.table, "\" WHERE ", condition, " AND COALESCE(is_deleted, 0) = 0"),
        kDocumentColumns, request.fund_id);
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (auto whole = read_edited_rows_whole(snapshot, overlay, source.table, source.key, *rows); !whole) {
      return std::unexpected(std::move(whole.error()));
    }
    if (i == kSales) {
      auto attached = attach_sale_payment_lines(snapshot, std::move(*rows), kSalePaymentLineColumns);
      if (!attached) return std::unexpected(std::move(attached.error()));
      *rows = std::move(*attached);
    }
    lists[i] = std::move(*rows);
  }
  for (std::size_t i = 0; i < sources().size(); ++i) {
    const Source& source = sources()[i];
    auto edited = apply_pending_edits(overlay, std::move(lists[i]), source.key, true);
    lists[i] = merge_pending_rows(std::move(edited), *ops, source.key, source.date_key, &overlay);
  }

  std::unordered_set<std::string> client_ids;
  std::unordered_set<std::string> supplier_ids;
  std::unordered_set<std::string> category_ids;
  collect_missing_names(lists[kClientPayments], "client_name", "client", client_ids);
  collect_missing_names(lists[kSales], "client_name", "client", client_ids);
  collect_missing_names(lists[kSupplierPayments], "supplier_name", "supplier", supplier_ids);
  collect_missing_names(lists[kPurchases], "supplier_name", "supplier", supplier_ids);
  collect_missing_names(lists[kExpenses], "category_name", "category", category_ids);
  const auto load_names = [&snapshot](std::string_view table, std::string_view column,
                                      const std::unordered_set<std::string>& ids, IdNameMap& target) -> Status {
    if (ids.empty()) return {};
    auto loaded = load_id_name_map(snapshot, table, column, ids);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    target.swap(*loaded);
    return {};
  };
  if (auto done = load_names("clients", "client_name", client_ids, names.clients); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = load_names("suppliers", "supplier_name", supplier_ids, names.suppliers); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = load_names("expense_categories", "name", category_ids, names.categories); !done) {
    return std::unexpected(std::move(done.error()));
  }

  // Each list's rows are let go once their movements hold what the answer needs.
  const auto release = [&lists](SourceIndex index) { std::vector<ProjectionRow>().swap(lists[index]); };
  MovementBuilder builder(request.fund_id, names);
  if (auto done = builder.payments(lists[kClientPayments], true); !done) return std::unexpected(std::move(done.error()));
  release(kClientPayments);
  if (auto done = builder.payments(lists[kSupplierPayments], false); !done) {
    return std::unexpected(std::move(done.error()));
  }
  release(kSupplierPayments);
  if (auto done = builder.sales(lists[kSales]); !done) return std::unexpected(std::move(done.error()));
  release(kSales);
  builder.sale_returns(lists[kSaleReturns]);
  release(kSaleReturns);
  if (auto done = builder.purchases(lists[kPurchases]); !done) return std::unexpected(std::move(done.error()));
  release(kPurchases);
  builder.transfers(lists[kTransfers]);
  release(kTransfers);
  builder.expenses(lists[kExpenses]);
  release(kExpenses);
  builder.deposits(lists[kDeposits]);
  release(kDeposits);
  return fund_statement_result(builder.take(), fund ? &*fund : nullptr, request, overlay, today);
}

Result<json> local_fund_statement(const std::filesystem::path& database_path, const FundStatementRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_fund_statement(*snapshot, request, date_prefix_slice(core::utc_now_iso()));
}

}  // namespace kesto::offline::projections
