/*
 * Checks the helpers that read loosely typed JSON rows as texts, flags, numbers, barcode lists and
 * bank fields, and the packing of a row into a form that reads back unchanged. The table-driven
 * tests parse a literal as JSON, hand one reader a pointer to the value and compare the result,
 * printing the literal on failure. The last test instead fills one code map step by step, so its
 * assertions depend on the insertions before them.
 */
#include "kesto/offline/search/row_readers.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "kesto/offline/search/party_index.hpp"
#include "kesto/offline/search/product_index.hpp"

namespace kesto::offline::search {
namespace {

using nlohmann::json;

TEST(RowReaders, TextOfEachKindOfValue) {
  // The value of "u" is the largest unsigned 64-bit integer, so a reader that went through a
  // signed type would print a different number.
  const json row = json::parse(R"({"s":"x ","i":-12,"u":18446744073709551615,"f":12.0,"g":0.5,"t":true,
                                   "n":null,"a":[1],"o":{}})");
  // Texts come back untrimmed and 12.0 keeps its fraction. Null, arrays, objects and a missing key
  // all read as the empty text, so a caller cannot tell them apart.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"s", "x "}, {"i", "-12"}, {"u", "18446744073709551615"}, {"f", "12.0"}, {"g", "0.5"},
      {"t", "true"}, {"n", ""}, {"a", ""}, {"o", ""}, {"missing", ""}};
  for (const auto& [key, text] : cases) EXPECT_EQ(json_value_as_text(row_value(row, key)), text) << key;
}

TEST(RowReaders, APackedRowReadsBackWhole) {
  json row = json::parse(R"({"z":"a text long enough to live outside the string","i":-12,"u":18446744073709551615,
                             "f":-0.0,"g":0.5,"t":true,"n":null,"e":[],"o":{},"id":"p1",
                             "units":[{"id":"u1","barcode":"0012","factor":12},{"id":"u2","nested":[[1,[2]],{"k":"v"}]}]})");
  // JSON text has no binary type, so this value can only be added after parsing.
  row["b"] = json::binary({0, 1, 255});
  const nlohmann::ordered_json back = row_object(pack_row(row));
  // Comparing the dumps covers key order as well as values, which an ordered object would
  // otherwise be free to change.
  EXPECT_EQ(back.dump(), nlohmann::ordered_json(row).dump());
  std::vector<std::string> keys;
  for (const auto& [key, value] : back.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "e", "f", "g", "i", "id", "n", "o", "t", "u", "units", "z"}));
  // Since -0.0 == 0.0, a numeric comparison would not notice a lost sign.
  EXPECT_TRUE(std::signbit(back["f"].get<double>()));
  EXPECT_TRUE(back["u"].is_number_unsigned());
  EXPECT_EQ(row_object(pack_row(json::array({1, "x"}))), nlohmann::ordered_json::array({1, "x"}));
}

TEST(RowReaders, FlagsWithTheirDefault) {
  struct Case {
    // JSON source, so "0" in quotes is a text and a bare 0 is a number.
    const char* value;
    bool expected;
  };
  // Read with the default true.
  const std::vector<Case> cases = {
      {R"("no")", false}, {R"(" YES ")", true}, {R"("2")", true}, {R"("maybe")", true}, {R"("0")", false},
      {R"("FALSE")", false}, {"0", false}, {"2", true}, {"1.0", true}, {"-1", true}, {"false", false},
      {"null", true}, {"[]", true}, {R"("")", true}, {"18446744073709551615", true}};
  for (const auto& c : cases) {
    const json value = json::parse(c.value);
    EXPECT_EQ(json_value_as_bool(&value, true), c.expected) << c.value;
  }
  const json zero_float = 0.0;
  EXPECT_FALSE(json_value_as_bool(&zero_float, false));
  // A null pointer stands for an absent value and yields the default.
  EXPECT_TRUE(json_value_as_bool(nullptr, true));
}

TEST(RowReaders, NumbersFromNumbersAndTexts) {
  struct Case {
    const char* value;
    double expected;
  };
  // The whole trimmed text must be a number: "1x" gives 0.0, not 1.0. A boolean does not count as
  // 1, and 1e999 overflows to infinity.
  const std::vector<Case> cases = {
      {"3", 3.0},          {"-2.5", -2.5},    {R"(" 0.001 ")", 0.001}, {R"("-3")", -3.0}, {R"("+4e2")", 400.0},
      {R"("abc")", 0.0},   {R"("1x")", 0.0},  {R"("")", 0.0},          {"true", 0.0},     {"null", 0.0},
      {R"("INF")", INFINITY}, {R"("-Infinity")", -INFINITY}, {R"("1e999")", INFINITY}};
  for (const auto& c : cases) {
    const json value = json::parse(c.value);
    EXPECT_EQ(json_value_as_f64(&value), c.expected) << c.value;
  }
  // NaN is unequal to itself, so it cannot go through the table's EXPECT_EQ.
  const json nan_text = "nan";
  EXPECT_TRUE(std::isnan(json_value_as_f64(&nan_text)));
}

TEST(RowReaders, AdditionalBarcodes) {
  struct Case {
    const char* value;
    std::vector<std::string> codes;
  };
  // The first value is a text that itself holds a JSON array. It yields "111" after trimming and
  // "222" from the object, while the number, the object without "barcode" and the blank text are
  // skipped.
  const std::vector<Case> cases = {
      {R"("[\" 111 \", {\"barcode\": \"222\"}, 5, {\"code\": \"x\"}, \"  \"]")", {"111", "222"}},
      {R"([" AB ", {"barcode": " 0012 "}])", {"AB", "0012"}},
      {R"("111")", {}},
      {R"("not json")", {}},
      {R"({"barcode": "1"})", {}},
      {"null", {}},
  };
  for (const auto& c : cases) {
    const json value = json::parse(c.value);
    EXPECT_EQ(parse_additional_barcodes(&value), c.codes) << c.value;
  }
}

TEST(RowReaders, BankAccountFields) {
  struct Case {
    const char* value;
    std::string bank;
    std::string iban;
  };
  // The IBAN comes back in lower case, the bank name as written. Whatever is not an object,
  // directly or as text, gives two empty strings.
  const std::vector<Case> cases = {
      {R"({"bank_name": "بنك فلسطين", "iban": "PS92PALS00001"})", "بنك فلسطين", "ps92pals00001"},
      {R"(" {\"bank_name\": \"Arab Bank\", \"iban\": \"JO71\"} ")", "Arab Bank", "jo71"},
      {R"("{broken")", "", ""},
      {R"("[1]")", "", ""},
      {R"("  ")", "", ""},
      {"42", "", ""},
  };
  for (const auto& c : cases) {
    const json value = json::parse(c.value);
    const auto [bank, iban] = read_bank_account_fields(&value);
    EXPECT_EQ(bank, c.bank) << c.value;
    EXPECT_EQ(iban, c.iban) << c.value;
  }
  EXPECT_EQ(read_bank_account_fields(nullptr), (std::pair<std::string, std::string>{}));
}

TEST(RowReaders, CodesKeepTheSmallerKindThenTheFirst) {
  std::unordered_map<std::string, CodeTarget> codes;
  index_product_code(codes, "", {0, no_position, CodeKind::barcode});
  EXPECT_TRUE(codes.empty());
  index_product_code(codes, "123", {0, 1, CodeKind::unit_barcode});
  // Same code and same kind: entry 0 came first and stays.
  index_product_code(codes, "123", {1, no_position, CodeKind::unit_barcode});
  EXPECT_EQ(codes["123"].entry, 0u);
  // A product's own barcode outranks a unit's, so entry 2 takes the code over although it comes
  // later.
  index_product_code(codes, "123", {2, no_position, CodeKind::barcode});
  EXPECT_EQ(codes["123"].entry, 2u);
  index_product_code(codes, "123", {3, no_position, CodeKind::additional_barcode});
  EXPECT_EQ(codes["123"].entry, 2u);
}

}  // namespace
}  // namespace kesto::offline::search
