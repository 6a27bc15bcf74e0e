// The row readers, dates and payment splits on their tables of cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesto/core/time.hpp"
#include "kesto/offline/projections/dates.hpp"
#include "kesto/offline/projections/payment_splits.hpp"
#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// Checks the functions that turn loosely typed JSON rows into amounts, flags, texts, dates and
// payment splits. They are called directly, without a database, and most tests walk a table of
// inputs beside the results expected. Amounts are compared as whole cents in Int128, so the
// comparison adds no rounding of its own. This helper lets a case be passed by value where the
// reader takes a pointer; the null pointer, which stands for an absent member, is tested
// separately.
Int128 cents(const json& value) { return json_amount_cents(&value); }

// Every member is found by its key and no other, whatever keys sit beside
// it in the object's order: prefixes of one another, the empty key, keys
// that differ only at their last byte, and bytes above 0x7f (which sort
// after every ASCII byte).
TEST(RowReaders, MembersAreFoundByTheirKeysAlone) {
  const std::vector<std::string> keys = {"",        "a",         "ab",         "abc",          "abd",
                                         "b",       "is_cancelled", "is_deleted", "is_pending_sync", "z",
                                         "\x7f",   "\x80",     "\xd9\x86",   "\xd9\x86\xd8\xb5", "\xff"};
  json object = json::object();
  // Each member holds its own index, so a lookup that lands on a neighbour shows as a wrong number
  // and not just as a value found.
  for (std::size_t i = 0; i < keys.size(); ++i) object[keys[i]] = i;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const json* found = member(object, keys[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i) << i;
  }
  // These keys fall just beside present ones in the sorted order: a prefix, an extension, a last
  // byte one higher, or a lone first byte of a longer key. A search that stops at the nearest key
  // without comparing it in full would return a member here.
  for (const std::string absent : {"aa", "abcd", "ac", "is_", "is_deletee", "zz", "\xd9", "\x81", "\xfe", "{"}) {
    EXPECT_EQ(member(object, absent), nullptr) << absent;
  }
  // Looking up a key in something other than an object finds nothing and does not throw.
  EXPECT_EQ(member(json::array({1}), "a"), nullptr);
}

// A lone comma followed by three digits groups thousands, so "1,500" is 1500, while one followed
// by one or two digits is a decimal point, so "12,5" is 12.50. "1,234,5" fits neither reading and
// gives 0, as does "1.234,56", whose comma comes after the point.
TEST(JsonAmountCents, ReadsNumbersAndTextsOfEveryShape) {
  // Halves round away from zero, but on the value actually held. The text "1.005" is exactly half
  // a cent over and gives 101; the double 1.005 lies slightly below that and gives 100. -0.005
  // gives -1.
  const struct {
    json value;
    long long expected;
  } cases[] = {
      {"1,234.50", 123450},     {"-1,234", -123400},   {"1,500", 150000},   {"12,5", 1250},
      {"0,5", 50},              {"1,23", 123},         {"1,234,5", 0},      {"1.234,56", 0},
      {"1,234.5,6", 123456},    {" 7 ", 700},          {"1e2", 10000},      {"1.005", 101},
      {1.005, 100},             {5, 500},              {-5, -500},          {true, 0},
      {"", 0},                  {nullptr, 0},          {json::array(), 0},  {"abc", 0},
      {"+1,000", 100000},       {"١٢", 0},             {12.345, 1235},      {-0.005, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(cents(c.value), c.expected) << c.value.dump();
  EXPECT_EQ(json_amount_cents(nullptr), 0);
}

TEST(JsonAmountCents, LargeValuesAreExactOrSaturate) {
  // Integers are multiplied by 100 in 128 bits, so the largest 64-bit value does not overflow and
  // stays exact.
  EXPECT_EQ(cents(json(std::numeric_limits<std::int64_t>::max())),
            static_cast<Int128>(std::numeric_limits<std::int64_t>::max()) * 100);
  // An unsigned integer above the signed range goes through the double.
  EXPECT_EQ(cents(json(std::numeric_limits<std::uint64_t>::max())), static_cast<Int128>(1844674407370955161600.0L));
  // All bits set, shifted right by one, is the largest Int128; the smallest is one further from
  // zero, hence -max - 1 below.
  const Int128 max = static_cast<Int128>(~static_cast<core::UInt128>(0) >> 1);
  EXPECT_EQ(cents(json(1e300)), max);
  EXPECT_EQ(cents(json(-1e300)), -max - 1);
  // A number too large saturates, but a text too large gives 0 like other text that cannot be
  // read.
  EXPECT_EQ(cents(json("1e400")), 0);  // does not parse at scale 2
}

// Integers other than zero count as true, yet the double 1.0 does not, nor does an unsigned value
// beyond the signed range. Texts are trimmed and must then be "1", "true" or "TRUE"; "True" is
// refused.
TEST(JsonValueTruthy, OnlyTrueOnesAndTheirTexts) {
  const struct {
    json value;
    bool expected;
  } cases[] = {
      {"TRUE", true}, {" true ", true}, {"True", false}, {1.0, false},  {2, true},     {-1, true},
      {"0", false},   {0, false},       {"1", true},     {"yes", false}, {true, true}, {false, false},
      {nullptr, false}, {json(std::uint64_t{1} << 63), false}, {json::object(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(json_value_truthy(&c.value), c.expected) << c.value.dump();
  EXPECT_FALSE(json_value_truthy(nullptr));
}

TEST(RowReaders, TextsOfValues) {
  const json row = {{"d", 150.0}, {"i", 150}, {"n", nullptr}, {"b", true}, {"s", " x "}, {"a", json::array()}};
  // A whole double keeps its ".0", so 150.0 and 150 give different texts and would not match as
  // ids.
  EXPECT_EQ(row_text(row, "d"), "150.0");
  EXPECT_EQ(row_text(row, "i"), "150");
  EXPECT_EQ(row_text(row, "n"), "");
  EXPECT_EQ(row_text(row, "b"), "true");
  EXPECT_EQ(row_text(row, "s"), " x ");
  EXPECT_EQ(row_text(row, "a"), "");
  EXPECT_EQ(row_text(row, "missing"), "");

  // An empty text is passed over in favour of the next key, but the blank one in the next check
  // counts as a value and is returned untrimmed. The fallback is used only when no key yields a
  // text.
  EXPECT_EQ(row_text_first_of({{"purchaser", ""}, {"client_name", "سعيد"}}, {"purchaser", "client_name"}, "زبون نقدي"),
            "سعيد");
  EXPECT_EQ(row_text_first_of({{"purchaser", "  "}, {"client_name", "سعيد"}}, {"purchaser", "client_name"}, "زبون"),
            "  ");
  EXPECT_EQ(row_text_first_of(json::object(), {"purchaser", "client_name"}, "زبون نقدي"), "زبون نقدي");
  // A boolean is passed over here, although row_text on its own turns it into "true".
  EXPECT_EQ(row_text_first_of({{"a", true}, {"b", 7}}, {"a", "b"}, ""), "7");

  // Unlike row_text, json_value_text trims its result and returns nothing for a blank, a null or a
  // boolean, so its callers can tell no text from some text.
  const json texts[] = {" 7 ", 15, 2.5, "  ", nullptr, false};
  const std::optional<std::string> expected[] = {"7", "15", "2.5", std::nullopt, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(json_value_text(&texts[i]), expected[i]) << i;
}

TEST(RowReaders, DecimalsAndDoubles) {
  // Values are counted in millionths, so "2.5" becomes 2500000. The -1 expected in the last four
  // cases is the fallback passed in, not a value read.
  const json six[] = {"2.5", 3, " 1.25 ", "", "x", nullptr, true};
  const Int128 expected6[] = {2500000, 3000000, 1250000, -1, -1, -1, -1};
  for (std::size_t i = 0; i < std::size(six); ++i) EXPECT_EQ(json_decimal6(&six[i], -1), expected6[i]) << i;

  // The fallback 9 equals none of the readable values, so it marks the refusals. "inf" and "nan"
  // are refused even though they name doubles, and "1,5" is too: the comma rules of amounts do not
  // apply to this reader.
  const json doubles[] = {" -2.5e1 ", "1.", ".5", "+3", "inf", "nan", "1,5", "", 4};
  const double expected[] = {-25, 1, 0.5, 3, 9, 9, 9, 9, 4};
  for (std::size_t i = 0; i < std::size(doubles); ++i) {
    EXPECT_EQ(json_value_f64_or(&doubles[i], 9), expected[i]) << doubles[i].dump();
  }
}

TEST(RowReaders, ParsedTextsAndLineLists) {
  // The parentheses make this a JSON string that contains "[1] x", not an array. Text left over
  // after a complete value makes the whole parse fail.
  const json arrayed("[1] x");
  EXPECT_FALSE(json_value_or_parsed_text(&arrayed).has_value());
  const json empty_object(" {} ");
  EXPECT_EQ(json_value_or_parsed_text(&empty_object), json::object());
  // Nesting is limited to 128 levels. The texts of 129 and 128 brackets stand on either side of
  // the limit, which keeps deeply nested input from using up the stack.
  const json deep(std::string(129, '[') + std::string(129, ']'));
  EXPECT_FALSE(json_value_or_parsed_text(&deep).has_value());
  const json shallow(std::string(128, '[') + std::string(128, ']'));
  EXPECT_TRUE(json_value_or_parsed_text(&shallow).has_value());
  const json invalid_utf8(std::string("[\"\xff\"]"));
  EXPECT_FALSE(json_value_or_parsed_text(&invalid_utf8).has_value());

  EXPECT_TRUE(row_items({{"items", "[{\"a\":1}]"}}).empty());  // only items_json is parsed from text
  // An items value that is not a list falls through to items_json, and of the two entries there
  // the number 2 is dropped because a line must be an object.
  EXPECT_EQ(row_items({{"items", "x"}, {"items_json", "[{\"a\":1}, 2]"}}).size(), 1u);
  // An empty list is still an answer: it stops the search, and items_json is not consulted.
  EXPECT_TRUE(row_items({{"items", json::array()}, {"items_json", "[{\"a\":1}]"}}).empty());
  EXPECT_EQ(row_payment_lines({{"payments", 5}, {"lines", {{{"a", 1}}, 3}}}).size(), 1u);
  // The payments_json member may already hold an array instead of text, and is then used as it is.
  EXPECT_EQ(row_payment_lines({{"payments_json", json::array({json::object(), json::object()})}}).size(), 2u);
  EXPECT_TRUE(row_payment_lines({{"payments_json", "not json"}}).empty());
}

TEST(RowReaders, VoidAndActiveRows) {
  EXPECT_TRUE(row_is_void({{"amount", "-0.01"}}));
  // An amount that cannot be read does not settle the matter; total_amount is looked at as well.
  EXPECT_TRUE(row_is_void({{"amount", "x"}, {"total_amount", -5}}));
  // The void test reads a plain number, and a grouped text is not one, so this row is not void
  // even though the amount reader accepts such commas.
  EXPECT_FALSE(row_is_void({{"amount", "-1,000"}}));
  EXPECT_TRUE(row_is_void({{"is_reversal", "TRUE"}}));
  EXPECT_FALSE(row_is_void(json::object()));

  // A row is active unless it says otherwise in a known form: false as text, the integer 0 or the
  // text "0" with or without spaces. An empty text, null, "no" and the double 0.0 all leave it
  // active. A deleted row is inactive even when is_active is true.
  const struct {
    json row;
    bool active;
  } cases[] = {
      {{{"is_active", "FALSE"}}, false}, {{{"is_active", "no"}}, true},  {{{"is_active", 0.0}}, true},
      {{{"is_active", 0}}, false},       {{{"is_active", " 0 "}}, false}, {{{"is_active", ""}}, true},
      {{{"is_active", true}, {"is_deleted", 1}}, false}, {{{"is_active", nullptr}}, true}, {json::object(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(row_is_active(c.row), c.active) << c.row.dump();
}

// A row is void by its amount only when the amount reads as a number below
// zero: a text does so only with a minus after its white space.
TEST(RowReaders, AnAmountVoidsItsRowOnlyWhenItReadsBelowZero) {
  // Negative zero is not below zero, so "-0" and -0.0 void nothing. The no-break space before
  // "-2.50" is skipped as white space, while U+2212, the typographic minus, is not read as a sign.
  const struct {
    json amount;
    bool void_row;
  } cases[] = {
      {"-5", true},     {"  -5 ", true},   {"\u00a0-2.50", true}, {"-5e1", true},  {-0.5, true},
      {-3, true},       {"-0", false},     {"-0.00", false},      {-0.0, false},   {"+5", false},
      {"5", false},     {"+-5", false},    {"- 5", false},        {"--5", false},  {"5-", false},
      {"\u22125", false}, {"-x", false},   {"", false},           {" ", false},    {nullptr, false},
      {0, false},       {"0.00", false},   {true, false},
  };
  for (const auto& c : cases) {
    const auto parsed = json_value_f64(&c.amount);
    // The same expectation is put to the number reader and to row_is_void, so a shortcut in the
    // void test cannot drift from what the reader says.
    EXPECT_EQ(parsed.has_value() && *parsed < 0, c.void_row) << c.amount.dump();
    EXPECT_EQ(row_is_void({{"amount", c.amount}}), c.void_row) << c.amount.dump();
    // The amount of 1 is readable and positive, yet a negative total_amount still voids the row:
    // either member is enough.
    EXPECT_EQ(row_is_void({{"amount", "1"}, {"total_amount", c.amount}}), c.void_row) << c.amount.dump();
  }
}

TEST(ProjectionDates, PrefixesRangesAndArithmetic) {
  EXPECT_EQ(date_prefix_of("2024-05-01T10:00:00Z"), "2024-05-01");
  EXPECT_EQ(date_prefix_of("  2024-05-01  "), "2024-05-01");
  EXPECT_EQ(date_prefix_of("2024-5-01"), std::nullopt);
  EXPECT_EQ(date_prefix_of("20240501"), std::nullopt);
  // Only the shape is checked, digits and hyphens in their places, so a month 13 passes. Code that
  // needs a real calendar date cannot rely on the prefix alone.
  EXPECT_EQ(date_prefix_of("2024-13-45"), "2024-13-45");
  EXPECT_EQ(date_prefix_of(std::nullopt), std::nullopt);

  const std::optional<std::string> start = "2024-05-01";
  const std::optional<std::string> end = "2024-05-31";
  EXPECT_TRUE(date_in_range("2024-05-01", start, end));
  // Both ends belong to the range, and the date prefix is what gets compared; compared as whole
  // texts, a time on the last day would sort after the end and be lost.
  EXPECT_TRUE(date_in_range("2024-05-31 23:59", start, end));
  EXPECT_FALSE(date_in_range("2024-06-01", start, end));
  EXPECT_FALSE(date_in_range("2024-04-30", start, end));
  // A row whose date cannot be read stays in the range, so a filter does not hide it.
  EXPECT_TRUE(date_in_range("no date", start, end));
  EXPECT_TRUE(date_in_range("2099-01-01", std::nullopt, std::nullopt));

  // Days and months beyond their range carry over: February 2024 has 29 days, so February 30 plus
  // 0 days is March 1, and month 13 is January of the next year. An unreadable year is taken as
  // 2026, and a text too short for a date comes back unchanged. 146097 days are exactly 400
  // Gregorian years.
  const struct {
    const char* date;
    std::int64_t days;
    const char* expected;
  } sums[] = {
      {"2024-02-28", 1, "2024-02-29"},  {"2023-02-28", 1, "2023-03-01"}, {"2024-01-01", -7, "2023-12-25"},
      {"2024-03-31", -30, "2024-03-01"}, {"2024-02-30", 0, "2024-03-01"}, {"2024-03-10", -7, "2024-03-03"},
      {"2024-03-10", -30, "2024-02-09"}, {"2024-13-01", 0, "2025-01-01"}, {"abcd-01-01", 0, "2026-01-01"},
      {"2024-01-0", 5, "2024-01-0"},     {"0000-03-01", -1, "0000-02-29"}, {"1600-01-01", 146097, "2000-01-01"},
  };
  for (const auto& s : sums) EXPECT_EQ(date_add_days(s.date, s.days), s.expected) << s.date << " " << s.days;

  EXPECT_EQ(arabic_weekday_name("2024-01-07"), "الأحد");
  EXPECT_EQ(arabic_weekday_name("2024-01-12"), "الجمعة");
  EXPECT_EQ(arabic_weekday_name("1970-01-01"), "الخميس");
  // The day before the epoch has a negative day count, where a plain C++ remainder would be
  // negative as well and point outside the seven names.
  EXPECT_EQ(arabic_weekday_name("1969-12-31"), "الأربعاء");
  EXPECT_EQ(arabic_weekday_name("2024-01"), "");
}

TEST(ProjectionDates, MillisecondsAsUtcText) {
  EXPECT_EQ(utc_iso_of_millis(86400000), "1970-01-02T00:00:00Z");
  // The 999 milliseconds are cut off, not rounded up to the next second.
  EXPECT_EQ(utc_iso_of_millis(1700000000999), "2023-11-14T22:13:20Z");
  EXPECT_EQ(utc_iso_of_millis(253402300799000), "9999-12-31T23:59:59Z");
  // Far beyond the calendar of the system clock: no overflow, more digits.
  EXPECT_EQ(utc_iso_of_millis(std::numeric_limits<std::int64_t>::max()), "292278994-08-17T07:12:55Z");
}

TEST(ProjectionDates, TodayIsTheUtcDateUnlessGiven) {
  using namespace std::chrono;
  // 23:30 UTC: a shop east of Greenwich already has the next day.
  const core::ScopedClockOverride clock(sys_days(year{2024} / 3 / 10) + hours(23) + minutes(30));
  EXPECT_EQ(today_or_utc_date(std::nullopt), "2024-03-10");
  // A date that is given wins over the clock, which lets the caller supply the shop's own local
  // date.
  EXPECT_EQ(today_or_utc_date("2024-03-11"), "2024-03-11");
}

TEST(PaymentSplits, SalesAndPurchases) {
  // Flattens a split into total, cash, bank and credit, in that order and in cents, so one
  // comparison covers all four parts.
  const auto split = [](const json& row) {
    const PaymentSplit s = split_sale_payment(row);
    return std::vector<long long>{static_cast<long long>(s.total), static_cast<long long>(s.cash),
                                  static_cast<long long>(s.bank), static_cast<long long>(s.credit)};
  };
  using V = std::vector<long long>;
  // With no payment lines the whole amount goes to the part its payment_type names, and a card
  // counts as bank.
  EXPECT_EQ(split({{"amount", "100.00"}, {"payment_type", "card"}}), (V{10000, 0, 10000, 0}));
  const json mixed = {{"amount", "100.00"},
                      {"payment_type", "mixed"},
                      {"payments",
                       {{{"payment_method", "cash"}, {"amount", "30.00"}},
                        {{"payment_method", "bank_transfer"}, {"amount", "50.00"}},
                        {{"payment_method", "credit"}, {"amount", "20.00"}}}}};
  EXPECT_EQ(split(mixed), (V{10000, 3000, 5000, 2000}));
  // A line without a method still belongs to the sale but goes to no part, so the parts may add up
  // to less than the total: 3000 of 10000 here.
  EXPECT_EQ(split({{"amount", 100}, {"payments", {{{"payment_method", "cash"}, {"amount", 30}}, {{"amount", 70}}}}}),
            (V{10000, 3000, 0, 0}));
  // A negative line is left out of the split, so cash is 4000 and not 3000, more than the total of
  // the sale.
  EXPECT_EQ(split({{"amount", 30}, {"payments", {{{"payment_method", "cash"}, {"amount", -10}},
                                                 {{"payment_method", "cash"}, {"amount", 40}}}}}),
            (V{3000, 4000, 0, 0}));
  // Payment lines decide over payment_type: this sale is marked credit, but its only line is cash.
  EXPECT_EQ(split({{"amount", 50}, {"payment_type", "credit"}, {"lines", {{{"payment_method", "cash"}, {"amount", 50}}}}}),
            (V{5000, 5000, 0, 0}));
  EXPECT_EQ(split({{"amount", -5}, {"payment_type", "cash"}}), (V{-500, -500, 0, 0}));
  // Types are compared with their case, so "Cash" fills no part and only the total is set.
  EXPECT_EQ(split({{"amount", 5}, {"payment_type", "Cash"}}), (V{500, 0, 0, 0}));

  // Here a negative credit line is subtracted, 50 - 10 = 40, unlike in the split above, which
  // passes over negative lines.
  EXPECT_EQ(sale_credit_part({{"payments", {{{"payment_method", "credit"}, {"amount", 50}},
                                            {{"payment_method", "credit"}, {"amount", -10}}}}}),
            4000);
  EXPECT_EQ(sale_credit_part({{"amount", 12}, {"payment_type", "credit"}}), 1200);

  const PaymentSplit credit = split_purchase_payment(
      {{"amount", "500.00"}, {"payment_type", "credit"}, {"paid_cash", "100.00"}, {"paid_bank", "50.00"}});
  // The credit of a purchase is what the paid parts leave open: 500 - 100 - 50 = 350.
  EXPECT_EQ(credit.credit, 35000);
  EXPECT_EQ(credit.cash, 10000);
  // Paying 600 on 500 would leave -100; the credit stops at 0 instead.
  EXPECT_EQ(split_purchase_payment({{"amount", 500}, {"payment_type", "credit"}, {"paid_cash", 600}}).credit, 0);
  const PaymentSplit cash = split_purchase_payment({{"amount", 5}, {"payment_type", "cash"}, {"paid_bank", 3}});
  // For a cash purchase the type alone decides: the full amount is cash, and paid_bank is ignored.
  EXPECT_EQ(cash.cash, 500);
  EXPECT_EQ(cash.bank, 0);
}

TEST(PaymentSplits, NotesWorthShowing) {
  // The part from the dash on is cut off and the rest trimmed, so only the words before it are
  // shown. A note made up of nothing but such a text, as in the next two checks, gives none.
  EXPECT_EQ(user_note_or_none("  تم الدفع — استبدال لمرتجع 15"), "تم الدفع");
  EXPECT_EQ(user_note_or_none("استبدال لمرتجع رقم 4"), std::nullopt);
  EXPECT_EQ(user_note_or_none("  فاتورة بيع عبر الموبايل "), std::nullopt);
  EXPECT_EQ(user_note_or_none("   "), std::nullopt);
  // With no words before the dash there is nothing to cut back to, so the trimmed text is kept
  // whole.
  EXPECT_EQ(user_note_or_none(" — استبدال لمرتجع 3"), "— استبدال لمرتجع 3");
}

}  // namespace
}  // namespace kesto::offline::projections
