/*
 * Prices a withdrawal from cost layers, oldest first, and works out which layers are left. Layers
 * come in as JSON or decimal texts, are reckoned as scaled integers (quantity at 6 places, unit
 * cost at 4) and go out as texts again. fifo_quote_and_pop runs the whole path: read the layers,
 * quote the cost, pop the quantity, summarise the rest. Quote and pop each parse the same raw
 * texts, so both work on the same cleaned and capped layers. An empty optional from these
 * calculations stands for an unreadable quantity or an overflow, and becomes an error text there.
 */
#include "kesto/core/fifo.hpp"

#include <algorithm>
#include <charconv>

#include "kesto/core/text.hpp"

namespace kesto::core {
namespace {

constexpr unsigned kQuantityScale = 6;
constexpr unsigned kCostScale = 4;
constexpr unsigned kRawScale = 12;  // layer quantities and the fallback cost as read
constexpr Int128 kTenPow6 = 1000000;
// Takes scale 12 to scale 4, as 10^6 takes scale 12 to 6 and scale 10 to 4.
constexpr Int128 kTenPow8 = 100000000;

// The flag counts as well as the cost, so an estimated layer never merges into one that is not,
// even at the same price.
bool same_kind(const CostLayer& a, ScaledDecimal unit_cost, bool estimated) {
  return a.unit_cost == unit_cost && a.estimated == estimated;
}

// Σ quantity × unit cost (scale 10); none on overflow.
std::optional<Int128> total_value(std::span<const CostLayer> layers) {
  Int128 total = 0;
  for (const CostLayer& layer : layers) {
    // Scale 6 times scale 4 gives scale 10: 2 units at 1.5000 add 2000000 × 15000 = 30000000000,
    // which stands for 3.
    const auto sum = checked_mul(layer.quantity, layer.unit_cost).and_then([&](Int128 v) { return checked_add(total, v); });
    if (!sum) return std::nullopt;
    total = *sum;
  }
  return total;
}

// The quote of nothing: no costs, no slices.
FifoQuote empty_quote() { return {}; }

std::string json_error_text(const nlohmann::json::exception& error) {
  // Drop the library's "[json.exception.parse_error.101] " tag; the rest
  // names the position and the cause. The excerpt it quotes may end inside a
  // multi-byte character.
  std::string_view message = error.what();
  if (const auto tag_end = message.find("] "); message.starts_with("[json.exception.") && tag_end != message.npos) {
    message.remove_prefix(tag_end + 2);
  }
  return to_valid_utf8(message);
}

// The layers of the JSON text as raw texts, or the error text.
Result<std::vector<CostLayerText>> read_raw_layers(std::string_view layers_json) {
  const std::string_view text = trim_unicode_white_space(layers_json);
  std::vector<CostLayerText> raw;
  // Blank text and null mean no layers rather than an error.
  if (text.empty() || text == "null") return raw;
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    // Not only syntax errors: a number beyond the range of a double
    // ("1e400") is refused while reading, as out_of_range.
    return fail("invalid cost layers JSON: " + json_error_text(error));
  }
  if (parsed.is_null()) return raw;
  if (!parsed.is_array()) return fail("cost layers JSON must be an array");
  for (const auto& element : parsed) {
    if (!element.is_object()) continue;
    // A missing key, a blank string or a value that is neither number nor string reads as "0". For
    // "q" that makes parse_cost_layers drop the layer; for "c" it leaves a layer that costs
    // nothing.
    const auto text_of = [&](const char* key) {
      const auto found = element.find(key);
      return found == element.end() ? std::string("0") : json_value_to_text(*found).value_or("0");
    };
    const auto flag = element.find("est");
    // The type is checked before get<bool>, which throws on anything but a boolean; "est": 1
    // therefore counts as not estimated.
    raw.push_back({text_of("q"), text_of("c"), flag != element.end() && flag->is_boolean() && flag->get<bool>()});
  }
  return raw;
}

nlohmann::ordered_json layers_to_json(std::span<const CostLayerText> layers) {
  auto out = nlohmann::ordered_json::array();
  for (const CostLayerText& layer : layers) {
    nlohmann::ordered_json item = {{"q", layer.quantity}, {"c", layer.unit_cost}};
    // Written only when true; read_raw_layers takes a missing key as false.
    if (layer.estimated) item["est"] = true;
    out.push_back(std::move(item));
  }
  return out;
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<std::string> json_value_to_text(const nlohmann::json& value) {
  // Tested first because is_number_integer also holds for unsigned values, and those above the
  // signed 64-bit maximum would come out wrong as std::int64_t.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    char buffer[32];
    // Gives the shortest text that reads back as the same double, so 0.1 stays "0.1". It may have
    // an exponent, which parse_decimal accepts.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>()).ptr;
    return std::string(buffer, end);
  }
  if (value.is_string()) {
    const std::string_view text = trim_unicode_white_space(value.get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return std::string(text);
  }
  return std::nullopt;
}

// Reads quantities at 12 places and rounds them to 6, half away from zero: "1.0000005" is read as
// 1000000500000 and becomes 1000001, or 1.000001. Bad layers are skipped, while an overflow in
// merging, rounding or capping fails the whole call.
std::optional<std::vector<CostLayer>> parse_cost_layers(std::span<const CostLayerText> raw) {
  std::vector<CostLayer> layers;
  for (const CostLayerText& text : raw) {
    const auto quantity = parse_decimal(text.quantity, kRawScale);
    const auto unit_cost = parse_decimal(text.unit_cost, kCostScale);
    if (!quantity || !unit_cost || *quantity <= 0 || *unit_cost < 0) continue;
    // Only neighbours merge, because joining layers across a different one would change the order
    // in which they are used up.
    if (!layers.empty() && same_kind(layers.back(), *unit_cost, text.estimated)) {
      // Add at the reading scale, so that the sum is rounded once.
      const auto merged = checked_mul(layers.back().quantity, kTenPow6)
                              .and_then([&](Int128 v) { return checked_add(v, *quantity); })
                              .and_then([](Int128 v) { return div_round_half_away(v, kTenPow6); });
      if (!merged) return std::nullopt;
      layers.back().quantity = *merged;
    } else {
      // A tiny quantity may round to 0 here; it is dropped by later cleaning.
      const auto rounded = div_round_half_away(*quantity, kTenPow6);
      if (!rounded) return std::nullopt;
      layers.push_back({*rounded, *unit_cost, text.estimated});
    }
  }
  return cap_cost_layers(std::move(layers));
}

// Cleans layers already in scaled form: drops empty ones and negative costs, joins equal
// neighbours and applies the cap. The quote and the pop pass their slices through here, so those
// may hold zero quantities or repeated costs until then.
std::optional<std::vector<CostLayer>> merge_cost_layers(std::span<const CostLayer> layers) {
  std::vector<CostLayer> kept;
  for (const CostLayer& layer : layers) {
    if (layer.quantity <= 0 || layer.unit_cost < 0) continue;
    if (!kept.empty() && same_kind(kept.back(), layer.unit_cost, layer.estimated)) {
      const auto sum = checked_add(kept.back().quantity, layer.quantity);
      if (!sum) return std::nullopt;
      kept.back().quantity = *sum;
    } else {
      kept.push_back(layer);
    }
  }
  return cap_cost_layers(std::move(kept));
}

// Keeps the newest kMaxCostLayers - 1 layers and folds all older ones into a single layer at their
// weighted average cost. Folding 2 at 1.0000 and 1 at 4.0000 gives value 60000000000 over quantity
// 3000000, so 20000: 3 at 2.0000. The total quantity is preserved, but the average is rounded to 4
// places.
std::optional<std::vector<CostLayer>> cap_cost_layers(std::vector<CostLayer> layers) {
  if (layers.size() <= kMaxCostLayers) return layers;
  const auto oldest = std::span<const CostLayer>(layers).first(layers.size() - (kMaxCostLayers - 1));
  Int128 quantity = 0;
  for (const CostLayer& layer : oldest) {
    const auto sum = checked_add(quantity, layer.quantity);
    if (!sum) return std::nullopt;
    quantity = *sum;
  }
  const auto value = total_value(oldest);  // scale 10
  if (!value) return std::nullopt;
  std::vector<CostLayer> capped;
  capped.reserve(kMaxCostLayers);
  // Layers rounded down to zero can make up the whole fold; then there is nothing to average and
  // no divisor, so no folded layer is added.
  if (quantity > 0) {
    // scale 10 / scale 6 = scale 4
    const auto unit_cost = *value == 0 ? std::optional<Int128>(0) : div_round_half_away(*value, quantity);
    if (!unit_cost) return std::nullopt;
    // The folded layer is marked as not estimated, whatever the flags of its parts.
    capped.push_back({quantity, *unit_cost, false});
  }
  capped.insert(capped.end(), layers.end() - (kMaxCostLayers - 1), layers.end());
  return capped;
}

std::optional<FifoQuote> fifo_quote_for_qty(std::span<const CostLayerText> raw, std::string_view base_quantity,
                                            std::optional<std::string_view> fallback_unit_cost) {
  const auto quantity = parse_decimal(base_quantity, kQuantityScale);
  if (!quantity) return std::nullopt;
  // Nothing to price is a valid result without costs, unlike an unreadable quantity, which fails.
  if (*quantity <= 0) return empty_quote();
  const auto layers = parse_cost_layers(raw);
  if (!layers) return std::nullopt;

  Int128 rest = *quantity;
  std::vector<CostLayer> slices;
  for (const CostLayer& layer : *layers) {
    if (rest <= 0) break;
    const Int128 taken = std::min(layer.quantity, rest);
    slices.push_back({taken, layer.unit_cost, false});
    rest -= taken;
  }
  // Neighbouring layers that differed only in their flag now share a cost and a cleared flag, so
  // they become one slice.
  auto breakdown = merge_cost_layers(slices);
  if (!breakdown) return std::nullopt;

  bool used_fallback = false;
  if (rest > 0) {
    // The layers do not cover the quantity: cost the rest at the newest
    // layer's cost, or without layers at the fallback cost.
    if (!layers->empty()) {
      // Only the fallback branch marks its slice as estimated and sets used_fallback; extending a
      // known layer's cost does neither.
      breakdown->push_back({rest, layers->back().unit_cost, false});
    } else {
      const auto fallback =
          fallback_unit_cost ? parse_decimal(*fallback_unit_cost, kRawScale) : std::optional<ScaledDecimal>();
      // The sign is tested before rounding to 4 places, so a fallback of 0.00001 is accepted and
      // then costs 0.0000. A missing, unreadable or non-positive one gives the empty quote, not an
      // error.
      if (!fallback || *fallback <= 0) return empty_quote();
      const auto unit_cost = div_round_half_away(*fallback, kTenPow8);
      if (!unit_cost) return std::nullopt;
      breakdown->push_back({rest, *unit_cost, true});
      used_fallback = true;
    }
    // The rest often has the cost of the last slice: asking 5 of a single layer of 2 gives slices
    // of 2 and 3, joined here into one of 5.
    breakdown = merge_cost_layers(*breakdown);
    if (!breakdown) return std::nullopt;
  }

  const auto total = total_value(*breakdown);  // scale 10
  if (!total) return std::nullopt;
  FifoQuote quote;
  quote.used_fallback = used_fallback;
  quote.breakdown = cost_layers_to_strings(*breakdown);
  if (*total == 0) {
    quote.unit_cost = decimal_to_string(0, kCostScale);
    quote.total_cost = decimal_to_string(0, kCostScale);
    return quote;
  }
  // The slices add up to the full quantity, so this is the average per unit. Taking 3 from 2 at
  // 1.0000 and 5 at 2.5000 totals 45000000000; over 3000000 that is 15000, or 1.5000, and the
  // total cost is 4.5000.
  const auto unit_cost = div_round_half_away(*total, *quantity);  // scale 10 / scale 6
  const auto total_cost = div_round_half_away(*total, kTenPow6);
  if (!unit_cost || !total_cost) return std::nullopt;
  quote.unit_cost = decimal_to_string(*unit_cost, kCostScale);
  quote.total_cost = decimal_to_string(*total_cost, kCostScale);
  return quote;
}

std::optional<FifoPop> pop_layers_fifo(std::span<const CostLayerText> raw, std::string_view base_quantity) {
  const auto quantity = parse_decimal(base_quantity, kQuantityScale);
  if (!quantity) return std::nullopt;
  const auto layers = parse_cost_layers(raw);
  if (!layers) return std::nullopt;

  // A negative quantity takes nothing: the layers stay and the shortfall is "0".
  Int128 rest = std::max<Int128>(*quantity, 0);
  std::vector<CostLayer> remaining;
  std::vector<CostLayer> consumed;
  for (const CostLayer& layer : *layers) {
    if (rest <= 0) {
      remaining.push_back(layer);
      continue;
    }
    // A touched layer loses its estimated flag, also in what is left of it.
    const Int128 taken = std::min(layer.quantity, rest);
    consumed.push_back({taken, layer.unit_cost, false});
    rest -= taken;
    if (layer.quantity > taken) remaining.push_back({layer.quantity - taken, layer.unit_cost, false});
  }
  // A part-used layer has lost its flag and may now equal the next one. Taking 2 from an estimated
  // 5 followed by 3 at the same cost leaves 3 and 3, merged into 6.
  const auto cleaned_remaining = merge_cost_layers(remaining);
  const auto cleaned_consumed = merge_cost_layers(consumed);
  if (!cleaned_remaining || !cleaned_consumed) return std::nullopt;
  // What the layers could not cover is reported as the shortfall; it is not an error.
  return FifoPop{cost_layers_to_strings(*cleaned_remaining), cost_layers_to_strings(*cleaned_consumed),
                 decimal6_to_trimmed_string(rest)};
}

std::optional<LayersSummary> layers_summary_raw(std::span<const CostLayerText> layers) {
  Int128 quantity = 0;
  Int128 value = 0;  // scale 12
  for (const CostLayerText& layer : layers) {
    const auto q = parse_decimal(layer.quantity, kQuantityScale);
    // Costs are read at 6 places here, not 4, so each product has scale 12.
    const auto c = parse_decimal(layer.unit_cost, kQuantityScale);
    if (!q || !c || *q <= 0) continue;
    const auto q_sum = checked_add(quantity, *q);
    const auto v_sum = checked_mul(*q, *c).and_then([&](Int128 v) { return checked_add(value, v); });
    if (!q_sum || !v_sum) return std::nullopt;
    quantity = *q_sum;
    value = *v_sum;
  }
  if (quantity <= 0) return LayersSummary{"0", "0.0000", "0.0000"};
  std::string average = decimal_to_string(0, kCostScale);
  if (value != 0) {
    // scale 12 / scale 8 = scale 4
    const auto cost = checked_mul(quantity, 100).and_then([&](Int128 divisor) { return div_round_half_away(value, divisor); });
    if (!cost) return std::nullopt;
    average = decimal_to_string(*cost, kCostScale);
  }
  return LayersSummary{decimal6_to_trimmed_string(quantity), decimal_to_string(value, 12), std::move(average)};
}

// The texts keep every stored place, so layers_summary_raw can read popped layers back without
// loss.
std::vector<CostLayerText> cost_layers_to_strings(std::span<const CostLayer> layers) {
  std::vector<CostLayerText> texts;
  texts.reserve(layers.size());
  for (const CostLayer& layer : layers) {
    texts.push_back({decimal6_to_trimmed_string(layer.quantity), decimal_to_string(layer.unit_cost, kCostScale),
                     layer.estimated});
  }
  return texts;
}

Result<FifoQuoteResult> fifo_quote_and_pop(std::string_view layers_json, std::string_view base_quantity,
                                           std::optional<std::string_view> fallback_unit_cost) {
  const auto raw = read_raw_layers(layers_json);
  if (!raw) return fail(raw.error());
  const std::string_view quantity = trim_unicode_white_space(base_quantity);
  if (quantity.empty()) return fail("base_qty must not be empty");
  if (fallback_unit_cost) {
    fallback_unit_cost = trim_unicode_white_space(*fallback_unit_cost);
    // A blank fallback counts as none given, whereas a blank quantity is refused.
    if (fallback_unit_cost->empty()) fallback_unit_cost.reset();
  }

  auto quote = fifo_quote_for_qty(*raw, quantity, fallback_unit_cost);
  if (!quote) return fail("invalid decimal value or overflow in fifo_quote_for_qty: " + std::string(base_quantity));
  auto pop = pop_layers_fifo(*raw, quantity);
  if (!pop) return fail("invalid decimal value or overflow in pop_layers_fifo: " + std::string(base_quantity));
  auto summary = layers_summary_raw(pop->remaining);
  if (!summary) return fail("overflow in layers_summary_raw");
  return FifoQuoteResult{std::move(*quote), std::move(*pop), std::move(*summary)};
}

// The ordered object keeps the keys in the order they are set here. Amounts stay strings so that
// no decimal passes through a double, and costs absent from an empty quote become null.
nlohmann::ordered_json write_fifo_quote_result(const FifoQuoteResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["unit_cost"] = optional_text(result.quote.unit_cost);
  out["total_cost"] = optional_text(result.quote.total_cost);
  out["breakdown"] = layers_to_json(result.quote.breakdown);
  out["remaining_layers"] = layers_to_json(result.pop.remaining);
  out["consumed_layers"] = layers_to_json(result.pop.consumed);
  out["shortfall"] = result.pop.shortfall;
  out["used_fallback"] = result.quote.used_fallback;
  out["remaining_total_qty"] = result.summary.total_quantity;
  out["remaining_total_value"] = result.summary.total_value;
  out["remaining_avg_cost"] = result.summary.average_cost;
  return out;
}

}  // namespace kesto::core
