// Commands of the local search: each reads its arguments, resolves the
// database file and answers from the search indexes of the offline
// library (built on the read pool when the cache has none).

#include "commands/commands.hpp"
#include "commands/search_params.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/search/party_index.hpp"
#include "kesto/offline/search/product_index.hpp"
#include "kesto/offline/search/product_search.hpp"
#include "kesto/offline/search/search_cache.hpp"

namespace kesto::app::commands {

namespace {

namespace search = offline::search;

Result<std::filesystem::path> database_path(CommandContext& ctx, const std::string& name) {
  auto config = ctx.host.config_dir();
  if (!config) return std::unexpected(std::move(config.error()));
  return offline::db::resolve_database_path(*config, name);
}

CommandResult search_parties(CommandContext& ctx, const CommandArgs& args, search::PartyKind kind) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto query = args.string("query");
  if (!query) return std::unexpected(std::move(query.error()));
  auto limit = args.optional_unsigned_integer("limit");
  if (!limit) return std::unexpected(std::move(limit.error()));
  auto offset = args.optional_unsigned_integer("offset");
  if (!offset) return std::unexpected(std::move(offset.error()));
  auto include_inactive = args.optional_boolean("includeInactive");
  if (!include_inactive) return std::unexpected(std::move(include_inactive.error()));
  auto path = database_path(ctx, *name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto index = search::get_or_build_party_index(*path, kind);
  if (!index) return std::unexpected(std::move(index.error()));
  return search::search_parties(**index, kind, *query, include_inactive->value_or(true), *offset, *limit);
}

}  // namespace

CommandResult search_products(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto raw = args.value("params");
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto params = read_product_search_params(*raw);
  if (!params) return fail(args.invalid("params", params.error()));
  auto path = database_path(ctx, *name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto index = search::get_or_build_product_index(*path);
  if (!index) return std::unexpected(std::move(index.error()));
  return search::search_products(**index, *params);
}

CommandResult search_clients(CommandContext& ctx, const CommandArgs& args) {
  return search_parties(ctx, args, search::PartyKind::client);
}

CommandResult search_suppliers(CommandContext& ctx, const CommandArgs& args) {
  return search_parties(ctx, args, search::PartyKind::supplier);
}

CommandResult search_lookup_barcode(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto barcode = args.string("barcode");
  if (!barcode) return std::unexpected(std::move(barcode.error()));
  auto path = database_path(ctx, *name);
  if (!path) return std::unexpected(std::move(path.error()));
  // A blank code opens nothing and builds nothing.
  if (core::trim_unicode_white_space(*barcode).empty()) return nullptr;
  auto index = search::get_or_build_product_index(*path);
  if (!index) return std::unexpected(std::move(index.error()));
  return search::lookup_barcode(**index, *barcode);
}

CommandResult search_invalidate(CommandContext& ctx, const CommandArgs& args) {
  auto name = args.string("dbName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto table = args.optional_string("table");
  if (!table) return std::unexpected(std::move(table.error()));
  auto path = database_path(ctx, *name);
  if (!path) return std::unexpected(std::move(path.error()));
  search::invalidate_search_index(*path, *table ? std::optional<std::string_view>(**table) : std::nullopt);
  return nullptr;
}

}  // namespace kesto::app::commands
