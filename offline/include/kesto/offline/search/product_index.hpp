#pragma once
// The in-memory products index of one database, built from the mirror
// tables products, product_units and products_category: one entry per live
// product with its units and resolved category name, the word vocabulary
// of the product names with their postings, the category names, the unit
// names and the two code maps. Immutable once built.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/search/search_key.hpp"

namespace kesto::offline::search {

enum class CodeKind : std::uint8_t { barcode = 0, additional_barcode = 1, unit_barcode = 2, scale_item_code = 3 };

inline constexpr std::uint32_t no_position = 0xFFFFFFFFu;

struct CodeTarget {
  std::uint32_t entry = 0;
  std::uint32_t unit = no_position;  // position in the entry's units, or none
  CodeKind kind = CodeKind::barcode;
};

// A product name's key. Its words are positions in the index's vocabulary
// (`terms`), which holds each distinct word's SearchTermKey once; they are
// listed in the index's `name_terms`, from `terms_begin` on, in the order of
// the entries, so that a search reads them in one sweep.
struct NameKey {
  std::string normalized;
  std::uint64_t head = 0;  // text_head of normalized
  std::string compact;
  std::uint32_t terms_begin = 0;
  std::uint32_t term_count = 0;
  std::uint32_t char_count = 0;
  std::uint64_t mask = 0;
};

// The first (up to) eight bytes of a text, byte i in bits 8i..8i+7, zeros
// after its end: a comparison of the start of two texts that mostly ends
// without reading them.
std::uint64_t text_head(std::string_view text);

// Bit (b & 63) set for every byte b of the text: a text whose bits are not
// all in a code's holds no part of it.
std::uint64_t byte_mask(std::string_view text);

// A named unit: its product and its name's key, a position in the index's
// unit_names (each distinct normalized name is keyed once).
struct UnitNameKey {
  std::uint32_t entry = 0;
  std::uint32_t name = 0;
};

// Codes are kept trimmed and lower-cased; their forms without leading
// zeros are the suffixes strip_leading_zeros gives. What the filters and
// the score read comes first, so that a search touches few cache lines per
// product.
struct ProductSearchEntry {
  bool is_weighted = false;
  bool is_active = true;
  bool is_pos_visible = true;
  bool in_stock = false;
  bool codes_all_ascii = true;
  std::uint32_t category_index = no_position;
  // This entry's named units: [unit_names_begin, unit_names_end) of the
  // index's unit_name_keys.
  std::uint32_t unit_names_begin = 0;
  std::uint32_t unit_names_end = 0;
  NameKey name_key;
  std::string barcode;
  // The additional barcodes, then the unit barcodes, listed in the index's
  // `entry_codes` from `codes_begin` on (additional_barcodes_of,
  // unit_barcodes_of), in the order of the entries.
  std::uint32_t codes_begin = 0;
  std::uint32_t additional_barcode_count = 0;
  std::uint32_t unit_barcode_count = 0;
  std::uint64_t barcodes_mask = 0;  // byte_mask of the barcode and every additional and unit barcode
  std::string scale_item_code;
  std::string sku;
  std::string id;
  std::string category;
  std::string product_type;
  double sale_price = 0.0;
  std::string product_name;
  // The product row (with "category_name" and "units" added) and each unit
  // row, packed (pack_row): rows are read back only for an answer.
  std::string row;
  std::vector<std::string> units;
};

struct ProductSearchIndex {
  std::vector<ProductSearchEntry> entries;
  std::vector<SearchTermKey> terms;
  std::vector<TermSummary> term_summaries;
  std::vector<std::vector<std::uint32_t>> term_postings;
  std::vector<std::uint32_t> name_terms;
  std::vector<std::string> entry_codes;
  std::vector<SearchKey> category_keys;
  std::vector<std::vector<std::uint32_t>> category_postings;
  std::vector<UnitNameKey> unit_name_keys;
  std::vector<SearchKey> unit_names;
  std::unordered_map<std::string, CodeTarget> codes;
  std::unordered_map<std::string, CodeTarget> stripped_codes;
  // The code scan's look-ups, so that it visits only the products it finds:
  // every barcode, additional and unit barcode, each followed by "\n", with
  // the offset at which each product's codes begin; the products of each
  // form without leading zeros (of those codes and the scale codes, the
  // empty form included); and the scale codes and SKUs in byte order.
  std::string contained_codes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> contained_code_starts;  // (offset, entry)
  std::unordered_map<std::string, std::vector<std::uint32_t>> stripped_code_entries;
  std::vector<std::pair<std::string, std::uint32_t>> scale_codes_sorted;
  std::vector<std::pair<std::string, std::uint32_t>> skus_sorted;
  std::uint64_t products_version = 0;
  std::uint64_t product_units_version = 0;
  std::uint64_t products_category_version = 0;
  bool has_non_ascii_code = false;

  std::span<const std::uint32_t> words_of(const NameKey& name) const {
    return {name_terms.data() + name.terms_begin, name.term_count};
  }
  std::span<const std::string> additional_barcodes_of(const ProductSearchEntry& entry) const {
    return {entry_codes.data() + entry.codes_begin, entry.additional_barcode_count};
  }
  std::span<const std::string> unit_barcodes_of(const ProductSearchEntry& entry) const {
    return {entry_codes.data() + entry.codes_begin + entry.additional_barcode_count, entry.unit_barcode_count};
  }

  std::array<std::uint64_t, 3> versions() const {
    return {products_version, product_units_version, products_category_version};
  }
};

// The texts of "additional_barcodes" (an array, or the JSON text of one, of
// strings and objects with a "barcode"), trimmed, empty ones left out.
std::vector<std::string> parse_additional_barcodes(const nlohmann::json* value);

// Registers a code: an empty one is ignored; a code already there is
// replaced only by a smaller kind.
void index_product_code(std::unordered_map<std::string, CodeTarget>& codes, const std::string& code,
                        CodeTarget target);

// Product rows (row_to_json objects) into an index, with the unit rows by
// product id and the category names by category id.
struct ProductRows {
  std::vector<nlohmann::json> products;
  std::unordered_map<std::string, std::vector<nlohmann::json>> units;
  std::unordered_map<std::string, std::string> category_names;
};
ProductSearchIndex build_product_index(ProductRows rows, const std::array<std::uint64_t, 3>& versions);

// The cached index of the database, or a new one built from its tables.
// Errors: the pools' error, "failed to inspect sqlite_master for '...': ...",
// "failed to load products for search index: ...".
Result<std::shared_ptr<const ProductSearchIndex>> get_or_build_product_index(
    const std::filesystem::path& database_path);

}  // namespace kesto::offline::search
