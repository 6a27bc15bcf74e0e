/*
 * Turns the rows of the clients or suppliers table into search entries held in memory and ranks
 * them against a typed query. Loading reads the rows not marked deleted and stores, for each,
 * prepared text keys and a packed copy of the row; the result goes into a cache slot together with
 * the table's version. A search filters by activity, scores what is left, sorts, and unpacks only
 * the rows of the requested page. Entries are referred to by position in the index, and a score of
 * 0 means no match.
 */
#include "kesto/offline/search/party_index.hpp"

#include <algorithm>

#include "kesto/core/text.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/search/product_index.hpp"
#include "kesto/offline/search/row_readers.hpp"
#include "kesto/offline/search/search_cache.hpp"
#include "kesto/offline/search/search_results.hpp"

namespace kesto::offline::search {

namespace {

using nlohmann::json;

std::string text_of(const json& row, std::string_view key) { return json_value_as_text(row_value(row, key)); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string_view table_of(PartyKind kind) { return kind == PartyKind::client ? "clients" : "suppliers"; }

// 1000 equal, 800 begins with, 600 matches; 0 otherwise.
std::int32_t name_score(const SearchKey& name, const SearchKey& q) {
  // Has to come first: an empty query would equal an empty name (1000) and be a prefix of every
  // other name (800).
  if (q.normalized.empty() || name.normalized.empty()) return 0;
  if (name.normalized == q.normalized) return 1000;
  if (name.normalized.starts_with(q.normalized)) return 800;
  if (search_key_matches(name, q)) return 600;
  return 0;
}

// The phone rule needs query digits: a query without any (or whose digits
// normalise away, such as "000") would be contained in every phone.
std::int32_t phone_score(const std::string& phone, const std::string& digits, std::int32_t equal,
                         std::int32_t contained) {
  if (phone.empty() || digits.empty() || !contains(phone, digits)) return 0;
  // With the client values, digits "555" inside the phone "5551234" give 750, and the full
  // "5551234" gives 950.
  return phone == digits ? equal : contained;
}

bool field_matches(const SearchKey& field, const SearchKey& q) {
  return !field.normalized.empty() && search_key_matches(field, q);
}

// Only the field is checked for emptiness. An empty query would be found in any filled field;
// search_parties avoids that by handling blank queries before it scores.
bool text_contains(const std::string& field, const std::string& lower_query) {
  return !field.empty() && contains(field, lower_query);
}

Result<BuiltIndex<PartySearchIndex>> load_party_index(const std::filesystem::path& database_path, PartyKind kind,
                                                      std::uint64_t version) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  const std::string_view table = table_of(kind);
  auto exists = search_table_exists(*pools->read, table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  auto index = std::make_shared<PartySearchIndex>();
  index->version = version;
  // A missing table is not an error: the caller gets an empty index that still carries its
  // version, with the second member set to false.
  if (!*exists) return BuiltIndex<PartySearchIndex>{std::move(index), false};
  // The table name is joined into the SQL text, so it must stay one of the two literals of
  // table_of. COALESCE keeps rows whose is_deleted is NULL.
  const std::string sql = "SELECT * FROM \"" + std::string(table) + "\" WHERE COALESCE(is_deleted, 0) = 0";
  auto rows = read_rows(*pools->read, sql);
  if (!rows) {
    return fail("failed to load " + std::string(table) + " for search index: " + rows.error().message);
  }
  index->entries.reserve(rows->size());
  for (const auto& row : *rows) index->entries.push_back(make_party_entry(kind, row));
  return BuiltIndex<PartySearchIndex>{std::move(index)};
}

}  // namespace

// Accepts the account either as a JSON object or as a string holding one; anything else gives two
// empty strings.
std::pair<std::string, std::string> read_bank_account_fields(const json* value) {
  if (value == nullptr) return {};
  json parsed;
  const json* account = value;
  if (value->is_string()) {
    const std::string_view text = core::trim_unicode_white_space(value->get_ref<const std::string&>());
    if (text.empty()) return {};
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so ends in the empty result below.
    parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object()) return {};
    // parsed is declared outside this block because account points into it until the return.
    account = &parsed;
  } else if (!value->is_object()) {
    return {};
  }
  // The IBAN is lower-cased here because it is later compared as plain text with the lower-cased
  // query; the bank name becomes a search key instead.
  return {text_of(*account, "bank_name"), core::lower_case_code_points(text_of(*account, "iban"))};
}

// Fills only the fields of the given kind. The others stay empty, so an entry has to be scored by
// the function of the same kind.
PartySearchEntry make_party_entry(PartyKind kind, const json& row) {
  PartySearchEntry entry;
  entry.row = pack_row(row);
  entry.is_active = json_value_as_bool(row_value(row, "is_active"), true);
  entry.phone_digits = core::normalize_phone_digits(text_of(row, "phone"));
  if (kind == PartyKind::client) {
    entry.name_key = build_search_key(text_of(row, "client_name"));
    std::string number = text_of(row, "client_number_display");
    // The plain number is a fallback, used only when the display number is empty.
    if (number.empty()) number = text_of(row, "client_number");
    entry.number = core::lower_case_code_points(number);
    entry.notes_key = build_search_key(text_of(row, "notes"));
  } else {
    entry.name_key = build_search_key(text_of(row, "supplier_name"));
    entry.contact_key = build_search_key(text_of(row, "contact_person"));
    entry.tax_number = core::lower_case_code_points(text_of(row, "tax_number"));
    auto [bank_name, iban] = read_bank_account_fields(row_value(row, "default_bank_account"));
    entry.bank_name_key = build_search_key(bank_name);
    entry.iban = std::move(iban);
  }
  return entry;
}

Result<std::shared_ptr<const PartySearchIndex>> get_or_build_party_index(const std::filesystem::path& database_path,
                                                                         PartyKind kind) {
  // Read before the rows. If the table changes in between, the index carries the older number;
  // read afterwards, old rows could be labelled with the newer one.
  const std::uint64_t version = db::table_version(database_path, table_of(kind));
  auto cache = get_search_cache(database_path);
  auto slot = kind == PartyKind::client ? &SearchCache::clients : &SearchCache::suppliers;
  // The builder captures locals by reference, so it has to run before this call returns.
  return get_or_build_index(*cache, slot, {version}, [&] { return load_party_index(database_path, kind, version); });
}

PartyQuery make_party_query(std::string_view query) {
  PartyQuery q;
  q.trimmed = std::string(core::trim_unicode_white_space(query));
  q.key = build_search_key(q.trimmed);
  q.digits = core::normalize_phone_digits(q.trimmed);
  q.lower = core::lower_case_code_points(q.trimmed);
  return q;
}

// The best single rule counts; scores are not added up. A query found in both the number (700) and
// the notes (200) gives 700.
std::int32_t score_client(const PartySearchEntry& e, const PartyQuery& q) {
  std::int32_t score = name_score(e.name_key, q.key);
  score = std::max(score, phone_score(e.phone_digits, q.digits, 950, 750));
  if (text_contains(e.number, q.lower)) score = std::max(score, 700);
  if (field_matches(e.notes_key, q.key)) score = std::max(score, 200);
  return score;
}

std::int32_t score_supplier(const PartySearchEntry& e, const PartyQuery& q) {
  std::int32_t score = name_score(e.name_key, q.key);
  score = std::max(score, phone_score(e.phone_digits, q.digits, 900, 700));
  if (text_contains(e.tax_number, q.lower)) score = std::max(score, 600);
  if (field_matches(e.contact_key, q.key)) score = std::max(score, 500);
  if (text_contains(e.iban, q.lower)) score = std::max(score, 400);
  if (field_matches(e.bank_name_key, q.key)) score = std::max(score, 300);
  return score;
}

nlohmann::ordered_json search_parties(const PartySearchIndex& index, PartyKind kind, std::string_view query,
                                      bool include_inactive, std::optional<std::uint64_t> offset,
                                      std::optional<std::uint64_t> limit) {
  const SearchTimer timer;
  const auto& entries = index.entries;
  auto passes = [&](const PartySearchEntry& e) { return include_inactive || e.is_active; };
  std::vector<std::uint32_t> positions;
  // A blank query lists every entry that passes the filter, in index order and without scoring.
  if (core::trim_unicode_white_space(query).empty()) {
    for (std::uint32_t p = 0; p < entries.size(); ++p) {
      if (passes(entries[p])) positions.push_back(p);
    }
  } else {
    const PartyQuery q = make_party_query(query);
    std::vector<SearchHit> hits;
    for (std::uint32_t p = 0; p < entries.size(); ++p) {
      if (!passes(entries[p])) continue;
      const std::int32_t score = kind == PartyKind::client ? score_client(entries[p], q) : score_supplier(entries[p], q);
      if (score >= 1) hits.push_back({p, score});
    }
    // Hits that the comparison holds equal keep their index order, which is the order the rows
    // were read in.
    std::ranges::stable_sort(hits, compare_hits_by_score);
    positions.reserve(hits.size());
    for (const auto& hit : hits) positions.push_back(hit.entry);
  }
  const PageRange page = select_page(positions.size(), offset, limit);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (std::size_t i = page.start; i < page.start + page.length; ++i) items.push_back(row_object(entries[positions[i]].row));
  // The total is the number of all matches before paging, not the length of the page.
  return native_search_results(std::move(items), positions.size(), timer.elapsed_ms());
}

}  // namespace kesto::offline::search
