// The search commands end to end through kesto-invoke, on small hand-made
// shops and on a generated one: Arabic spellings, codes, filters, clients
// and suppliers, invalidation after writes, bad input and simultaneous
// first searches.

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "invoke_session.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "shop_generator.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
namespace generator = kesto::testing_support;

// The part after "sqlite:" must equal the file name in db_file(); otherwise write() would fill one
// database and the commands would read another.
constexpr const char* kDb = "sqlite:kesto_search_e2e.db";

// Gives each test its own folder tree. A test usually calls write() to fill the database directly,
// then starts an InvokeSession on environment() and talks to the commands only through it. The
// session is a local of the test body, so it is gone before the destructor removes the folder.
class SearchCommandsEndToEnd : public testing::Test {
 protected:
  SearchCommandsEndToEnd() {
    // The counter separates tests within one process, the process id separates processes running
    // at the same time.
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("kesto-search-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    // write() opens the database before any command has run, so the folder it lies in has to exist
    // already.
    std::filesystem::create_directories(config_dir());
  }
  ~SearchCommandsEndToEnd() override { std::filesystem::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    return {{"HOME", "/nonexistent-home"},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }
  std::filesystem::path config_dir() const { return root_ / "config" / "app.kesto.desktop"; }
  std::filesystem::path db_file() const { return config_dir() / "kesto_search_e2e.db"; }

  // Writes the shop into the mirror tables of a new database file.
  void write(const generator::GeneratedShop& shop) {
    auto conn = offline::db::Connection::open(db_file(), offline::db::Connection::Mode::read_write_create,
                                              std::chrono::milliseconds(5000));
    // A failed ASSERT leaves only this function, not the calling test. It also needs the void
    // return type.
    ASSERT_TRUE(conn);
    auto written = generator::write_shop(*conn, shop);
    ASSERT_TRUE(written) << written.error().message;
  }

  // Unwraps a successful answer. An error answer marks the test as failed and gives null, so a
  // caller that expects null cannot mistake an error for it unnoticed.
  static json ok(const json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.contains("ok") ? answer["ok"] : json();
  }
  // The counterpart of ok(): a success where an error was expected fails the test and gives an
  // empty string, which then also fails the text comparison.
  static std::string error(const json& answer) {
    EXPECT_TRUE(answer.contains("error")) << answer.dump();
    return answer.value("error", "");
  }
  // Product options travel inside a "params" object, while the client, supplier and barcode
  // commands take theirs beside dbName.
  static json products(InvokeSession& s, json params) {
    return ok(s.call("search_products", {{"dbName", kDb}, {"params", std::move(params)}}));
  }
  // Keeps the order of the answer, so comparing with a list checks the ranking as well as the
  // hits.
  static std::vector<std::string> ids(const json& results) {
    std::vector<std::string> out;
    for (const auto& item : results["items"]) out.push_back(item["id"].get<std::string>());
    return out;
  }

  std::filesystem::path root_;
};

// Fifteen products, fourteen of them live. The listing test counts on that total and on offsets 13
// and 14, so adding a product here means changing those numbers, and possibly the rankings.
generator::GeneratedShop hand_made_shop() {
  generator::GeneratedShop shop;
  auto product = [&](const char* id, const char* name, json extra = json::object()) {
    json row = {{"id", id}, {"product_name", name}, {"is_deleted", 0}};
    // Members of extra replace the defaults of the same name, which is how the "deleted" row turns
    // is_deleted from 0 into 1.
    row.update(extra);
    shop.products.push_back(row);
  };
  product("rice-1", "أرز بسمتي");
  product("rice-2", "إرز مصري");
  product("rice-3", "آرز أبيض");
  product("foundation", "مؤسسة النور");
  product("coffee", "قهوة عربية");
  product("sweets", "حلوى الطحينية");
  // Stored with vowel marks, and the next row with stretching strokes between the letters. The
  // queries for both are typed plainly.
  product("sugar", "سُكَّر ناعم");
  product("milk", "حـلـيـب كامل الدسم");
  product("fresh-milk", "الحليب الطازج");
  product("soap", "صابون زيتون");
  product("corn", "ذرة حلوة");
  product("chocolate", "شوكولاتة داكنة");
  product("grams", "ملح ٢٠٠ غرام");
  // The one product with codes, a category and a unit. A search by barcode, SKU, unit name or
  // category name can therefore only lead here.
  product("code", "رمز", {{"barcode", "0012345"}, {"sku", "SKU-9"}, {"category", "cat-1"}});
  product("deleted", "أرز محذوف", {{"is_deleted", 1}});
  shop.categories.push_back({{"id", "cat-1"}, {"name", "مشروبات"}, {"is_deleted", 0}});
  shop.units.push_back({{"id", "u1"}, {"product", "code"}, {"unit_name", "كرتونة"}, {"barcode", "5550001"}, {"is_deleted", 0}});
  // c1 has its phone in Arabic-Indic digits. c2 is inactive through the string "0", not a number.
  // c3 is deleted but mentions c1's first name in its notes, so a search that forgot the deleted
  // flag would return it too.
  shop.clients = {
      {{"id", "c1"}, {"client_name", "أحمد الخطيب"}, {"phone", "٠٥٩٩١٢٣٤٥٦"}, {"client_number_display", "C-0123"}},
      {{"id", "c2"}, {"client_name", "سامي"}, {"phone", "0598887777"}, {"is_active", "0"}},
      {{"id", "c3"}, {"client_name", "خليل"}, {"notes", "زبون أحمد"}, {"is_deleted", 1}},
  };
  // The bank account is JSON text held in a string column; the supplier test searches for a piece
  // of the IBAN inside it.
  shop.suppliers = {{{"id", "s1"}, {"supplier_name", "شركة النور"}, {"phone", "+970 59-000-1111"}, {"tax_number", "TX-5521"},
                     {"default_bank_account", R"({"bank_name":"بنك فلسطين","iban":"PS92PALS0001"})"}}};
  return shop;
}

TEST_F(SearchCommandsEndToEnd, ArabicSpellingsFindTheirProducts) {
  write(hand_made_shop());
  InvokeSession s(environment());
  struct Case {
    const char* query;
    const char* first;
  };
  // Besides alef, ta marbuta and final ya variants, the table holds letters swapped for similar
  // sounding ones (سابون for صابون, زره for ذرة), a missing vowel letter (شوكلاته), a barcode
  // without its leading zeros (12345 for 0012345), and hits through a unit name and a category
  // name.
  const std::vector<Case> cases = {
      {"ارز", "rice-2"},           {"إرز", "rice-2"},    {"آرز ابيض", "rice-3"}, {"موسسه", "foundation"},
      {"قهوه", "coffee"},          {"حلوي", "sweets"},   {"سكر", "sugar"},       {"حليب كامل", "milk"},
      {"حليب الطازج", "fresh-milk"}, {"سابون", "soap"},  {"زره", "corn"},        {"شوكلاته", "chocolate"},
      {"200", "grams"},            {"٢٠٠", "grams"},     {"0012345", "code"},    {"12345", "code"},
      {"sku-9", "code"},           {"كرتونة", "code"},   {"مشروبات", "code"},    {"مصري", "rice-2"},
  };
  for (const auto& c : cases) {
    const auto results = products(s, {{"query", c.query}});
    // Must be an ASSERT: the next line reads element 0, which an empty list does not have.
    ASSERT_FALSE(results["items"].empty()) << c.query << " " << results.dump();
    EXPECT_EQ(results["items"][0]["id"], c.first) << c.query;
  }
  // Every spelling of rice finds all three live ones (the shorter names
  // first), the deleted one never.
  EXPECT_EQ(ids(products(s, {{"query", "ارز"}})), (std::vector<std::string>{"rice-2", "rice-3", "rice-1"}));
  // A code typed in Arabic-Indic digits meets no ASCII code.
  EXPECT_EQ(products(s, {{"query", "١٢٣٤٥"}})["total"], 0);
  // An unknown barcode is a successful answer of null, not an error. Digits inside names are
  // treated differently: "٢٠٠" and "200" both find the same product above.
  EXPECT_TRUE(ok(s.call("search_lookup_barcode", {{"dbName", kDb}, {"barcode", "١٢٣٤٥"}})).is_null());
}

// Member names of an object in the order the answer wrote them.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  // The object has to be an ordered_json. A plain nlohmann json sorts its members by name, and the
  // order that was sent would be lost.
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Compares the names byte by byte. An empty list also counts as sorted.
bool sorted(const std::vector<std::string>& keys) { return std::ranges::is_sorted(keys); }

TEST_F(SearchCommandsEndToEnd, AnswersKeepTheirKeyOrder) {
  write(hand_made_shop());
  InvokeSession s(environment());
  // call_text is used instead of call because both the member order and the spelling of the number
  // matter here, and a parsed plain json keeps neither.
  const std::string text = s.call_text("search_products", {{"dbName", kDb}, {"params", {{"query", "رمز"}}}});
  const auto results = nlohmann::ordered_json::parse(text)["ok"];
  EXPECT_EQ(keys_of(results), (std::vector<std::string>{"items", "total", "took_ms"}));
  // Guards the reads of element 0 that follow.
  ASSERT_EQ(results["items"].size(), 1u);
  EXPECT_TRUE(sorted(keys_of(results["items"][0])));
  EXPECT_TRUE(sorted(keys_of(results["items"][0]["units"][0])));
  EXPECT_TRUE(results["items"][0]["category_name"].is_null());  // a column present, even null, is left alone
  const auto took = text.find(R"("took_ms":)");
  ASSERT_NE(took, std::string::npos);
  // The search text `"took_ms":` is 10 characters long, so took + 10 is where the number starts.
  // It ends at the next closing brace because took_ms is the last member: from `"took_ms":0.5}`
  // this cuts out 0.5.
  const std::string number = text.substr(took + 10, text.find('}', took) - took - 10);
  // The time has to be written as a floating point number even when it is whole: 0.0 passes, 0
  // does not.
  EXPECT_NE(number.find_first_of(".e"), std::string::npos) << number;

  // The blanks around the code are deliberate: the lookup has to ignore them to find the unit.
  const auto match =
      nlohmann::ordered_json::parse(s.call_text("search_lookup_barcode", {{"dbName", kDb}, {"barcode", " 5550001 "}}))["ok"];
  // This order is not alphabetical, unlike that of the product and unit objects inside, so sorting
  // the whole answer would break it.
  EXPECT_EQ(keys_of(match), (std::vector<std::string>{"product", "matched_unit", "match_kind"}));
  EXPECT_TRUE(sorted(keys_of(match["product"])));
  EXPECT_TRUE(sorted(keys_of(match["matched_unit"])));
  EXPECT_EQ(match["matched_unit"]["id"], "u1");
  EXPECT_EQ(match["match_kind"], "unit_barcode");
}

TEST_F(SearchCommandsEndToEnd, ClientsAndSuppliers) {
  write(hand_made_shop());
  InvokeSession s(environment());
  // Takes the arguments by value, so adding dbName changes only this call's copy.
  auto clients = [&](json args) {
    args["dbName"] = kDb;
    return ok(s.call("search_clients", args));
  };
  // The stored phone is the same number in local form with a leading zero and Arabic-Indic digits.
  // Country code, spaces and digit script must all stop mattering for the two to meet.
  EXPECT_EQ(ids(clients({{"query", "+970 599 123 456"}})), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(ids(clients({{"query", "123"}})), (std::vector<std::string>{"c1"}));
  // The query lacks the hamza of the stored name. c3 has the name in its notes but stays out
  // because it is deleted.
  EXPECT_EQ(ids(clients({{"query", "احمد"}})), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(ids(clients({{"query", "ahmad"}})), (std::vector<std::string>{}));  // no phone rule without digits
  // A blank query lists the clients instead of finding none. Inactive c2 is included by default,
  // deleted c3 is not.
  EXPECT_EQ(ids(clients({{"query", " "}})), (std::vector<std::string>{"c1", "c2"}));
  // The string "0" in is_active has to count as inactive here, or c2 would stay in the list.
  EXPECT_EQ(ids(clients({{"query", ""}, {"includeInactive", false}})), (std::vector<std::string>{"c1"}));
  // Offset 1 skips c1. A limit of 0 does not mean no rows: c2 is still returned.
  EXPECT_EQ(ids(clients({{"query", ""}, {"offset", 1}, {"limit", 0}})), (std::vector<std::string>{"c2"}));
  // Lower case letters have to match the upper case IBAN, which lies inside the JSON text of the
  // bank account.
  const auto suppliers = ok(s.call("search_suppliers", {{"dbName", kDb}, {"query", "ps92"}}));
  EXPECT_EQ(ids(suppliers), (std::vector<std::string>{"s1"}));
  EXPECT_EQ(suppliers["items"][0]["tax_number"], "TX-5521");
  EXPECT_EQ(ids(ok(s.call("search_suppliers", {{"dbName", kDb}, {"query", "0590001111"}}))),
            (std::vector<std::string>{"s1"}));
  // Without the table: nothing, and no error.
  ok(s.call("db_exec", {{"dbName", kDb}, {"sql", "DROP TABLE suppliers"}}));
  // The two supplier searches above already succeeded in this session, so an answer kept from them
  // would show up here as a wrong result.
  const auto empty = ok(s.call("search_suppliers", {{"dbName", kDb}, {"query", "x"}}));
  EXPECT_EQ(empty["items"], json::array());
  EXPECT_EQ(empty["total"], 0);
}

TEST_F(SearchCommandsEndToEnd, WritesReachTheNextSearch) {
  write(hand_made_shop());
  InvokeSession s(environment());
  // These two searches show that the words are absent at first and run before any write, so the
  // later hits must come from the writes and not from a first read of the database.
  EXPECT_EQ(products(s, {{"query", "تمر"}})["total"], 0);
  EXPECT_EQ(products(s, {{"query", "عصائر"}})["total"], 0);
  ok(s.call("db_exec", {{"dbName", kDb}, {"sql", "UPDATE products SET product_name = 'تمر مجدول' WHERE id = 'coffee'"}}));
  EXPECT_EQ(ids(products(s, {{"query", "تمر"}})), (std::vector<std::string>{"coffee"}));

  // The same check for barcodes: unknown before the upsert, found after it.
  EXPECT_TRUE(ok(s.call("search_lookup_barcode", {{"dbName", kDb}, {"barcode", "7770001"}})).is_null());
  // The values of a row stand in the order of columns, so u2 is the id and soap the product it
  // belongs to. One row is sent.
  ok(s.call("db_upsert_bulk", {{"dbName", kDb},
                               {"table", "product_units"},
                               {"columns", {"id", "product", "unit_name", "barcode", "is_deleted"}},
                               {"rows", {{"u2", "soap", "علبة", "7770001", 0}}}}));
  const auto match = ok(s.call("search_lookup_barcode", {{"dbName", kDb}, {"barcode", "7770001"}}));
  EXPECT_EQ(match["product"]["id"], "soap");
  EXPECT_EQ(match["matched_unit"]["id"], "u2");

  // A category renamed offline: its products are found by the new name.
  ok(s.call("db_exec", {{"dbName", kDb}, {"sql", "UPDATE products_category SET name = 'عصائر' WHERE id = 'cat-1'"}}));
  // The product row itself did not change, only its category. The new name must find it and the
  // old name must stop doing so.
  EXPECT_EQ(ids(products(s, {{"query", "عصائر"}})), (std::vector<std::string>{"code"}));
  EXPECT_EQ(products(s, {{"query", "مشروبات"}})["total"], 0);

  // A change made behind the counters shows after search_invalidate.
  EXPECT_EQ(ok(s.call("search_clients", {{"dbName", kDb}, {"query", "سامي"}}))["total"], 1);
  {
    // A second connection, opened by the test process and not by the session, makes these changes.
    // The enclosing block closes it before the next search.
    auto conn = offline::db::Connection::open(db_file(), offline::db::Connection::Mode::read_write,
                                              std::chrono::milliseconds(5000));
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute("UPDATE clients SET client_name = 'نبيل' WHERE id = 'c2'"));
    ASSERT_TRUE(conn->execute("UPDATE products SET product_name = 'عسل' WHERE id = 'sugar'"));
  }
  // Still 0 although the row is already changed: the session answers from what it read before.
  // This is what makes the later hit proof that invalidation works.
  EXPECT_EQ(ok(s.call("search_clients", {{"dbName", kDb}, {"query", "نبيل"}}))["total"], 0);
  // Odd spacing and case, a table name that is not searched, an empty name and null are all
  // accepted and answer null. What invalidation does to the results is checked only after the call
  // below, which names no table.
  for (const json& table : {json("  PRODUCTS "), json("sales"), json(""), json(nullptr)}) {
    EXPECT_TRUE(ok(s.call("search_invalidate", {{"dbName", kDb}, {"table", table}})).is_null()) << table;
  }
  EXPECT_TRUE(ok(s.call("search_invalidate", {{"dbName", kDb}})).is_null());
  // Both changes must show now, so a call without a table reaches clients as well as products.
  EXPECT_EQ(ids(ok(s.call("search_clients", {{"dbName", kDb}, {"query", "نبيل"}}))), (std::vector<std::string>{"c2"}));
  EXPECT_EQ(ids(products(s, {{"query", "عسل"}})), (std::vector<std::string>{"sugar"}));
}

TEST_F(SearchCommandsEndToEnd, BadInputGetsItsTextAndWritesNothing) {
  // Nothing is written before the session starts. The database file must stay absent through the
  // refused calls, which is checked further down.
  InvokeSession s(environment());
  const std::string prefix = "invalid args `params` for command `search_products`: ";
  struct Case {
    json params;
    std::string cause;
  };
  // A field may be spelled in snake case or camel case, but both spellings at once are a
  // duplicate, even with equal or null values. The message names one fixed spelling:
  // pos_visible_only with posVisibleOnly is reported as only_pos_visible. For numbers, -1 is an
  // integer out of range and gives "invalid value", while 1.5 is the wrong type.
  // 9223372036854775808 is one above the largest signed 64-bit integer, and 1e20 is read as
  // floating point.
  const std::vector<Case> cases = {
      {nullptr, "invalid type: null, expected struct NativeProductSearchParams"},
      {"text", R"(invalid type: string "text", expected struct NativeProductSearchParams)"},
      {5, "invalid type: integer `5`, expected struct NativeProductSearchParams"},
      {{{"query", nullptr}}, "invalid type: null, expected a string"},
      {{{"query", 5}}, "invalid type: integer `5`, expected a string"},
      {{{"category_filter", "x"}, {"categoryFilter", "y"}}, "duplicate field `category_filter`"},
      {{{"favoriteIds", json::array()}, {"favorite_ids", nullptr}}, "duplicate field `favorite_ids`"},
      {{{"favorite_order", nullptr}, {"favoriteOrder", nullptr}}, "duplicate field `favorite_order`"},
      {{{"sort_order", "name"}, {"sortOrder", "name"}}, "duplicate field `sort_order`"},
      {{{"pos_visible_only", true}, {"posVisibleOnly", true}}, "duplicate field `only_pos_visible`"},
      {{{"onlyPosVisible", true}, {"only_pos_visible", false}}, "duplicate field `only_pos_visible`"},
      {{{"include_inactive", true}, {"includeInactive", true}}, "duplicate field `include_inactive`"},
      {{{"limit", -1}}, "invalid value: integer `-1`, expected u64"},
      {{{"limit", 1.5}}, "invalid type: floating point `1.5`, expected u64"},
      {{{"offset", "2"}}, R"(invalid type: string "2", expected u64)"},
      {{{"favorite_order", {{"a", 1.5}}}}, "invalid type: floating point `1.5`, expected i64"},
      {{{"favorite_order", {{"a", 9223372036854775808ull}}}}, "invalid value: integer `9223372036854775808`, expected i64"},
      {{{"favorite_order", {{"a", 1e20}}}}, "invalid type: floating point `1e+20`, expected i64"},
      {{{"favorite_order", json::array()}}, "invalid type: sequence, expected a map"},
      {{{"favorite_ids", {"a", 5}}}, "invalid type: integer `5`, expected a string"},
      {{{"favorite_ids", "a"}}, R"(invalid type: string "a", expected a sequence)"},
      {{{"only_pos_visible", "true"}}, R"(invalid type: string "true", expected a boolean)"},
      {{{"category_filter", 3}}, "invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error(s.call("search_products", {{"dbName", kDb}, {"params", c.params}})), prefix + c.cause)
        << c.params.dump();
  }
  // A missing argument and a null one are told apart: here the key is absent, while the client
  // search below sends null and gets a type error.
  EXPECT_EQ(error(s.call("search_products", {{"dbName", kDb}})),
            "invalid args `params` for command `search_products`: command search_products missing required key params");
  EXPECT_EQ(error(s.call("search_clients", {{"dbName", kDb}, {"query", nullptr}})),
            "invalid args `query` for command `search_clients`: invalid type: null, expected a string");
  EXPECT_EQ(error(s.call("search_suppliers", {{"dbName", kDb}, {"query", "x"}, {"limit", -1}})),
            "invalid args `limit` for command `search_suppliers`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error(s.call("search_lookup_barcode", {{"dbName", kDb}})),
            "invalid args `barcode` for command `search_lookup_barcode`: command search_lookup_barcode missing required "
            "key barcode");
  // A blank code answers null without opening the database.
  EXPECT_TRUE(ok(s.call("search_lookup_barcode", {{"dbName", kDb}, {"barcode", " \t\u00A0"}})).is_null());
  // An invalid database name answers its own text, before anything else.
  for (const char* command : {"search_products", "search_clients", "search_suppliers", "search_lookup_barcode",
                              "search_invalidate"}) {
    // One object serves all five commands, carrying the arguments each of them needs. The blank
    // barcode would answer null by itself, so the error proves that the name is checked first.
    json args = {{"dbName", "sqlite:../x.db"}, {"params", json::object()}, {"query", ""}, {"barcode", " "}};
    EXPECT_EQ(error(s.call(command, args)), "invalid SQLite database name: sqlite:../x.db") << command;
  }
  EXPECT_TRUE(ok(s.call("search_invalidate", {{"dbName", kDb}, {"table", "products"}})).is_null());
  EXPECT_FALSE(std::filesystem::exists(db_file()));  // invalidating opens nothing either

  // Queries that are all separators or very long answer like any other.
  write(hand_made_shop());
  // A query of separators is not treated as no query at all, which would list all fourteen live
  // products.
  const auto separators = products(s, {{"query", " - / "}});
  EXPECT_EQ(ids(separators), (std::vector<std::string>{"code"}));  // through its category only
  // The long queries must come back as ordinary empty results, not as errors.
  const auto long_query = products(s, {{"query", std::string(10000, 'x')}});
  EXPECT_EQ(long_query["total"], 0);
  EXPECT_EQ(ok(s.call("search_clients", {{"dbName", kDb}, {"query", std::string(10000, '5')}}))["total"], 0);
}

TEST_F(SearchCommandsEndToEnd, ProductListingFiltersSortsAndPages) {
  write(hand_made_shop());
  InvokeSession s(environment());
  // Fifteen rows less the deleted one.
  EXPECT_EQ(products(s, json::object())["total"], 14);
  // Offset 13 of 14 leaves one row, and it is returned although the limit is 0.
  EXPECT_EQ(products(s, {{"limit", 0}, {"offset", 13}})["items"].size(), 1u);
  // An offset equal to the total gives an empty array, neither null nor an error.
  EXPECT_EQ(products(s, {{"offset", 14}})["items"], json::array());
  // soap has a place in favoriteOrder and milk has none, so milk comes after it. These options are
  // in camel case, those of the next call in snake case; both are accepted.
  EXPECT_EQ(ids(products(s, {{"categoryFilter", "favorites"}, {"favoriteIds", {"soap", "milk"}},
                             {"favoriteOrder", {{"soap", 1}}}})),
            (std::vector<std::string>{"soap", "milk"}));
  // An empty list of favourites means no products, not an unfiltered list.
  EXPECT_EQ(products(s, {{"category_filter", "favorites"}, {"favorite_ids", json::array()}})["total"], 0);
  EXPECT_EQ(ids(products(s, {{"category_filter", "cat-1"}})), (std::vector<std::string>{"code"}));
  // Differs both from the order of insertion, where rice-1 comes first, and from the ranking of
  // the rice search, where rice-2 does.
  EXPECT_EQ(ids(products(s, {{"sort_order", "name"}, {"limit", 2}})), (std::vector<std::string>{"rice-3", "rice-1"}));
}

TEST_F(SearchCommandsEndToEnd, GeneratedShop) {
  generator::ShopGenerator shops(2026);
  const auto shop = shops.generate({3000, 300, 40});
  write(shop);
  InvokeSession s(environment());
  // Eight first searches at once build one index and agree.
  std::vector<int> sent;
  // All eight requests go out before any answer is read, so they can overlap. Reading each answer
  // before sending the next would leave only one first search.
  for (int i = 0; i < 8; ++i) sent.push_back(s.send("search_products", {{"dbName", kDb}, {"params", {{"query", shop.words[0]}}}}));
  json first;
  for (int id : sent) {
    const json results = ok(s.answer(id));
    // The first answer read becomes the yardstick for the rest. Only items are compared, since
    // took_ms may differ between calls.
    if (first.is_null()) first = results;
    EXPECT_EQ(results["items"], first["items"]);
  }
  // Makes sure the chosen word has enough hits for the comparison above to mean something.
  EXPECT_GT(first["total"].get<int>(), 10);
  int checked = 0;
  for (const auto& product : shop.products) {
    // The order of the conditions matters: checked grows only for live products that have a
    // barcode, so forty of those are tested however many others lie between them. From the
    // forty-first on, each is skipped.
    if (product["is_deleted"] == 1 || !product["barcode"].is_string() || ++checked > 40) continue;
    const auto match = ok(s.call("search_lookup_barcode", {{"dbName", kDb}, {"barcode", product["barcode"]}}));
    EXPECT_EQ(match["product"]["id"], product["id"]) << product["barcode"];
    const auto by_code = products(s, {{"query", product["barcode"]}});
    EXPECT_EQ(by_code["items"][0]["id"], product["id"]) << product["barcode"];
    const auto by_name = products(s, {{"query", product["product_name"]}, {"limit", 5}});
    ASSERT_FALSE(by_name["items"].empty()) << product["product_name"];
    // Compares normalized names, not ids, because another product whose name normalizes to the
    // same text is an equally good first hit.
    EXPECT_EQ(core::normalize_search_text(by_name["items"][0]["product_name"].get<std::string>()),
              core::normalize_search_text(product["product_name"].get<std::string>()));
  }
  // Every phone format of a client finds it.
  for (std::size_t c = 0; c < 20; ++c) {
    const auto& client = shop.clients[c];
    // A null phone cannot serve as a query, and a deleted client is not expected in the results.
    // Skipped clients still count towards the twenty.
    if (!client["phone"].is_string() || client["is_deleted"] == 1) continue;
    const auto found = ok(s.call("search_clients", {{"dbName", kDb}, {"query", client["phone"]}}));
    ASSERT_FALSE(found["items"].empty()) << client["phone"];
    // The phone is sent exactly as stored, and its owner has to come first, not merely somewhere
    // in the list.
    EXPECT_EQ(found["items"][0]["id"], client["id"]) << client["phone"];
  }
}

}  // namespace
}  // namespace kesto::app
