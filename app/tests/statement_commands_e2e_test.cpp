// The statement and dashboard commands through kesto-invoke: their
// arguments in reading order, the database name check, the fund, client
// and supplier statements and the dashboard over generated shops against
// plain SQL over the generator's side table, and the dashboard's figures
// against the statements'.

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "invoke_session.hpp"
#include "shop_folder.hpp"
#include "kesto/core/decimal.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/db/values.hpp"
#include "shop_fixture.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
using testing_support::ShopFolder;
using testing_support::scalar;
namespace db = offline::db;

constexpr const char* kDb = "sqlite:shop.db";

// Builds the whole refusal text, so the case table spells out just the cause: bad("page",
// "local_fund_statement", "X") gives "invalid args `page` for command `local_fund_statement`: X".
std::string bad(std::string_view key, std::string_view command, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

// An absent key has a cause of its own that names the command a second time. A key that is present
// but null is a type error instead and goes through bad() directly.
std::string missing(std::string_view key, std::string_view command) {
  return bad(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

// Several cases hold more than one fault, and the expected text names the one that is read first.
// Reordering how a command reads its arguments therefore breaks this test even if each single
// check still works.
TEST(StatementCommands, ArgumentsAreReadInOrder) {
  ShopFolder folder;
  InvokeSession session(folder.environment());
  // A complete, valid argument set, so that a case built from it fails for the key it changes and
  // for nothing else.
  const json fund = {{"dbName", kDb}, {"fundId", "1"}};
  // Takes the arguments by value, so the shared set stays unchanged, and calls can be nested to
  // spoil two keys at once.
  const auto with = [](json args, const char* key, json value) {
    args[key] = std::move(value);
    return args;
  };
  // Reading order shows in the mixed rows: page -1 without a fundId reports fundId, and page 1.5
  // with pageSize "x" reports page. A snake_case key such as client_id does not stand in for
  // clientId, so it counts as missing. The last two rows have well-typed arguments and are refused
  // for the database name itself, because it holds a path.
  const struct {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"local_fund_statement", json::object(), missing("dbName", "local_fund_statement")},
      {"local_fund_statement", {{"dbName", nullptr}, {"fundId", 1}}, bad("dbName", "local_fund_statement", "invalid type: null, expected a string")},
      {"local_fund_statement", {{"dbName", kDb}, {"page", -1}}, missing("fundId", "local_fund_statement")},
      {"local_fund_statement", {{"dbName", kDb}, {"fundId", nullptr}}, bad("fundId", "local_fund_statement", "invalid type: null, expected a string")},
      {"local_fund_statement", with(fund, "page", -1), bad("page", "local_fund_statement", "invalid value: integer `-1`, expected u64")},
      {"local_fund_statement", with(with(fund, "page", 1.5), "pageSize", "x"), bad("page", "local_fund_statement", "invalid type: floating point `1.5`, expected u64")},
      {"local_fund_statement", with(fund, "page", 1e3), bad("page", "local_fund_statement", "invalid type: floating point `1000.0`, expected u64")},
      {"local_fund_statement", with(fund, "page", "2"), bad("page", "local_fund_statement", R"(invalid type: string "2", expected u64)")},
      {"local_fund_statement", with(fund, "pageSize", true), bad("pageSize", "local_fund_statement", "invalid type: boolean `true`, expected u64")},
      {"local_fund_statement", with(fund, "startDate", 5), bad("startDate", "local_fund_statement", "invalid type: integer `5`, expected a string")},
      {"local_fund_statement", with(fund, "baseIncludesPendingCreates", 1), bad("baseIncludesPendingCreates", "local_fund_statement", "invalid type: integer `1`, expected a boolean")},
      {"local_fund_statement", with(fund, "baseIncludesPendingCreates", "true"), bad("baseIncludesPendingCreates", "local_fund_statement", R"(invalid type: string "true", expected a boolean)")},
      {"local_client_statement", {{"dbName", kDb}, {"client_id", "7"}}, missing("clientId", "local_client_statement")},
      {"local_supplier_statement", {{"dbName", kDb}, {"supplierId", 3}}, bad("supplierId", "local_supplier_statement", "invalid type: integer `3`, expected a string")},
      {"local_dashboard_summary", {{"dbName", kDb}, {"endDate", "x"}, {"todayIso", 1}}, bad("todayIso", "local_dashboard_summary", "invalid type: integer `1`, expected a string")},
      {"local_dashboard_summary", {{"db_name", kDb}}, missing("dbName", "local_dashboard_summary")},
      {"local_dashboard_summary", {{"dbName", nullptr}, {"startDate", 5}}, bad("dbName", "local_dashboard_summary", "invalid type: null, expected a string")},
      {"local_dashboard_summary", {{"dbName", kDb}, {"startDate", 5}, {"todayIso", 1}}, bad("startDate", "local_dashboard_summary", "invalid type: integer `5`, expected a string")},
      {"local_dashboard_summary", {{"dbName", kDb}, {"baseIncludesPendingCreates", 1}}, bad("baseIncludesPendingCreates", "local_dashboard_summary", "invalid type: integer `1`, expected a boolean")},
      {"local_dashboard_summary", {{"dbName", kDb}, {"baseIncludesPendingCreates", "true"}}, bad("baseIncludesPendingCreates", "local_dashboard_summary", R"(invalid type: string "true", expected a boolean)")},
      {"local_dashboard_summary", {{"dbName", "sqlite:shops/shop.db"}}, "invalid SQLite database name: sqlite:shops/shop.db"},
      {"local_fund_statement", with(fund, "dbName", "sqlite:../shop.db"), "invalid SQLite database name: sqlite:../shop.db"},
  };
  for (const auto& c : cases) {
    const json answer = session.call(c.command, c.args);
    // value() falls back to an empty text when the answer has no error, so a call that wrongly
    // succeeds fails this comparison instead of throwing.
    EXPECT_EQ(answer.value("error", ""), c.error) << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(folder.db_file()));  // no refused call opened the database
}

// A well-formed name with no file behind it is no error: the call creates the file and answers
// with zeros. An empty fundId and a null startDate are accepted as well.
TEST(StatementCommands, AnUnknownDatabaseIsAnEmptyShop) {
  ShopFolder folder;
  InvokeSession session(folder.environment());
  const json answer = session.call("local_fund_statement", {{"dbName", "sqlite:new.db"}, {"fundId", ""},
                                                            {"page", 0}, {"page_size", 5}, {"startDate", nullptr}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const json& ok = answer["ok"];
  EXPECT_EQ(ok["current_balance"], 0.0);
  EXPECT_EQ(ok["transactions"], json::array());
  // Page 0 is answered as page 1, and a statement with no lines still counts one page.
  EXPECT_EQ(ok["pagination"], json({{"has_next", false}, {"page", 1}, {"page_size", 30}, {"total_count", 0},
                                    {"total_pages", 1}}));  // page_size is not pageSize
  EXPECT_TRUE(std::filesystem::exists(folder.db_file("new.db")));

  const json dashboard = session.call("local_dashboard_summary", {{"dbName", "sqlite:other.db"}, {"todayIso", "2024-05-10"}});
  ASSERT_TRUE(dashboard.contains("ok")) << dashboard.dump();
  const json& summary = dashboard["ok"];
  EXPECT_EQ(summary["sales"], json({{"bank", "0.00"}, {"cash", "0.00"}, {"count", 0}, {"credit", "0.00"}, {"total", "0.00"}}));
  EXPECT_EQ(summary["debts"]["clients"], json({{"count", 0}, {"total", "0.00"}}));
  EXPECT_EQ(summary["inventory"]["products_count"], 0);
  // With no sales there is nothing to divide by, and the margin is expected as a plain 0.
  EXPECT_EQ(summary["profit"]["gross_margin_pct"], 0);
  // The chart's seventh date is todayIso, even in a shop without documents.
  EXPECT_EQ(summary["chart"]["dates"][6], "2024-05-10");
  EXPECT_EQ(summary["recent_operations"], json::array());
}

// Rounds instead of truncating, because a binary fraction can fall just short: 0.29 * 100 is
// 28.999999999999996, which a cast would turn into 28 cents instead of 29.
std::int64_t cents(const json& number) { return std::llround(number.get<double>() * 100); }

// How large a generated shop is made.
struct ShopSize {
  // Documents the generator is asked to write into the shop.
  std::size_t documents;
  // Jobs waiting in the outbox. At 0 the tests also compare exact sums that hold just for an
  // outbox with nothing pending.
  std::size_t jobs;
};
// GoogleTest finds this by argument-dependent lookup and prints a parameter as
// "600-documents-150-jobs" instead of its raw bytes.
void PrintTo(const ShopSize& size, std::ostream* out) { *out << size.documents << "-documents-" << size.jobs << "-jobs"; }

// A generated shop (of the parameter's size), its side tables open for
// reading and a kesto-invoke over it.
class GeneratedShop : public ::testing::TestWithParam<ShopSize> {
 protected:
  // Writes the file first, then opens the side-table connection and starts the session on it. A
  // failed ASSERT returns from this function alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test too; otherwise they would go on to use empty
  // optionals. The fixed seeds keep a failure repeatable.
  void generate(std::uint64_t seed) {
    ASSERT_TRUE(testing::write_shop_fixture(folder_.db_file(), {.seed = seed, .documents = GetParam().documents, .jobs = GetParam().jobs})
                    .has_value());
    // Opened read-only, so the checks cannot alter the shop that the commands are reading.
    auto conn = db::Connection::open(folder_.db_file(), db::Connection::Mode::read_only, std::chrono::milliseconds(1000));
    ASSERT_TRUE(conn.has_value());
    truth_.emplace(std::move(*conn));
    session_.emplace(folder_.environment());
  }
  // The answer object of a call that must succeed.
  json answer(const std::string& command, const json& args) {
    const json reply = session_->call(command, args);
    // ASSERT cannot be used in a function that returns a value, so a failed call is recorded here
    // and an empty object goes back to the caller. The reply is cut to 300 characters because a
    // full statement would flood the log.
    EXPECT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 300);
    return reply.value("ok", json::object());
  }

  // Declared first and so destroyed last: the session and the connection are gone before the
  // folder's destructor runs.
  ShopFolder folder_{"kesto-statements-e2e-"};
  std::optional<db::Connection> truth_;
  std::optional<InvokeSession> session_;
};

// A fixture type of its own gives these tests their own suite name, which the instantiations at
// the end of the file refer to.
class FundStatementOverShop : public GeneratedShop {};

// Two layers of checks: the lines must add up to the statement's own totals at every size, and
// with an empty outbox they must also match sums taken straight from the tables.
TEST_P(FundStatementOverShop, FiguresMatchTheSideTable) {
  const std::size_t jobs = GetParam().jobs;
  ASSERT_NO_FATAL_FAILURE(generate(24));
  db::Connection& conn = *truth_;
  for (const std::string fund : {"1", "2", "3"}) {
    // The sums below need all lines in one answer, so pageSize is 0 here; left out, it would be
    // 30.
    const json statement = answer("local_fund_statement", {{"dbName", kDb}, {"fundId", fund}, {"pageSize", 0}});
    const json& transactions = statement["transactions"];
    ASSERT_FALSE(transactions.empty()) << fund;
    // Lines run from newest to oldest, so the first one must end at the current balance.
    EXPECT_EQ(transactions[0]["balance_after"], statement["current_balance"]) << fund;
    std::int64_t in = 0;
    std::int64_t out = 0;
    std::map<std::string, std::int64_t> by_type;
    for (const auto& t : transactions) {
      // The sign picks the total: a line of 25.00 adds 2500 to in, and one of -7.00 adds 700 to
      // out. Both totals stay positive, as the statement reports them.
      const std::int64_t signed_cents = cents(t["signed_amount"]);
      (signed_cents > 0 ? in : out) += signed_cents > 0 ? signed_cents : -signed_cents;
      // Sums by type keep their sign, which is why the expected expenses and outgoing transfers
      // below are negated. A type with no lines reads as 0.
      by_type[t["type"].get<std::string>()] += signed_cents;
    }
    EXPECT_EQ(in, cents(statement["total_in"])) << fund;
    EXPECT_EQ(out, cents(statement["total_out"])) << fund;
    if (jobs != 0) continue;  // the outbox's share is checked by the invariants above

    // Cancelled and deleted documents stay in the side table but must not move a fund, so each sum
    // over it leaves them out.
    const std::string live = "d.cancelled = 0 AND d.deleted = 0";
    // The cast to text lets a fund stored as a number match the quoted id; without it SQLite may
    // treat 1 and '1' as different values.
    EXPECT_EQ(by_type["expense"],
              -scalar(conn, "SELECT SUM(d.cents) FROM fixture_documents d JOIN expenses e ON e.id = d.id WHERE " + live +
                                 " AND d.section = 'expense' AND CAST(e.fund AS TEXT) = '" + fund + "'"))
        << fund;
    // A transfer belongs to two statements: its amount comes in at dest_fund here and goes out at
    // source_fund in the next check.
    EXPECT_EQ(by_type["transfer_in"],
              scalar(conn, "SELECT SUM(d.cents) FROM fixture_documents d JOIN fund_transfers t ON t.id = d.id WHERE " +
                                live + " AND CAST(t.dest_fund AS TEXT) = '" + fund + "'"))
        << fund;
    EXPECT_EQ(by_type["transfer_out"],
              -scalar(conn, "SELECT SUM(d.cents) FROM fixture_documents d JOIN fund_transfers t ON t.id = d.id WHERE " +
                                 live + " AND CAST(t.source_fund AS TEXT) = '" + fund + "'"))
        << fund;
    // Each generated deposit is worth 100.00, so the count times 10000 gives cents: three deposits
    // make 30000.
    EXPECT_EQ(by_type["deposit"],
              scalar(conn, "SELECT COUNT(*) * 10000 FROM fund_deposits WHERE CAST(fund AS TEXT) = '" + fund + "'"))
        << fund;
    // With nothing pending the balance is the mirror's.
    EXPECT_EQ(cents(statement["current_balance"]),
              scalar(conn, "SELECT CAST(ROUND(balance * 100) AS INTEGER) FROM funds WHERE id = '" + fund + "'"));
  }
}

class SupplierStatementOverShop : public GeneratedShop {};

// Checks each supplier's newest line against the balance at every size, and the debit and credit
// totals against the side table when the outbox is empty.
TEST_P(SupplierStatementOverShop, FiguresMatchTheSideTable) {
  const std::size_t jobs = GetParam().jobs;
  ASSERT_NO_FATAL_FAILURE(generate(25));
  db::Connection& conn = *truth_;
  const std::int64_t suppliers = scalar(conn, "SELECT COUNT(*) FROM suppliers");
  // With no suppliers the loop would check nothing and the test would still pass.
  ASSERT_GT(suppliers, 0);
  // Relies on the generator numbering suppliers from 1 without gaps, so that the count is also the
  // last id.
  for (std::int64_t n = 1; n <= suppliers; ++n) {
    const std::string id = std::to_string(n);
    const json statement = answer("local_supplier_statement", {{"dbName", kDb}, {"supplierId", id}});
    const json& lines = statement["transactions"];
    // A supplier may have no documents at all, and then there is no first line to compare.
    if (!lines.empty()) {
      EXPECT_EQ(lines[0]["balance_after"], statement["current_balance"]) << id;
    }
    if (jobs != 0) continue;
    // Sums one kind of live document for this supplier, in cents. SUM over no rows is NULL, which
    // COALESCE turns into 0. The extra text is appended to the WHERE clause as it is, so it must
    // be empty or start with " AND".
    const auto documents = [&](const std::string& table, const std::string& section, const std::string& extra) {
      return scalar(conn, "SELECT COALESCE(SUM(d.cents), 0) FROM fixture_documents d JOIN " + table +
                               " t ON t.id = d.id WHERE d.cancelled = 0 AND d.deleted = 0 AND d.section = '" + section +
                               "' AND CAST(t.supplier AS TEXT) = '" + id + "'" + extra);
    };
    // Debit counts credit purchases alone, since a purchase paid by cash or bank leaves nothing
    // owed.
    EXPECT_EQ(cents(statement["total_debit"]), documents("purchases", "purchase", " AND d.method = 'credit'")) << id;
    // Payments and returns both lower what is owed: payments of 3000 and returns of 500 must show
    // as a credit of 35.00.
    EXPECT_EQ(cents(statement["total_credit"]), documents("supplier_payments", "supplier_payment", "") +
                                                    documents("purchase_returns", "purchase_return", ""))
        << id;
    EXPECT_EQ(statement["current_balance"], 0.0) << id;  // nothing pending, nothing stored
  }
}

class ClientStatementOverShop : public GeneratedShop {};

// The client side of the same checks, with one difference: a client statement can hold lines that
// leave the balance alone, so the first line is not always the one to compare.
TEST_P(ClientStatementOverShop, FiguresMatchTheSideTable) {
  const std::size_t jobs = GetParam().jobs;
  ASSERT_NO_FATAL_FAILURE(generate(26));
  db::Connection& conn = *truth_;
  const std::int64_t clients = scalar(conn, "SELECT COUNT(*) FROM clients");
  ASSERT_GT(clients, 0);
  // Counts the lines seen over all clients, for the check after the loop.
  std::size_t listed = 0;
  for (std::int64_t n = 1; n <= clients; ++n) {
    const std::string id = std::to_string(n);
    const json statement = answer("local_client_statement", {{"dbName", kDb}, {"clientId", id}});
    const json& lines = statement["transactions"];
    listed += lines.size();
    // The newest line that moves the balance shows the current balance.
    for (const auto& line : lines) {
      // Skips lines that do not move the balance and stops after the first that does. Older lines
      // carry earlier balances and would not match.
      if (!line["is_affecting_balance"].get<bool>()) continue;
      EXPECT_EQ(line["balance_after"], statement["current_balance"]) << id;
      break;
    }
    if (jobs != 0) continue;
    // Sums the client's live documents of one section in cents, or 0 when there are none.
    const auto documents = [&](const std::string& table, const std::string& section) {
      return scalar(conn, "SELECT COALESCE(SUM(d.cents), 0) FROM fixture_documents d JOIN " + table +
                               " t ON t.id = d.id WHERE d.cancelled = 0 AND d.deleted = 0 AND d.section = '" + section +
                               "' AND CAST(t.client AS TEXT) = '" + id + "'");
    };
    // Total sales covers each live sale however it was paid, unlike the supplier's debit, which is
    // limited to credit purchases.
    EXPECT_EQ(cents(statement["total_sales"]), documents("sales", "sale")) << id;
    EXPECT_EQ(cents(statement["total_payments"]), documents("client_payments", "payment")) << id;
    EXPECT_EQ(statement["current_balance"], 0.0) << id;
  }
  // The per-line check passes silently for a client with no lines, so at least one client must
  // have had some.
  EXPECT_GT(listed, 0u);
}

// The dashboard sends money as decimal text where the statements send numbers, so it is parsed
// exactly at two places: "12.34" becomes 1234. Text that does not parse is recorded as a failure
// and counted as 0.
std::int64_t money_cents(const json& text) {
  auto cents = core::parse_decimal(text.get<std::string>(), 2);
  EXPECT_TRUE(cents.has_value()) << text;
  return cents ? static_cast<std::int64_t>(*cents) : 0;
}

class DashboardOverShop : public GeneratedShop {};

// The section figures of a period against the side table: every mirror
// document live in the period, with the outbox's cancellations, edits and
// creates applied.
TEST_P(DashboardOverShop, SectionsMatchTheSideTables) {
  ASSERT_NO_FATAL_FAILURE(generate(27));
  db::Connection& conn = *truth_;
  // Both ends are included. The dates compare as text, which works because year, month and day
  // stand in that order at fixed width.
  const std::string period = "BETWEEN '2024-03-01' AND '2024-06-30'";
  // The end date is sent with a time of day, and the period in the answer must show just its day.
  const json summary = answer("local_dashboard_summary", {{"dbName", kDb}, {"startDate", "2024-03-01"},
                                                          {"endDate", "2024-06-30T23:59:59Z"}, {"todayIso", "2024-06-30"}});
  EXPECT_EQ(summary["period"], json({{"end_date", "2024-06-30"}, {"start_date", "2024-03-01"}}));
  // The live documents of a section, each at its amount after the outbox's last edit.
  const auto live = [&](const std::string& section, const std::string& table, const std::string& extra) {
    // Takes the amount from the edit with the highest job number that carries one, else the
    // document's own. A document of 5000 with an edit to 6000 and a later edit without an amount
    // counts as 6000. Documents that a waiting job cancels are left out altogether.
    const std::string docs =
        "SELECT COALESCE((SELECT j.cents FROM fixture_jobs j WHERE j.kind = 'edit' AND j.target = d.id AND j.cents IS "
        "NOT NULL ORDER BY j.job DESC LIMIT 1), d.cents) AS cents FROM fixture_documents d JOIN " + table +
        " t ON t.id = d.id WHERE d.section = '" + section + "' AND d.cancelled = 0 AND d.deleted = 0 AND d.date10 " +
        period + " AND d.id NOT IN (SELECT target FROM fixture_jobs WHERE kind = 'cancel')" + extra;
    // Waiting creates have no mirror row yet, so they are added from the job table, provided the
    // job added a row. The extra condition does not reach them, so calls that filter by payment
    // type are valid just for an empty outbox.
    const std::string creates = "SELECT cents FROM fixture_jobs WHERE kind = 'create' AND rows_added = 1 AND section = '" +
                                section + "' AND date10 " + period;
    // Yields the count and the cents together, mirror documents plus creates: 40 documents and 3
    // creates give a count of 43.
    return std::pair{scalar(conn, "SELECT COUNT(*) FROM (" + docs + ")") + scalar(conn, "SELECT COUNT(*) FROM (" + creates + ")"),
                     scalar(conn, "SELECT COALESCE(SUM(cents), 0) FROM (" + docs + ")") +
                         scalar(conn, "SELECT COALESCE(SUM(cents), 0) FROM (" + creates + ")")};
  };
  // The answer's key, the side table's section and the mirror table can differ in name: client
  // payments are filed under the section "payment".
  const struct {
    const char* key;
    const char* section;
    const char* table;
  } sections[] = {{"sales", "sale", "sales"},
                  {"purchases", "purchase", "purchases"},
                  {"expenses", "expense", "expenses"},
                  {"client_payments", "payment", "client_payments"},
                  {"supplier_payments", "supplier_payment", "supplier_payments"}};
  for (const auto& c : sections) {
    const auto [count, total] = live(c.section, c.table, "");
    // Guards against a seed that leaves a section empty in this period, where comparing 0 with 0
    // would prove nothing.
    EXPECT_GT(count, 0) << c.key;
    EXPECT_EQ(summary[c.key]["count"], count) << c.key;
    EXPECT_EQ(money_cents(summary[c.key]["total"]), total) << c.key;
  }
  if (GetParam().jobs != 0) return;  // the parts below read the mirror's payment columns

  // A sale paid by bank carries a stored line of its whole units.
  EXPECT_EQ(money_cents(summary["sales"]["cash"]), live("sale", "sales", " AND t.payment_type = 'cash'").second);
  EXPECT_EQ(money_cents(summary["sales"]["credit"]), live("sale", "sales", " AND t.payment_type = 'credit'").second);
  // Integer division drops the cents of each sale before summing: two sales of 12.50 give 1200 +
  // 1200 = 2400, not 2500. Rounding the sum instead would give a different figure.
  EXPECT_EQ(money_cents(summary["sales"]["bank"]),
            scalar(conn, "SELECT COALESCE(SUM(d.cents / 100 * 100), 0) FROM fixture_documents d JOIN sales t ON t.id = "
                         "d.id WHERE d.section = 'sale' AND d.cancelled = 0 AND d.deleted = 0 AND d.date10 " + period +
                         " AND t.payment_type = 'bank'"));
  EXPECT_EQ(money_cents(summary["purchases"]["cash"]), live("purchase", "purchases", " AND t.payment_type = 'cash'").second);
  EXPECT_EQ(money_cents(summary["purchases"]["bank"]), live("purchase", "purchases", " AND t.payment_type = 'bank'").second);
  // A purchase with no payment type counts as credit, so the NULL has to be mapped before
  // comparing.
  EXPECT_EQ(money_cents(summary["purchases"]["credit"]),
            live("purchase", "purchases", " AND COALESCE(t.payment_type, 'credit') = 'credit'").second);
  // Net cash flow counts money that moved. Credit sales and credit purchases are left out, and
  // their money enters later as client and supplier payments.
  EXPECT_EQ(money_cents(summary["cash_flow"]["net"]),
            money_cents(summary["sales"]["cash"]) + money_cents(summary["sales"]["bank"]) +
                money_cents(summary["client_payments"]["total"]) - money_cents(summary["purchases"]["cash"]) -
                money_cents(summary["purchases"]["bank"]) - money_cents(summary["supplier_payments"]["total"]) -
                money_cents(summary["expenses"]["total"]));

  // The ten newest operations of the period, by instant, with their parties' names.
  const std::string union_all =
      "SELECT d.id, d.counterparty, julianday(COALESCE(t.sale_date, t.created_at)) AS at FROM fixture_documents d JOIN sales t "
      "ON t.id = d.id WHERE d.section = 'sale' UNION ALL SELECT d.id, d.counterparty, julianday(COALESCE(t.purchase_date, "
      "t.created_at)) FROM fixture_documents d JOIN purchases t ON t.id = d.id WHERE d.section = 'purchase' UNION ALL SELECT "
      "d.id, d.counterparty, julianday(t.created_at) FROM fixture_documents d JOIN expenses t ON t.id = d.id WHERE "
      "d.section = 'expense' UNION ALL SELECT d.id, d.counterparty, julianday(COALESCE(t.payment_date, t.created_at)) FROM "
      "fixture_documents d JOIN client_payments t ON t.id = d.id WHERE d.section = 'payment' UNION ALL SELECT d.id, "
      "d.counterparty, julianday(COALESCE(t.payment_date, t.created_at)) FROM fixture_documents d JOIN supplier_payments t "
      "ON t.id = d.id WHERE d.section = 'supplier_payment'";
  // Orders by instant, not by text, so that dates written in different forms still compare.
  // julianday counts days, and 86400000 turns them into whole milliseconds. The union lists
  // documents of any state, so the live and period filters are applied here through the second
  // join.
  const std::string newest = "SELECT u.id, u.counterparty, CAST(ROUND(u.at * 86400000) AS INTEGER) AS ms FROM (" + union_all +
                             ") u JOIN fixture_documents f ON f.id = u.id WHERE f.cancelled = 0 AND f.deleted = 0 AND "
                             "f.date10 " + period + " ORDER BY u.at DESC LIMIT 10";
  auto stmt = conn.prepare(newest);
  ASSERT_TRUE(stmt.has_value());
  auto expected = db::rows_to_json_array(*stmt);
  ASSERT_TRUE(expected.has_value());
  const json& recent = summary["recent_operations"];
  // Must stop the test on failure, because the loop below reads ten entries by index.
  ASSERT_EQ(recent.size(), 10u);
  // The generator's fallbacks for documents without a party, and the dashboard's.
  const std::map<std::string, std::pair<std::string, std::string>> fallbacks = {
      {"sale", {"زبون نقدي", "زبون نقدي"}}, {"purchase", {"مورد", "مورد عام"}}, {"expense", {"مصروف", "نثريات عامة"}},
      {"client_payment", {"عميل", "زبون"}}, {"supplier_payment", {"مورد", "مورد"}}};
  for (std::size_t i = 0; i < 10; ++i) {
    const json& item = recent[i];
    const json& row = (*expected)[i];
    // SQLite converts the shown date with the same function and rounding as the expected one, so
    // two spellings of one instant are equal.
    EXPECT_EQ(scalar(conn, "SELECT CAST(ROUND(julianday('" + item["date"].get<std::string>() + "') * 86400000) AS INTEGER)"),
              row["ms"].get<std::int64_t>())
        << i;
    // A counterparty equal to the generator's fallback means the document had no party, and the
    // dashboard's own wording is expected instead: a purchase stored with مورد must show مورد عام.
    const auto& [generated, shown] = fallbacks.at(item["type"].get<std::string>());
    const std::string counterparty = row["counterparty"].get<std::string>();
    // Operations at the same instant may be listed in either order, so names are compared just
    // where both lists hold the same document at this place.
    if (item["id"] == row["id"]) EXPECT_EQ(item["name"], counterparty == generated ? shown : counterparty) << i;
  }
}

// Gives every edit and cancellation in the outbox the whole mirror row of
// the document it names as its before-snapshot, as the page writes it, in
// place of the generator's partial snapshots and optimistic deltas (which
// name fund 1 whatever the document's fund).
void snapshots_from_mirror(const std::filesystem::path& file) {
  // Needs a writable connection of its own, since the fixture's is read-only. It closes when the
  // function returns, before the test asks for any answer.
  auto conn = db::Connection::open(file, db::Connection::Mode::read_write, std::chrono::milliseconds(1000));
  ASSERT_TRUE(conn.has_value());
  // Maps a job type without its action to the mirror table. at() throws on a type that is not
  // listed, so a new kind of job cannot slip through unchanged.
  const std::map<std::string, std::string> tables = {
      {"sale", "sales"},           {"sale_return", "sale_returns"}, {"purchase_return", "purchase_returns"},
      {"payment", "client_payments"}, {"purchase", "purchases"},    {"supplier_payment", "supplier_payments"},
      {"expense", "expenses"},     {"fund_transfer", "fund_transfers"}};
  // Picks jobs that carry a snapshot or a delta. The document's id comes from entity_id or, where
  // that is NULL, from the payload.
  auto jobs = conn->prepare(
      "SELECT id, type, COALESCE(entity_id, json_extract(payload_json, '$.id')) AS target FROM offline_queue WHERE "
      "before_snapshot_json IS NOT NULL OR optimistic_delta_json IS NOT NULL");
  ASSERT_TRUE(jobs.has_value());
  // Reads all jobs into memory first, so the updates below do not change the table under a running
  // query.
  auto rows = db::rows_to_json_array(*jobs);
  ASSERT_TRUE(rows.has_value());
  for (const auto& job : *rows) {
    std::string type = job["type"].get<std::string>();
    type = type.substr(0, type.rfind('_'));  // "purchase_return_cancel" -> "purchase_return"
    // A job on a sale's note still names a row in the sales table.
    if (type == "sale_note") type = "sale";
    // A table name cannot be a bound parameter, so it is joined into the text; it comes from the
    // fixed map above.
    auto row = conn->prepare("SELECT * FROM \"" + tables.at(type) + "\" WHERE id = ?1");
    ASSERT_TRUE(row.has_value());
    const json target = json::array({job["target"]});  // bound texts point into it
    ASSERT_TRUE(db::bind_json_params(*row, target).has_value());
    auto step = row->step();
    // A step that yields no row means the job names a document the mirror lacks, and then there is
    // nothing to take a snapshot of.
    ASSERT_TRUE(step.has_value() && *step) << job.dump();
    // Kept in a named variable because bound texts point into it until the update has run. The
    // order matches ?1 and ?2.
    const json values = json::array({db::row_to_json(*row).dump(), job["id"]});
    // Clears the delta along with replacing the snapshot, so the generator's figures for fund 1
    // cannot still count against another fund.
    auto update = conn->prepare("UPDATE offline_queue SET before_snapshot_json = ?1, optimistic_delta_json = NULL WHERE id = ?2");
    ASSERT_TRUE(update.has_value());
    ASSERT_TRUE(db::bind_json_params(*update, values).has_value());
    ASSERT_TRUE(update->run().has_value());
  }
}

// The dashboard's balances agree with the statements of each party and fund.
TEST_P(DashboardOverShop, BalancesAgreeWithTheStatements) {
  ASSERT_NO_FATAL_FAILURE(generate(28));
  // Has to run before the first answer, so that the dashboard and the statements read the same
  // rewritten outbox.
  ASSERT_NO_FATAL_FAILURE(snapshots_from_mirror(folder_.db_file()));
  db::Connection& conn = *truth_;
  // The flag changes how waiting creates are counted, so each value goes to the dashboard and to
  // the statements alike; mixing them would compare different balances.
  for (const bool base : {false, true}) {
    const json summary = answer("local_dashboard_summary", {{"dbName", kDb}, {"baseIncludesPendingCreates", base}});
    // One row for each kind of party: its table, statement command and id argument, then the
    // dashboard's keys for the debts and for the top list.
    const struct {
      const char* table;
      const char* command;
      const char* key;
      const char* debts;
      const char* top;
    } parties[] = {{"clients", "local_client_statement", "clientId", "clients", "top_debtors"},
                   {"suppliers", "local_supplier_statement", "supplierId", "suppliers", "top_suppliers"}};
    for (const auto& p : parties) {
      std::vector<std::pair<std::int64_t, std::string>> owed;
      std::int64_t total = 0;
      for (std::int64_t n = 1; n <= scalar(conn, std::string("SELECT COUNT(*) FROM ") + p.table); ++n) {
        const std::string id = std::to_string(n);
        const json statement =
            answer(p.command, {{"dbName", kDb}, {p.key, id}, {"baseIncludesPendingCreates", base}});
        const std::int64_t balance = cents(statement["current_balance"]);
        // Just positive balances are debts. Balances of 500, -200, 0 and 300 give a count of 2 and
        // a total of 800, with the overpaid 200 not set off.
        if (balance <= 0) continue;
        owed.emplace_back(balance, id);
        total += balance;
      }
      // The sort is stable, so parties owing the same keep the ascending id order of the loop, and
      // the dashboard must break ties the same way.
      std::ranges::stable_sort(owed, [](const auto& a, const auto& b) { return a.first > b.first; });
      EXPECT_EQ(summary["debts"][p.debts]["count"], owed.size()) << p.table << base;
      EXPECT_EQ(money_cents(summary["debts"][p.debts]["total"]), total) << p.table << base;
      const json& top = summary[p.top];
      // The top list stops at five and is shorter when fewer parties owe. The ASSERT keeps the
      // loop below within both lists.
      ASSERT_EQ(top.size(), std::min<std::size_t>(5, owed.size())) << p.table << base;
      for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(top[i]["id"], owed[i].second) << p.table << base << i;
        EXPECT_EQ(money_cents(top[i]["balance"]), owed[i].first) << p.table << base << i;
      }
    }
    // With an empty outbox the client balances are 0, so agreement there says little. Waiting jobs
    // must leave some client in debt, or the comparisons above would be 0 against 0.
    if (GetParam().jobs != 0 && !base) EXPECT_GT(summary["debts"]["clients"]["count"].get<int>(), 0);
    // Takes the fund ids from the dashboard itself and asks for each fund's statement.
    for (const auto& fund : summary["funds"]["list"]) {
      const json statement = answer("local_fund_statement", {{"dbName", kDb}, {"fundId", fund["id"]},
                                                             {"baseIncludesPendingCreates", base}});
      // One side is decimal text and the other a number, so both are brought to cents before
      // comparing.
      EXPECT_EQ(money_cents(fund["balance"]), cents(statement["current_balance"])) << fund["id"] << base;
    }
  }
}

// The first size has an empty outbox and runs the exact checks; the second has 150 jobs waiting
// and ends the section test early. GoogleTest numbers them in this order, so a test name ending in
// /0 is the empty outbox.
INSTANTIATE_TEST_SUITE_P(EmptyOutboxAndPendingHeavy, DashboardOverShop, ::testing::Values(ShopSize{600, 0}, ShopSize{600, 150}));
// A busy shop: 20,000 documents with 1,000 jobs waiting.
INSTANTIATE_TEST_SUITE_P(LargeShop, DashboardOverShop, ::testing::Values(ShopSize{20000, 1000}));

// The prefix may repeat across suites because the full test name also holds the suite's. The
// side-table totals are compared in the first size alone.
INSTANTIATE_TEST_SUITE_P(EmptyOutboxAndPendingHeavy, ClientStatementOverShop, ::testing::Values(ShopSize{600, 0}, ShopSize{600, 150}));
// A busy shop: 20,000 documents with 1,000 jobs waiting.
INSTANTIATE_TEST_SUITE_P(LargeShop, ClientStatementOverShop, ::testing::Values(ShopSize{20000, 1000}));

// The size with waiting jobs still checks each supplier's newest line against the current balance.
INSTANTIATE_TEST_SUITE_P(EmptyOutboxAndPendingHeavy, SupplierStatementOverShop, ::testing::Values(ShopSize{600, 0}, ShopSize{600, 150}));
// A busy shop: 20,000 documents with 1,000 jobs waiting.
INSTANTIATE_TEST_SUITE_P(LargeShop, SupplierStatementOverShop, ::testing::Values(ShopSize{20000, 1000}));

// With waiting jobs the fund test keeps its inner checks, lines against totals and balance, and
// skips the sums by type.
INSTANTIATE_TEST_SUITE_P(EmptyOutboxAndPendingHeavy, FundStatementOverShop, ::testing::Values(ShopSize{600, 0}, ShopSize{600, 150}));
// A busy shop: 20,000 documents with 1,000 jobs waiting.
INSTANTIATE_TEST_SUITE_P(LargeShop, FundStatementOverShop, ::testing::Values(ShopSize{20000, 1000}));

}  // namespace
}  // namespace kesto::app
