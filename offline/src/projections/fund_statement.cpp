// The first half of the fund statement: the fund's row, the documents of
// the eight tables that can move its money with the outbox laid over them,
// and one movement per document that does.

#include "kesto/offline/projections/fund_statement.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/projections/overlaid_rows.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "kesto/offline/projections/row_helpers.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Ids may be stored as text or as integers: ?1 is the id text, ?2 its
// integer form when it has one (see run_projection_query).
constexpr std::string_view kFundIs = "(fund = ?1 OR fund = ?2)";

// The columns each table's rows are read with (those the table has): what
// its movement and the void test read, and the keys and flags by which the
// outbox names and marks a row.
constexpr std::array<std::string_view, 18> kClientPaymentColumns = {
    "amount", "client", "client_name", "created_at", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync",
    "is_reversal", "local_pending", "note", "notes", "payment_date", "payment_method", "sync_status", "total_amount",
    "transaction_type",
};
constexpr std::array<std::string_view, 17> kSupplierPaymentColumns = {
    "amount", "created_at", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync", "is_reversal",
    "local_pending", "note", "notes", "payment_date", "payment_method", "supplier", "supplier_name", "sync_status",
    "total_amount",
};
constexpr std::array<std::string_view, 20> kSaleColumns = {
    "amount", "client", "client_name", "created_at", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync",
    "is_reversal", "lines", "local_pending", "note", "notes", "payment_type", "payments", "payments_json",
    "sale_date", "sync_status", "total_amount",
};
constexpr std::array<std::string_view, 15> kSaleReturnColumns = {
    "amount", "created_at", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync", "is_reversal",
    "local_pending", "note", "reason", "refund_method", "return_date", "sync_status", "total_amount",
};
// `purchase` tests whether a row contains `cash_fund` and `bank_fund`, so leaving either out of
// this list would send its paid part to `fund` instead.
constexpr std::array<std::string_view, 21> kPurchaseColumns = {
    "amount", "bank_fund", "cash_fund", "created_at", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync",
    "is_reversal", "local_pending", "note", "notes", "paid_bank", "paid_cash", "payment_type", "purchase_date",
    "supplier", "supplier_name", "sync_status", "total_amount",
};
constexpr std::array<std::string_view, 17> kExpenseColumns = {
    "amount", "category", "category_name", "created_at", "description", "expense_date", "fund", "id", "is_cancelled",
    "is_deleted", "is_pending_sync", "is_reversal", "local_pending", "note", "payment_method", "sync_status",
    "total_amount",
};
// `put_exchange_fields` reads the currencies, the rate and `base_amount` from these rows; a column
// dropped here silently disappears from the transfer's movement.
constexpr std::array<std::string_view, 19> kTransferColumns = {
    "amount", "base_amount", "created_at", "dest_amount", "dest_currency", "dest_fund", "exchange_rate", "id",
    "is_cancelled", "is_deleted", "is_pending_sync", "is_reversal", "local_pending", "note", "notes",
    "source_currency", "source_fund", "sync_status", "total_amount",
};
constexpr std::array<std::string_view, 13> kDepositColumns = {
    "amount", "created_at", "deposit_type", "fund", "id", "is_cancelled", "is_deleted", "is_pending_sync",
    "is_reversal", "local_pending", "source_description", "sync_status", "total_amount",
};

// How one table is read: `condition` narrows its rows in SQL with ?1 and ?2 bound to the fund id,
// and may let through rows that move nothing here, since the builder tests the fund again.
struct Source {
  std::string_view table;
  std::string_view key;
  std::string_view date_key;
  std::string condition;
  std::span<const std::string_view> columns;
};

// The order must match `SourceIndex`, which is used to index this list. Credit purchases with a
// paid part are read whatever their `fund`, because that part may have left through `cash_fund` or
// `bank_fund`, which `purchase` checks per row.
const std::array<Source, 8>& sources() {
  static const std::array<Source, 8> list = {{
      {"client_payments", "payment", "payment_date", std::string(kFundIs), kClientPaymentColumns},
      {"supplier_payments", "supplier_payment", "payment_date", std::string(kFundIs), kSupplierPaymentColumns},
      {"sales", "sale", "sale_date", "", kSaleColumns},  // its condition depends on sale_payments
      {"sale_returns", "sale_return", "return_date", std::string(kFundIs), kSaleReturnColumns},
      {"purchases", "purchase", "purchase_date",
       core::str_cat("(", kFundIs,
                     " OR (payment_type = 'credit' AND (CAST(COALESCE(paid_cash, 0) AS REAL) > 0 OR "
                     "CAST(COALESCE(paid_bank, 0) AS REAL) > 0)))"),
       kPurchaseColumns},
      {"expenses", "expense", "expense_date", std::string(kFundIs), kExpenseColumns},
      {"fund_transfers", "fund_transfer", "created_at",
       "(source_fund = ?1 OR source_fund = ?2 OR dest_fund = ?1 OR dest_fund = ?2)", kTransferColumns},
      {"fund_deposits", "fund_deposit", "created_at", std::string(kFundIs), kDepositColumns},
  }};
  return list;
}

// Positions in `sources()`, not the order of the ledger; `kBuildOrder` decides that.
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

// Mixed sales are read whatever their own fund, since only their payment lines tell which funds
// they touched. The subquery adds sales with a line that pays into this fund or refunds from it;
// it is left out when `sale_payments` does not exist, as the statement would then fail.
std::string sales_condition(bool with_payment_lines) {
  if (!with_payment_lines) return core::str_cat("(", kFundIs, " OR payment_type = 'mixed')");
  return core::str_cat(
      "(", kFundIs,
      " OR payment_type = 'mixed' OR id IN (SELECT CAST(sale AS TEXT) FROM \"sale_payments\" WHERE (fund = ?1 OR "
      "fund = ?2 OR return_fund = ?1 OR return_fund = ?2) AND COALESCE(is_deleted, 0) = 0))");
}

// A closed list: a missing or unknown method is not cash-like, so such a sale, return or payment
// line does not count as paid into the fund.
bool cash_like(std::string_view method) {
  return method == "cash" || method == "bank" || method == "card" || method == "bank_transfer";
}

// The opposite kind of test to `cash_like`: payments and expenses count unless their method is one
// of these two, so an empty or unknown method still moves the fund.
bool excluded_method(std::string_view method) { return method == "offset" || method == "clearing"; }

// Puts the name in place of the first `{}`, which the label must contain: "a ({})" with "b" gives
// "a (b)".
std::string labelled(std::string_view label, std::string_view name) {
  const auto at = label.find("{}");
  return core::str_cat(label.substr(0, at), name, label.substr(at + 2));
}

// `funds` is filled before any movement is built, because transfers look names up at once; the
// other three stay empty until `name_labels` loads just the ids that were asked for.
struct Names {
  IdNameMap funds;
  IdNameMap clients;
  IdNameMap suppliers;
  IdNameMap categories;
};

// A label whose name is the map's name for an id, looked up once every
// movement is made.
struct NameWanted {
  // An index rather than a pointer, as the vector of movements may reallocate while it grows.
  std::size_t movement;
  std::string_view label;
  // Selects both the table the id is loaded from and the map the name is later read from.
  IdNameMap Names::*map;
  std::string id;
  std::string_view fallback;
};

// One payment line of a sale as the fund reads it.
struct FundLine {
  std::optional<std::string> fund;  // none: the sale's
  std::optional<std::string> return_fund;
  Int128 value = 0;   // foreign_amount when positive, else amount
  Int128 refund = 0;  // foreign_return_amount when positive, else return_amount
  bool cash_like = false;
};

// A foreign amount above zero wins over the plain one, separately for payment and refund:
// `foreign_amount` 20.00 with `amount` 75.00 gives a value of 2000 cents, and a foreign refund of
// zero still leaves `return_amount` in use.
FundLine fund_line(const json& line) {
  FundLine read;
  read.fund = json_value_text(member(line, "fund"));
  read.return_fund = json_value_text(member(line, "return_fund"));
  const Int128 foreign = json_amount_cents(member(line, "foreign_amount"));
  read.value = foreign > 0 ? foreign : json_amount_cents(member(line, "amount"));
  const Int128 foreign_refund = json_amount_cents(member(line, "foreign_return_amount"));
  read.refund = foreign_refund > 0 ? foreign_refund : json_amount_cents(member(line, "return_amount"));
  const json* method = member(line, "payment_method");
  read.cash_like = method != nullptr && method->is_string() && cash_like(method->get_ref<const std::string&>());
  return read;
}

// A sale's id or client_uuid -> the stored payment lines naming it.
using StoredLines = std::unordered_map<std::string, std::vector<FundLine>>;

// Collects the movements of one fund. Call `add` for each row, then `name_labels` once, then
// `take`, which empties the builder. `names` is held by reference and must outlive it, with its
// funds already loaded.
class MovementBuilder {
 public:
  MovementBuilder(std::string_view fund_id, Names& names) : fund_id_(fund_id), names_(names) {}

  // A sale comes with its own payment lines (`own`) and, when it has none,
  // the stored lines naming it, if any.
  Status add(SourceIndex source, const ProjectionRow& row, const std::vector<json>& own,
             const std::vector<FundLine>* stored) {
    switch (source) {
      case kClientPayments:
      case kSupplierPayments:
        payment(row, source == kClientPayments);
        return {};
      case kSales:
        return sale(row, own, stored);
      case kSaleReturns:
        sale_return(row);
        return {};
      case kPurchases:
        return purchase(row);
      case kExpenses:
        expense(row);
        return {};
      case kTransfers:
        transfer(row);
        return {};
      case kDeposits:
        deposit(row);
        return {};
    }
    return {};
  }

  std::size_t size() const { return movements_.size(); }

  // The labels that wait for a name, once the names they need are loaded.
  Status name_labels(ReadSnapshot& snapshot) {
    std::unordered_set<std::string> clients;
    std::unordered_set<std::string> suppliers;
    std::unordered_set<std::string> categories;
    for (const auto& wanted : wanted_) {
      auto& ids = wanted.map == &Names::clients ? clients : wanted.map == &Names::suppliers ? suppliers : categories;
      ids.insert(wanted.id);
    }
    const auto load = [&snapshot](std::string_view table, std::string_view column,
                                  const std::unordered_set<std::string>& ids, IdNameMap& target) -> Status {
      // With no ids wanted the table is not queried at all.
      if (ids.empty()) return {};
      auto loaded = load_id_name_map(snapshot, table, column, ids);
      if (!loaded) return std::unexpected(std::move(loaded.error()));
      target.swap(*loaded);
      return {};
    };
    if (auto done = load("clients", "client_name", clients, names_.clients); !done) return done;
    if (auto done = load("suppliers", "supplier_name", suppliers, names_.suppliers); !done) return done;
    if (auto done = load("expense_categories", "name", categories, names_.categories); !done) return done;
    for (const auto& wanted : wanted_) {
      const IdNameMap& names = names_.*wanted.map;
      const auto found = names.find(wanted.id);
      // The fallback serves ids the map lacks; a name that was found is used as it is, even when
      // empty.
      movements_[wanted.movement].type_label =
          labelled(wanted.label, found != names.end() ? std::string_view(found->second) : wanted.fallback);
    }
    std::vector<NameWanted>().swap(wanted_);
    return {};
  }

  std::vector<FundTransaction> take() { return std::move(movements_); }

 private:
  // Drops payments below one cent. For a client payment, a missing or non-text `transaction_type`
  // counts as a receipt: 5000 cents come in as +5000, while any other type gives -5000. Supplier
  // payments are always outgoing.
  void payment(const ProjectionRow& row, bool from_clients) {
    const Int128 amount = json_amount_cents(member(row, "amount"));
    if (!row_fund_is(fund_id_, row) || excluded_method(row_text(row, "payment_method")) || amount < 1) return;
    std::string date = row_text_first_of(row, {"payment_date", "created_at"}, "");
    const std::string note = row_text_first_of(row, {"notes", "note"}, "");
    if (from_clients) {
      const json* type = member(row, "transaction_type");
      const bool receipt = type == nullptr || !type->is_string() || type->get_ref<const std::string&>() == "receipt";
      add(row, "client_payment", date, amount, receipt ? amount : -amount, note);
      name(row, receipt ? "دفعة من عميل ({})" : "سند صرف لعميل ({})", "client_name", "client", &Names::clients, "عميل");
    } else {
      add(row, "supplier_payment", date, amount, -amount, note);
      name(row, "دفعة لمورد ({})", "supplier_name", "supplier", &Names::suppliers, "مورد");
    }
  }

  // Takes the sale's amount from the first source that exists: its own payment lines, the stored
  // lines, or the sale row itself. An empty `total` means there were no lines, which differs from
  // lines that net to zero.
  Status sale(const ProjectionRow& row, const std::vector<json>& own, const std::vector<FundLine>* stored) {
    if (row_is_void(row)) return {};
    const bool for_client = json_value_text(member(row, "client")).has_value();
    const std::string date = row_text_first_of(row, {"sale_date", "created_at"}, "");
    const std::string note = row_text_first_of(row, {"note", "notes"}, "");
    std::optional<Int128> total;
    if (!own.empty()) {
      std::vector<FundLine> lines;
      lines.reserve(own.size());
      for (const auto& line : own) lines.push_back(fund_line(line));
      auto sum = line_total(row, lines);
      if (!sum) return std::unexpected(std::move(sum.error()));
      total = *sum;
    } else if (stored != nullptr && !stored->empty()) {
      auto sum = line_total(row, *stored);
      if (!sum) return std::unexpected(std::move(sum.error()));
      total = *sum;
    }
    // Without lines the whole sale belongs to its own fund, and only if its payment type is
    // cash-like; a mixed sale without lines therefore gives nothing.
    if (!total) {
      if (!row_fund_is(fund_id_, row) || !cash_like(row_text(row, "payment_type"))) return {};
      const Int128 amount = json_amount_cents(member(row, "amount"));
      add(row, "quick_sale", date, amount, amount, note);
    } else if (*total == 0) {
      return {};
    } else if (*total > 0) {
      add(row, "quick_sale", date, *total, *total, note);
    } else {
      // More went out than came in, so the sale is listed as a return: a total of -300 gives
      // amount 300 and signed amount -300.
      add(row, "sale_return", date, -*total, *total, note);
      movements_.back().type_label = "رد فكة من فاتورة بيع";
      return {};
    }
    if (for_client) {
      name(row, "بيع نقدي/بنكي لعميل {}", "client_name", "client", &Names::clients, "");
    } else {
      movements_.back().type_label = "بيع نقدي/بنكي";
    }
    return {};
  }

  void sale_return(const ProjectionRow& row) {
    if (!row_fund_is(fund_id_, row) || !cash_like(row_text(row, "refund_method"))) return;
    const json* total = member(row, "total_amount");
    // `total_amount` wins whenever the row has it, even if it is zero; `amount` is read only in
    // its absence.
    const Int128 amount = json_amount_cents(total != nullptr ? total : member(row, "amount"));
    add(row, "sale_return", row_text_first_of(row, {"return_date", "created_at"}, ""), amount, -amount,
        row_text_first_of(row, {"reason", "note"}, ""));
    movements_.back().type_label = "مرتجع بيع";
  }

  // A credit purchase moves only what was paid at once, cash and bank each from its own fund. With
  // 3000 cash from this fund and 2000 bank from another, the movement is -3000; with both from
  // this fund it is a single -5000. Cash-like purchases move the full `amount` from `fund`.
  Status purchase(const ProjectionRow& row) {
    if (row_is_void(row)) return {};
    const std::string date = row_text_first_of(row, {"purchase_date", "created_at"}, "");
    const std::string note = row_text_first_of(row, {"note", "notes"}, "");
    const std::string type = row_text(row, "payment_type");
    if (type == "credit") {
      const auto fund_of = [&](std::string_view key) {
        // Falls back to `fund` only when the row lacks the column; a column that is present but
        // empty does not match this fund.
        return json_value_text(member(row, row.contains(key) ? key : std::string_view("fund")));
      };
      // Clamped at zero so that a negative part cannot reduce the other one.
      const Int128 cash = fund_of("cash_fund") == fund_id_ ? std::max<Int128>(0, json_amount_cents(member(row, "paid_cash"))) : 0;
      const Int128 bank = fund_of("bank_fund") == fund_id_ ? std::max<Int128>(0, json_amount_cents(member(row, "paid_bank"))) : 0;
      const auto sum = core::checked_add(cash, bank);
      if (!sum) return fail(std::string(core::kFundStatementOverflow));
      const Int128 paid = *sum;
      if (paid < 1) return {};
      add(row, "quick_purchase", date, paid, -paid, note);
      name(row, "شراء من ({})", "supplier_name", "supplier", &Names::suppliers, "مورد");
    } else if (cash_like(type) && row_fund_is(fund_id_, row)) {
      const Int128 amount = json_amount_cents(member(row, "amount"));
      add(row, "quick_purchase", date, amount, -amount, note);
      name(row, "شراء نقدي/بنكي من ({})", "supplier_name", "supplier", &Names::suppliers, "مورد");
    }
    return {};
  }

  // Each side is listed in its own amount: with `amount` 10000 and `dest_amount` 375000, the
  // source fund loses 10000 and the destination gains 375000. Without a positive `dest_amount`
  // both sides use `amount`. The destination is tested first, so a transfer from a fund to itself
  // shows only as incoming.
  void transfer(const ProjectionRow& row) {
    if (row_is_void(row)) return;
    const Int128 amount = json_amount_cents(member(row, "amount"));
    const Int128 dest_amount = json_amount_cents(member(row, "dest_amount"));
    const auto source = json_value_text(member(row, "source_fund"));
    const auto dest = json_value_text(member(row, "dest_fund"));
    const std::string date = row_text(row, "created_at");
    const std::string note = row_text_first_of(row, {"note", "notes"}, "");
    if (dest == fund_id_) {
      const Int128 in = dest_amount > 0 ? dest_amount : amount;
      add(row, "transfer_in", date, in, in, note);
      movements_.back().type_label = labelled("تحويل وارد من ({})", fund_name(source));
    } else if (source == fund_id_) {
      add(row, "transfer_out", date, amount, -amount, note);
      movements_.back().type_label = labelled("تحويل صادر إلى ({})", fund_name(dest));
    } else {
      return;
    }
    // Writes into the movement just added, so it has to stay after both branches and out of reach
    // of transfers between other funds.
    put_exchange_fields(row, dest_amount, movements_.back());
  }

  void expense(const ProjectionRow& row) {
    if (!row_fund_is(fund_id_, row) || excluded_method(row_text(row, "payment_method"))) return;
    const Int128 amount = json_amount_cents(member(row, "amount"));
    add(row, "expense", row_text_first_of(row, {"expense_date", "created_at"}, ""), amount, -amount,
        row_text_first_of(row, {"description", "note"}, ""));
    name(row, "مصروف ({})", "category_name", "category", &Names::categories, "مصروف");
  }

  void deposit(const ProjectionRow& row) {
    if (!row_fund_is(fund_id_, row)) return;
    const json* type = member(row, "deposit_type");
    const bool auto_feed = type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "auto_feed";
    const Int128 amount = json_amount_cents(member(row, "amount"));
    add(row, "deposit", row_text(row, "created_at"), amount, amount, row_text(row, "source_description"));
    movements_.back().type_label = auto_feed ? "تغذية تلقائية" : "إيداع";
  }

  // Leaves the label empty: each caller must set it right after, through `name` or on
  // `movements_.back()`, before another movement is added.
  void add(const ProjectionRow& row, std::string_view type, std::string date, Int128 amount, Int128 signed_amount,
           std::string_view note) {
    movements_.push_back(fund_transaction_of(row, type, "", std::move(date), amount, signed_amount, note));
  }

  // The last movement's label: the row's own name, else the map's name for
  // its id (looked up later), else the fallback.
  void name(const ProjectionRow& row, std::string_view label, std::string_view name_key, std::string_view id_key,
            IdNameMap Names::*map, std::string_view fallback) {
    if (auto own = json_value_text(member(row, name_key))) {
      movements_.back().type_label = labelled(label, *own);
    } else if (auto id = json_value_text(member(row, id_key))) {
      // Only the id is noted here, with the position of the movement just added; `name_labels`
      // fills in the label later.
      wanted_.push_back({movements_.size() - 1, label, map, std::move(*id), fallback});
    } else {
      movements_.back().type_label = labelled(label, fallback);
    }
  }

  // What the sale's payment lines bring into (or take out of) the fund.
  Result<Int128> line_total(const ProjectionRow& sale, const std::vector<FundLine>& lines) const {
    Int128 total = 0;
    // Returns false on overflow and leaves `total` as it was; both callers turn that into the
    // statement's error.
    const auto step = [&total](Int128 change) {
      const auto sum = core::checked_add(total, change);
      if (sum) total = *sum;
      return sum.has_value();
    };
    // The outer optional says whether the sale's fund was read yet, the inner one whether the sale
    // has any, so it is read once at most and only if a line needs it.
    std::optional<std::optional<std::string>> sale_fund;
    for (const auto& line : lines) {
      // A mirror line always has the column; an empty one means the sale's fund.
      const std::optional<std::string>* line_fund = &line.fund;
      if (!line.fund || line.fund->empty()) {
        if (!sale_fund) sale_fund = json_value_text(member(sale, "fund"));
        line_fund = &*sale_fund;
      }
      if (*line_fund == fund_id_ && line.cash_like) {
        // A refund with its own fund must not be netted here, or it would be subtracted a second
        // time below when that fund is this one.
        const bool refund_elsewhere = line.refund > 0 && line.return_fund.has_value();
        const auto net = refund_elsewhere ? std::optional<Int128>(line.value) : core::checked_sub(line.value, line.refund);
        if (!net || !step(*net)) return fail(std::string(core::kFundStatementOverflow));
      }
      if (line.refund > 0 && line.return_fund == fund_id_ && !step(-line.refund)) {
        return fail(std::string(core::kFundStatementOverflow));
      }
    }
    return total;
  }

  // A fund that is unknown, or whose name is empty, gets the generic word instead.
  std::string fund_name(const std::optional<std::string>& id) const {
    if (id) {
      if (const auto found = names_.funds.find(*id); found != names_.funds.end() && !found->second.empty()) {
        return found->second;
      }
    }
    return "صندوق";
  }

  std::string fund_id_;
  Names& names_;
  std::vector<FundTransaction> movements_;
  std::vector<NameWanted> wanted_;
};

// The columns of a payment line that fund_line reads.
constexpr std::array<std::string_view, 7> kFundLineColumns = {
    "amount", "foreign_amount", "foreign_return_amount", "fund", "payment_method", "return_amount", "return_fund",
};

// The stored payment lines of every sale, by the key they name.
Result<StoredLines> stored_lines(ReadSnapshot& snapshot) {
  return stored_sale_lines_by_key<FundLine>(snapshot, kFundLineColumns, fund_line);
}

// The outbox operations that can list a movement here or move a fund's
// balance: those of the fund and of every kind of document that moves money.
constexpr std::array<std::string_view, 30> kFundOpTypes = {
    "fund_edit",         "sale",                  "sale_edit",               "sale_cancel",
    "sale_note_edit",    "payment",               "payment_edit",            "payment_cancel",
    "payment_note_edit", "client_payment",        "payment_mixed",           "sale_return",
    "sale_return_edit",  "sale_return_cancel",    "purchase",                "purchase_edit",
    "purchase_cancel",   "supplier_payment",      "supplier_payment_edit",   "supplier_payment_cancel",
    "supplier_payment_mixed", "expense",          "expense_edit",            "expense_cancel",
    "fund_deposit",      "fund_deposit_edit",     "fund_deposit_cancel",     "fund_transfer",
    "fund_transfer_edit", "fund_transfer_cancel",
};

}  // namespace

// Builds the statement from one snapshot: pending operations first, then the fund row with its
// edits, the movements table by table, their labels and order, and last the ledger result. The
// first failing read or overflow ends it with that error.
Result<json> local_fund_statement(ReadSnapshot& snapshot, const FundStatementRequest& request, std::string_view today) {
  auto ops = shared_pending_outbox_ops(snapshot, {kFundOpTypes, "funds"});
  if (!ops) return std::unexpected(std::move(ops.error()));
  PendingOverlay overlay = *kept_pending_overlay(snapshot, *ops);

  Names names;
  std::optional<ProjectionRow> fund;
  auto funds_exist = sqlite_table_exists(snapshot, "funds");
  if (!funds_exist) return std::unexpected(std::move(funds_exist.error()));
  // Without a funds table `fund` stays empty and transfer labels use the generic word, but the
  // movements are still built.
  if (*funds_exist) {
    auto rows = run_kept_projection_query(snapshot, "SELECT * FROM \"funds\" WHERE COALESCE(is_deleted, 0) = 0");
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (auto& row : *rows) {
      auto id = json_value_text(member(row, "id"));
      if (!id) continue;
      // Every fund's name is kept, not just the requested one's, because transfers name the fund
      // on the other side. It is read before the row is moved below.
      names.funds[*id] = row_text(row, "fund_name");
      if (*id != request.fund_id) continue;
      std::vector<ProjectionRow> alone;
      alone.push_back(std::move(row));
      auto edited = apply_pending_edits(overlay, std::move(alone), "fund", false);
      // Pending edits may leave no row, in which case the fund counts as missing.
      fund = edited.empty() ? std::nullopt : std::optional<ProjectionRow>(std::move(edited.front()));
    }
  }

  // Every table's movements in the order of its list (creates, then mirror
  // rows as read); a table whose overlaid rows came after the others is put
  // back in that order.
  MovementBuilder builder(request.fund_id, names);
  std::vector<std::pair<std::size_t, std::int64_t>> places;  // (step, place) per movement
  bool reordered = false;
  std::optional<StoredLines> lines;  // read at the first sale that needs them
  auto lines_exist = sqlite_table_exists(snapshot, "sale_payments");
  if (!lines_exist) return std::unexpected(std::move(lines_exist.error()));
  // Transfers come before expenses in the ledger's sequence.
  constexpr std::array<SourceIndex, 8> kBuildOrder = {kClientPayments, kSupplierPayments, kSales,    kSaleReturns,
                                                      kPurchases,      kTransfers,        kExpenses, kDeposits};
  for (std::size_t step = 0; step < kBuildOrder.size(); ++step) {
    const SourceIndex index = kBuildOrder[step];
    const Source& source = sources()[index];
    // Only sales need a condition made at run time, as it depends on whether `sale_payments`
    // exists.
    const std::string condition = index == kSales ? sales_condition(*lines_exist) : source.condition;
    auto read = for_each_overlaid_row(
        snapshot, overlay, *ops, {source.table, source.key, source.date_key, index == kSales}, condition, request.fund_id,
        source.columns, [&](const ProjectionRow& row, std::int64_t place, bool overlaid) -> Status {
          const std::vector<FundLine>* stored = nullptr;
          const std::vector<json> own = index == kSales ? row_payment_lines(row) : std::vector<json>{};
          // Stored lines are looked up only for a mirror row that carries none of its own; an
          // overlaid row is judged by what it holds itself.
          if (index == kSales && !overlaid && own.empty()) {
            // The table is read once for all sales and kept; a statement whose sales all bring
            // their own lines never reads it.
            if (!lines) {
              auto found = stored_lines(snapshot);
              if (!found) return std::unexpected(std::move(found.error()));
              lines = std::move(*found);
            }
            // The `id` is tried first and `client_uuid` only if it finds nothing, so lines stored
            // under both keys are not added together.
            for (const auto key : {"id", "client_uuid"}) {
              if (stored != nullptr) break;
              if (const auto text = json_value_text(member(row, key))) {
                if (const auto found = lines->find(*text); found != lines->end()) stored = &found->second;
              }
            }
          }
          const std::size_t before = builder.size();
          if (auto done = builder.add(index, row, own, stored); !done) return done;
          // A row without a movement gets no place either: `places` and the builder's movements
          // must stay parallel, since the sort below uses one index for both.
          if (builder.size() == before) return {};
          reordered = reordered || overlaid;
          places.emplace_back(step, place);
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  // Must come before the reordering, because the waiting labels refer to movements by their
  // position as built.
  if (auto named = builder.name_labels(snapshot); !named) return std::unexpected(std::move(named.error()));
  std::vector<FundTransaction> movements = builder.take();
  if (reordered) {
    std::vector<std::size_t> order(movements.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions instead of movements, so `places` stays valid during the sort. Places (2,5),
    // (2,1), (3,0) give the order 1, 0, 2: the table's step decides first, then the row's place,
    // and equal places keep the order they were built in.
    std::ranges::stable_sort(order, [&places](std::size_t a, std::size_t b) { return places[a] < places[b]; });
    std::vector<FundTransaction> sorted;
    sorted.reserve(movements.size());
    for (const auto i : order) sorted.push_back(std::move(movements[i]));
    movements = std::move(sorted);
  }
  // A null fund is passed on as such rather than treated as an error here.
  return fund_statement_result(movements, fund ? &*fund : nullptr, request, overlay, today);
}

// Opens the single snapshot that every read shares, so the rows and the outbox belong to the same
// state of the database. "Today" is the UTC date, and its temporary text lives until the call
// returns.
Result<json> local_fund_statement(const std::filesystem::path& database_path, const FundStatementRequest& request) {
  auto snapshot = ReadSnapshot::begin(database_path);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return local_fund_statement(*snapshot, request, date_prefix_slice(core::utc_now_iso()));
}

}  // namespace kesto::offline::projections
