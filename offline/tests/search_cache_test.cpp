// The search cache: reuse, emptying by the change counters and by
// search_invalidate, one build per slot and versions, and searches that run
// while the tables change.

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/database_commands.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/search/party_index.hpp"
#include "kesto/offline/search/product_index.hpp"
#include "kesto/offline/search/product_search.hpp"
#include "kesto/offline/search/search_cache.hpp"
#include "support/fixture_db.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::search {
namespace {

using nlohmann::json;

class SearchCacheTest : public ::testing::Test {
 protected:
  SearchCacheTest() {
    auto conn = testing::open_fixture(db_path());
    testing::create_mirror_tables(conn);
    testing::run(conn, "INSERT INTO products (id, product_name, barcode) VALUES ('p1', 'tea', '111')");
    testing::run(conn, "INSERT INTO clients (id, client_name) VALUES ('c1', 'sami')");
    testing::run(conn, "INSERT INTO suppliers (id, supplier_name) VALUES ('s1', 'nour')");
  }

  std::filesystem::path db_path() const { return folder_ / "shop.db"; }

  struct Held {
    std::shared_ptr<const ProductSearchIndex> products;
    std::shared_ptr<const PartySearchIndex> clients;
    std::shared_ptr<const PartySearchIndex> suppliers;
  };
  Held build_all() {
    auto products = get_or_build_product_index(db_path());
    auto clients = get_or_build_party_index(db_path(), PartyKind::client);
    auto suppliers = get_or_build_party_index(db_path(), PartyKind::supplier);
    EXPECT_TRUE(products && clients && suppliers);
    return {*products, *clients, *suppliers};
  }
  // Which of the three indexes the next searches build anew.
  std::vector<bool> rebuilt(const Held& before) {
    const Held after = build_all();
    return {after.products != before.products, after.clients != before.clients, after.suppliers != before.suppliers};
  }

  testing::TempFolder folder_;
};

TEST_F(SearchCacheTest, ReusesAnIndexUntilItsTablesChange) {
  const Held first = build_all();
  EXPECT_EQ(rebuilt(first), (std::vector<bool>{false, false, false}));
  struct Case {
    const char* table;
    std::vector<bool> rebuilt;
  };
  const std::vector<Case> cases = {{"products", {true, false, false}},
                                   {"product_units", {true, false, false}},
                                   {"products_category", {true, false, false}},
                                   {"clients", {false, true, false}},
                                   {"suppliers", {false, false, true}},
                                   {"sales", {false, false, false}}};
  for (const auto& c : cases) {
    const Held before = build_all();
    db::bump_table_version(db_path(), c.table);
    EXPECT_EQ(rebuilt(before), c.rebuilt) << c.table;
  }
}

TEST_F(SearchCacheTest, InvalidateBumpsAndEmpties) {
  struct Bumps {
    std::mutex mutex;
    std::vector<std::string> tables;
  };
  auto bumps = std::make_shared<Bumps>();
  const auto key = db::database_registry_key(db_path());
  db::register_table_change_listener(std::make_shared<const db::TableChangeListener>(
      [bumps, key](const std::filesystem::path& database, const std::string& table, std::uint64_t) {
        if (database != key) return;
        std::lock_guard lock(bumps->mutex);
        bumps->tables.push_back(table);
      }));
  const std::vector<std::string> all_five = {"products", "product_units", "clients", "suppliers", "products_category"};
  struct Case {
    std::optional<std::string> table;
    std::vector<std::string> bumped;
    std::vector<bool> rebuilt;
  };
  const std::vector<Case> cases = {
      {"  PRODUCTS ", {"products"}, {true, false, false}},
      {"sales", {"sales"}, {true, true, true}},
      {"Clients", {"clients"}, {false, true, false}},
      {"", all_five, {true, true, true}},
      {" \t", all_five, {true, true, true}},
      {std::nullopt, all_five, {true, true, true}},
  };
  for (const auto& c : cases) {
    const Held before = build_all();
    bumps->tables.clear();
    invalidate_search_index(db_path(), c.table ? std::optional<std::string_view>(*c.table) : std::nullopt);
    EXPECT_EQ(bumps->tables, c.bumped) << c.table.value_or("(none)");
    EXPECT_EQ(rebuilt(before), c.rebuilt) << c.table.value_or("(none)");
  }
}

TEST_F(SearchCacheTest, AnIndexBuiltBeforeAChangeIsReplacedAtTheNextSearch) {
  // A change that reached no slot (as before the first search) still shows:
  // the versions are compared when an index is reused.
  const Held first = build_all();
  {
    auto conn = testing::open_fixture(db_path());
    testing::run(conn, "UPDATE products SET product_name = 'coffee'");
  }
  EXPECT_EQ(get_or_build_product_index(db_path()).value(), first.products);  // no counter moved yet
  db::invalidate_tables_touched_by_sql(db_path(), "UPDATE products SET product_name = 'coffee'");
  auto fresh = get_or_build_product_index(db_path());
  ASSERT_TRUE(fresh);
  EXPECT_EQ((*fresh)->entries[0].product_name, "coffee");
}

TEST_F(SearchCacheTest, AMissingTableGivesAnEmptyIndexThatIsNotKept) {
  testing::TempFolder other;
  const auto path = other / "empty.db";
  auto first = get_or_build_product_index(path);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE((*first)->entries.empty());
  auto second = get_or_build_product_index(path);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  auto clients = get_or_build_party_index(path, PartyKind::client);
  ASSERT_TRUE(clients);
  EXPECT_TRUE((*clients)->entries.empty());
  EXPECT_EQ(lookup_barcode(**second, "111"), nullptr);
}

TEST_F(SearchCacheTest, AFailedStatementIsTheLoadError) {
  const Held first = build_all();
  {
    auto conn = testing::open_fixture(db_path());
    testing::run(conn, "DROP TABLE products");
    testing::run(conn, "CREATE VIEW products AS SELECT 1 AS id");  // no table of that name, so an empty index
    testing::run(conn, "DROP TABLE clients");
    testing::run(conn, "CREATE TABLE clients (id TEXT)");  // no is_deleted column: the statement fails
  }
  db::bump_table_version(db_path(), "clients");
  auto clients = get_or_build_party_index(db_path(), PartyKind::client);
  ASSERT_FALSE(clients);
  EXPECT_EQ(clients.error().rfind("failed to load clients for search index: ", 0), 0u) << clients.error();
  db::bump_table_version(db_path(), "products");
  auto products = get_or_build_product_index(db_path());
  ASSERT_TRUE(products);
  EXPECT_TRUE((*products)->entries.empty());
}

TEST(SearchIndexBuild, SimultaneousMissesOfOneVersionBuildOnce) {
  SearchCache cache;
  std::atomic<int> builds{0};
  auto build = [&]() -> Result<BuiltIndex<PartySearchIndex>> {
    ++builds;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto index = std::make_shared<PartySearchIndex>();
    index->version = 7;
    return BuiltIndex<PartySearchIndex>{index};
  };
  std::vector<std::shared_ptr<const PartySearchIndex>> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      auto index = get_or_build_index(cache, &SearchCache::clients, {7}, build);
      if (index) got[static_cast<std::size_t>(t)] = *index;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(builds.load(), 1);
  for (const auto& index : got) EXPECT_EQ(index, got[0]);
  ASSERT_NE(got[0], nullptr);
  // Another version builds again.
  auto other = get_or_build_index(cache, &SearchCache::clients, {8}, build);
  EXPECT_EQ(builds.load(), 2);
  EXPECT_NE(other.value(), got[0]);
}

TEST(SearchIndexBuild, WaitersShareAFailure) {
  SearchCache cache;
  std::atomic<int> builds{0};
  auto build = [&]() -> Result<BuiltIndex<PartySearchIndex>> {
    ++builds;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // every thread is waiting by then
    return fail("failed to load clients for search index: disk I/O error");
  };
  std::vector<std::string> errors(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto index = get_or_build_index(cache, &SearchCache::clients, {1}, build);
      errors[static_cast<std::size_t>(t)] = index ? "" : index.error();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(builds.load(), 1);
  for (const auto& error : errors) EXPECT_EQ(error, "failed to load clients for search index: disk I/O error");
  // The failure is not kept: the next miss builds again.
  (void)get_or_build_index(cache, &SearchCache::clients, {1}, build);
  EXPECT_EQ(builds.load(), 2);
}

TEST_F(SearchCacheTest, SearchesWhileTablesChangeAnswerFromOneIndex) {
  const auto config = folder_.path();
  const std::string name = "shop.db";
  {
    auto conn = testing::open_fixture(db_path());
    testing::run(conn, "DELETE FROM products");
    testing::run(conn, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "INSERT INTO products (id, product_name) SELECT 'p' || i, 'gen 0' FROM n");
  }
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  std::atomic<int> torn{0};
  std::thread writer([&] {
    for (int generation = 1; generation <= 40; ++generation) {
      auto done = db::exec_database(config, name, "UPDATE products SET product_name = $1",
                                    json::array({"gen " + std::to_string(generation)}));
      EXPECT_TRUE(done) << (done ? "" : done.error());
      if (generation % 3 == 0) invalidate_search_index(db_path(), std::nullopt);
    }
    stop = true;
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        auto index = get_or_build_product_index(db_path());
        if (!index) {
          ADD_FAILURE() << index.error();
          return;
        }
        ProductSearchParams params;
        params.query = "gen";
        const auto results = search_products(**index, params);
        std::set<std::string> names;
        for (const auto& item : results["items"]) names.insert(item["product_name"].get<std::string>());
        if (results["total"] != 300 || results["items"].size() != 300 || names.size() != 1) ++torn;
        ++answers;
      }
    });
  }
  writer.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(answers.load(), 0);
}

}  // namespace
}  // namespace kesto::offline::search
