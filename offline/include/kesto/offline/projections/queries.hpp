#pragma once
// How every projection reads the mirror: one read connection holding one
// read transaction for the whole run (so a sync committing meanwhile can
// neither count a document twice nor hide it), a table probe, a SELECT
// runner, loaders of rows by key and of id-to-name maps, the stored payment
// lines of sales, and the outbox.
//
// Mirror tables declare only their `id` as TEXT; other columns keep the
// storage class they were written with, so a foreign key the server sent
// as the number 7 is stored as the integer 7 and does not equal the text
// '7' in SQL. Lookups by such a column therefore bind an id text and, when
// it is a canonical decimal integer, its integer value too.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/pool.hpp"
#include "kesto/offline/projections/payment_splits.hpp"
#include "kesto/offline/projections/pending_ops.hpp"
#include "kesto/offline/projections/pending_rows.hpp"
#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {

// A read transaction on one leased connection of the read pool; ended when
// dropped. Every query of a run goes through the same snapshot.
class ReadSnapshot {
 public:
  // Error: "SQLite projection query failed: {cause}".
  static Result<ReadSnapshot> begin(db::Pool& read_pool);
  // The same on the read pool of a database file, whose pools are opened
  // when they are not yet. Error: also the texts of get_or_open_pools.
  static Result<ReadSnapshot> begin(const std::filesystem::path& database_path);

  ReadSnapshot(ReadSnapshot&&) noexcept = default;
  ReadSnapshot& operator=(ReadSnapshot&&) = delete;
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot();

  db::Connection& connection() { return *lease_; }

 private:
  explicit ReadSnapshot(db::Lease lease) : lease_(std::move(lease)) {}
  db::Lease lease_;
};

// The integer a canonical decimal id text names ("7", "-12"; not "07",
// "+7" or "7.0"), when it fits 64 bits.
std::optional<std::int64_t> canonical_integer_id(std::string_view id);

// Whether a table (not a view) of that name exists. Error: "failed to
// inspect sqlite_master for '{table}': {cause}".
Result<bool> sqlite_table_exists(ReadSnapshot& snapshot, std::string_view table);

// Runs one SELECT and answers its rows in the database's order. With a
// parameter, ?1 is bound to its text and ?2 (when the statement has one) to
// its integer value when it is a canonical integer, else to the text again,
// so "col = ?1 OR col = ?2" finds both storage classes. Error: "SQLite
// projection query failed: {cause}".
Result<std::vector<ProjectionRow>> run_projection_query(ReadSnapshot& snapshot, std::string_view sql,
                                                        std::optional<std::string_view> parameter = std::nullopt);

// Binds ?1 and ?2 as run_projection_query binds its parameter; `id`
// must outlive the statement's next reset.
void bind_id_parameter(db::Statement& stmt, std::string_view id);

// run_projection_query, each row keeping only the named columns that the
// result has (for a reader that looks at a few of many).
Result<std::vector<ProjectionRow>> run_projection_query_of(ReadSnapshot& snapshot, std::string_view sql,
                                                           std::span<const std::string_view> columns,
                                                           std::optional<std::string_view> parameter = std::nullopt);

// run_projection_query (with `columns`, run_projection_query_of) on a
// statement kept with the connection: for a fixed text that a projection
// runs on every call, never for one made of values.
Result<std::vector<ProjectionRow>> run_kept_projection_query(ReadSnapshot& snapshot, std::string_view sql,
                                                             std::optional<std::string_view> parameter = std::nullopt,
                                                             std::span<const std::string_view> columns = {});

// Reads again, whole, the rows of `rows` (read with a few columns from
// `table`) that pending edits of `table_word` name by their id, so that the
// edits and the overlay's differences see every column such a row holds.
// Error: load_rows_where_in's.
Status read_edited_rows_whole(ReadSnapshot& snapshot, const PendingOverlay& overlay, std::string_view table,
                              std::string_view table_word, std::vector<ProjectionRow>& rows);

// The non-deleted rows whose `key_column` is one of `ids` (as text, or as
// the integer a canonical id names), in chunks of at most 400 bound values;
// `suffix` is appended to each statement. No ids: no statement. A missing
// table gives no rows. With `columns`, each row keeps only those the table
// has. Error: the probe's, or "SQLite IN query on '{table}' failed: {cause}".
Result<std::vector<ProjectionRow>> load_rows_where_in(ReadSnapshot& snapshot, std::string_view table,
                                                      std::string_view key_column, const std::vector<std::string>& ids,
                                                      std::string_view suffix,
                                                      std::span<const std::string_view> columns = {});

// The same rows handed to `take` one by one as they are read, for a reader
// that keeps less than the rows.
Status for_each_row_where_in(ReadSnapshot& snapshot, std::string_view table, std::string_view key_column,
                             const std::vector<std::string>& ids, std::string_view suffix,
                             std::span<const std::string_view> columns,
                             const std::function<void(ProjectionRow& row)>& take);

// The same rows, for a reader that takes them key by key: each key's rows
// come together, in the order its index gives them (those stored as a
// number, then those stored as text, each in table order), and the keys in
// no set order; a key listed twice is read once. A table whose largest rowid
// is at most twice the values the ids bind (as text, and as the integer a
// canonical id names) is read through once instead of looked up id by id;
// an empty one is not read. A row is lent to `take` for the call only.
Status for_each_row_of_keys(ReadSnapshot& snapshot, std::string_view table, std::string_view key_column,
                            const std::vector<std::string>& ids, std::span<const std::string_view> columns,
                            const std::function<void(const ProjectionRow& row)>& take);

using IdNameMap = std::unordered_map<std::string, std::string>;

// id text -> name (stored as non-empty text) for the given ids, deleted rows
// included. Error: the probe's, or "SQLite name lookup on '{table}' failed:
// {cause}".
Result<IdNameMap> load_id_name_map(ReadSnapshot& snapshot, std::string_view table, std::string_view name_column,
                                   const std::unordered_set<std::string>& ids);

// The sales with the `sale_payments` rows of those that carry no payment
// lines of their own attached as "payments" (found by id, else by
// client_uuid); rows in the same order. With `columns`, each line keeps only
// those (load_rows_where_in's).
Result<std::vector<ProjectionRow>> attach_sale_payment_lines(ReadSnapshot& snapshot, std::vector<ProjectionRow> sales,
                                                             std::span<const std::string_view> columns = {});

// The columns of a sale's payment lines that the statements and the outbox's
// effects read.
inline constexpr std::array<std::string_view, 10> kSalePaymentLineColumns = {
    "amount", "clearing_supplier", "foreign_amount", "foreign_return_amount", "fund",
    "payment_method", "return_amount", "return_fund", "sale", "supplier",
};

// Feeds `take` every live stored payment line that a sale's id or
// client_uuid can name, in rowid order, with that key and the line as one
// object refilled with the `columns` the table has. A line names the key
// its `sale` gives as stored: an integer by its digits, a text unpadded
// (padded texts and other values name no sale). Without the table, none.
// Error: the probe's, or "SQLite IN query on 'sale_payments' failed: {cause}".
Status for_each_stored_sale_line(ReadSnapshot& snapshot, std::span<const std::string_view> columns,
                                 const std::function<void(const std::string& sale, const ProjectionRow& line)>& take);

// How many rows `sale_payments` holds, deleted ones included (0 without the
// table): at least as many as the keys its lines name. Error: the probe's,
// or "SQLite IN query on 'sale_payments' failed: {cause}".
Result<std::size_t> sale_payment_row_count(ReadSnapshot& snapshot);

// A sale's id or client_uuid -> the stored payment lines naming it
// (for_each_stored_sale_line's, in their order), each as `make` makes it of
// its object. The map is sized for the table's rows before it is filled, so
// that it never grows by rehashing. Error: the readers'.
template <class Line, class Make>
Result<std::unordered_map<std::string, std::vector<Line>>> stored_sale_lines_by_key(
    ReadSnapshot& snapshot, std::span<const std::string_view> columns, Make&& make) {
  std::unordered_map<std::string, std::vector<Line>> lines;
  auto rows = sale_payment_row_count(snapshot);
  if (!rows) return std::unexpected(std::move(rows.error()));
  lines.reserve(*rows);
  auto read = for_each_stored_sale_line(snapshot, columns, [&](const std::string& sale, const ProjectionRow& line) {
    lines[sale].push_back(make(line));
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return lines;
}

// A sale's id or client_uuid -> the stored payment lines naming it, as the
// splits read them.
using StoredSaleLines = std::unordered_map<std::string, std::vector<SalePaymentLine>>;
Result<StoredSaleLines> stored_sale_payment_lines(ReadSnapshot& snapshot);

// The whole outbox, oldest first (created_at, then id), whatever the
// status; empty without the table. Error: the probe's, or "failed to read
// offline_queue: {cause}".
Result<std::vector<PendingOutboxOp>> load_pending_outbox_ops(ReadSnapshot& snapshot);

// What one projection needs of the outbox: the operations of `types`
// (exact words as stored), and every operation whose optimistic delta may
// name the balances of `delta_group` ("clients", "suppliers", "funds"). No
// other operation reaches the rows it lists or, by the effects of its
// payload, snapshot or delta, the balance it shows.
struct OutboxInterest {
  std::span<const std::string_view> types;
  std::string_view delta_group;
};

// The operations of the outbox that the interest names, as
// load_pending_outbox_ops gives them, in the same order.
Result<std::vector<PendingOutboxOp>> load_pending_outbox_ops(ReadSnapshot& snapshot, const OutboxInterest& interest);

// The same operations, not copied: read once per connection and kept with it
// while the database's data version stays where it was, so that the calls
// after the first one parse nothing. The same object comes back while it
// holds.
using SharedOutboxOps = std::shared_ptr<const std::vector<PendingOutboxOp>>;
Result<SharedOutboxOps> shared_pending_outbox_ops(ReadSnapshot& snapshot, const OutboxInterest& interest);

// compute_pending_op_effects of kept operations (those above, or a share of
// them kept beside them), worked out once and kept with the connection while
// they are. A caller that changes the overlay works on its own copy.
std::shared_ptr<const PendingOverlay> kept_pending_overlay(ReadSnapshot& snapshot, const SharedOutboxOps& ops);

// Whether the id or the client_uuid (at those columns of the statement's
// current row), read as json_value_text reads them, is one of the keys.
bool row_keys_reached(const db::Statement& stmt, int id_column, int uuid_column, const RowKeys& keys);

// Rowids as lists of SQL integers ("4,9,12") of at most 500 each, for
// "rowid IN (...)".
std::vector<std::string> rowid_lists(std::span<const std::int64_t> rowids);

// Hundredths as the double of their two-decimal text (1999 -> 19.99).
double cents_to_f64(Int128 cents);

// The first ten characters of a text (today's date of utc_now_iso).
std::string date_prefix_slice(std::string_view text);

}  // namespace kesto::offline::projections
