#pragma once
// FIFO cost layers: a product's stock as a list of layers, oldest first, each
// a quantity received at one unit cost. Selling consumes the oldest layers
// first. One call quotes the cost of a quantity, pops it from the layers and
// sums up what remains. Quantities are ScaledDecimal at scale 6, unit costs
// at scale 4; every list is capped at kMaxCostLayers by merging the oldest.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/decimal.hpp"
#include "kesto/core/result.hpp"

namespace kesto::core {

inline constexpr std::size_t kMaxCostLayers = 100;

struct CostLayer {
  ScaledDecimal quantity = 0;   // scale 6
  ScaledDecimal unit_cost = 0;  // scale 4
  bool estimated = false;
};

// A layer as text, as it comes from JSON (any decimal text) and as it is
// written back (quantity trimmed, cost with 4 decimals).
struct CostLayerText {
  std::string quantity;
  std::string unit_cost;
  bool estimated = false;

  friend bool operator==(const CostLayerText&, const CostLayerText&) = default;
};

struct FifoQuote {
  std::optional<std::string> unit_cost;   // 4 decimals; absent for no quote
  std::optional<std::string> total_cost;  // 4 decimals; absent for no quote
  std::vector<CostLayerText> breakdown;
  bool used_fallback = false;
};

struct FifoPop {
  std::vector<CostLayerText> remaining;
  std::vector<CostLayerText> consumed;
  std::string shortfall;  // trimmed, "0" when the layers cover the quantity
};

struct LayersSummary {
  std::string total_quantity;  // trimmed 6-decimal text
  std::string total_value;     // 12 decimals
  std::string average_cost;    // 4 decimals
};

struct FifoQuoteResult {
  FifoQuote quote;
  FifoPop pop;
  LayersSummary summary;
};

// A JSON number as its decimal text (integers exactly, other numbers in the
// shortest text that reads back to them) or a JSON string trimmed; none for
// an empty string and for anything else.
std::optional<std::string> json_value_to_text(const nlohmann::json& value);

// Reads layers from texts: quantity at scale 12 rounded to 6, cost at 4.
// Unreadable layers, quantities of 0 or less and negative costs are skipped;
// a layer with the cost and flag of the one before is merged into it.
// None on overflow.
std::optional<std::vector<CostLayer>> parse_cost_layers(std::span<const CostLayerText> raw);

// Drops empty layers, merges neighbours of equal cost and flag, caps.
// None on overflow.
std::optional<std::vector<CostLayer>> merge_cost_layers(std::span<const CostLayer> layers);

// At most kMaxCostLayers layers: all but the newest 99 are merged into one at
// their weighted average cost, without the estimated flag. None on overflow.
std::optional<std::vector<CostLayer>> cap_cost_layers(std::vector<CostLayer> layers);

// The cost of `base_quantity` taken oldest first; a shortfall is costed at
// the newest layer's cost, or without layers at `fallback_unit_cost`. None
// when the quantity does not read or on overflow.
std::optional<FifoQuote> fifo_quote_for_qty(std::span<const CostLayerText> raw, std::string_view base_quantity,
                                            std::optional<std::string_view> fallback_unit_cost);

// The layers left and the slices consumed after taking `base_quantity`
// oldest first. None when the quantity does not read or on overflow.
std::optional<FifoPop> pop_layers_fifo(std::span<const CostLayerText> raw, std::string_view base_quantity);

// Total quantity, total value and average cost of layers given as texts.
// None on overflow.
std::optional<LayersSummary> layers_summary_raw(std::span<const CostLayerText> layers);

std::vector<CostLayerText> cost_layers_to_strings(std::span<const CostLayer> layers);

// Quote, pop and summary in one call, from the layers as a JSON text (an
// array of {"q", "c", "est"}; empty or null for none), the base quantity and
// an optional fallback unit cost. Fails with the error text for the caller.
Result<FifoQuoteResult> fifo_quote_and_pop(std::string_view layers_json, std::string_view base_quantity,
                                           std::optional<std::string_view> fallback_unit_cost);

// The result as JSON with its keys in their fixed order.
nlohmann::ordered_json write_fifo_quote_result(const FifoQuoteResult& result);

}  // namespace kesto::core
