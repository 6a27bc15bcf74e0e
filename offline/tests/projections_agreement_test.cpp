// The shop that the page's builders read too (frontend/src/app/offline/
// projections/agreement.spec.ts): its rows are written into a shop database
// and the native statements and dashboard must give the figures the fixture
// lists under `expected`, the same figures the page computes.

#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kesto/offline/projections/client_statement.hpp"
#include "kesto/offline/projections/dashboard.hpp"
#include "kesto/offline/projections/fund_statement.hpp"
#include "kesto/offline/projections/supplier_statement.hpp"
#include "support/projection_shop.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Parsing with exceptions turned off gives a discarded value for bad input, and SetUp then stops
// because that is not an object. The check on the file is an EXPECT because gtest's ASSERT macros
// need a function returning void.
json shared_shop() {
  std::ifstream file(KESTO_SCHEMA_DIR "/../testing/fixtures/projections/agreement-shop.json");
  EXPECT_TRUE(file) << "missing agreement-shop.json";
  return json::parse(file, nullptr, false);
}

// A value as the mirror stores it: texts, numbers and nulls as they are.
json stored(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return value;
}

// Loads the shared shop, writes its tables into the database and leaves each test to run one
// projection. A test reads its figures from expected() and, for a statement, reduces the
// transactions to the listed fields before comparing.
class Agreement : public testing::ProjectionShop {
 protected:
  void SetUp() override {
    shop_ = shared_shop();
    ASSERT_TRUE(shop_.is_object());
    for (const auto& [table, rows] : shop_["tables"].items()) write(table, rows);
  }

  // Each row into its mirror table; a column the layout lacks is added first.
  void write(const std::string& table, const json& rows) {
    std::set<std::string> columns;
    for (const auto& column : testing::query_rows(file_, "PRAGMA table_info(\"" + table + "\")")) columns.insert(column["name"]);
    ASSERT_FALSE(columns.empty()) << "no mirror table " << table;
    for (const auto& row : rows) {
      std::string names, marks;
      json params = json::array();
      // Names, marks and params grow together, so the n-th value binds to the n-th column: a row
      // with amount and id gives ("amount", "id") and (?, ?). Rows may hold different fields, so
      // each one gets its own statement.
      for (const auto& [name, value] : row.items()) {
        if (!columns.contains(name)) {
          // The column has no declared type, so SQLite keeps a text as text and a number as a
          // number.
          testing::run(conn_, "ALTER TABLE \"" + table + "\" ADD COLUMN \"" + name + "\"");
          columns.insert(name);
        }
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(stored(value));
      }
      auto stmt = conn_.prepare("INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")");
      ASSERT_TRUE(stmt.has_value()) << table;
      ASSERT_TRUE(db::bind_json_params(*stmt, params).has_value());
      ASSERT_TRUE(stmt->run().has_value()) << table;
    }
  }

  // The named fields of each transaction, in the statement's order.
  static json lines(const json& statement, const json& fields) {
    json out = json::array();
    for (const auto& t : statement["transactions"]) {
      json line = json::array();
      // A field missing from the transaction becomes null, which keeps the later values in their
      // places and equals a null in the fixture.
      for (const auto& f : fields) line.push_back(t.value(f.get<std::string>(), json()));
      out.push_back(line);
    }
    return out;
  }

  // The const operator[] of nlohmann::json does not insert a missing key, so the part must be
  // present in the fixture.
  const json& expected(const std::string& part) const { return shop_["expected"][part]; }
  std::string today() const { return shop_["today"]; }

  json shop_;
};

TEST_F(Agreement, ClientStatement) {
  auto answer = local_client_statement(file_, {.client_id = "7"});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto& want = expected("client_statement");
  EXPECT_EQ((*answer)["current_balance"], want["current_balance"]);
  // Arrays compare element by element, so the order of the transactions is checked as well as
  // their values.
  EXPECT_EQ(lines(*answer, want["fields"]), want["transactions"]);
}

TEST_F(Agreement, SupplierStatement) {
  auto answer = local_supplier_statement(file_, {.supplier_id = "3"});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto& want = expected("supplier_statement");
  EXPECT_EQ((*answer)["current_balance"], want["current_balance"]);
  EXPECT_EQ(lines(*answer, want["fields"]), want["transactions"]);
}

TEST_F(Agreement, FundStatement) {
  // Only page 1 is requested, so its 200 places must hold every transaction the fixture lists for
  // this fund.
  auto answer = local_fund_statement(file_, {.fund_id = "1", .page = 1, .page_size = 200});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto& want = expected("fund_statement");
  EXPECT_EQ((*answer)["current_balance"], want["current_balance"]);
  EXPECT_EQ((*answer)["total_in"], want["total_in"]);
  EXPECT_EQ((*answer)["total_out"], want["total_out"]);
  EXPECT_EQ(lines(*answer, want["fields"]), want["transactions"]);
}

TEST_F(Agreement, DashboardSummary) {
  auto answer = local_dashboard_summary(file_, {.start_date = today(), .end_date = today(), .today_iso = today()});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto& want = expected("dashboard_summary");
  // Only figures listed in the fixture are compared, so the answer may hold more. A missing figure
  // reads as null and fails against a listed number or text.
  for (const auto& [part, figures] : want.items())
    for (const auto& [name, value] : figures.items()) EXPECT_EQ((*answer)[part][name], value) << part << "." << name;
}

}  // namespace
}  // namespace kesto::offline::projections
