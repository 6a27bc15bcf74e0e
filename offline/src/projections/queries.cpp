#include "kesto/offline/projections/queries.hpp"

#include <algorithm>
#include <any>
#include <charconv>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include <sqlite3.h>

#include "kesto/core/decimal.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/projections/row_helpers.hpp"

namespace kesto::offline::projections {
namespace {

using core::str_cat;

constexpr std::size_t kMaxBoundValues = 400;

// Binds a text that outlives the statement's next reset.
void bind_text(db::Statement& stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Every result row as a ProjectionRow (row_to_json's conversion), in order;
// with `only`, just those members.
Result<std::vector<ProjectionRow>> collect_rows(db::Statement& stmt, std::string_view prefix,
                                                const std::span<const std::string_view>* only = nullptr) {
  auto array = only != nullptr ? db::rows_to_json_array_of(stmt, *only) : db::rows_to_json_array(stmt);
  if (!array) return fail(str_cat(prefix, array.error().message));
  std::vector<ProjectionRow> rows;
  rows.reserve(array->size());
  for (auto& row : *array) {
    if (row.is_object()) rows.push_back(std::move(row));
  }
  return rows;
}

std::string quoted(std::string_view name) { return str_cat('"', name, '"'); }

// The bound values of one id: its text, and its integer when canonical.
struct BoundId {
  std::string_view text;
  std::optional<std::int64_t> integer;
  std::size_t values() const { return integer ? 2 : 1; }
};

// Cuts the ids into chunks of at most kMaxBoundValues bound values.
std::vector<std::vector<BoundId>> chunk_ids(const std::vector<std::string_view>& ids) {
  std::vector<std::vector<BoundId>> chunks;
  std::size_t used = 0;
  for (const auto id : ids) {
    BoundId bound{id, canonical_integer_id(id)};
    if (chunks.empty() || used + bound.values() > kMaxBoundValues) {
      chunks.emplace_back();
      used = 0;
    }
    used += bound.values();
    chunks.back().push_back(bound);
  }
  return chunks;
}

// Bare marks, numbered 1..count by SQLite in order (numbered "?N" marks
// cost the parser a look-up among all earlier ones each).
std::string placeholders(std::size_t count) {
  std::string out;
  out.reserve(count * 3);
  for (std::size_t i = 1; i <= count; ++i) out += i > 1 ? ", ?" : "?";
  return out;
}

void bind_chunk(db::Statement& stmt, const std::vector<BoundId>& chunk) {
  int index = 1;
  for (const auto& id : chunk) {
    bind_text(stmt, index++, id.text);
    if (id.integer) sqlite3_bind_int64(stmt.get(), index++, *id.integer);
  }
}

std::size_t bound_values(const std::vector<BoundId>& chunk) {
  std::size_t count = 0;
  for (const auto& id : chunk) count += id.values();
  return count;
}

// The text of a column stored as TEXT, else none.
std::optional<std::string> stored_text(const db::Statement& stmt, int column) {
  if (sqlite3_column_type(stmt.get(), column) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), column)));
}

// Whether a key column of the current row, read as json_value_text reads
// it, is one of the keys.
bool key_is_one_of(const db::Statement& stmt, int column, const RowKeys& keys) {
  sqlite3_stmt* raw = stmt.get();
  switch (sqlite3_column_type(raw, column)) {
    case SQLITE_NULL:
      return false;
    case SQLITE_INTEGER:
      return keys.contains(std::to_string(sqlite3_column_int64(raw, column)));
    case SQLITE_TEXT: {
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
      const std::string_view text(data, static_cast<std::size_t>(sqlite3_column_bytes(raw, column)));
      if (!core::is_valid_utf8(text)) return false;
      const std::string_view trimmed = core::trim_unicode_white_space(text);
      return !trimmed.empty() && keys.contains(trimmed);
    }
    default: {
      const nlohmann::json value = db::column_to_json(stmt, column);
      const auto text = json_value_text(&value);
      return text && keys.contains(*text);
    }
  }
}

}  // namespace

bool row_keys_reached(const db::Statement& stmt, int id_column, int uuid_column, const RowKeys& keys) {
  return !keys.empty() && (key_is_one_of(stmt, id_column, keys) || key_is_one_of(stmt, uuid_column, keys));
}

Result<ReadSnapshot> ReadSnapshot::begin(db::Pool& read_pool) {
  constexpr std::string_view prefix = "SQLite projection query failed: ";
  auto lease = read_pool.acquire();
  if (!lease) return fail(str_cat(prefix, lease.error().message));
  if (auto begun = (*lease)->execute_kept("BEGIN"); !begun) return fail(str_cat(prefix, begun.error().message));
  return ReadSnapshot(std::move(*lease));
}

Result<ReadSnapshot> ReadSnapshot::begin(const std::filesystem::path& database_path) {
  auto pools = db::get_or_open_pools(database_path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  return begin(*pools->read);
}

ReadSnapshot::~ReadSnapshot() {
  if (lease_->handle() != nullptr && lease_->in_transaction()) (void)lease_->execute_kept("COMMIT");
}

std::optional<std::int64_t> canonical_integer_id(std::string_view id) {
  std::string_view digits = id;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  if (id == "-0") return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return value;
}

namespace {

// The names of the database's tables as read at one data version.
struct KeptTableNames {
  std::uint32_t data_version = 0;
  std::unordered_set<std::string, RowKeyHash, std::equal_to<>> names;
};

}  // namespace

Result<bool> sqlite_table_exists(ReadSnapshot& snapshot, std::string_view table) {
  const auto failure = [&](const db::SqlError& error) {
    return fail(str_cat("failed to inspect sqlite_master for '", table, "': ", error.message));
  };
  // Every projection asks about a few tables per call: the names are read
  // once and kept with the connection until the data version moves (any
  // change to the schema moves it). The version is the snapshot's only once
  // its read has begun.
  db::Connection& connection = snapshot.connection();
  std::any& slot = connection.kept_value("table names");
  if (const auto* kept = std::any_cast<KeptTableNames>(&slot); kept != nullptr) {
    if (!connection.reading()) {
      // Begins the snapshot's read with the smallest one.
      auto begin = connection.kept("SELECT 1 FROM sqlite_master LIMIT 1");
      if (!begin) return failure(begin.error());
      const db::ResetWhenDone done(**begin);
      if (auto step = (*begin)->step(); !step) return failure(step.error());
    }
    if (connection.reading() && kept->data_version == connection.data_version()) return kept->names.contains(table);
  }
  auto stmt = connection.kept("SELECT name FROM sqlite_master WHERE type = 'table'");
  if (!stmt) return failure(stmt.error());
  const db::ResetWhenDone done(**stmt);
  KeptTableNames read;
  while (true) {
    auto step = (*stmt)->step();
    if (!step) return failure(step.error());
    if (!*step) break;
    if (auto name = stored_text(**stmt, 0)) read.names.insert(std::move(*name));
  }
  read.data_version = connection.data_version();
  const bool exists = read.names.contains(table);
  slot = std::move(read);
  return exists;
}

namespace {

constexpr std::string_view kQueryFailed = "SQLite projection query failed: ";

// run_projection_query's binding and rows; `columns` as collect_rows takes them.
Result<std::vector<ProjectionRow>> bound_rows(db::Statement& stmt, std::optional<std::string_view> parameter,
                                              const std::span<const std::string_view>* columns) {
  if (parameter) bind_id_parameter(stmt, *parameter);
  return collect_rows(stmt, kQueryFailed, columns);
}

Result<std::vector<ProjectionRow>> query_rows(ReadSnapshot& snapshot, std::string_view sql,
                                              std::optional<std::string_view> parameter,
                                              const std::span<const std::string_view>* columns) {
  auto stmt = snapshot.connection().prepare(sql);
  if (!stmt) return fail(str_cat(kQueryFailed, stmt.error().message));
  return bound_rows(*stmt, parameter, columns);
}

}  // namespace

void bind_id_parameter(db::Statement& stmt, std::string_view id) {
  bind_text(stmt, 1, id);
  if (sqlite3_bind_parameter_count(stmt.get()) < 2) return;
  if (const auto integer = canonical_integer_id(id)) {
    sqlite3_bind_int64(stmt.get(), 2, *integer);
  } else {
    bind_text(stmt, 2, id);
  }
}

Result<std::vector<ProjectionRow>> run_projection_query_of(ReadSnapshot& snapshot, std::string_view sql,
                                                           std::span<const std::string_view> columns,
                                                           std::optional<std::string_view> parameter) {
  return query_rows(snapshot, sql, parameter, &columns);
}

Result<std::vector<ProjectionRow>> run_projection_query(ReadSnapshot& snapshot, std::string_view sql,
                                                        std::optional<std::string_view> parameter) {
  return query_rows(snapshot, sql, parameter, nullptr);
}

Result<std::vector<ProjectionRow>> run_kept_projection_query(ReadSnapshot& snapshot, std::string_view sql,
                                                             std::optional<std::string_view> parameter,
                                                             std::span<const std::string_view> columns) {
  auto stmt = snapshot.connection().kept(sql);
  if (!stmt) return fail(str_cat(kQueryFailed, stmt.error().message));
  const db::ResetWhenDone done(**stmt);
  return bound_rows(**stmt, parameter, columns.empty() ? nullptr : &columns);
}

Status read_edited_rows_whole(ReadSnapshot& snapshot, const PendingOverlay& overlay, std::string_view table,
                              std::string_view table_word, std::vector<ProjectionRow>& rows) {
  const auto edits = overlay.pending_edits.find(std::string(table_word));
  if (edits == overlay.pending_edits.end() || edits->second.empty()) return {};
  std::unordered_map<std::string, std::size_t> positions;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto id = json_value_text(member(rows[i], "id"));
    if (!id || !edits->second.contains(*id) || !positions.emplace(*id, i).second) continue;
    ids.push_back(std::move(*id));
  }
  auto whole = load_rows_where_in(snapshot, table, "id", ids, "");
  if (!whole) return std::unexpected(std::move(whole.error()));
  for (auto& row : *whole) {
    const auto id = json_value_text(member(row, "id"));
    if (const auto found = id ? positions.find(*id) : positions.end(); found != positions.end()) {
      rows[found->second] = std::move(row);
    }
  }
  return {};
}

Status for_each_row_where_in(ReadSnapshot& snapshot, std::string_view table, std::string_view key_column,
                             const std::vector<std::string>& ids, std::string_view suffix,
                             std::span<const std::string_view> columns,
                             const std::function<void(ProjectionRow& row)>& take) {
  if (ids.empty()) return {};
  auto exists = sqlite_table_exists(snapshot, table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return {};
  const std::string prefix = str_cat("SQLite IN query on '", table, "' failed: ");
  std::vector<std::string_view> views(ids.begin(), ids.end());
  // Chunks of as many bound values share one statement, kept with the
  // connection: the statements read their parties' documents on every call.
  for (const auto& chunk : chunk_ids(views)) {
    auto stmt = snapshot.connection().kept(str_cat("SELECT * FROM ", quoted(table), " WHERE ", quoted(key_column),
                                                   " IN (", placeholders(bound_values(chunk)),
                                                   ") AND COALESCE(is_deleted, 0) = 0 ", suffix));
    if (!stmt) return fail(str_cat(prefix, stmt.error().message));
    const db::ResetWhenDone done(**stmt);
    bind_chunk(**stmt, chunk);
    if (auto stepped = db::for_each_json_row_of(**stmt, columns, take); !stepped) {
      return fail(str_cat(prefix, stepped.error().message));
    }
  }
  return {};
}

namespace {

// Whether the stored key of the current row is one of the ids as the IN
// look-up matches them: a text byte for byte, a number equal to the integer
// a canonical id names. The ids are kept sorted: tens of thousands of them
// are looked up fewer times than a hash set's nodes cost to make and free.
struct KeyMatch {
  explicit KeyMatch(const std::vector<std::string>& ids) {
    texts.assign(ids.begin(), ids.end());
    std::ranges::sort(texts);
    texts.erase(std::ranges::unique(texts).begin(), texts.end());
    for (const auto text : texts) {
      if (const auto integer = canonical_integer_id(text)) integers.push_back(*integer);
    }
    std::ranges::sort(integers);
  }

  bool operator()(const db::Statement& stmt, std::string_view key_column) {
    sqlite3_stmt* raw = stmt.get();
    if (column < 0) {
      for (int i = 0; i < sqlite3_column_count(raw); ++i) {
        if (const char* name = sqlite3_column_name(raw, i); name != nullptr && key_column == name) column = i;
      }
      if (column < 0) return false;
    }
    switch (sqlite3_column_type(raw, column)) {
      case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
        return data != nullptr &&
               std::ranges::binary_search(
                   texts, std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(raw, column))));
      }
      case SQLITE_INTEGER: return std::ranges::binary_search(integers, sqlite3_column_int64(raw, column));
      case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(raw, column);
        constexpr double kLimit = 9223372036854775808.0;  // 2^63
        if (!(value >= -kLimit && value < kLimit)) return false;
        const auto integer = static_cast<std::int64_t>(value);
        return static_cast<double>(integer) == value && std::ranges::binary_search(integers, integer);
      }
      default: return false;
    }
  }

  std::vector<std::string_view> texts;  // sorted, each once
  std::vector<std::int64_t> integers;   // sorted
  int column = -1;  // found at the first row: a kept statement names its columns then
};

}  // namespace

Status for_each_row_of_keys(ReadSnapshot& snapshot, std::string_view table, std::string_view key_column,
                            const std::vector<std::string>& ids, std::span<const std::string_view> columns,
                            const std::function<void(const ProjectionRow& row)>& take) {
  if (ids.empty()) return {};
  auto exists = sqlite_table_exists(snapshot, table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return {};
  const std::string prefix = str_cat("SQLite IN query on '", table, "' failed: ");
  // The largest rowid stands for the table's size: past it, looking every id
  // up costs more than reading the table through. An empty table has none.
  std::int64_t size = std::numeric_limits<std::int64_t>::max();
  if (auto last = snapshot.connection().kept(str_cat("SELECT max(rowid) FROM ", quoted(table))); last) {
    const db::ResetWhenDone done(**last);
    if (auto stepped = (*last)->step(); stepped && *stepped) {
      if (sqlite3_column_type((*last)->get(), 0) == SQLITE_NULL) return {};
      size = sqlite3_column_int64((*last)->get(), 0);
    }
  }
  KeyMatch match(ids);
  if (size / 2 > static_cast<std::int64_t>(match.texts.size() + match.integers.size())) {
    return for_each_row_where_in(snapshot, table, key_column, {match.texts.begin(), match.texts.end()}, "", columns,
                                 take);
  }
  // The rows stored as a number, then those stored as text: the order in
  // which the index lists a key's rows.
  const std::string key = quoted(key_column);
  const std::array<std::string, 2> conditions = {str_cat("typeof(", key, ") IN ('integer', 'real')"),
                                                 str_cat("typeof(", key, ") = 'text'")};
  for (const auto& condition : conditions) {
    if (match.integers.empty() && &condition == &conditions.front()) continue;
    auto stmt = snapshot.connection().kept(
        str_cat("SELECT * FROM ", quoted(table), " WHERE ", condition, " AND COALESCE(is_deleted, 0) = 0"));
    if (!stmt) return fail(str_cat(prefix, stmt.error().message));
    const db::ResetWhenDone done(**stmt);
    match.column = -1;
    const auto keep = [&](const db::Statement& row) { return match(row, key_column); };
    if (auto stepped = db::for_each_json_row_of(**stmt, columns, keep, take); !stepped) {
      return fail(str_cat(prefix, stepped.error().message));
    }
  }
  return {};
}

Result<std::vector<ProjectionRow>> load_rows_where_in(ReadSnapshot& snapshot, std::string_view table,
                                                      std::string_view key_column, const std::vector<std::string>& ids,
                                                      std::string_view suffix, std::span<const std::string_view> columns) {
  std::vector<ProjectionRow> rows;
  auto read = for_each_row_where_in(snapshot, table, key_column, ids, suffix, columns,
                                    [&rows](ProjectionRow& row) { rows.push_back(std::move(row)); });
  if (!read) return std::unexpected(std::move(read.error()));
  return rows;
}

Result<IdNameMap> load_id_name_map(ReadSnapshot& snapshot, std::string_view table, std::string_view name_column,
                                   const std::unordered_set<std::string>& ids) {
  IdNameMap names;
  if (ids.empty()) return names;
  auto exists = sqlite_table_exists(snapshot, table);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return names;
  const std::string prefix = str_cat("SQLite name lookup on '", table, "' failed: ");
  std::vector<std::string_view> views(ids.begin(), ids.end());
  for (const auto& chunk : chunk_ids(views)) {
    auto stmt = snapshot.connection().kept(str_cat("SELECT id, ", quoted(name_column), " FROM ", quoted(table),
                                                   " WHERE id IN (", placeholders(bound_values(chunk)), ")"));
    if (!stmt) return fail(str_cat(prefix, stmt.error().message));
    const db::ResetWhenDone done(**stmt);
    bind_chunk(**stmt, chunk);
    while (true) {
      auto step = (*stmt)->step();
      if (!step) return fail(str_cat(prefix, step.error().message));
      if (!*step) break;
      auto id = stored_text(**stmt, 0);
      auto name = stored_text(**stmt, 1);
      if (!id || id->empty() || !name || name->empty()) continue;
      names[std::move(*id)] = std::move(*name);
    }
  }
  return names;
}

Result<std::vector<ProjectionRow>> attach_sale_payment_lines(ReadSnapshot& snapshot, std::vector<ProjectionRow> sales,
                                                             std::span<const std::string_view> columns) {
  if (sales.empty()) return sales;
  auto exists = sqlite_table_exists(snapshot, "sale_payments");
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return sales;
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const auto& sale : sales) {
    if (!row_payment_lines(sale).empty()) continue;
    for (const auto key : {"id", "client_uuid"}) {
      if (auto text = json_value_text(member(sale, key)); text && seen.insert(*text).second) {
        keys.push_back(std::move(*text));
      }
    }
  }
  if (keys.empty()) return sales;
  auto lines = load_rows_where_in(snapshot, "sale_payments", "sale", keys, "", columns);
  if (!lines) return std::unexpected(std::move(lines.error()));
  if (lines->empty()) return sales;
  SalePaymentMap groups;
  for (auto& line : *lines) {
    if (auto sale = json_value_text(member(line, "sale"))) groups[*sale].push_back(std::move(line));
  }
  return attach_sale_payments(std::move(sales), std::move(groups));
}

Status for_each_stored_sale_line(ReadSnapshot& snapshot, std::span<const std::string_view> columns,
                                 const std::function<void(const std::string& sale, const ProjectionRow& line)>& take) {
  auto exists = sqlite_table_exists(snapshot, "sale_payments");
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return {};
  constexpr std::string_view prefix = "SQLite IN query on 'sale_payments' failed: ";
  // Both statements are kept with the connection: the fund statement and
  // the dashboard read every line on every call. Only the wanted columns the
  // table has are read; the probe is stepped so that it names the columns
  // the table has now.
  auto all = snapshot.connection().kept("SELECT * FROM \"sale_payments\" LIMIT 0");
  if (!all) return fail(str_cat(prefix, all.error().message));
  if (auto probed = (*all)->step(); !probed) return fail(str_cat(prefix, probed.error().message));
  std::string select = "sale";
  std::vector<std::string_view> present;
  for (int column = 0; column < sqlite3_column_count((*all)->get()); ++column) {
    const std::string_view name = sqlite3_column_name((*all)->get(), column);
    if (std::ranges::find(columns, name) == columns.end()) continue;
    present.push_back(name);
    select += str_cat(", ", quoted(name));
  }
  ProjectionRow line = nlohmann::json::object();
  std::vector<std::pair<nlohmann::json*, int>> slots;
  for (const auto name : columns) {
    if (const auto at = std::ranges::find(present, name); at != present.end()) {
      slots.emplace_back(&line[std::string(name)], static_cast<int>(at - present.begin()) + 1);
    }
  }
  auto kept = snapshot.connection().kept(
      str_cat("SELECT ", select, " FROM \"sale_payments\" WHERE COALESCE(is_deleted, 0) = 0 ORDER BY rowid"));
  if (!kept) return fail(str_cat(prefix, kept.error().message));
  db::Statement& stmt = **kept;
  const db::ResetWhenDone done(stmt);
  // The key and the line's members are refilled in place, line by line.
  std::string key;
  nlohmann::json sale;
  while (true) {
    auto more = stmt.step();
    if (!more) return fail(str_cat(prefix, more.error().message));
    if (!*more) break;
    key.clear();
    db::assign_column_json(sale, stmt, 0);
    if (sale.is_number_integer()) {
      key = sale.dump();
    } else if (sale.is_string() && core::trim_unicode_white_space(sale.get_ref<const std::string&>()).size() ==
                                       sale.get_ref<const std::string&>().size()) {
      key.assign(sale.get_ref<const std::string&>());
    }
    if (key.empty()) continue;
    for (const auto& [slot, column] : slots) db::assign_column_json(*slot, stmt, column);
    take(key, line);
  }
  return {};
}

Result<std::size_t> sale_payment_row_count(ReadSnapshot& snapshot) {
  auto exists = sqlite_table_exists(snapshot, "sale_payments");
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return 0;
  constexpr std::string_view prefix = "SQLite IN query on 'sale_payments' failed: ";
  auto kept = snapshot.connection().kept("SELECT count(*) FROM \"sale_payments\"");
  if (!kept) return fail(str_cat(prefix, kept.error().message));
  const db::ResetWhenDone done(**kept);
  auto row = (*kept)->step();
  if (!row) return fail(str_cat(prefix, row.error().message));
  return static_cast<std::size_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64((*kept)->get(), 0)));
}

Result<StoredSaleLines> stored_sale_payment_lines(ReadSnapshot& snapshot) {
  constexpr std::array<std::string_view, 2> kColumns = {"amount", "payment_method"};
  return stored_sale_lines_by_key<SalePaymentLine>(snapshot, kColumns, sale_payment_line);
}

namespace {

// The members an operation is made of; the rest (server snapshots, errors,
// retry state) is neither read nor sorted.
constexpr std::array<std::string_view, 11> kOperationColumns = {
    "before_snapshot", "before_snapshot_json", "client_uuid", "created_at", "entity_id", "id",
    "optimistic_delta_json", "payload", "payload_json", "status", "type"};

// The condition that keeps the outbox rows the interest may need. A value
// stored as anything but text is read as the operation reads it, so such
// a row is kept; a member name written with an escape could spell the
// group, so a delta holding a backslash is kept too.
std::string interest_condition(const OutboxInterest& interest, bool has_delta) {
  std::string types;
  for (const auto type : interest.types) types += str_cat(types.empty() ? "" : ", ", "'", type, "'");
  std::string condition = str_cat("typeof(\"type\") <> 'text' OR \"type\" IN (", types, ")");
  if (has_delta) {
    condition += str_cat(" OR (optimistic_delta_json IS NOT NULL AND (typeof(optimistic_delta_json) <> 'text' OR "
                         "instr(optimistic_delta_json, '", interest.delta_group,
                         "') > 0 OR instr(optimistic_delta_json, char(92)) > 0))");
  }
  return condition;
}

// The outbox's operations as read at one data version of the connection.
struct KeptOutboxOps {
  std::uint32_t data_version = 0;
  SharedOutboxOps ops;
};

// Read once per connection and kept with it until the database's data version
// moves: any write to the outbox (or to anything else) moves it, on this
// connection or any other, so kept operations are never older than the
// snapshot reading them.
Result<SharedOutboxOps> load_outbox_ops(ReadSnapshot& snapshot, const OutboxInterest* interest) {
  auto exists = sqlite_table_exists(snapshot, "offline_queue");
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return std::make_shared<const std::vector<PendingOutboxOp>>();
  constexpr std::string_view prefix = "failed to read offline_queue: ";
  // Kept with the connection, as every projection reads the outbox on every
  // call; the probe is stepped so that it names the columns the table has now.
  auto all = snapshot.connection().kept("SELECT * FROM \"offline_queue\" LIMIT 0");
  if (!all) return fail(str_cat(prefix, all.error().message));
  if (auto probed = (*all)->step(); !probed) return fail(str_cat(prefix, probed.error().message));
  std::string select;
  bool has_type = false;
  bool has_delta = false;
  for (int column = 0; column < sqlite3_column_count((*all)->get()); ++column) {
    const std::string_view name = sqlite3_column_name((*all)->get(), column);
    if (std::ranges::find(kOperationColumns, name) == kOperationColumns.end()) continue;
    select += str_cat(select.empty() ? "" : ", ", quoted(name));
    has_type = has_type || name == "type";
    has_delta = has_delta || name == "optimistic_delta_json";
  }
  // Without a type no row is an operation, and there is nothing to choose by.
  const std::string where =
      interest != nullptr && has_type ? str_cat(" WHERE ", interest_condition(*interest, has_delta)) : "";
  const std::string sql =
      str_cat("SELECT ", select.empty() ? "1" : select, " FROM \"offline_queue\"", where, " ORDER BY created_at ASC, id ASC");
  // The probe has begun the read, so the version is the snapshot's.
  const std::uint32_t version = snapshot.connection().data_version();
  std::any& slot = snapshot.connection().kept_value(sql);
  if (const auto* kept = std::any_cast<KeptOutboxOps>(&slot); kept != nullptr && kept->data_version == version) {
    return kept->ops;
  }
  auto stmt = snapshot.connection().kept(sql);
  if (!stmt) return fail(str_cat(prefix, stmt.error().message));
  std::vector<PendingOutboxOp> ops;
  auto stepped = db::for_each_json_row_of(**stmt, {}, [&ops](nlohmann::json& row) {
    if (auto op = pending_op_from_row(row)) ops.push_back(std::move(*op));
  });
  (*stmt)->reset();
  if (!stepped) return fail(str_cat(prefix, stepped.error().message));
  auto shared = std::make_shared<const std::vector<PendingOutboxOp>>(std::move(ops));
  slot = KeptOutboxOps{version, shared};
  return shared;
}

}  // namespace

Result<std::vector<PendingOutboxOp>> load_pending_outbox_ops(ReadSnapshot& snapshot) {
  auto ops = load_outbox_ops(snapshot, nullptr);
  if (!ops) return std::unexpected(std::move(ops.error()));
  return **ops;
}

Result<SharedOutboxOps> shared_pending_outbox_ops(ReadSnapshot& snapshot, const OutboxInterest& interest) {
  return load_outbox_ops(snapshot, &interest);
}

namespace {

// The overlays of the kept operations, each beside the operations it was
// worked out from. Operations no longer kept anywhere else are let go.
using KeptOverlays = std::vector<std::pair<SharedOutboxOps, std::shared_ptr<const PendingOverlay>>>;

}  // namespace

std::shared_ptr<const PendingOverlay> kept_pending_overlay(ReadSnapshot& snapshot, const SharedOutboxOps& ops) {
  std::any& slot = snapshot.connection().kept_value("pending overlays");
  if (!slot.has_value()) slot = KeptOverlays{};
  auto& kept = std::any_cast<KeptOverlays&>(slot);
  for (const auto& [source, overlay] : kept) {
    if (source == ops) return overlay;
  }
  std::erase_if(kept, [](const auto& entry) { return entry.first.use_count() == 1; });
  auto overlay = std::make_shared<const PendingOverlay>(compute_pending_op_effects(*ops));
  kept.emplace_back(ops, overlay);
  return overlay;
}

Result<std::vector<PendingOutboxOp>> load_pending_outbox_ops(ReadSnapshot& snapshot, const OutboxInterest& interest) {
  auto ops = load_outbox_ops(snapshot, &interest);
  if (!ops) return std::unexpected(std::move(ops.error()));
  return **ops;
}

std::vector<std::string> rowid_lists(std::span<const std::int64_t> rowids) {
  constexpr std::size_t kChunk = 500;
  std::vector<std::string> lists;
  for (std::size_t i = 0; i < rowids.size(); ++i) {
    if (i % kChunk == 0) {
      lists.emplace_back();
    } else {
      lists.back() += ',';
    }
    lists.back() += std::to_string(rowids[i]);
  }
  return lists;
}

double cents_to_f64(Int128 cents) {
  if (cents == 0) return 0.0;
  // Below 2^53 the count is exact as a double, and one correctly rounded
  // division gives the double nearest the decimal, as reading its text does.
  constexpr Int128 kExact = Int128{1} << 53;
  if (cents > -kExact && cents < kExact) return static_cast<double>(cents) / 100.0;
  const std::string text = core::decimal_to_string(cents, 2);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return value;
  return static_cast<double>(cents) / 100.0;
}

std::string date_prefix_slice(std::string_view text) { return std::string(text.substr(0, 10)); }

}  // namespace kesto::offline::projections
