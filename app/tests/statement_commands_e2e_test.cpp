// The statement and dashboard commands through kesto-invoke: their
// arguments in reading order, the database name check, and the fund,
// client and supplier statements over generated shops against plain SQL
// over the generator's side table.

#include <cmath>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "invoke_session.hpp"
#include "shop_folder.hpp"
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

std::string bad(std::string_view key, std::string_view command, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

std::string missing(std::string_view key, std::string_view command) {
  return bad(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

TEST(StatementCommands, ArgumentsAreReadInOrder) {
  ShopFolder folder;
  InvokeSession session(folder.environment());
  const json fund = {{"dbName", kDb}, {"fundId", "1"}};
  const auto with = [](json args, const char* key, json value) {
    args[key] = std::move(value);
    return args;
  };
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
      {"local_fund_statement", with(fund, "dbName", "sqlite:../shop.db"), "invalid SQLite database name: sqlite:../shop.db"},
  };
  for (const auto& c : cases) {
    const json answer = session.call(c.command, c.args);
    EXPECT_EQ(answer.value("error", ""), c.error) << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(folder.db_file()));  // no refused call opened the database
}

TEST(StatementCommands, AnUnknownDatabaseIsAnEmptyShop) {
  ShopFolder folder;
  InvokeSession session(folder.environment());
  const json answer = session.call("local_fund_statement", {{"dbName", "sqlite:new.db"}, {"fundId", ""},
                                                            {"page", 0}, {"page_size", 5}, {"startDate", nullptr}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const json& ok = answer["ok"];
  EXPECT_EQ(ok["current_balance"], 0.0);
  EXPECT_EQ(ok["transactions"], json::array());
  EXPECT_EQ(ok["pagination"], json({{"has_next", false}, {"page", 1}, {"page_size", 30}, {"total_count", 0},
                                    {"total_pages", 1}}));  // page_size is not pageSize
  EXPECT_TRUE(std::filesystem::exists(folder.db_file("new.db")));
}

std::int64_t cents(const json& number) { return std::llround(number.get<double>() * 100); }

// A generated shop (with as many outbox jobs as the parameter says), its
// side tables open for reading and a kesto-invoke over it.
class GeneratedShop : public ::testing::TestWithParam<std::size_t> {
 protected:
  void generate(std::uint64_t seed) {
    ASSERT_TRUE(testing::write_shop_fixture(folder_.db_file(), {.seed = seed, .documents = 600, .jobs = GetParam()})
                    .has_value());
    auto conn = db::Connection::open(folder_.db_file(), db::Connection::Mode::read_only, std::chrono::milliseconds(1000));
    ASSERT_TRUE(conn.has_value());
    truth_.emplace(std::move(*conn));
    session_.emplace(folder_.environment());
  }
  // The answer object of a call that must succeed.
  json answer(const std::string& command, const json& args) {
    const json reply = session_->call(command, args);
    EXPECT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 300);
    return reply.value("ok", json::object());
  }

  ShopFolder folder_{"kesto-statements-e2e-"};
  std::optional<db::Connection> truth_;
  std::optional<InvokeSession> session_;
};

class FundStatementOverShop : public GeneratedShop {};

TEST_P(FundStatementOverShop, FiguresMatchTheSideTable) {
  const std::size_t jobs = GetParam();
  ASSERT_NO_FATAL_FAILURE(generate(24));
  db::Connection& conn = *truth_;
  for (const std::string fund : {"1", "2", "3"}) {
    const json statement = answer("local_fund_statement", {{"dbName", kDb}, {"fundId", fund}, {"pageSize", 0}});
    const json& transactions = statement["transactions"];
    ASSERT_FALSE(transactions.empty()) << fund;
    EXPECT_EQ(transactions[0]["balance_after"], statement["current_balance"]) << fund;
    std::int64_t in = 0;
    std::int64_t out = 0;
    std::map<std::string, std::int64_t> by_type;
    for (const auto& t : transactions) {
      const std::int64_t signed_cents = cents(t["signed_amount"]);
      (signed_cents > 0 ? in : out) += signed_cents > 0 ? signed_cents : -signed_cents;
      by_type[t["type"].get<std::string>()] += signed_cents;
    }
    EXPECT_EQ(in, cents(statement["total_in"])) << fund;
    EXPECT_EQ(out, cents(statement["total_out"])) << fund;
    if (jobs != 0) continue;  // the outbox's share is checked by the invariants above

    const std::string live = "d.cancelled = 0 AND d.deleted = 0";
    EXPECT_EQ(by_type["expense"],
              -scalar(conn, "SELECT SUM(d.cents) FROM fixture_documents d JOIN expenses e ON e.id = d.id WHERE " + live +
                                 " AND d.section = 'expense' AND CAST(e.fund AS TEXT) = '" + fund + "'"))
        << fund;
    EXPECT_EQ(by_type["transfer_in"],
              scalar(conn, "SELECT SUM(d.cents) FROM fixture_documents d JOIN fund_transfers t ON t.id = d.id WHERE " +
                                live + " AND CAST(t.dest_fund AS TEXT) = '" + fund + "'"))
        << fund;
    EXPECT_EQ(by_type["transfer_out"],
              -scalar(conn, "SELECT SUM(d.cents) FROM fixture_documents d JOIN fund_transfers t ON t.id = d.id WHERE " +
                                 live + " AND CAST(t.source_fund AS TEXT) = '" + fund + "'"))
        << fund;
    EXPECT_EQ(by_type["deposit"],
              scalar(conn, "SELECT COUNT(*) * 10000 FROM fund_deposits WHERE CAST(fund AS TEXT) = '" + fund + "'"))
        << fund;
    // With nothing pending the balance is the mirror's.
    EXPECT_EQ(cents(statement["current_balance"]),
              scalar(conn, "SELECT CAST(ROUND(balance * 100) AS INTEGER) FROM funds WHERE id = '" + fund + "'"));
  }
}

class SupplierStatementOverShop : public GeneratedShop {};

TEST_P(SupplierStatementOverShop, FiguresMatchTheSideTable) {
  const std::size_t jobs = GetParam();
  ASSERT_NO_FATAL_FAILURE(generate(25));
  db::Connection& conn = *truth_;
  const std::int64_t suppliers = scalar(conn, "SELECT COUNT(*) FROM suppliers");
  ASSERT_GT(suppliers, 0);
  for (std::int64_t n = 1; n <= suppliers; ++n) {
    const std::string id = std::to_string(n);
    const json statement = answer("local_supplier_statement", {{"dbName", kDb}, {"supplierId", id}});
    const json& lines = statement["transactions"];
    if (!lines.empty()) {
      EXPECT_EQ(lines[0]["balance_after"], statement["current_balance"]) << id;
    }
    if (jobs != 0) continue;
    const auto documents = [&](const std::string& table, const std::string& section, const std::string& extra) {
      return scalar(conn, "SELECT COALESCE(SUM(d.cents), 0) FROM fixture_documents d JOIN " + table +
                               " t ON t.id = d.id WHERE d.cancelled = 0 AND d.deleted = 0 AND d.section = '" + section +
                               "' AND CAST(t.supplier AS TEXT) = '" + id + "'" + extra);
    };
    EXPECT_EQ(cents(statement["total_debit"]), documents("purchases", "purchase", " AND d.method = 'credit'")) << id;
    EXPECT_EQ(cents(statement["total_credit"]), documents("supplier_payments", "supplier_payment", "") +
                                                    documents("purchase_returns", "purchase_return", ""))
        << id;
    EXPECT_EQ(statement["current_balance"], 0.0) << id;  // nothing pending, nothing stored
  }
}

class ClientStatementOverShop : public GeneratedShop {};

TEST_P(ClientStatementOverShop, FiguresMatchTheSideTable) {
  const std::size_t jobs = GetParam();
  ASSERT_NO_FATAL_FAILURE(generate(26));
  db::Connection& conn = *truth_;
  const std::int64_t clients = scalar(conn, "SELECT COUNT(*) FROM clients");
  ASSERT_GT(clients, 0);
  std::size_t listed = 0;
  for (std::int64_t n = 1; n <= clients; ++n) {
    const std::string id = std::to_string(n);
    const json statement = answer("local_client_statement", {{"dbName", kDb}, {"clientId", id}});
    const json& lines = statement["transactions"];
    listed += lines.size();
    // The newest line that moves the balance shows the current balance.
    for (const auto& line : lines) {
      if (!line["is_affecting_balance"].get<bool>()) continue;
      EXPECT_EQ(line["balance_after"], statement["current_balance"]) << id;
      break;
    }
    if (jobs != 0) continue;
    const auto documents = [&](const std::string& table, const std::string& section) {
      return scalar(conn, "SELECT COALESCE(SUM(d.cents), 0) FROM fixture_documents d JOIN " + table +
                               " t ON t.id = d.id WHERE d.cancelled = 0 AND d.deleted = 0 AND d.section = '" + section +
                               "' AND CAST(t.client AS TEXT) = '" + id + "'");
    };
    EXPECT_EQ(cents(statement["total_sales"]), documents("sales", "sale")) << id;
    EXPECT_EQ(cents(statement["total_payments"]), documents("client_payments", "payment")) << id;
    EXPECT_EQ(statement["current_balance"], 0.0) << id;
  }
  EXPECT_GT(listed, 0u);
}

INSTANTIATE_TEST_SUITE_P(EmptyOutboxAndPendingHeavy, ClientStatementOverShop, ::testing::Values(0, 150));

INSTANTIATE_TEST_SUITE_P(EmptyOutboxAndPendingHeavy, SupplierStatementOverShop, ::testing::Values(0, 150));

INSTANTIATE_TEST_SUITE_P(EmptyOutboxAndPendingHeavy, FundStatementOverShop, ::testing::Values(0, 150));

}  // namespace
}  // namespace kesto::app
