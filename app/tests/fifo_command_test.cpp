// native_fifo_quote_and_pop end to end through the headless driver.

#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "subprocess.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

using nlohmann::ordered_json;

// The answer as the page reads it; ordered_json keeps the keys in the order
// they arrived.
ordered_json answer_of(const json& args) {
  const json call = {{"cmd", "native_fifo_quote_and_pop"}, {"args", args}};
  const auto result = testing_support::run_process(
      {KESTO_INVOKE_PATH},
      {{"XDG_CONFIG_HOME", "/tmp/kesto-fifo-test/config"}, {"XDG_DATA_HOME", "/tmp/kesto-fifo-test/data"}},
      call.dump() + "\n");
  EXPECT_EQ(result.exit_code, 0);
  std::istringstream out(result.out);
  std::string line;
  std::getline(out, line);
  return ordered_json::parse(line);
}

TEST(FifoCommand, QuotesPopsAndSumsUpWithKeysInTheirFixedOrder) {
  const ordered_json expected = {
      {"unit_cost", "11.0000"},
      {"total_cost", "44.0000"},
      {"breakdown", {{{"q", "2"}, {"c", "10.0000"}}, {{"q", "2"}, {"c", "12.0000"}}}},
      {"remaining_layers", {{{"q", "1"}, {"c", "12.0000"}}}},
      {"consumed_layers", {{{"q", "2"}, {"c", "10.0000"}}, {{"q", "2"}, {"c", "12.0000"}}}},
      {"shortfall", "0"},
      {"used_fallback", false},
      {"remaining_total_qty", "1"},
      {"remaining_total_value", "12.000000000000"},
      {"remaining_avg_cost", "12.0000"},
  };
  for (const json& fallback : {json(nullptr), json("99")}) {
    EXPECT_EQ(answer_of({{"layersJson", R"([{"q": 2, "c": 10}, {"q": "3", "c": "12"}])"},
                         {"baseQty", "4"},
                         {"fallbackUnitCost", fallback}}),
              ordered_json({{"ok", expected}}));
  }
}

TEST(FifoCommand, CostsAShortfallWithoutLayersAtTheFallback) {
  const ordered_json answer = answer_of({{"layersJson", "null"}, {"baseQty", "2"}, {"fallbackUnitCost", "12.5"}});
  EXPECT_EQ(answer["ok"]["breakdown"], ordered_json::parse(R"([{"q": "2", "c": "12.5000", "est": true}])"));
  EXPECT_EQ(answer["ok"]["total_cost"], "25.0000");
  EXPECT_EQ(answer["ok"]["used_fallback"], true);
}

TEST(FifoCommand, AnswersWithOneErrorText) {
  const struct {
    json args;
    std::string error;
  } cases[] = {
      {{{"baseQty", "1"}},
       "invalid args `layersJson` for command `native_fifo_quote_and_pop`: command native_fifo_quote_and_pop missing "
       "required key layersJson"},
      {{{"layersJson", "[]"}, {"baseQty", 5}},
       "invalid args `baseQty` for command `native_fifo_quote_and_pop`: invalid type: integer `5`, expected a string"},
      {{{"layersJson", "[]"}, {"baseQty", "1"}, {"fallbackUnitCost", 3}},
       "invalid args `fallbackUnitCost` for command `native_fifo_quote_and_pop`: invalid type: integer `3`, expected "
       "a string"},
      {{{"layersJson", "{}"}, {"baseQty", "1"}}, "cost layers JSON must be an array"},
      {{{"layersJson", "[]"}, {"baseQty", "  "}}, "base_qty must not be empty"},
      {{{"layersJson", "[]"}, {"baseQty", "abc"}}, "invalid decimal value or overflow in fifo_quote_for_qty: abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_of(c.args), ordered_json({{"error", c.error}})) << c.args.dump();
  const ordered_json unreadable = answer_of({{"layersJson", "[é"}, {"baseQty", "1"}});
  EXPECT_TRUE(unreadable["error"].get<std::string>().starts_with("invalid cost layers JSON: ")) << unreadable.dump();
}

}  // namespace
}  // namespace kesto::app
