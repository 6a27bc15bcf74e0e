#include "kesto/offline/search/search_cache.hpp"

#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "kesto/core/text.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/search/party_index.hpp"
#include "kesto/offline/search/product_index.hpp"

namespace kesto::offline::search {

namespace {

struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<SearchCache>> slots;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::once_flag listener_registered;

std::shared_ptr<SearchCache> find_slot(const std::string& key) {
  auto& r = registry();
  std::shared_lock lock(r.mutex);
  const auto found = r.slots.find(key);
  return found == r.slots.end() ? nullptr : found->second;
}

// Empties the index that a (lower-cased) table feeds; all three for a
// table that feeds none when `all_for_others`.
void empty_for_table(SearchCache& cache, std::string_view table, bool all_for_others) {
  // Taken out under the lock, released after it: the last reference may
  // free a whole index.
  std::shared_ptr<const ProductSearchIndex> products;
  std::shared_ptr<const PartySearchIndex> clients;
  std::shared_ptr<const PartySearchIndex> suppliers;
  const bool feeds_products = table == "products" || table == "product_units" || table == "products_category";
  const bool known = feeds_products || table == "clients" || table == "suppliers";
  std::lock_guard lock(cache.mutex);
  if (feeds_products || (!known && all_for_others)) products = std::move(cache.products.index);
  if (table == "clients" || (!known && all_for_others)) clients = std::move(cache.clients.index);
  if (table == "suppliers" || (!known && all_for_others)) suppliers = std::move(cache.suppliers.index);
}

void register_search_cache_listener() {
  db::register_table_change_listener(std::make_shared<const db::TableChangeListener>(
      [](const std::filesystem::path& database_key, const std::string& table, std::uint64_t) {
        on_search_table_changed(database_key, table);
      }));
}

}  // namespace

std::shared_ptr<SearchCache> get_search_cache(const std::filesystem::path& database_path) {
  std::call_once(listener_registered, register_search_cache_listener);
  const std::string key = db::database_registry_key(database_path).string();
  if (auto slot = find_slot(key)) return slot;
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  auto& slot = r.slots[key];
  if (!slot) slot = std::make_shared<SearchCache>();
  return slot;
}

void on_search_table_changed(const std::filesystem::path& database_key, std::string_view table) {
  if (auto slot = find_slot(database_key.string())) empty_for_table(*slot, table, false);
}

void invalidate_search_index(const std::filesystem::path& database_path, std::optional<std::string_view> table) {
  const std::string_view trimmed = table ? core::trim_unicode_white_space(*table) : std::string_view();
  if (trimmed.empty()) {
    for (std::string_view name : {"products", "product_units", "clients", "suppliers", "products_category"}) {
      db::bump_table_version(database_path, name);
    }
  } else {
    db::bump_table_version(database_path, trimmed);
  }
  auto cache = get_search_cache(database_path);
  // A blank table empties all three, as an unknown one does.
  empty_for_table(*cache, trimmed.empty() ? std::string_view() : std::string_view(db::ascii_lower(trimmed)), true);
}

}  // namespace kesto::offline::search
