/*
 * Exercises fifo_quote_and_pop from JSON text to reply or error, the cap on the number of cost
 * layers, and the conversion of a JSON value to text. Scenarios from a data file compare whole
 * replies as text; the other tests build their layers in code and mostly look at single fields. In
 * CostLayer, quantities are integers at scale 6 and unit costs at scale 4, while the JSON side
 * carries them as decimal text.
 */
#include "kesto/core/fifo.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kesto::core {
namespace {

using nlohmann::ordered_json;

// The whole reply as the page receives it: its text, keys in their order.
std::string reply_text(std::string_view layers, std::string_view base, std::optional<std::string_view> fallback) {
  // Both outcomes become one string, so a scenario can expect a reply or an error through the same
  // comparison.
  const auto result = fifo_quote_and_pop(layers, base, fallback);
  return result ? write_fifo_quote_result(*result).dump() : "error: " + result.error();
}

std::string layers_json(const std::vector<std::pair<std::string, std::string>>& layers) {
  auto array = nlohmann::json::array();
  // Both inner pairs start with a string, so the JSON library builds an object with the keys q and
  // c, not an array of arrays. The order of the layers is kept.
  for (const auto& [q, c] : layers) array.push_back({{"q", q}, {"c", c}});
  return array.dump();
}

// Each scenario lists equivalent inputs (layer texts, fallbacks) with one
// expected reply or error text.
TEST(FifoQuoteAndPop, AnswersTheScenarios) {
  std::ifstream file(KESTO_TEST_DATA_DIR "/fifo_scenarios.json");
  ASSERT_TRUE(file) << "missing fifo_scenarios.json";
  // ordered_json keeps keys in file order, so dumping an expected reply also checks the order of
  // its keys. Plain json would sort them.
  const auto scenarios = ordered_json::parse(file);
  for (const auto& scenario : scenarios) {
    std::vector<std::optional<std::string>> fallbacks;
    if (scenario.contains("fallbacks")) {
      for (const auto& f : scenario["fallbacks"]) fallbacks.emplace_back(f.get<std::string>());
    } else if (scenario.contains("fallback")) {
      fallbacks.emplace_back(scenario["fallback"].get<std::string>());
    } else {
      // An empty entry stands for "no fallback", so that the loop below still runs once.
      fallbacks.emplace_back(std::nullopt);
    }
    const std::string expected =
        scenario.contains("error") ? "error: " + scenario["error"].get<std::string>() : scenario["expected"].dump();
    // Each layer text is paired with each fallback, and all pairs must give the same reply: two
    // texts and three fallbacks make six comparisons.
    for (const auto& layers : scenario["layers"]) {
      for (const auto& fallback : fallbacks) {
        // The view points into the string held by fallbacks, which outlives the call.
        const std::optional<std::string_view> fallback_view =
            fallback ? std::optional<std::string_view>(*fallback) : std::nullopt;
        EXPECT_EQ(reply_text(layers.get<std::string>(), scenario["base_qty"].get<std::string>(), fallback_view),
                  expected)
            << scenario["name"].get<std::string>() << "\nlayers: " << layers.get<std::string>();
      }
    }
  }
}

TEST(FifoQuoteAndPop, ReportsUnreadableJsonWithTheReadersWords) {
  // A number beyond the range of a double is refused by the reader too.
  for (const char* layers : {"[", "[{\"q\": 1,}]", "nul", "[é]", "[1] 2", "[{\"q\": 1e400, \"c\": 1}]"}) {
    const auto result = fifo_quote_and_pop(layers, "1", std::nullopt);
    ASSERT_FALSE(result) << layers;
    EXPECT_TRUE(result.error().starts_with("invalid cost layers JSON: ")) << result.error();
    // Something must follow the prefix: the reader's own message.
    EXPECT_GT(result.error().size(), std::string_view("invalid cost layers JSON: ").size());
    // dump() throws on invalid UTF-8, which an error text could contain if it quoted only part of
    // a multi-byte character such as the one in "[é]".
    EXPECT_NO_THROW((void)nlohmann::json(result.error()).dump()) << "the error text must be valid UTF-8";
  }
}

TEST(FifoQuoteAndPop, SurvivesDeeplyNestedJson) {
  // Recursion per nesting level could exhaust the stack here. The outer array's only element is an
  // array, not a layer, and the reply must equal that for an empty list.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(reply_text(deep, "1", std::nullopt),
            reply_text("[]", "1", std::nullopt));
}

TEST(FifoQuoteAndPop, CapsOneHundredAndOneLayersByMergingTheTwoOldest) {
  std::vector<std::pair<std::string, std::string>> layers = {{"1", "1"}, {"2", "2"}};
  // Quantities are 1, 2 and ninety-nine times 1, in total 102. The costs run from 1 to 101, so
  // each remaining layer can be recognised by its cost.
  for (int i = 3; i <= 101; ++i) layers.emplace_back("1", std::to_string(i));
  const auto result = fifo_quote_and_pop(layers_json(layers), "0", std::nullopt);
  ASSERT_TRUE(result) << result.error();
  const auto& remaining = result->pop.remaining;
  // Asserted first, because index 99 is read below.
  ASSERT_EQ(remaining.size(), kMaxCostLayers);
  // (1 × 1 + 2 × 2) / 3 = 1.66666… rounded half away from zero.
  EXPECT_EQ(remaining[0], (CostLayerText{"3", "1.6667", false}));
  EXPECT_EQ(remaining[1], (CostLayerText{"1", "3.0000", false}));
  EXPECT_EQ(remaining[99], (CostLayerText{"1", "101.0000", false}));
  EXPECT_EQ(result->summary.total_quantity, "102");
}

TEST(FifoQuoteAndPop, KeepsEveryListWithinTheCap) {
  std::vector<std::pair<std::string, std::string>> layers;
  // The quantities cycle through 1, 2, 3 and add up to 499, so the first three bases are covered
  // by the layers and 1000 exceeds them.
  for (int i = 0; i < 250; ++i) layers.emplace_back(std::to_string(1 + i % 3), std::to_string(i));
  for (const char* base : {"1", "150", "400", "1000"}) {
    const auto result = fifo_quote_and_pop(layers_json(layers), base, std::nullopt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_LE(result->quote.breakdown.size(), kMaxCostLayers) << base;
    EXPECT_LE(result->pop.remaining.size(), kMaxCostLayers) << base;
    EXPECT_LE(result->pop.consumed.size(), kMaxCostLayers) << base;
  }
}

TEST(CapCostLayers, MergesTheOldestAtTheirWeightedAverageWithoutTheFlag) {
  std::vector<CostLayer> layers;
  // The two oldest merge to 4 units at (1 × 1 + 3 × 2) / 4 = 1.75. Both are flagged as estimated,
  // yet the merged layer is not, while the next layer keeps its own flag.
  layers.push_back({1'000000, 1'0000, true});
  layers.push_back({3'000000, 2'0000, true});
  for (int i = 0; i < 99; ++i) layers.push_back({1'000000, 5'0000 + i, i % 2 == 0});
  const auto capped = cap_cost_layers(layers);
  ASSERT_TRUE(capped);
  ASSERT_EQ(capped->size(), kMaxCostLayers);
  EXPECT_EQ(capped->front().quantity, 4'000000);
  EXPECT_EQ(capped->front().unit_cost, 1'7500);
  EXPECT_FALSE(capped->front().estimated);
  EXPECT_TRUE((*capped)[1].estimated);
}

TEST(CapCostLayers, LeavesOutAMergedLayerWithoutQuantity) {
  // Two layers of quantity 0 merge to quantity 0, for which no weighted average exists. The result
  // drops them and holds 99 layers, one below the cap.
  std::vector<CostLayer> layers(2, CostLayer{0, 3'0000, false});
  for (int i = 0; i < 99; ++i) layers.push_back({1'000000, 5'0000 + i, false});
  const auto capped = cap_cost_layers(layers);
  ASSERT_TRUE(capped);
  ASSERT_EQ(capped->size(), 99u);
  EXPECT_EQ(capped->front().unit_cost, 5'0000);
}

TEST(CapCostLayers, FailsWhenTheMergedValueOverflows) {
  // Quantity times cost is at least 2^100 × 2^40 = 2^140, far beyond Int128, so the merge must
  // report failure instead of a wrapped cost.
  std::vector<CostLayer> layers(101, CostLayer{Int128{1} << 100, Int128{1} << 40, false});
  for (std::size_t i = 0; i < layers.size(); ++i) layers[i].unit_cost += static_cast<Int128>(i);
  EXPECT_FALSE(cap_cost_layers(layers));
}

TEST(JsonValueToText, WritesNumbersExactlyOrShortest) {
  const struct {
    const char* json;
    std::optional<std::string> expected;
  } cases[] = {
      {"5", "5"},
      {"-3", "-3"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"0.1", "0.1"},
      {"100.0", "100"},
      {"1e20", "1e+20"},
      {"2.5e-7", "2.5e-07"},
      {"-0.0", "-0"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"\"  12.5 \"", "12.5"},
      {"\"abc\"", "abc"},
      {"\"\"", std::nullopt},
      {"\" \\t \"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_value_to_text(nlohmann::json::parse(c.json)), c.expected) << c.json;
}

}  // namespace
}  // namespace kesto::core
