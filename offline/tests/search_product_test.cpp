// Product search over indexes built from hand-made rows: the score table,
// candidates, filters, orders, paging and the barcode lookup.

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "kesto/core/text.hpp"
#include "kesto/offline/search/product_index.hpp"
#include "kesto/offline/search/product_search.hpp"
#include "kesto/offline/search/row_readers.hpp"
#include "shop_generator.hpp"

namespace kesto::offline::search {
namespace {

using nlohmann::json;

// Builds small product indexes from JSON rows and checks the scores, the search results, the
// stored index structures and the barcode lookup against expected values. Rows go through
// build_product_index with units grouped under their product id; score_of then calls the scorer
// directly, while search tests go through search_products and read back ids. The last tests use
// generated shops instead and compare the indexed look-ups with a plain visit of every product.
// Row order matters throughout, because it settles equal scores and decides which row keeps a
// shared code. The versions 1, 2, 3 are markers that one test reads back.
ProductSearchIndex index_of(std::vector<json> products, std::vector<json> units = {},
                            std::unordered_map<std::string, std::string> categories = {}) {
  ProductRows rows;
  rows.products = std::move(products);
  // Each unit needs a string under "product", or get throws. A unit naming an unknown product
  // still forms a group here; the index builder has to cope with it.
  for (auto& unit : units) rows.units[unit["product"].get<std::string>()].push_back(unit);
  rows.category_names = std::move(categories);
  return build_product_index(std::move(rows), {1, 2, 3});
}

// The score of the first product, as the search gives it.
std::int32_t score_of(const ProductSearchIndex& index, std::string_view query, bool favourite = false) {
  const ProductQuery q = parse_product_query(query);
  // The flags are computed once per query and are addressed by an entry's category_index, so they
  // run parallel to index.category_keys.
  const auto categories = match_category_keys(index.category_keys, q.key);
  const auto& entry = index.entries.at(0);
  // The no_position test has to come first: an entry without a category has no valid place in the
  // flags, and reading there would be out of bounds.
  const bool category_matched = entry.category_index != no_position && categories[entry.category_index];
  return score_product(index, entry, q, favourite, category_matched);
}

std::vector<std::string> ids(const nlohmann::ordered_json& results) {
  std::vector<std::string> out;
  for (const auto& item : results["items"]) out.push_back(item["id"].get<std::string>());
  return out;
}

// Keys in extra replace those set here, so passing an "id" or "product_name" would override the
// arguments.
json product(const char* id, const char* name, json extra = json::object()) {
  json row = {{"id", id}, {"product_name", name}};
  row.update(extra);
  return row;
}

// A score is a base for the best kind of match plus small bonuses, and equal or zero-stripped
// codes get the base alone: barcode 123456 gives 3000 even with stock 3. Other matches add the
// bonuses, so barcode 0001 for query 000 gives 2550 + 29 = 2579 with the one-letter name x. Length
// is counted in characters, not UTF-8 bytes: حليب has 4 and adds 26. In a list of additional
// barcodes the first match decides, so 00123 before 123 gives the stripped 2800 and not the equal
// 2850.
TEST(ProductScore, TheScoreTable) {
  struct Case {
    const char* label;
    json row;
    std::vector<json> units;
    const char* query;
    std::int32_t score;
  };
  // Names of n characters add 30 - n (none from 30 on); in stock adds 15.
  const std::vector<Case> cases = {
      {"barcode equal, no adjustment", product("p", "x", {{"barcode", "123456"}, {"stock_quantity", 3}}), {}, "123456", 3000},
      {"barcode stripped", product("p", "x", {{"barcode", "0012"}}), {}, "12", 2900},
      {"query stripped", product("p", "x", {{"barcode", "12"}}), {}, "0012", 2900},
      {"zeros equal", product("p", "x", {{"barcode", "000"}}), {}, "000", 3000},
      {"zeros prefix", product("p", "x", {{"barcode", "0001"}}), {}, "000", 2550 + 29},
      {"barcode contains", product("p", "x", {{"barcode", "991234"}}), {}, "123", 1150 + 29},
      {"stripped earlier additional wins", product("p", "x", {{"additional_barcodes", R"(["00123", "123"])"}}), {}, "123", 2800},
      {"additional equal", product("p", "x", {{"additional_barcodes", json::array({"555"})}}), {}, "555", 2850},
      {"unit barcode", product("p", "x"), {{{"product", "p"}, {"barcode", "777"}}}, "777", 2750},
      {"unit barcode prefix", product("p", "x"), {{{"product", "p"}, {"barcode", "7771"}}}, "777", 2450 + 29},
      {"scale code stripped", product("p", "x", {{"scale_item_code", "0042"}}), {}, "42", 2650},
      {"scale code prefix", product("p", "x", {{"scale_item_code", "4201"}}), {}, "42", 2420 + 29},
      {"sku lower-cased prefix", product("p", "x", {{"sku", "ab12"}}), {}, "AB", 2400 + 29},
      {"sku equal", product("p", "x", {{"sku", "AB12"}}), {}, "ab12", 2600},
      {"unit name", product("p", "زيت"), {{{"product", "p"}, {"unit_name", "كرتونة كبيرة"}}}, "كرتونة", 850 + 27},
      {"exact name", product("p", "حليب"), {}, "حليب", 2200 + 26},
      {"exact but for the article", product("p", "الحليب"), {}, "حليب", 2200 + 24},
      {"name prefix", product("p", "حليب طازج"), {}, "حليب ط", 2000 + 21},
      {"every word strong", product("p", "red green apple"), {}, "apple red", 1830 + 15},
      {"normalized containment", product("p", "buttermilk fresh"), {}, "ermilk fr", 1620 + 14},
      {"compact containment", product("p", "abd allah store"), {}, "dallah", 1600 + 15},
      {"words contained", product("p", "buttermilk chocolate"), {}, "late ermilk", 1420 + 10},
      {"a loose word", product("p", "chocolate"), {}, "chocolte", 621 + 21},
      {"a weak word (13.5 rounds to 14)", product("p", "mohammed"), {}, "mohamad", 414 + 22},
      {"most words", product("p", "red green apple"), {}, "red green xyz", 220 + 15},
      {"too few words", product("p", "red apple"), {}, "red xyz", 0},
      {"digits in the name", product("p", "٢٠٠ غرام"), {}, "200", 2000 + 22},
      {"one letter", product("p", "apple"), {}, "a", 2000 + 25},
      {"in stock", product("p", "tea", {{"stock_quantity", "0.001"}}), {}, "tea", 2200 + 27 + 15},
      {"long name", product("p", "abcdefghij abcdefghij abcdefghij"), {}, "abcdefghij abcdefghij abcdefghij", 2200},
      {"nothing", product("p", "tea"), {}, "coffee", 0},
  };
  // The scorer is called without the candidate step, so a passing case says what a product scores,
  // not that the search would come across it.
  for (const auto& c : cases) {
    const auto index = index_of({c.row}, c.units);
    EXPECT_EQ(score_of(index, c.query), c.score) << c.label;
  }
}

TEST(ProductScore, ACodeEndingWithTheQueryIsItsStrippedFormOnlyAfterZeros) {
  struct Case {
    json row;
    std::vector<json> units;
    const char* query;
    std::int32_t score;
  };
  // Zeros are removed from the front of both sides before the stripped comparison: 00012 and 0012
  // both become 12 and give 2900. In 9912 the query 12 follows other digits, so it only counts as
  // contained, 1150 + 29. Scale codes match by prefix or stripped form but not by containment,
  // which is why 3042 gives 0 for 42.
  const std::vector<Case> cases = {
      {product("p", "x", {{"barcode", "9912"}}), {}, "12", 1150 + 29},
      {product("p", "x", {{"barcode", "00012"}}), {}, "0012", 2900},
      {product("p", "x", {{"additional_barcodes", json::array({"5012"})}}), {}, "012", 1100 + 29},
      {product("p", "x"), {{{"product", "p"}, {"barcode", "1012"}}}, "12", 1050 + 29},
      {product("p", "x", {{"scale_item_code", "3042"}}), {}, "42", 0},
      {product("p", "x", {{"scale_item_code", "0042"}}), {}, "042", 2650},
  };
  for (const auto& c : cases) {
    const auto index = index_of({c.row}, c.units);
    EXPECT_EQ(score_of(index, c.query), c.score) << c.row.dump() << " " << c.query;
  }
}

TEST(ProductScore, CategoryFloorAndFavourite) {
  const auto index = index_of({product("p", "abcdefghijkl", {{"category", "c1"}, {"stock_quantity", 1}})}, {},
                              {{"c1", "مشروبات"}});
  // A category match alone is worth 300; stock adds 15 and the 12-letter name 30 - 12 = 18, making
  // 333.
  EXPECT_EQ(score_of(index, "مشروبات"), 300 + 15 + 18);
  EXPECT_EQ(score_of(index, "مشروبات", true), 300 + 40 + 15 + 18);
  // An exact name keeps its own base of 2200, with the same bonuses on top: 2200 + 40 + 15 + 18 =
  // 2273.
  EXPECT_EQ(score_of(index, "abcdefghijkl", true), 2200 + 40 + 15 + 18);
  // Bonuses need a match to add to: this product is in stock and has a short name, yet stays at 0
  // and so out of the results.
  EXPECT_EQ(score_of(index, "123"), 0);
}

// Everything but the query stays at the defaults of ProductSearchParams, so a test sets only the
// fields it is about.
ProductSearchParams with_query(std::string query) {
  ProductSearchParams params;
  params.query = std::move(query);
  return params;
}

TEST(ProductSearch, ArabicIndicDigitsFindNamesButNoAsciiCode) {
  const auto index = index_of({product("a", "x", {{"barcode", "123"}}), product("b", "علبة ١٢٣")});
  // Names are compared with digits folded to one form, codes are not: the Arabic-Indic query meets
  // the name of "b" but not the barcode 123 of "a", while the ASCII query meets both.
  EXPECT_EQ(ids(search_products(index, with_query("١٢٣"))), (std::vector<std::string>{"b"}));
  EXPECT_EQ(ids(search_products(index, with_query("123"))), (std::vector<std::string>{"a", "b"}));
}

TEST(ProductSearch, AProductFoundSeveralWaysAppearsOnce) {
  // "b" is met through its name and again through its code.
  const auto index = index_of({product("a", "zz", {{"barcode", "tea1"}}), product("b", "tea1 zz", {{"barcode", "tea1x"}})});
  // A total of 3 here would mean that "b" was counted once for each way of finding it.
  const auto results = search_products(index, with_query("tea1"));
  EXPECT_EQ(results["total"], 2);
  EXPECT_EQ(ids(results), (std::vector<std::string>{"a", "b"}));  // 3000 for the exact code first
}

TEST(ProductSearch, EqualScoresKeepCandidateOrderUnderDefaultAndFollowTheSortMode) {
  const auto index = index_of({product("words", "tea green", {{"sale_price", 5}}),
                               product("category", "xxxxxxxx", {{"category", "c"}, {"sale_price", 3}}),
                               product("exact", "tea", {{"sale_price", 9}})},
                              {}, {{"c", "tea"}});
  // Candidates: "words" and "exact" by their words, "category" by its category.
  auto params = with_query("tea");
  // Scores decide before row order: "exact" has 2200 + 27, "words" starts with the query for 2000
  // + 21, and "category" has only its category for 300 + 22.
  EXPECT_EQ(ids(search_products(index, params)), (std::vector<std::string>{"exact", "words", "category"}));
  // Five equal names score the same, so only the sort mode and then the row order can separate
  // them. The prices include NaN and both signs of zero, which a careless comparison would order
  // inconsistently.
  const auto same = index_of({product("a", "milk", {{"sale_price", 5}}), product("b", "milk", {{"sale_price", 3}}),
                              product("c", "milk", {{"sale_price", NAN}}), product("d", "milk", {{"sale_price", -0.0}}),
                              product("e", "milk", {{"sale_price", 0}})});
  params = with_query("milk");
  EXPECT_EQ(ids(search_products(same, params)), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // The mode is trimmed before it is read. Negative zero equals zero, so "d" and "e" tie and keep
  // row order, and the NaN price of "c" goes last.
  params.sort_order = " price-asc ";
  EXPECT_EQ(ids(search_products(same, params)), (std::vector<std::string>{"d", "e", "b", "a", "c"}));
  // Descending is not the ascending list reversed: "d" still comes before "e", and NaN stays at
  // the end.
  params.sort_order = "price-desc";
  EXPECT_EQ(ids(search_products(same, params)), (std::vector<std::string>{"a", "b", "d", "e", "c"}));
  // Modes are case-sensitive, and an unknown one falls back to the default order instead of
  // failing.
  params.sort_order = "Price-asc";
  EXPECT_EQ(ids(search_products(same, params)), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(ProductSearch, NameOrderByNormalizedTextThenTheName) {
  // The rows are shuffled so that name order differs from row order. Within one normalised key the
  // raw names decide by their code units: "Alpha" sorts before "alpha" because A precedes a,
  // "alpha!" follows as the longer string, and أ precedes ا.
  const auto index = index_of({product("1", "beta"), product("2", "أحمد"), product("3", "Alpha"), product("4", "alpha"),
                               product("5", "احمد"), product("6", "alpha!")});
  ProductSearchParams params;
  params.sort_order = "name";
  // alpha / alpha! / Alpha share "alpha"; the two spellings of أحمد share one key.
  EXPECT_EQ(ids(search_products(index, params)), (std::vector<std::string>{"3", "4", "6", "1", "2", "5"}));
  // Without a query there are no scores, so the default order is the row order.
  params.sort_order = "default";
  EXPECT_EQ(ids(search_products(index, params)), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST(ProductSearch, Filters) {
  // Apart from the filtered fields the products are alike: no stock and two-character names that
  // start with "a". The ids "weighted-type" and "Weighted" differ in the case of product_type
  // only.
  const auto index = index_of({
      product("plain", "a1", {{"category", "c1"}, {"product_type", "unit"}}),
      product("inactive", "a2", {{"is_active", 0}, {"category", "c1"}}),
      product("hidden", "a3", {{"is_pos_visible", "no"}, {"category", "c2"}}),
      product("weighted-flag", "a4", {{"is_weighted", 1}, {"product_type", "unit"}}),
      product("weighted-type", "a5", {{"product_type", "weighted"}}),
      product("Weighted", "a6", {{"product_type", "Weighted"}}),
      product("untyped", "a7", {{"category", "ALL"}}),
  });
  struct Case {
    const char* filter;
    std::optional<std::vector<std::string>> favourites;
    bool only_pos_visible;
    bool include_inactive;
    std::vector<std::string> expected;
  };
  // Keywords and types are case-sensitive: "all" lists everything, while "ALL" is a category id
  // like "c1". The "inactive" filter returns inactive rows whatever include_inactive says. For
  // "favorites", no id set means no restriction by id, an empty set means no results, and the
  // visibility and activity flags still apply to listed ids. "type:weighted" accepts the
  // is_weighted flag or the type itself, so "weighted-flag" is found under "type:unit" too, and
  // "type:" selects rows without a type.
  const std::vector<Case> cases = {
      {"all", std::nullopt, false, true,
       {"plain", "inactive", "hidden", "weighted-flag", "weighted-type", "Weighted", "untyped"}},
      {"  ", std::nullopt, false, false, {"plain", "hidden", "weighted-flag", "weighted-type", "Weighted", "untyped"}},
      {"inactive", std::nullopt, false, false, {"inactive"}},
      {"inactive", std::nullopt, true, true, {"inactive"}},
      {"favorites", std::nullopt, true, false, {"plain", "weighted-flag", "weighted-type", "Weighted", "untyped"}},
      {"favorites", std::vector<std::string>{}, false, true, {}},
      {"favorites", std::vector<std::string>{"hidden", "inactive", "inactive"}, false, false, {"hidden"}},
      {"favorites", std::vector<std::string>{"hidden"}, true, true, {}},
      {"type:weighted", std::nullopt, false, true, {"weighted-flag", "weighted-type"}},
      {"type:Weighted", std::nullopt, false, true, {"Weighted"}},
      {"type:unit", std::nullopt, false, true, {"plain", "weighted-flag"}},
      {"type:", std::nullopt, false, true, {"inactive", "hidden", "untyped"}},
      {"c1", std::nullopt, false, false, {"plain"}},
      {"ALL", std::nullopt, false, true, {"untyped"}},
  };
  for (const auto& c : cases) {
    // Both the plain listing and the scored search have to apply the filters. One expected list
    // fits both, because query "a" gives each of these names the same prefix score and ties keep
    // row order.
    for (const char* query : {"", "a"}) {
      ProductSearchParams params = with_query(query);
      params.category_filter = c.filter;
      // The set is assigned only when the case has one, since an unset favorite_ids and an empty
      // one give different results. Building a set also drops the repeated "inactive".
      if (c.favourites) params.favorite_ids = std::unordered_set<std::string>(c.favourites->begin(), c.favourites->end());
      params.only_pos_visible = c.only_pos_visible;
      params.include_inactive = c.include_inactive;
      const auto results = search_products(index, params);
      EXPECT_EQ(ids(results), c.expected) << c.filter << " query " << query;
      EXPECT_EQ(results["total"], c.expected.size()) << c.filter;
    }
  }
}

TEST(ProductSearch, FavouritePositions) {
  const auto index = index_of({product("a", "a"), product("b", "b"), product("c", "c"), product("d", "d"),
                               product("e", "e")});
  ProductSearchParams params;
  params.category_filter = "favorites";
  params.sort_order = "price-desc";  // not used for favourites
  // Positions are plain signed numbers, sorted ascending: -5 puts "c" first, and 999999 puts "e"
  // before "d" at 1000000.
  params.favorite_order = std::unordered_map<std::string, std::int64_t>{
      {"b", 1}, {"a", 2}, {"d", 1000000}, {"e", 999999}, {"c", -5}};
  EXPECT_EQ(ids(search_products(index, params)), (std::vector<std::string>{"c", "b", "a", "e", "d"}));
  // With an empty map no product has a position, and the row order is what remains.
  params.favorite_order = std::unordered_map<std::string, std::int64_t>{};
  EXPECT_EQ(ids(search_products(index, params)), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(ProductSearch, Paging) {
  std::vector<json> rows;
  // Equal names make equal scores, so results stay in row order and the item at offset n is "p"
  // followed by n.
  for (int i = 0; i < 25; ++i) rows.push_back(product(("p" + std::to_string(i)).c_str(), "same name"));
  const auto index = index_of(rows);
  struct Case {
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> limit;
    std::size_t first;
    std::size_t count;
  };
  // An offset at or past the 25 rows gives an empty page, and a limit is cut to what is left:
  // offset 20 with limit 10 returns 5. As in the listing without a limit, 0 returns everything
  // after the offset, so offset 5 leaves 20.
  const std::vector<Case> cases = {{std::nullopt, std::nullopt, 0, 25}, {20, 10, 20, 5}, {0, 0, 0, 25},
                                   {5, 0, 5, 20},                        {25, 3, 0, 0},   {99, std::nullopt, 0, 0},
                                   {3, 2, 3, 2}};
  // The empty query lists rows and "same" scores them; paging has to agree on both paths.
  for (const char* query : {"", "same"}) {
    for (const auto& c : cases) {
      ProductSearchParams params = with_query(query);
      params.offset = c.offset;
      params.limit = c.limit;
      const auto results = search_products(index, params);
      EXPECT_EQ(results["total"], 25);
      // A wrong size has to stop the test, because the next line reads the first item and indexing
      // a const array past its end is undefined.
      ASSERT_EQ(results["items"].size(), c.count);
      if (c.count > 0) EXPECT_EQ(results["items"][0]["id"], "p" + std::to_string(c.first));
    }
  }
}

TEST(ProductSearch, SeparatorsOnlyMatchEveryCategoryAndCodesOfZeros) {
  const auto index = index_of({product("in-category", "x", {{"category", "c"}}), product("none", "y"),
                               product("zeros", "z", {{"barcode", "000"}})},
                              {}, {{"c", "drinks"}});
  // A query of separators leaves no words, and it then matches any category name, here "drinks".
  // Products without a category are not found, since their names and codes hold no hyphen.
  EXPECT_EQ(ids(search_products(index, with_query(" - "))), (std::vector<std::string>{"in-category"}));
  EXPECT_EQ(ids(search_products(index, with_query("0"))), (std::vector<std::string>{"zeros"}));
}

TEST(ProductSearch, AnswerKeysInOrderAndRowsKeepSortedKeys) {
  // The row gets keys on both sides of "units" in the alphabet, so the check below also shows that
  // the units added by the index take their sorted place.
  const auto index = index_of({product("p", "tea", {{"zeta", 1}, {"alpha", 2}})},
                              {{{"product", "p"}, {"id", "u1"}, {"unit_name", "box"}}}, {});
  const auto results = search_products(index, with_query("tea"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : results.items()) keys.push_back(key);
  // The answer is an ordered_json and lists its keys in insertion order, whereas a row is a plain
  // json object, which sorts them.
  EXPECT_EQ(keys, (std::vector<std::string>{"items", "total", "took_ms"}));
  EXPECT_TRUE(results["took_ms"].is_number_float());
  keys.clear();
  for (const auto& [key, value] : results["items"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "id", "product_name", "units", "zeta"}));
}

TEST(ProductIndex, BuildsEntriesCodesAndCategories) {
  // The barcodes clash on purpose: 00123 belongs to "a" and to a unit of "c", and 555 belongs to
  // "c" and to a unit of "a". The padded " 00123 " has to be trimmed to be found under its code,
  // and two units name an empty and an unknown product.
  const auto index = index_of(
      {product("a", "tea tea green", {{"barcode", " 00123 "}, {"category", "c1"}, {"category_name", nullptr}}),
       product("b", "green", {{"barcode", "000"}, {"category", "c1"}, {"category_name", "Own"}}),
       product("c", "x", {{"barcode", "555"}, {"category", "c9"}})},
      {{{"product", "c"}, {"id", "u1"}, {"barcode", "00123"}}, {{"product", ""}, {"id", "u2"}, {"barcode", "9"}},
       {{"product", "zz"}, {"id", "u3"}, {"barcode", "8"}}, {{"product", "a"}, {"id", "u4"}, {"barcode", "555"}}},
      {{"c1", "Teas"}});
  ASSERT_EQ(index.entries.size(), 3u);
  EXPECT_EQ(index.codes.at("00123").entry, 0u);  // the product's barcode beats the unit's
  // A product's own barcode wins even against a unit of an earlier row: "a" comes first, but its
  // unit does not get 555.
  EXPECT_EQ(index.codes.at("555").kind, CodeKind::barcode);
  EXPECT_EQ(index.codes.at("555").entry, 2u);
  EXPECT_EQ(index.stripped_codes.at("123").entry, 0u);
  // A code of zeros can be found only as written. Its stripped form is empty, and storing that
  // would let any query of zeros hit it.
  EXPECT_TRUE(index.codes.contains("000"));
  EXPECT_FALSE(index.stripped_codes.contains(""));
  // Units without a matching product leave no codes behind, as a code must point to an entry.
  EXPECT_FALSE(index.codes.contains("9"));
  EXPECT_FALSE(index.codes.contains("8"));
  // Words: tea (posted once for "a"), green, x.
  ASSERT_EQ(index.terms.size(), 3u);
  // Terms are numbered as they first appear, and a posting list holds entry positions in rising
  // order.
  EXPECT_EQ(index.term_postings[0], (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(index.term_postings[1], (std::vector<std::uint32_t>{0, 1}));
  // "a" keeps its null category_name but is in the mapped category; "b" has its own.
  ASSERT_EQ(index.category_keys.size(), 2u);
  EXPECT_EQ(index.category_keys[0].normalized, "teas");
  EXPECT_EQ(index.category_keys[1].normalized, "own");
  // Category c9 has no name in the map and the row gives none, so there is no text to search and
  // no index.
  EXPECT_EQ(index.entries[2].category_index, no_position);
  EXPECT_TRUE(row_object(index.entries[0].row)["category_name"].is_null());
  // Units are attached only where there are some; a product without them keeps its row free of the
  // key instead of getting an empty array.
  EXPECT_EQ(row_object(index.entries[0].row)["units"].size(), 1u);
  EXPECT_FALSE(row_object(index.entries[1].row).contains("units"));
  EXPECT_EQ(index.versions(), (std::array<std::uint64_t, 3>{1, 2, 3}));
}

TEST(ProductIndex, ProductsOfOneIdShareTheirUnits) {
  // A table without a key can hold an id twice: each row gets the id's units.
  const auto index = index_of({product("a", "x"), product("b", "y"), product("a", "z")},
                              {{{"product", "a"}, {"id", "u1"}, {"barcode", "77"}, {"factor", 12}, {"price", 1.5}}});
  ASSERT_EQ(index.entries.size(), 3u);
  // Equal handles mean that both rows refer to one stored group of units, not to two copies.
  EXPECT_EQ(index.entries[2].units, index.entries[0].units);
  const auto unit_barcodes = index.unit_barcodes_of(index.entries[2]);
  EXPECT_EQ(std::vector<std::string>(unit_barcodes.begin(), unit_barcodes.end()), (std::vector<std::string>{"77"}));
  EXPECT_EQ(row_object(index.entries[2].row)["units"], row_object(index.entries[0].row)["units"]);
  EXPECT_EQ(row_object(index.entries[2].row)["units"][0]["factor"], 12);
  EXPECT_FALSE(row_object(index.entries[1].row).contains("units"));
  // A code has one entry, so the first of the rows sharing the id keeps it.
  EXPECT_EQ(index.codes.at("77").entry, 0u);
}

TEST(ProductIndex, FlagsFromRowValues) {
  // Flags come as text, numbers or odd words. For is_active, "no" is false while the unknown word
  // "maybe" counts as true. Stock has to be above zero, so "-3" is out and "0.001" is in. A
  // product_type of "Weighted" does not set is_weighted, because the type is compared with its
  // case.
  const auto index = index_of({
      product("a", "x", {{"is_active", "no"}, {"stock_quantity", "0"}, {"product_type", "Weighted"}}),
      product("b", "x", {{"is_active", "YES"}, {"stock_quantity", "-3"}}),
      product("c", "x", {{"is_active", "maybe"}, {"stock_quantity", "0.001"}, {"is_weighted", "true"}}),
      product("d", "x", {{"is_active", 1.0}, {"sale_price", "nan"}}),
  });
  EXPECT_FALSE(index.entries[0].is_active);
  EXPECT_FALSE(index.entries[0].in_stock);
  EXPECT_FALSE(index.entries[0].is_weighted);
  EXPECT_TRUE(index.entries[1].is_active);
  EXPECT_FALSE(index.entries[1].in_stock);
  EXPECT_TRUE(index.entries[2].is_active);
  EXPECT_TRUE(index.entries[2].in_stock);
  EXPECT_TRUE(index.entries[2].is_weighted);
  EXPECT_TRUE(index.entries[3].is_active);
  // The text "nan" becomes a real NaN, the value that price sorting puts last.
  EXPECT_TRUE(std::isnan(index.entries[3].sale_price));
}

TEST(BarcodeLookup, ExactThenWithoutLeadingZeros) {
  // Some codes clash: "ABC" on "own" and "abc" on a unit of the earlier "unit-first" are the same
  // code once case is ignored.
  const auto index = index_of(
      {product("unit-first", "x", {{"barcode", "999"}}), product("own", "y", {{"barcode", "ABC"}}),
       product("stripped", "z", {{"barcode", "00123"}, {"additional_barcodes", R"(["4444"])"}}),
       product("scale", "w", {{"scale_item_code", "2001"}}), product("zeros", "v", {{"barcode", "000"}, {"sku", "SKU1"}})},
      {{{"product", "unit-first"}, {"id", "u1"}, {"barcode", "abc"}}, {{"product", "unit-first"}, {"id", "u2"}, {"barcode", "7"}}});
  struct Case {
    const char* code;
    const char* product;  // nullptr: no match
    const char* unit;
    const char* kind;
  };
  // The code is trimmed and tried as written first, then without leading zeros: 0123 becomes 123
  // and meets the stored 00123, and 07 meets unit barcode 7. "000" is found as written, but "0" is
  // not stored and strips to nothing, so it has no match. SKUs take no part in this lookup, and
  // Arabic-Indic digits are not folded. Additional barcodes are reported as kind "barcode".
  const std::vector<Case> cases = {
      {"abc", "own", nullptr, "barcode"},      {" AbC ", "own", nullptr, "barcode"},
      {"0123", "stripped", nullptr, "barcode"}, {"123", "stripped", nullptr, "barcode"},
      {"4444", "stripped", nullptr, "barcode"}, {"07", "unit-first", "u2", "unit_barcode"},
      {"2001", "scale", nullptr, "scale_item_code"}, {"000", "zeros", nullptr, "barcode"},
      {"0", nullptr, nullptr, nullptr},         {"sku1", nullptr, nullptr, nullptr},
      {"١٢٣", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto match = lookup_barcode(index, c.code);
    if (c.product == nullptr) {
      EXPECT_TRUE(match.is_null()) << c.code;
      continue;
    }
    // A null answer has to stop the test here, since the reads below need an object.
    ASSERT_TRUE(match.is_object()) << c.code;
    std::vector<std::string> keys;
    for (const auto& [key, value] : match.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"product", "matched_unit", "match_kind"}));
    EXPECT_EQ(match["product"]["id"], c.product) << c.code;
    if (c.unit == nullptr) {
      EXPECT_TRUE(match["matched_unit"].is_null()) << c.code;
    } else {
      EXPECT_EQ(match["matched_unit"]["id"], c.unit) << c.code;
    }
    EXPECT_EQ(match["match_kind"], c.kind) << c.code;
  }
  // A match on one unit still returns the product with all its units, not just the matched one.
  EXPECT_EQ(lookup_barcode(index, "07")["product"]["units"].size(), 2u);
}

// The index of a generated shop, with its units and category names.
ProductSearchIndex index_of_shop(const kesto::testing_support::GeneratedShop& shop) {
  ProductRows rows;
  // The shop is const and its products are copied, so a test can go on using its words after the
  // index is built.
  rows.products = shop.products;
  for (const auto& unit : shop.units) rows.units[unit["product"].get<std::string>()].push_back(unit);
  for (const auto& category : shop.categories) rows.category_names[category["id"]] = category["name"];
  return build_product_index(std::move(rows), {0, 0, 0});
}

// The code scan's look-ups find what a visit of every product would.
TEST(CodeScan, FindsWhatVisitingEveryProductFinds) {
  const auto index = index_of_shop(kesto::testing_support::ShopGenerator(99).generate({3000, 0, 0}));
  // The reference answer, with t as the query text and z as the same text without leading zeros.
  // Barcodes of all three sorts may contain t anywhere; scale codes and SKUs have to start with
  // it, and SKUs are not compared in stripped form.
  auto visit = [&](std::string_view t, std::string_view z) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t p = 0; p < index.entries.size(); ++p) {
      const auto& e = index.entries[p];
      auto pair = [&](const std::string& code) { return code.find(t) != std::string::npos || strip_leading_zeros(code) == z; };
      // The empty checks matter when z is empty: a missing code strips to an empty string as well
      // and would then count as equal.
      if ((!e.barcode.empty() && pair(e.barcode)) || std::ranges::any_of(index.additional_barcodes_of(e), pair) ||
          std::ranges::any_of(index.unit_barcodes_of(e), pair) ||
          (!e.scale_item_code.empty() && (e.scale_item_code.starts_with(t) || strip_leading_zeros(e.scale_item_code) == z)) ||
          (!e.sku.empty() && e.sku.starts_with(t))) {
        found.push_back(p);
      }
    }
    return found;
  };
  // The fixed queries cover zeros of several lengths, single characters and text with a line
  // break; pieces of real codes are added below.
  std::vector<std::string> queries = {"0", "00", "000", "1", "12", "sku-1", "sku-12", "9", "x", "\n", "0\n1"};
  for (std::size_t p = 0; p < index.entries.size(); p += 97) {
    const auto& e = index.entries[p];
    if (!e.barcode.empty()) {
      queries.push_back(e.barcode);
      // A piece from the middle tests containment, which a prefix look-up alone would miss. It
      // needs a barcode of at least 3 characters, or substr throws.
      queries.push_back(e.barcode.substr(3, 5));
      queries.push_back(std::string(strip_leading_zeros(e.barcode)));
    }
    if (!e.scale_item_code.empty()) queries.push_back(e.scale_item_code.substr(0, 2));
    for (const auto& code : index.unit_barcodes_of(e)) queries.push_back(code.substr(0, 4));
  }
  for (const auto& t : queries) {
    const std::string z(strip_leading_zeros(t));
    // Whole lists are compared, so the scan has to return positions in rising order without
    // repeats, as the visit does.
    EXPECT_EQ(code_scan_entries(index, t, z), visit(t, z)) << t;
  }
}

// Whether the search meets the entry among its candidates, from the rules
// read entry by entry: a query word matching a word of the name, a matched
// category, a unit name matching the query, or a code the query meets.
bool met_as_candidate(const ProductSearchIndex& index, std::uint32_t p, const ProductQuery& query,
                      const std::vector<bool>& categories) {
  // One matching word is enough here, even when the whole query would score 0, so callers test the
  // score separately.
  const auto& e = index.entries[p];
  for (const auto& token : query.key.tokens) {
    for (const auto term : index.words_of(e.name_key)) {
      if (score_key_match(index.terms[term], token).score > 0) return true;
    }
  }
  if (e.category_index != no_position && categories[e.category_index]) return true;
  // The range is half-open, and each key holds a position in index.unit_names rather than the name
  // itself.
  for (auto u = e.unit_names_begin; u < e.unit_names_end; ++u) {
    if (search_key_matches(index.unit_names[index.unit_name_keys[u].name], query.key)) return true;
  }
  // A query with non-ASCII characters cannot occur in an all-ASCII code, so such entries are left
  // before their codes are compared. Words, categories and unit names were checked above and are
  // not affected.
  if (!query.is_ascii && (!index.has_non_ascii_code || e.codes_all_ascii)) return false;
  const std::string_view t = query.text;
  const std::string_view z = query.stripped_text;
  auto met = [&](const std::string& code) { return code.find(t) != std::string::npos || strip_leading_zeros(code) == z; };
  return (!e.barcode.empty() && met(e.barcode)) || std::ranges::any_of(index.additional_barcodes_of(e), met) ||
         std::ranges::any_of(index.unit_barcodes_of(e), met) ||
         (!e.scale_item_code.empty() && (e.scale_item_code.starts_with(t) || strip_leading_zeros(e.scale_item_code) == z)) ||
         (!e.sku.empty() && e.sku.starts_with(t));
}

// A generated shop: every product scores as the plain rules score it, and
// a page holds the best scores, in order, with the count of every
// candidate that scores.
TEST(ProductSearch, ScoresAndPagesAsThePlainRulesDo) {
  const auto shop = kesto::testing_support::ShopGenerator(7).generate({2000, 0, 0});
  const auto index = index_of_shop(shop);
  // Results carry only ids, and this map leads from an id back to the entry and its plain score.
  std::unordered_map<std::string, std::uint32_t> position_of_id;
  for (std::uint32_t p = 0; p < index.entries.size(); ++p) position_of_id.emplace(index.entries[p].id, p);

  // Single letters, the Arabic article, misspellings such as nescfe, digits in both scripts and a
  // lone hyphen reach different branches of the matching.
  std::vector<std::string> queries = {"ا", "أ", "ال", "م", "s", "N", "t", "ti", "Sn", "5", "0", "00", "sku", "كيس ا",
                                      "حليب طاز", "الحليب", "صابون", "سابون", "شوكلاته", "nescfe", "lipton te",
                                      "ألبان", "٢٠٠", "200 غ", "a b", "-"};
  for (std::size_t w = 0; w < 12; ++w) {
    // Prefixes are cut from decoded characters, as cutting the UTF-8 bytes could split an Arabic
    // letter. A word of 4 letters gives 4 queries, like someone typing it.
    const std::u32string word = core::decode_utf8(shop.words[w * 7 % shop.words.size()]);
    for (std::size_t n = 1; n <= word.size(); ++n) queries.push_back(core::encode_utf8(word.substr(0, n)));
  }
  for (std::size_t p = 0; p < index.entries.size(); p += 401) {
    const auto& e = index.entries[p];
    queries.push_back(e.product_name);
    if (!e.barcode.empty()) queries.push_back(e.barcode.substr(0, 6));
  }
  for (const auto& text : queries) {
    const ProductQuery query = parse_product_query(text);
    const auto categories = match_category_keys(index.category_keys, query.key);
    // Built once per query and shared by the scoring of all products below.
    const QueryMatches matches(index, query);
    std::vector<std::int32_t> plain(index.entries.size());
    std::vector<std::int32_t> found;
    for (std::uint32_t p = 0; p < index.entries.size(); ++p) {
      const auto& e = index.entries[p];
      const bool category_matched = e.category_index != no_position && categories[e.category_index];
      plain[p] = score_product(index, e, query, false, category_matched);
      // Passing the prepared matches may only save work: the score has to equal the one computed
      // without them. The assertion ends the test at the first difference instead of reporting
      // thousands.
      ASSERT_EQ(score_product(index, e, query, false, category_matched, &matches), plain[p])
          << text << " / " << e.product_name;
      // Both conditions count: a product that scores but is not met as a candidate is absent from
      // the search and its total.
      if (plain[p] >= 1 && met_as_candidate(index, p, query, categories)) found.push_back(plain[p]);
    }
    std::ranges::sort(found, std::greater<>());
    // A limit of 1 keeps a single best result and 50 a longer page; total has to be the same for
    // both.
    for (const std::uint64_t limit : {1, 50}) {
      ProductSearchParams params = with_query(text);
      params.limit = limit;
      const auto results = search_products(index, params);
      EXPECT_EQ(results["total"], found.size()) << text;
      std::vector<std::int32_t> page;
      // Pages are compared by score and not by id, so products with equal scores may take any
      // order here.
      for (const auto& item : results["items"]) page.push_back(plain[position_of_id.at(item["id"])]);
      // Fewer matches than the limit give a shorter page, and the expected range must not run past
      // the end of found.
      const std::size_t length = std::min<std::size_t>(limit, found.size());
      EXPECT_EQ(page, std::vector<std::int32_t>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(length)))
          << text;
    }
  }
}

}  // namespace
}  // namespace kesto::offline::search
