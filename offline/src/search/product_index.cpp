/*
 * Builds the product search index from three tables: products, their units and their categories.
 * The rows are collected first, then ProductIndexBuilder adds one product at a time, and each
 * product's position in the entry list is the number by which the code, word and category tables
 * refer to it. Texts that repeat, such as name words and unit names, are stored once and shared.
 * An entry's own lists are slices of shared vectors, so the order in which values are appended
 * matters. The lists of scale codes and SKUs are sorted once all products are in.
 */
#include "kesto/offline/search/product_index.hpp"

#include <algorithm>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/search/row_readers.hpp"
#include "kesto/offline/search/search_cache.hpp"

namespace kesto::offline::search {

namespace {

using nlohmann::json;

// The cast is needed because char may be signed, in which case bytes from 0x80 up would be
// negative and pass the comparison.
bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string text_of(const json& row, std::string_view key) { return json_value_as_text(row_value(row, key)); }

// The members of a product row that the index reads, found in one walk
// over the row's members (which are kept in key order) rather than by one
// look-up each; nullptr for a missing member.
struct ProductFields {
  const json* additional_barcodes = nullptr;
  const json* barcode = nullptr;
  const json* category = nullptr;
  const json* category_name = nullptr;
  const json* id = nullptr;
  const json* is_active = nullptr;
  const json* is_pos_visible = nullptr;
  const json* is_weighted = nullptr;
  const json* product_name = nullptr;
  const json* product_type = nullptr;
  const json* sale_price = nullptr;
  const json* scale_item_code = nullptr;
  const json* sku = nullptr;
  const json* stock_quantity = nullptr;

  // Walks two sorted lists side by side. For a row whose first key is "barcode", the inner loop
  // steps past "additional_barcodes", which stays nullptr, and then barcode is set. The pointers
  // refer into the row and hold only while it lives. A row that is not an object leaves them all
  // null.
  explicit ProductFields(const json& row) {
    // In byte order of the names, as the row's members are.
    static constexpr std::array<std::pair<std::string_view, const json* ProductFields::*>, 14> wanted = {{
        {"additional_barcodes", &ProductFields::additional_barcodes},
        {"barcode", &ProductFields::barcode},
        {"category", &ProductFields::category},
        {"category_name", &ProductFields::category_name},
        {"id", &ProductFields::id},
        {"is_active", &ProductFields::is_active},
        {"is_pos_visible", &ProductFields::is_pos_visible},
        {"is_weighted", &ProductFields::is_weighted},
        {"product_name", &ProductFields::product_name},
        {"product_type", &ProductFields::product_type},
        {"sale_price", &ProductFields::sale_price},
        {"scale_item_code", &ProductFields::scale_item_code},
        {"sku", &ProductFields::sku},
        {"stock_quantity", &ProductFields::stock_quantity},
    }};
    if (!row.is_object()) return;
    std::size_t next = 0;
    for (auto it = row.begin(); it != row.end() && next < wanted.size(); ++it) {
      const std::string_view key = it.key();
      while (next < wanted.size() && wanted[next].first < key) ++next;
      if (next < wanted.size() && wanted[next].first == key) this->*wanted[next++].second = &*it;
    }
  }
};


// Builds the index entry by entry, with the look-up maps that only the
// build needs.
class ProductIndexBuilder {
 public:
  ProductIndexBuilder(ProductSearchIndex& index, std::size_t products) : index_(index) {
    // One code per product is an estimate; the maps grow when products have more.
    index_.codes.reserve(products);
    index_.stripped_codes.reserve(products);
    index_.stripped_code_entries.reserve(products);
  }

  // Takes over the row and moves the product's units out of rows. The entry is completed locally
  // and appended at the end, since its slices and masks depend on values pushed along the way.
  void add(json row, ProductRows& rows) {
    // Equals the position the entry will get, because nothing else is appended to entries before
    // the push_back below.
    const auto p = static_cast<std::uint32_t>(index_.entries.size());
    ProductSearchEntry entry;
    const ProductFields fields(row);
    entry.id = json_value_as_text(fields.id);
    entry.product_name = json_value_as_text(fields.product_name);
    entry.category = json_value_as_text(fields.category);
    std::string category_name = json_value_as_text(fields.category_name);
    // The row's own category_name wins; the table is asked only when that is empty. A row with
    // category "7" and no name gets "Drinks" if the table maps 7 to it.
    if (category_name.empty() && !rows.category_names.empty()) {
      if (const auto found = rows.category_names.find(entry.category); found != rows.category_names.end()) {
        category_name = found->second;
      }
    }
    entry.product_type = json_value_as_text(fields.product_type);
    // Either the flag or the product type is enough to make a product weighted.
    entry.is_weighted = json_value_as_bool(fields.is_weighted, false) || entry.product_type == "weighted";
    entry.is_active = json_value_as_bool(fields.is_active, true);
    entry.is_pos_visible = json_value_as_bool(fields.is_pos_visible, true);
    entry.in_stock = json_value_as_f64(fields.stock_quantity) > 0;
    entry.sale_price = json_value_as_f64(fields.sale_price);
    // Stored codes go through code_text just as the query does in parse_product_query, so both
    // sides are compared in the same form.
    entry.barcode = code_text(json_value_as_text(fields.barcode));
    // Start of this product's slice of entry_codes: additional barcodes first, unit barcodes after
    // them. With start 10, two additional and three unit barcodes, the slots are 10 to 11 and 12
    // to 14. Nothing else may be pushed in between.
    entry.codes_begin = static_cast<std::uint32_t>(index_.entry_codes.size());
    for (const auto& code : parse_additional_barcodes(fields.additional_barcodes)) {
      index_.entry_codes.push_back(code_text(code));
    }
    entry.additional_barcode_count = static_cast<std::uint32_t>(index_.entry_codes.size() - entry.codes_begin);
    entry.scale_item_code = code_text(json_value_as_text(fields.scale_item_code));
    entry.sku = code_text(json_value_as_text(fields.sku));
    // Tells whether the member exists, even if null or empty. In that case the mapped name is used
    // for searching but is not written into the row.
    const bool has_category_name = fields.category_name != nullptr;

    register_code(entry.barcode, {p, no_position, CodeKind::barcode});
    // The range views entry_codes, which register_code does not touch; pushing a code inside this
    // loop could invalidate it.
    for (const auto& code : index_.additional_barcodes_of(entry)) {
      register_code(code, {p, no_position, CodeKind::additional_barcode});
    }
    entry.unit_names_begin = static_cast<std::uint32_t>(index_.unit_name_keys.size());
    json unit_rows = json::array();
    if (std::vector<json> units = take_units(entry.id, rows); !units.empty()) {
      // Counts all units, also those without a barcode or name, so that it matches the unit's
      // position in entry.units.
      std::uint32_t u = 0;
      for (auto& unit : units) {
        std::string unit_barcode = code_text(text_of(unit, "barcode"));
        if (!unit_barcode.empty()) {
          // Registered before the next line moves the text away.
          register_code(unit_barcode, {p, u, CodeKind::unit_barcode});
          index_.entry_codes.push_back(std::move(unit_barcode));
          ++entry.unit_barcode_count;
        }
        const std::string unit_name = text_of(unit, "unit_name");
        if (!unit_name.empty()) index_.unit_name_keys.push_back({p, distinct_unit_name(unit_name)});
        // Packed before the unit is moved into the array that goes into the product row.
        entry.units.push_back(pack_row(unit));
        unit_rows.push_back(std::move(unit));
        ++u;
      }
    }
    entry.unit_names_end = static_cast<std::uint32_t>(index_.unit_name_keys.size());
    register_code(entry.scale_item_code, {p, no_position, CodeKind::scale_item_code});

    // The additions come before pack_row, so the packed row that is stored includes the category
    // name and the units.
    if (row.is_object()) {
      if (!category_name.empty() && !has_category_name) row["category_name"] = category_name;
      if (!unit_rows.empty()) row["units"] = std::move(unit_rows);
    }
    entry.row = pack_row(row);

    entry.name_key = name_key(entry.product_name, p);
    if (!category_name.empty()) entry.category_index = category(category_name, p);

    // Made only now that all codes of this product are in place, since a push could reallocate the
    // vector under the span.
    const std::span<const std::string> entry_codes(index_.entry_codes.data() + entry.codes_begin,
                                                   entry.additional_barcode_count + entry.unit_barcode_count);
    // Lets score_product skip all code rules when the query has a non-ASCII byte and the codes
    // have none.
    entry.codes_all_ascii = is_ascii(entry.barcode) && is_ascii(entry.scale_item_code) && is_ascii(entry.sku) &&
                            std::ranges::all_of(entry_codes, is_ascii);
    // Covers the main, additional and unit barcodes but not the scale code or SKU, which
    // score_codes therefore tests apart from the mask.
    entry.barcodes_mask = byte_mask(entry.barcode);
    for (const auto& code : entry_codes) entry.barcodes_mask |= byte_mask(code);
    if (!entry.codes_all_ascii) index_.has_non_ascii_code = true;
    add_to_code_scan(entry, p);
    const bool took_units = !entry.units.empty();
    index_.entries.push_back(std::move(entry));
    // Must follow the push_back: the map's key is a view, and it has to look at the id inside the
    // index, not at the local entry. emplace keeps the first product of an id.
    if (took_units) units_taken_by_.emplace(index_.entries.back().id, p);
  }

  void finish() {
    // Orders by code, then by product position. add only appends, so this has to follow the last
    // product.
    std::ranges::sort(index_.scale_codes_sorted);
    std::ranges::sort(index_.skus_sorted);
  }

 private:
  // The unit rows of a product id, moved out of the rows. Another product
  // of the same id (a table without a key can hold one) gets them back from
  // the packed units of the first.
  std::vector<json> take_units(const std::string& id, ProductRows& rows) {
    // Moving the vector out leaves an empty one in the map, so a later product with the same id
    // fails the empty() test and goes on to the packed copies.
    if (const auto found = rows.units.find(id); found != rows.units.end() && !found->second.empty()) {
      return std::move(found->second);
    }
    std::vector<json> units;
    if (const auto taken = units_taken_by_.find(id); taken != units_taken_by_.end()) {
      for (const auto& packed : index_.entries[taken->second].units) units.push_back(json::from_msgpack(packed));
    }
    return units;
  }

  // A code is entered twice, as written and without leading zeros: "00123" goes into codes as is
  // and into stripped_codes as "123". If nothing is left after stripping, only the first is done.
  void register_code(const std::string& code, CodeTarget target) {
    if (code.empty()) return;
    index_product_code(index_.codes, code, target);
    const std::string_view stripped = strip_leading_zeros(code);
    if (!stripped.empty()) index_product_code(index_.stripped_codes, std::string(stripped), target);
  }

  // The name's key, its words entered into the vocabulary (each word's
  // SearchTermKey is built once, for its first appearance).
  NameKey name_key(std::string_view product_name, std::uint32_t p) {
    NameKey key;
    key.normalized = core::normalize_search_text(product_name);
    // A name that normalizes to nothing keeps the default key, with no words and an empty mask.
    if (key.normalized.empty()) return key;
    key.head = text_head(key.normalized);
    key.terms_begin = static_cast<std::uint32_t>(index_.name_terms.size());
    for_each_word(key.normalized, [&](std::string_view word) {
      // The compact form is the words joined without spaces. Repeated words are kept in
      // name_terms, so a name "a b a" has three items there but adds at most two terms to the
      // vocabulary.
      key.compact += word;
      index_.name_terms.push_back(term(word, p));
    });
    key.term_count = static_cast<std::uint32_t>(index_.name_terms.size() - key.terms_begin);
    const std::u32string chars = core::decode_utf8(key.normalized);
    key.char_count = static_cast<std::uint32_t>(chars.size());
    for (char32_t c : chars) {
      // Sets one of 64 bits per character: 'a' is 97, and 97 & 63 is 33. Characters that share a
      // bit can cause a needless comparison but not a missed match. Spaces are left out so that
      // the mask serves the compact form too.
      if (c != U' ') key.mask |= std::uint64_t{1} << (c & 63);
    }
    return key;
  }

  // Returns the word's position in terms. terms, term_summaries and term_postings grow together,
  // so one position is valid in all three; the 0 given to try_emplace is a placeholder, replaced
  // when the word is new.
  std::uint32_t term(std::string_view word, std::uint32_t p) {
    auto [found, added] = term_positions_.try_emplace(std::string(word), 0);
    if (added) {
      found->second = static_cast<std::uint32_t>(index_.terms.size());
      index_.terms.push_back(build_search_term_key(word));
      index_.term_summaries.push_back(TermSummary::of(index_.terms.back()));
      index_.term_postings.emplace_back();
    }
    auto& postings = index_.term_postings[found->second];
    // Products arrive in rising order, so a look at the last item is enough to keep a product from
    // being listed twice for a repeated word.
    if (postings.empty() || postings.back() != p) postings.push_back(p);
    return found->second;
  }

  // Joins all barcodes into one long text for substring search. A first product with "12" and
  // "345" gives "12\n345\n", and the next product starts at 7. Needs the entry's slice start and
  // counts to be set already.
  void add_to_code_scan(const ProductSearchEntry& entry, std::uint32_t p) {
    auto contained = [&](const std::string& code) {
      index_.contained_codes += code;
      // The line break keeps a search from matching across the end of one code and the start of
      // the next.
      index_.contained_codes += '\n';
      auto& entries = index_.stripped_code_entries[std::string(strip_leading_zeros(code))];
      if (entries.empty() || entries.back() != p) entries.push_back(p);
    };
    const std::size_t start = index_.contained_codes.size();
    if (!entry.barcode.empty()) contained(entry.barcode);
    for (const auto& code : index_.additional_barcodes_of(entry)) contained(code);
    for (const auto& code : index_.unit_barcodes_of(entry)) contained(code);
    // Products without barcodes get no start, so the list holds only rising, distinct offsets.
    if (index_.contained_codes.size() > start) index_.contained_code_starts.emplace_back(static_cast<std::uint32_t>(start), p);
    // The scale code stays out of the joined text because score_codes has no contained-in rule for
    // it, only equality, with or without leading zeros, and prefix.
    if (!entry.scale_item_code.empty()) {
      auto& entries = index_.stripped_code_entries[std::string(strip_leading_zeros(entry.scale_item_code))];
      if (entries.empty() || entries.back() != p) entries.push_back(p);
      index_.scale_codes_sorted.emplace_back(entry.scale_item_code, p);
    }
    // SKUs are scored only by exact text and prefix, so they need no entry without leading zeros.
    if (!entry.sku.empty()) index_.skus_sorted.emplace_back(entry.sku, p);
  }

  // Keyed by the normalized text, so spellings that normalize alike share the search key built
  // from the first one. QueryMatches then tests each shared name once.
  std::uint32_t distinct_unit_name(const std::string& name) {
    std::string normalized = core::normalize_search_text(name);
    auto [found, added] = unit_name_positions_.try_emplace(std::move(normalized), 0);
    if (added) {
      found->second = static_cast<std::uint32_t>(index_.unit_names.size());
      index_.unit_names.push_back(build_search_key(name));
    }
    return found->second;
  }

  // Keyed by the name as written. A product has at most one category and is added once, so its
  // posting needs no duplicate test.
  std::uint32_t category(const std::string& name, std::uint32_t p) {
    auto [found, added] = category_positions_.try_emplace(name, 0);
    if (added) {
      found->second = static_cast<std::uint32_t>(index_.category_keys.size());
      index_.category_keys.push_back(build_search_key(name));
      index_.category_postings.emplace_back();
    }
    index_.category_postings[found->second].push_back(p);
    return found->second;
  }

  ProductSearchIndex& index_;
  std::unordered_map<std::string, std::uint32_t> term_positions_;
  std::unordered_map<std::string, std::uint32_t> category_positions_;
  std::unordered_map<std::string, std::uint32_t> unit_name_positions_;
  std::unordered_map<std::string_view, std::uint32_t> units_taken_by_;  // id -> first entry, viewing its id
};

Result<BuiltIndex<ProductSearchIndex>> load_product_index(const std::filesystem::path& database_path,
                                                          const std::array<std::uint64_t, 3>& versions) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  db::Pool& read = *pools->read;
  auto products_exist = search_table_exists(read, "products");
  if (!products_exist) return std::unexpected(std::move(products_exist.error()));
  if (!*products_exist) {
    // The empty index still gets all three versions, as a built one does.
    auto empty = std::make_shared<ProductSearchIndex>();
    empty->products_version = versions[0];
    empty->product_units_version = versions[1];
    empty->products_category_version = versions[2];
    return BuiltIndex<ProductSearchIndex>{std::move(empty), false};
  }
  ProductRows rows;
  auto categories_exist = search_table_exists(read, "products_category");
  if (!categories_exist) return std::unexpected(std::move(categories_exist.error()));
  if (*categories_exist) {
    // A failed category query leaves the products without mapped names.
    if (auto categories = read_rows(read, R"(SELECT id, name FROM "products_category" WHERE COALESCE(is_deleted, 0) = 0)")) {
      for (const auto& row : *categories) {
        std::string id = text_of(row, "id");
        std::string name = text_of(row, "name");
        // If an id occurs more than once, the later row's name replaces the earlier one.
        if (!id.empty() && !name.empty()) rows.category_names[std::move(id)] = std::move(name);
      }
    }
  }
  auto units_exist = search_table_exists(read, "product_units");
  if (!units_exist) return std::unexpected(std::move(units_exist.error()));
  if (*units_exist) {
    // A failed unit query leaves the products without units.
    if (auto units = read_rows(read, R"(SELECT * FROM "product_units" WHERE COALESCE(is_deleted, 0) = 0)")) {
      for (auto& unit : *units) {
        std::string product = text_of(unit, "product");
        // Units are grouped under their product's id in the order read; a unit without a product
        // is dropped.
        if (!product.empty()) rows.units[std::move(product)].push_back(std::move(unit));
      }
    }
  }
  auto products = read_rows(read, R"(SELECT * FROM "products" WHERE COALESCE(is_deleted, 0) = 0)");
  // Unlike the two queries above, a failure here ends the load, as there would be nothing to
  // index.
  if (!products) return fail("failed to load products for search index: " + products.error().message);
  rows.products = std::move(*products);
  return BuiltIndex<ProductSearchIndex>{std::make_shared<ProductSearchIndex>(build_product_index(std::move(rows), versions))};
}

}  // namespace

// Packs up to eight leading bytes, the first in the lowest bits: "ab" becomes 0x6261. Shorter
// texts leave the upper bytes zero, so a prefix test needs to compare only the low bytes.
std::uint64_t text_head(std::string_view text) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 8); ++i) {
    head |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return head;
}

// Sets a bit per byte value modulo 64. '0' (48) and 'p' (112) share bit 48, so a set bit only says
// the byte may be present, while a clear bit proves it absent.
std::uint64_t byte_mask(std::string_view text) {
  std::uint64_t mask = 0;
  for (const char c : text) mask |= std::uint64_t{1} << (static_cast<unsigned char>(c) & 63);
  return mask;
}

// Takes an array, or a string holding one, whose elements are strings or objects with a "barcode"
// string. ["123", {"barcode": " 456 "}, 789, ""] gives "123" and "456": numbers and blanks are
// passed over without failing the rest.
std::vector<std::string> parse_additional_barcodes(const json* value) {
  if (value == nullptr) return {};
  json parsed;
  const json* list = value;
  if (value->is_string()) {
    const std::string_view text = core::trim_unicode_white_space(value->get_ref<const std::string&>());
    if (text.empty()) return {};
    parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array()) return {};
    list = &parsed;
  } else if (!value->is_array()) {
    return {};
  }
  std::vector<std::string> codes;
  for (const auto& element : *list) {
    const json* code = &element;
    if (element.is_object()) {
      const auto found = element.find("barcode");
      if (found == element.end()) continue;
      code = &*found;
    }
    if (!code->is_string()) continue;
    const std::string_view trimmed = core::trim_unicode_white_space(code->get_ref<const std::string&>());
    if (!trimmed.empty()) codes.emplace_back(trimmed);
  }
  return codes;
}

// When two products share a code, the kind with the lower enum value wins, and among equal kinds
// the first stays. The order of CodeKind's values is therefore part of the look-up rule.
void index_product_code(std::unordered_map<std::string, CodeTarget>& codes, const std::string& code,
                        CodeTarget target) {
  if (code.empty()) return;
  auto [found, added] = codes.try_emplace(code, target);
  if (!added && static_cast<int>(target.kind) < static_cast<int>(found->second.kind)) found->second = target;
}

ProductSearchIndex build_product_index(ProductRows rows, const std::array<std::uint64_t, 3>& versions) {
  ProductSearchIndex index;
  index.products_version = versions[0];
  index.product_units_version = versions[1];
  index.products_category_version = versions[2];
  // More than a speed-up: the builder keeps views of ids inside entries, and short strings hold
  // their bytes within the object, so a reallocation would leave those views dangling.
  index.entries.reserve(rows.products.size());
  ProductIndexBuilder builder(index, rows.products.size());
  for (auto& row : rows.products) {
    // add changes the units in rows but never rows.products, so this loop's range stays valid.
    builder.add(std::move(row), rows);
  }
  builder.finish();
  return index;
}

Result<std::shared_ptr<const ProductSearchIndex>> get_or_build_product_index(
    const std::filesystem::path& database_path) {
  // The order is fixed: the build and the load read products, units and categories from positions
  // 0, 1 and 2. The numbers are taken before any row is read.
  const std::array<std::uint64_t, 3> versions = {db::table_version(database_path, "products"),
                                                 db::table_version(database_path, "product_units"),
                                                 db::table_version(database_path, "products_category")};
  auto cache = get_search_cache(database_path);
  return get_or_build_index(*cache, &SearchCache::products, versions,
                            [&] { return load_product_index(database_path, versions); });
}

}  // namespace kesto::offline::search
