#pragma once
// Reading the `params` record of search_products (NativeProductSearchParams):
// snake_case keys with their camelCase forms, a field under two of its
// names refused, every value checked for its JSON type. The error is the
// cause that follows "invalid args `params` for command ...".

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/search/product_search.hpp"

namespace kesto::app::commands {

Result<offline::search::ProductSearchParams> read_product_search_params(const nlohmann::json& params);

}  // namespace kesto::app::commands
