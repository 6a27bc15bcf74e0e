#include "commands/search_params.hpp"

#include <initializer_list>
#include <limits>
#include <string_view>

#include "dispatch/json_mismatch.hpp"

namespace kesto::app::commands {

namespace {

using nlohmann::json;
using offline::search::ProductSearchParams;

// The value of a field given under one of its names (the first is the
// field's own), nullptr when absent; two names at once are refused.
Result<const json*> field(const json& params, std::initializer_list<std::string_view> names) {
  const json* found = nullptr;
  for (const auto name : names) {
    const auto it = params.find(name);
    if (it == params.end()) continue;
    if (found != nullptr) return fail("duplicate field `" + std::string(*names.begin()) + "`");
    found = &*it;
  }
  return found;
}

Result<std::optional<std::string>> optional_text(const json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) return fail(invalid_type(*value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<bool>> optional_flag(const json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) return fail(invalid_type(*value, "a boolean"));
  return value->get<bool>();
}

Result<std::optional<std::uint64_t>> optional_count(const json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    if (n < 0) return fail(invalid_value(*value, "u64"));
    return static_cast<std::uint64_t>(n);
  }
  return fail(invalid_type(*value, "u64"));
}

Result<std::int64_t> favorite_position(const json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fail(invalid_value(value, "i64"));
    return static_cast<std::int64_t>(n);
  }
  return fail(invalid_type(value, "i64"));
}

}  // namespace

Result<ProductSearchParams> read_product_search_params(const json& params) {
  if (!params.is_object()) return fail(invalid_type(params, "struct NativeProductSearchParams"));
  ProductSearchParams out;

  auto query = field(params, {"query"});
  if (!query) return std::unexpected(std::move(query.error()));
  if (*query != nullptr) {
    if (!(*query)->is_string()) return fail(invalid_type(**query, "a string"));
    out.query = (*query)->get<std::string>();
  }

  auto text_field = [&](std::initializer_list<std::string_view> names, std::optional<std::string>& into) -> Status {
    auto value = field(params, names);
    if (!value) return std::unexpected(std::move(value.error()));
    auto text = optional_text(*value);
    if (!text) return std::unexpected(std::move(text.error()));
    into = std::move(*text);
    return {};
  };
  if (auto done = text_field({"category_filter", "categoryFilter"}, out.category_filter); !done) return fail(done.error());

  auto ids = field(params, {"favorite_ids", "favoriteIds"});
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (*ids != nullptr && !(*ids)->is_null()) {
    if (!(*ids)->is_array()) return fail(invalid_type(**ids, "a sequence"));
    std::unordered_set<std::string> set;
    for (const auto& id : **ids) {
      if (!id.is_string()) return fail(invalid_type(id, "a string"));
      set.insert(id.get<std::string>());
    }
    out.favorite_ids = std::move(set);
  }

  auto order = field(params, {"favorite_order", "favoriteOrder"});
  if (!order) return std::unexpected(std::move(order.error()));
  if (*order != nullptr && !(*order)->is_null()) {
    if (!(*order)->is_object()) return fail(invalid_type(**order, "a map"));
    std::unordered_map<std::string, std::int64_t> positions;
    for (const auto& [id, value] : (*order)->items()) {
      auto position = favorite_position(value);
      if (!position) return std::unexpected(std::move(position.error()));
      positions[id] = *position;
    }
    out.favorite_order = std::move(positions);
  }

  if (auto done = text_field({"sort_order", "sortOrder"}, out.sort_order); !done) return fail(done.error());

  auto flag_field = [&](std::initializer_list<std::string_view> names, bool& into) -> Status {
    auto value = field(params, names);
    if (!value) return std::unexpected(std::move(value.error()));
    auto flag = optional_flag(*value);
    if (!flag) return std::unexpected(std::move(flag.error()));
    if (*flag) into = **flag;
    return {};
  };
  if (auto done = flag_field({"only_pos_visible", "onlyPosVisible", "pos_visible_only", "posVisibleOnly"},
                             out.only_pos_visible);
      !done) {
    return fail(done.error());
  }
  if (auto done = flag_field({"include_inactive", "includeInactive"}, out.include_inactive); !done) {
    return fail(done.error());
  }

  for (auto [name, into] : {std::pair{"limit", &out.limit}, std::pair{"offset", &out.offset}}) {
    auto value = field(params, {name});
    if (!value) return std::unexpected(std::move(value.error()));
    auto count = optional_count(*value);
    if (!count) return std::unexpected(std::move(count.error()));
    *into = *count;
  }
  return out;
}

}  // namespace kesto::app::commands
