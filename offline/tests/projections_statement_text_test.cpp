// The party statements are written as JSON text document by document; the
// text must be exactly what writing the answer's tree gives (keys in byte
// order, no blanks, invalid UTF-8 replaced), whatever the party, the period
// and the outbox. ObjectText, which keeps the places of the members known
// late, against the tree written whole.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>

#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/projections/client_statement.hpp"
#include "kesto/offline/projections/json_text.hpp"
#include "kesto/offline/projections/supplier_statement.hpp"
#include "shop_fixture.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

std::string written(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The object's text with each late member given its value.
std::string with_late(const json& object, std::span<const std::string_view> late, const std::vector<json>& values) {
  std::string text;
  JsonTextWriter writer(text);
  TextStore store;
  ObjectText(object, late, store).append_to(text, store, [&](std::size_t i, std::string&) { writer.write(values[i]); });
  return text;
}

TEST(ObjectText, LateMembersLandWhereTheTreePutsThem) {
  constexpr std::array<std::string_view, 3> kLate = {"amount", "items", "zeta"};
  const std::vector<json> values = {12.5, json::array({json{{"q", 2}}}), "late \"text\""};
  const struct {
    const char* name;
    json object;
  } cases[] = {
      {"late first, middle and last", {{"amount", nullptr}, {"date", "2024"}, {"items", nullptr}, {"zeta", nullptr}}},
      {"only the middle one", {{"b", 1}, {"items", nullptr}, {"x", false}}},
      {"none held", {{"b", 1}, {"c", json::array()}}},
      {"a late member alone", {{"zeta", nullptr}}},
      {"empty object", json::object()},
      {"keys and texts to escape", {{"a\"b", "\x01\n"}, {"amount", nullptr}, {"نص", "فاتورة بيع"}}},
      {"invalid UTF-8 replaced", {{"amount", nullptr}, {"note", std::string("ab\xff")}}},
  };
  for (const auto& c : cases) {
    json whole = c.object;
    for (std::size_t i = 0; i < kLate.size(); ++i) {
      if (whole.contains(kLate[i])) whole[std::string(kLate[i])] = values[i];
    }
    EXPECT_EQ(with_late(c.object, kLate, values), written(whole)) << c.name;
  }
}

TEST(ObjectText, MembersSetOneByOneWriteAsTheTree) {
  constexpr std::array<std::string_view, 2> kLate = {"balance_after", "items"};
  const std::vector<json> values = {-3.25, json::array()};
  const json tree = {{"type", "sale"},  {"amount", 12.5},       {"balance_after", nullptr}, {"a\"b", "\x01"},
                     {"items", nullptr}, {"notes", "فاتورة بيع"}, {"note", std::string("ab\xff")}, {"z", false}};
  // Set newest key first, and one key twice: the later value stands, as on the tree.
  ObjectMembers members;
  members.set("notes", "replaced");
  std::vector<std::pair<std::string, json>> items;
  for (const auto& [key, value] : tree.items()) items.emplace_back(key, value);
  for (auto it = items.rbegin(); it != items.rend(); ++it) members.set(it->first, it->second);
  std::string text;
  JsonTextWriter writer(text);
  TextStore store;
  ObjectText(members, kLate, store).append_to(text, store, [&](std::size_t i, std::string&) { writer.write(values[i]); });
  json whole = tree;
  whole["balance_after"] = values[0];
  whole["items"] = values[1];
  EXPECT_EQ(text, written(whole));
  std::string plain;
  members.append_to(plain);
  EXPECT_EQ(plain, written(tree));
}

// Texts over several blocks, one larger than a block, appended newest
// first: each comes back whole while the blocks before it are given back.
TEST(TextStore, TextsComeBackWholeWhileEmptiedBlocksGo) {
  TextStore store;
  std::vector<std::string> texts;
  std::vector<TextStore::Place> places;
  for (int i = 0; i < 6000; ++i) {
    texts.push_back(std::string(300 + i % 97, static_cast<char>('a' + i % 26)) + std::to_string(i));
    if (i == 2500) texts.back() = std::string(3 << 20, 'x');
    places.push_back(store.add(texts.back()));
  }
  for (std::size_t i = texts.size(); i-- > 0;) {
    ASSERT_EQ(store.text(places[i]), texts[i]) << i;
    store.appended(places[i]);
  }
}

TEST(ObjectText, SizeLeavesOutTheLateValues) {
  constexpr std::array<std::string_view, 1> kLate = {"b"};
  TextStore store;
  const ObjectText text(json{{"a", 1}, {"b", "long value"}}, kLate, store);
  EXPECT_EQ(text.size(), std::string(R"({"a":1,"b":})").size());
}

class StatementText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    file_ = new std::filesystem::path(*folder_ / "shop.db");
    ASSERT_TRUE(kesto::testing::write_shop_fixture(*file_, {.seed = 47, .documents = 3000, .jobs = 400}).has_value());
    // A name that is not valid UTF-8 on one client's and one supplier's documents.
    auto conn = db::Connection::open(*file_, db::Connection::Mode::read_write, std::chrono::milliseconds(1000));
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(conn->execute("UPDATE sales SET purchaser = CAST(X'41FF42' AS TEXT) WHERE rowid IN "
                              "(SELECT rowid FROM sales WHERE CAST(client AS TEXT) = '1' LIMIT 3)")
                    .has_value());
    ASSERT_TRUE(conn->execute("UPDATE purchases SET note = CAST(X'C3' AS TEXT) WHERE rowid IN "
                              "(SELECT rowid FROM purchases WHERE CAST(supplier AS TEXT) = '1' LIMIT 3)")
                    .has_value());
  }
  static void TearDownTestSuite() {
    if (auto pools = db::take_database_pools(*file_)) db::shutdown_pool_pair(*pools);
    delete file_;
    delete folder_;
  }
  static std::int64_t count(const char* sql) {
    auto conn = db::Connection::open(*file_, db::Connection::Mode::read_only, std::chrono::milliseconds(1000));
    EXPECT_TRUE(conn.has_value());
    auto stmt = conn->prepare(sql);
    EXPECT_TRUE(stmt.has_value());
    auto row = stmt->step();
    EXPECT_TRUE(row.has_value() && *row);
    return sqlite3_column_int64(stmt->get(), 0);
  }
  static inline testing::TempFolder* folder_ = nullptr;
  static inline std::filesystem::path* file_ = nullptr;
};

struct Period {
  std::optional<std::string> start;
  std::optional<std::string> end;
};
const Period kPeriods[] = {{}, {"2024-03-01", "2024-06-30T23:59:59Z"}, {"2030-01-01", std::nullopt}};

TEST_F(StatementText, ClientStatementTextIsItsTreeWritten) {
  const std::int64_t clients = count("SELECT COUNT(*) FROM clients");
  ASSERT_GT(clients, 0);
  std::size_t listed = 0;
  for (std::int64_t n = 0; n <= clients; ++n) {
    for (const auto& period : kPeriods) {
      const ClientStatementRequest request{.client_id = n == 0 ? "" : std::to_string(n),
                                           .start_date = period.start,
                                           .end_date = period.end};
      auto text = local_client_statement_text(*file_, request);
      ASSERT_TRUE(text.has_value()) << text.error();
      const json tree = json::parse(*text);
      EXPECT_EQ(*text, written(tree)) << request.client_id;
      listed += tree["transactions"].size();
    }
  }
  EXPECT_GT(listed, 0u);
}

TEST_F(StatementText, SupplierStatementTextIsItsTreeWritten) {
  const std::int64_t suppliers = count("SELECT COUNT(*) FROM suppliers");
  ASSERT_GT(suppliers, 0);
  std::size_t listed = 0;
  for (std::int64_t n = 0; n <= suppliers; ++n) {
    for (const auto& period : kPeriods) {
      const SupplierStatementRequest request{.supplier_id = n == 0 ? "" : std::to_string(n),
                                             .start_date = period.start,
                                             .end_date = period.end};
      auto text = local_supplier_statement_text(*file_, request);
      ASSERT_TRUE(text.has_value()) << text.error();
      const json tree = json::parse(*text);
      EXPECT_EQ(*text, written(tree)) << request.supplier_id;
      listed += tree["transactions"].size();
    }
  }
  EXPECT_GT(listed, 0u);
}

}  // namespace
}  // namespace kesto::offline::projections
