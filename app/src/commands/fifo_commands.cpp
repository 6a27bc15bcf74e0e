// The FIFO cost-layer command: quote, pop and summary of a product's layers
// in one call (run inline: it is pure and bounded at 100 layers).

#include "commands/commands.hpp"

#include "kesto/core/fifo.hpp"

namespace kesto::app::commands {

CommandResult native_fifo_quote_and_pop(CommandContext&, const CommandArgs& args) {
  const auto layers = args.string("layersJson");
  if (!layers) return fail(layers.error());
  const auto base_quantity = args.string("baseQty");
  if (!base_quantity) return fail(base_quantity.error());
  const auto fallback_unit_cost = args.optional_string("fallbackUnitCost");
  if (!fallback_unit_cost) return fail(fallback_unit_cost.error());

  const auto result = core::fifo_quote_and_pop(*layers, *base_quantity, *fallback_unit_cost);
  if (!result) return fail(result.error());
  return core::write_fifo_quote_result(*result);
}

}  // namespace kesto::app::commands
