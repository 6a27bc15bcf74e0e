// Client and supplier search over indexes built from hand-made rows.

#include <gtest/gtest.h>

#include "kesto/offline/search/party_index.hpp"

namespace kesto::offline::search {
namespace {

using nlohmann::json;

// Turns hand-made JSON rows into search entries and checks how client and supplier queries score,
// sort, filter and page. The two score tables build one entry and one parsed query per case and
// call the scorer directly, while the last test fills an index here and goes through
// search_parties. Entries keep the order of the rows, which the expected order of equal scores
// depends on.
PartySearchIndex index_of(PartyKind kind, const std::vector<json>& rows) {
  PartySearchIndex index;
  for (const auto& row : rows) index.entries.push_back(make_party_entry(kind, row));
  return index;
}

// The same kind has to reach both the entry builder and the scorer; anything but client is scored
// as a supplier.
std::int32_t score(PartyKind kind, const json& row, std::string_view query) {
  const PartySearchEntry entry = make_party_entry(kind, row);
  const PartyQuery q = make_party_query(query);
  return kind == PartyKind::client ? score_client(entry, q) : score_supplier(entry, q);
}

std::vector<std::string> ids(const nlohmann::ordered_json& results) {
  std::vector<std::string> out;
  for (const auto& item : results["items"]) out.push_back(item["id"].get<std::string>());
  return out;
}

TEST(ClientSearch, FieldScores) {
  struct Case {
    const char* label;
    json row;
    const char* query;
    std::int32_t score;
  };
  // The best matching field decides and scores are not summed: query 123 meets both the phone
  // (750) and the number C-0123 (700) and gives 750. Phones are compared in a normalised form,
  // which is why +970 599 123 456 and 0599123456 are equal at 950.
  const std::vector<Case> cases = {
      {"name equal after normalization", {{"client_name", "أحمد الخطيبـ"}}, "احمد الخطيب", 1000},
      {"name prefix", {{"client_name", "أحمد الخطيب"}}, "احمد", 800},
      {"name words", {{"client_name", "أحمد الخطيب"}}, "خطيب", 600},
      {"phone equal across formats", {{"phone", "+970 599 123 456"}}, "0599123456", 950},
      {"phone in Arabic-Indic digits", {{"phone", "٠٥٩٩١٢٣٤٥٦"}}, "+970 599 123 456", 950},
      {"phone contained", {{"phone", "0599123456"}}, "123", 750},
      {"phone beats the number", {{"phone", "0599123456"}, {"client_number_display", "C-0123"}}, "123", 750},
      {"number display", {{"client_number_display", "C-0123"}, {"client_number", "9"}}, "c-01", 700},
      {"number when no display", {{"client_number", "A77"}}, "a7", 700},
      {"notes", {{"client_name", "x"}, {"notes", "يفضل الدفع نقدا"}}, "نقدا", 200},
      {"name and notes keep the name", {{"client_name", "أحمد الخطيب"}, {"notes", "خطيب"}}, "خطيب", 600},
      // A query without digits (or whose digits normalise away) is no phone.
      {"letters are no phone", {{"client_name", "sami"}, {"phone", "0599123456"}}, "ahmad", 0},
      {"a hyphen is no phone", {{"client_name", "sami"}, {"phone", "0599123456"}}, "-", 0},
      {"zeros are no phone", {{"client_name", "sami"}, {"phone", "0599123456"}}, "000", 0},
      {"digits inside a word query", {{"client_name", "sami"}, {"phone", "0599123456"}}, "ahmad 059", 750},
      {"separators match notes", {{"notes", "anything"}}, "-", 200},
      {"nothing", {{"client_name", "sami"}}, "omar", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(score(PartyKind::client, c.row, c.query), c.score) << c.label;
}

TEST(SupplierSearch, FieldScores) {
  const json account = {{"bank_name", "بنك فلسطين"}, {"iban", "PS92PALS0000000000400123401"}};
  const json row = {{"supplier_name", "شركة النور"},
                    {"contact_person", "سامي خليل"},
                    {"phone", "+970 59-000-1111"},
                    {"tax_number", "TX-5521"},
                    {"default_bank_account", account.dump()}};
  struct Case {
    const char* query;
    std::int32_t score;
  };
  // One row serves all the queries, so a score also shows that no higher-ranked field matched:
  // ps92pals reaches only the IBAN, at 400.
  const std::vector<Case> cases = {
      {"شركه النور", 1000}, {"شركة", 800}, {"النور", 600},       {"0590001111", 900}, {"0001111", 700},
      {"tx-55", 600},       {"سامي", 500}, {"ps92pals", 400},    {"فلسطين", 300},     {"-", 600},  // the tax number holds a hyphen
      {"nothing", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(score(PartyKind::supplier, row, c.query), c.score) << c.query;
  // Account text that does not parse gives no bank match: the bank name drops from 300 to 0 and
  // nothing is thrown.
  json unparsable = row;
  unparsable["default_bank_account"] = "{not json";
  EXPECT_EQ(score(PartyKind::supplier, unparsable, "فلسطين"), 0);
  // The account may also be a nested object instead of JSON text, with the same 400 for the IBAN.
  json as_object = row;
  as_object["default_bank_account"] = account;
  EXPECT_EQ(score(PartyKind::supplier, as_object, "ps92pals"), 400);
}

TEST(PartySearch, OrderFilterAndPaging) {
  const auto index = index_of(PartyKind::client, {{{"id", "first"}, {"client_name", "sami"}},
                                                  {{"id", "second"}, {"client_name", "sami omar"}},
                                                  {{"id", "third"}, {"client_name", "Sami"}, {"is_active", "0"}},
                                                  {{"id", "fourth"}, {"client_name", "x"}}});
  // With case folded, first and third both equal the query, so they tie and keep row order; second
  // is only a prefix match and comes last.
  EXPECT_EQ(ids(search_parties(index, PartyKind::client, "sami", true, std::nullopt, std::nullopt)),
            (std::vector<std::string>{"first", "third", "second"}));
  EXPECT_EQ(ids(search_parties(index, PartyKind::client, "sami", false, std::nullopt, std::nullopt)),
            (std::vector<std::string>{"first", "second"}));
  // A blank query lists rows in their order without scoring them out, so even fourth appears.
  const auto listed = search_parties(index, PartyKind::client, "  ", false, std::nullopt, std::nullopt);
  EXPECT_EQ(ids(listed), (std::vector<std::string>{"first", "second", "fourth"}));
  EXPECT_EQ(listed["total"], 3);
  // Offset comes before limit: skipping one of four rows and taking two gives second and third,
  // while total counts the rows before paging.
  const auto paged = search_parties(index, PartyKind::client, "", true, 1, 2);
  EXPECT_EQ(ids(paged), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(paged["total"], 4);
  // A limit of 0 means no limit, not an empty page.
  EXPECT_EQ(search_parties(index, PartyKind::client, "sami", true, 0, 0)["items"].size(), 3u);
  const auto past = search_parties(index, PartyKind::client, "sami", true, 3, std::nullopt);
  EXPECT_TRUE(past["items"].empty());
  EXPECT_EQ(past["total"], 3);
}

}  // namespace
}  // namespace kesto::offline::search
