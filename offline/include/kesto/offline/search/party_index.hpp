#pragma once
// The clients and suppliers indexes: one entry per live row with the
// precomputed keys, digits and lower-cased texts that their searches
// compare, and the searches themselves.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/search/search_key.hpp"

namespace kesto::offline::search {

enum class PartyKind { client, supplier };

// One row of clients or suppliers. Clients use name_key, phone_digits,
// number (client number) and notes_key; suppliers name_key, phone_digits,
// tax_number, contact_key, iban and bank_name_key.
struct PartySearchEntry {
  std::string row;  // the whole row, packed (pack_row)
  bool is_active = true;
  SearchKey name_key;
  std::string phone_digits;
  std::string number;
  SearchKey notes_key;
  std::string tax_number;
  SearchKey contact_key;
  std::string iban;
  SearchKey bank_name_key;
};

struct PartySearchIndex {
  std::vector<PartySearchEntry> entries;
  std::uint64_t version = 0;
  std::array<std::uint64_t, 1> versions() const { return {version}; }
};

// Bank name and IBAN (lower-cased) of "default_bank_account": an object, or
// the JSON text of one; anything else gives two empty texts.
std::pair<std::string, std::string> read_bank_account_fields(const nlohmann::json* value);

PartySearchEntry make_party_entry(PartyKind kind, const nlohmann::json& row);

// The cached index of the table ("clients" or "suppliers"), or a new one.
// Errors: the pools' error, the table probe's error, "failed to load
// clients for search index: ..." ("suppliers" for suppliers).
Result<std::shared_ptr<const PartySearchIndex>> get_or_build_party_index(const std::filesystem::path& database_path,
                                                                         PartyKind kind);

struct PartyQuery {
  std::string trimmed;
  SearchKey key;
  std::string digits;
  std::string lower;
};

PartyQuery make_party_query(std::string_view query);
std::int32_t score_client(const PartySearchEntry& entry, const PartyQuery& query);
std::int32_t score_supplier(const PartySearchEntry& entry, const PartyQuery& query);

// NativeSearchResults of one search; the timer starts here.
nlohmann::ordered_json search_parties(const PartySearchIndex& index, PartyKind kind, std::string_view query,
                                      bool include_inactive, std::optional<std::uint64_t> offset,
                                      std::optional<std::uint64_t> limit);

}  // namespace kesto::offline::search
