/*
 * Builds a shop database whose contents depend on the seed and the options, and stores the
 * expected reading of that data next to it. Reference rows go in first, then documents spread over
 * eight sections, then deposits, and last the outbox jobs, which draw on the documents already
 * made. Each document also leaves a row in fixture_documents, and each job leaves one or more in
 * fixture_jobs, so a test can compare what it reads with plain cents, days, names and methods. One
 * random generator is passed through all the steps, so adding, removing or moving a single draw
 * changes the values that come after it for the same seed. The work runs inside one transaction,
 * and the first failed statement ends it with an error.
 */
#include "shop_fixture.hpp"

#include <array>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "kesto/core/decimal.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::testing {
namespace {

using core::str_cat;
using nlohmann::json;
namespace db = offline::db;

// splitmix64: the same sequence for a seed on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state moves on by a fixed odd step and the lines below only mix a copy of it. Unsigned
    // arithmetic wraps on overflow, which the algorithm relies on.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The result lies in 0 to n - 1. For n of 0 it returns 0 without drawing, so the sequence
  // doesn't move on in that case.
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
  // True for p of the 100 possible draws: percent(5) holds for 0 to 4. It uses up one draw
  // whatever the outcome.
  bool percent(std::uint64_t p) { return below(100) < p; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    // Returns a reference into the caller's array, so the array must outlive its use. An entry
    // listed twice is picked twice as often, which is how "cash" gets two chances in three in some
    // sections.
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 3> kFundNames = {"الصندوق الرئيسي", "البنك العربي", "صندوق الفرع"};
constexpr std::array<std::string_view, 3> kCategoryNames = {"كهرباء", "إيجار المحل", "رواتب"};
constexpr std::array<std::string_view, 3> kNotes = {"", "ملاحظة", "دفعة أولى"};
constexpr std::array<std::string_view, 3> kStatuses = {"pending", "syncing", "failed"};
// Counts both clients and suppliers. Indexes below this go unchecked into fixture_party_names(),
// so it must not exceed the number of names there.
constexpr std::size_t kClients = 8;
constexpr std::size_t kProducts = 5;

// The feed sections as the fixture fills them.
struct Section {
  std::string_view name;    // the feed's type word
  std::string_view table;
  std::string_view amount;  // amount column
  std::string_view date;    // date column
  std::string_view party;   // party column ("" for transfers)
  std::string_view fallback;  // counterparty without a known party
  std::array<std::string_view, 3> methods;  // "" for a section without a method column
  std::string_view method_column;
  // False for transfers, whose rows get no is_cancelled value. The test on it comes before the
  // random draw, so such a section doesn't use up that draw either.
  bool has_cancelled;
};

// The order matters: documents take sections by position, and fresh_create picks positions 0 to 6,
// which leaves out the transfer in the last place. A section inserted or moved here changes both.
constexpr std::array<Section, 8> kSections = {{
    {"sale", "sales", "amount", "sale_date", "client", "زبون نقدي", {"cash", "credit", "bank"}, "payment_type", true},
    {"sale_return", "sale_returns", "total_amount", "return_date", "client", "زبون", {"cash", "credit", "cash"},
     "refund_method", true},
    {"purchase_return", "purchase_returns", "total_amount", "return_date", "supplier", "مورد", {"", "", ""}, "", true},
    {"payment", "client_payments", "amount", "payment_date", "client", "عميل", {"cash", "bank", "cash"},
     "payment_method", true},
    {"purchase", "purchases", "amount", "purchase_date", "supplier", "مورد", {"cash", "credit", "bank"},
     "payment_type", true},
    {"supplier_payment", "supplier_payments", "amount", "payment_date", "supplier", "مورد", {"cash", "bank", "cash"},
     "payment_method", true},
    {"expense", "expenses", "amount", "created_at", "category", "مصروف", {"", "", ""}, "", true},
    {"transfer", "fund_transfers", "amount", "created_at", "", "صندوق", {"", "", ""}, "", false},
}};

// The method the feed reads for a section's row.
std::string feed_method(const Section& section, std::string_view stored) {
  // The first three sections have a fixed method whatever was stored. For the others an empty
  // `stored` means the row has no method, and the default is then credit for a purchase and cash
  // for the rest.
  if (section.name == "purchase_return") return "credit";
  if (section.name == "expense") return "cash";
  if (section.name == "transfer") return "transfer";
  if (stored.empty()) return section.name == "purchase" ? "credit" : "cash";
  return std::string(stored);
}

std::string supplier_name(std::size_t index) { return str_cat("شركة ", fixture_party_names()[index]); }

// The name the feed shows for party `index` of a section (none: the fallback).
std::string party_name(const Section& section, std::optional<std::size_t> index) {
  // `index` counts from zero, and the table it points into depends on the section. The last return
  // serves transfers, whose party column is empty and whose counterparty is the source fund.
  if (!index) return std::string(section.fallback);
  if (section.party == "client") return fixture_party_names()[*index];
  if (section.party == "supplier") return supplier_name(*index);
  if (section.party == "category") return std::string(kCategoryNames[*index]);
  return std::string(kFundNames[*index]);
}

// Gives the exclusive upper bound for a party index of the section, so it has to agree with the
// table party_name reads: three categories, three funds, or eight clients or suppliers.
std::size_t party_count(const Section& section) {
  if (section.party == "category") return kCategoryNames.size();
  if (section.party.empty()) return kFundNames.size();
  return kClients;
}

// An amount in one of the shapes the mirror holds.
json amount_value(Random& random, std::int64_t cents) {
  // One draw chooses the shape, and a shape that can't hold the amount exactly falls through to
  // the plain two-decimal text at the end. Case 0, for example, yields an integer only for whole
  // units: 1200 cents becomes 12, while 1250 cents becomes text.
  switch (random.below(5)) {
    case 0:
      if (cents % 100 == 0) return cents / 100;
      break;
    case 1:
      return static_cast<double>(cents) / 100.0;
    case 3:
      if (cents >= 100000) {
        std::string plain = core::decimal_to_string(cents, 2);
        const std::size_t point = plain.find('.');
        // Commas go in from the right, three digits at a time, and stopping at 3 avoids a leading
        // comma. For 123456 cents the text is "1234.56" with the point at 4, so one comma goes in
        // at 1 and gives "1,234.56".
        for (std::size_t at = point; at > 3; at -= 3) plain.insert(at - 3, ",");
        return plain;
      }
      break;
    case 4:
      // This shape has one decimal and a comma as the decimal mark, so the last cent digit must be
      // zero: 1250 cents becomes 125 tenths, "12.5", then "12,5". The upper limit keeps it to
      // amounts below 1000 units.
      if (cents % 10 == 0 && cents < 100000) {
        std::string text = core::decimal_to_string(cents / 10, 1);
        text[text.find('.')] = ',';
        return text;
      }
      break;
    default:
      break;
  }
  return core::decimal_to_string(cents, 2);
}

// A date of 2024 in one of the shapes the mirror holds; `date10` gets its day.
std::string date_value(Random& random, std::string& date10) {
  // Draws a zero-based day from 0 to 364. As 2024 has 366 days, the last date it can produce is
  // December 30.
  const auto day = random.below(365);
  static constexpr std::array<int, 12> month_days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::uint64_t month = 0;
  // Takes off whole months until the rest fits in the current one. Day 59 loses the 31 of January,
  // and the 28 left over is less than 29, so the result is 2024-02-29.
  std::uint64_t rest = day;
  while (rest >= static_cast<std::uint64_t>(month_days[month])) rest -= month_days[month++];
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "2024-%02u-%02u", static_cast<unsigned>(month + 1),
                static_cast<unsigned>(rest + 1));
  // This is the day as written in the text, with no time zone shift. A value such as
  // 2024-05-01T01:10:00+03:00 keeps 2024-05-01, although that moment is still April 30 in UTC.
  date10 = buffer;
  // Hour and minute are drawn even when the shape turns out to be a bare date, so each call uses
  // the same number of draws.
  const auto hour = random.below(24);
  const auto minute = random.below(60);
  switch (random.below(5)) {
    case 0:
      return date10;
    case 1:
      return str_cat(date10, 'T', hour / 10, hour % 10, ':', minute / 10, minute % 10, ":07Z");
    case 2:
      return str_cat(date10, ' ', hour / 10, hour % 10, ':', minute / 10, minute % 10, ":30");
    case 3:
      return str_cat(date10, 'T', hour / 10, hour % 10, ':', minute / 10, minute % 10, ":00+03:00");
    default:
      return str_cat(date10, 'T', hour / 10, hour % 10, ':', minute / 10, minute % 10, ":59.123456Z");
  }
}

// Inserts JSON objects as rows and keeps the prepared statements for reuse. It holds only a
// reference to the connection, which must outlive it.
class Writer {
 public:
  explicit Writer(db::Connection& conn) : conn_(conn) {}

  // The keys of `row` become the columns and the values are bound as parameters. Table and column
  // names go straight into the SQL text, so they have to be fixed names from the code. Columns
  // left out of the row take their table default, which is NULL in the two fixture tables.
  Status insert(std::string_view table, const json& row) {
    std::string columns;
    std::string marks;
    json values = json::array();
    std::size_t index = 0;
    // nlohmann's default object iterates in key order, so rows with the same keys give the same
    // SQL however they were filled. The index has already been raised when the mark is written, so
    // the marks start at ?1, as SQLite's do.
    for (const auto& [key, value] : row.items()) {
      if (index++ > 0) {
        columns += ", ";
        marks += ", ";
      }
      columns += str_cat('"', key, '"');
      marks += str_cat('?', index);
      values.push_back(value);
    }
    const std::string sql = str_cat("INSERT INTO \"", table, "\" (", columns, ") VALUES (", marks, ")");
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
      auto stmt = conn_.prepare(sql);
      if (!stmt) return fail(str_cat(sql, ": ", stmt.error().message));
      found = statements_.emplace(sql, std::move(*stmt)).first;
    }
    db::Statement& stmt = found->second;
    // A cached statement may have run before, and SQLite refuses new bindings on a statement that
    // was stepped and not reset.
    stmt.reset();
    if (auto bound = db::bind_json_params(stmt, values); !bound) return fail(bound.error().message);
    if (auto done = stmt.run(); !done) return fail(str_cat(table, ": ", done.error().message));
    return {};
  }

 private:
  db::Connection& conn_;
  // Keyed by the full SQL text, so rows of one table with different sets of columns each get a
  // statement of their own.
  std::map<std::string, db::Statement> statements_;
};

// What later steps need to know about a written row. `section` points into kSections, `party` is a
// zero-based index that is empty when the row has no party, and `cents` is the exact amount
// whatever shape the row stores.
struct Document {
  const Section* section;
  std::string id;
  std::string client_uuid;
  std::optional<std::size_t> party;
  std::int64_t cents;
  bool deleted;
  bool local;
};

// Turns a zero-based index into the one-based id in the tables: index 0 is id "1".
std::string party_id_text(std::size_t index) { return std::to_string(index + 1); }

// Party ids go in as the integer or the text, as the server may have sent them.
json party_id_value(Random& random, std::size_t index) {
  if (random.percent(50)) return static_cast<std::int64_t>(index + 1);
  return party_id_text(index);
}

// Makes no random draws, so these rows are the same for every seed. The ids come from the same
// indexes that documents and jobs use later, which is what makes their party, fund and product
// references resolve.
Status write_reference_data(Writer& writer) {
  for (std::size_t i = 0; i < kClients; ++i) {
    if (auto s = writer.insert("clients", {{"id", party_id_text(i)}, {"client_name", fixture_party_names()[i]},
                                           {"balance", "0.00"}, {"is_active", 1}});
        !s)
      return s;
    if (auto s = writer.insert("suppliers", {{"id", party_id_text(i)}, {"supplier_name", supplier_name(i)}}); !s) return s;
  }
  for (std::size_t i = 0; i < kFundNames.size(); ++i) {
    if (auto s = writer.insert("funds", {{"id", party_id_text(i)}, {"fund_name", kFundNames[i]}, {"balance", 0}}); !s)
      return s;
  }
  for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
    if (auto s = writer.insert("expense_categories", {{"id", party_id_text(i)}, {"name", kCategoryNames[i]}}); !s)
      return s;
  }
  for (std::size_t i = 0; i < kProducts; ++i) {
    if (auto s = writer.insert("products_category", {{"id", party_id_text(i)}, {"name", str_cat("صنف ", i + 1)}}); !s)
      return s;
    if (auto s = writer.insert("products", {{"id", party_id_text(i)}, {"product_name", str_cat("منتج ", i + 1)},
                                            {"category", party_id_text(i)}, {"stock_quantity", "10.000"}});
        !s)
      return s;
  }
  return {};
}

// Writes one row of the section with its item and payment rows, then the expected reading. It also
// fills `doc`, which the job builders use afterwards. `n` must be unique across all sections,
// because the id doesn't tell all of them apart.
Status write_document(Writer& writer, Random& random, const Section& section, std::size_t n, Document& doc) {
  doc.section = &section;
  // Only the first two letters of the section are used, so a sale and a sale return both start
  // with "sa". The number keeps them distinct: sa-0 is a sale and sa-1 a return.
  doc.id = str_cat(section.name.substr(0, 2), '-', n);
  doc.client_uuid = str_cat("cu-", doc.id);
  doc.cents = static_cast<std::int64_t>(1 + random.below(500000));
  // Rounds down to whole units, so that the integer shape of amount_value occurs more often: 12345
  // becomes 12300. An amount below 100 cents becomes 0.
  if (random.percent(30)) doc.cents -= doc.cents % 100;
  doc.deleted = random.percent(5);
  // A deleted document is never local, so the create jobs for local rows don't refer to deleted
  // ones.
  doc.local = !doc.deleted && random.percent(3);
  std::string date10;
  const std::string date = date_value(random, date10);
  json row = {{"id", doc.id}, {"client_uuid", doc.client_uuid}, {std::string(section.amount), amount_value(random, doc.cents)}};
  if (doc.local) row["local_pending"] = 1;
  if (doc.deleted) row["is_deleted"] = 1;
  const bool cancelled = section.has_cancelled && random.percent(8);
  if (cancelled) row["is_cancelled"] = random.percent(50) ? json(1) : json("true");
  // A few rows keep their date in created_at only.
  if (section.date != "created_at" && random.percent(5)) {
    row["created_at"] = date;
  } else {
    row[std::string(section.date)] = date;
  }
  if (!section.party.empty()) {
    // About one row in twenty has no party, and party_name then records the section's fallback
    // name.
    if (!random.percent(5)) doc.party = random.below(party_count(section));
    if (doc.party) row[std::string(section.party)] = party_id_value(random, *doc.party);
  } else {
    // A transfer always gets a party, the source fund, and this is what allows the recipient
    // further down to dereference it unchecked. The destination is the next fund, wrapping around,
    // so the two differ: index 2 gives source 3 and destination 1.
    doc.party = random.below(kFundNames.size());
    row["source_fund"] = party_id_value(random, *doc.party);
    row["dest_fund"] = party_id_text((*doc.party + 1) % kFundNames.size());
  }
  std::string stored_method;
  if (!section.method_column.empty()) {
    stored_method = std::string(random.pick(section.methods));
    // When the column is left out, the stored method is cleared as well, so that feed_method
    // records the default and not a value the row doesn't contain.
    if (!random.percent(5)) row[std::string(section.method_column)] = stored_method;
    else stored_method.clear();
  }
  const bool plain_note = section.name == "transfer" || section.name == "sale" || section.name == "purchase";
  row[plain_note ? "note" : (section.name == "expense" ? "description" : "notes")] = random.pick(kNotes);
  if (section.name != "transfer" && section.name != "purchase_return" && section.name != "sale_return") {
    row["fund"] = party_id_value(random, random.below(kFundNames.size()));
  }
  // Returns keep their text in "reason". The "notes" entry set just above has to go before the
  // insert, or it would be sent as a column too.
  if (section.name == "sale_return" || section.name == "purchase_return") {
    row.erase("notes");
    row["reason"] = random.pick(kNotes);
  }
  std::string recipient;
  if (section.name == "purchase") row["invoice_number"] = recipient = str_cat("INV-", n);
  if (section.name == "transfer") recipient = kFundNames[(*doc.party + 1) % kFundNames.size()];
  if (auto s = writer.insert(section.table, row); !s) return s;

  if (section.name == "sale") {
    for (std::size_t line = 0; line < 2; ++line) {
      if (auto s = writer.insert("sale_items", {{"id", str_cat(doc.id, "-i", line)}, {"sale", doc.id},
                                                {"product", party_id_value(random, random.below(kProducts))},
                                                {"quantity", 1 + random.below(3)}, {"price", "5.00"}});
          !s)
        return s;
    }
    if (stored_method == "bank") {
      if (auto s = writer.insert("sale_payments", {{"id", str_cat(doc.id, "-p")}, {"sale", doc.id},
                                                   {"payment_method", "bank"}, {"amount", doc.cents / 100}});
          !s)
        return s;
    }
  }
  if (section.name == "purchase") {
    if (auto s = writer.insert("purchase_items", {{"id", str_cat(doc.id, "-i")}, {"purchase", doc.id},
                                                  {"product", party_id_text(random.below(kProducts))},
                                                  {"quantity", "2.5"}, {"price", 3}});
        !s)
      return s;
  }
  // The expected reading of the row, with the amount as exact cents and the date as a plain day,
  // free of the shapes chosen above. Deleted and cancelled documents are recorded too, marked by
  // their flags.
  return writer.insert("fixture_documents", {{"section", section.name},
                                             {"id", doc.id},
                                             {"cents", doc.cents},
                                             {"date10", date10},
                                             {"cancelled", cancelled ? 1 : 0},
                                             {"deleted", doc.deleted ? 1 : 0},
                                             {"counterparty", party_name(section, doc.party)},
                                             {"method", feed_method(section, stored_method)},
                                             {"recipient", recipient}});
}

// One outbox entry and what it should lead to. `truth` holds one object for each expected result,
// so a job with several lines has several.
struct Job {
  std::int64_t id;
  json queue_row;
  std::vector<json> truth;
};

// A create of a new document: its payload carries the display names the
// mirror would have joined.
void fresh_create(Random& random, std::size_t n, Job& job) {
  static constexpr std::array<std::size_t, 7> creatable = {0, 1, 2, 3, 4, 5, 6};
  const Section& section = kSections[random.pick(creatable)];
  const std::int64_t cents = static_cast<std::int64_t>(100 + random.below(100000));
  std::string date10;
  const std::string date = date_value(random, date10);
  const std::size_t party = random.below(party_count(section));
  json payload = {{"client_uuid", str_cat("job-", n)}, {std::string(section.amount), amount_value(random, cents)},
                  {std::string(section.date), date}};
  // For a section without a method column this fixed value stands. Otherwise the block below
  // replaces it with the method put in the payload.
  std::string method = feed_method(section, "");
  if (!section.method_column.empty()) {
    method = std::string(random.pick(section.methods));
    payload[std::string(section.method_column)] = method;
  }
  if (section.party == "client") {
    payload["client"] = party_id_text(party);
    payload["client_name"] = fixture_party_names()[party];
  } else if (section.party == "supplier") {
    payload["supplier"] = party_id_text(party);
    payload["supplier_name"] = supplier_name(party);
  } else if (section.party == "category") {
    payload["category"] = party_id_text(party);
    payload["category_name"] = kCategoryNames[party];
  }
  payload["fund"] = "1";
  job.queue_row["type"] = section.name == "transfer" ? "fund_transfer" : section.name;
  job.queue_row["payload_json"] = payload.dump();
  job.truth.push_back({{"kind", "create"}, {"section", section.name}, {"cents", cents}, {"rows_added", 1},
                       {"counterparty", party_name(section, party)}, {"date10", date10}, {"method", method}});
}

void mixed_payment(Random& random, std::size_t n, Job& job) {
  const std::size_t party = random.below(kClients);
  std::string date10;
  const std::string date = date_value(random, date10);
  json lines = json::array();
  // Two or three lines: the first is cash and the rest are bank. Each line adds its own truth
  // entry with one row added, so a job of three lines accounts for three new rows, numbered from 0
  // in "line".
  const std::size_t count = 2 + random.below(2);
  for (std::size_t line = 0; line < count; ++line) {
    const std::int64_t cents = static_cast<std::int64_t>(100 + random.below(50000));
    const std::string method = line == 0 ? "cash" : "bank";
    lines.push_back({{"amount", core::decimal_to_string(cents, 2)}, {"payment_method", method}, {"fund", "1"}});
    job.truth.push_back({{"kind", "create"}, {"section", "payment"}, {"cents", cents}, {"rows_added", 1},
                         {"counterparty", fixture_party_names()[party]}, {"date10", date10}, {"method", method},
                         {"line", line}});
  }
  const json payload = {{"client_uuid", str_cat("mix-", n)}, {"client", party_id_text(party)},
                        {"client_name", fixture_party_names()[party]}, {"payment_date", date}, {"lines", lines}};
  job.queue_row["type"] = "payment_mixed";
  job.queue_row["payload_json"] = payload.dump();
}

// Draws at random until a document that isn't deleted and belongs to one of the sections turns up,
// and gives up with null after 50 tries. Cancelled documents can be returned, and the same one can
// serve several jobs. The pointer leads into `docs`, which must not be resized while it is in use.
const Document* pick_document(Random& random, const std::vector<Document>& docs, std::initializer_list<std::string_view> sections) {
  for (int attempt = 0; attempt < 50 && !docs.empty(); ++attempt) {
    const Document& doc = docs[random.below(docs.size())];
    if (doc.deleted) continue;
    for (const auto name : sections) {
      if (doc.section->name == name) return &doc;
    }
  }
  return nullptr;
}

// A create the server already has (its reply was lost), or the job of a row
// the page wrote itself: neither adds a row.
bool repeated_create(Random& random, const std::vector<Document>& docs, Job& job) {
  const Document* doc = pick_document(random, docs, {"sale", "payment", "purchase", "expense"});
  if (doc == nullptr) return false;
  // Reusing the client_uuid of the existing row is what ties this create to it, so the truth names
  // that row as target and expects none to be added.
  const json payload = {{"client_uuid", doc->client_uuid}, {std::string(doc->section->amount), core::decimal_to_string(doc->cents, 2)}};
  job.queue_row["type"] = doc->section->name;
  job.queue_row["payload_json"] = payload.dump();
  job.truth.push_back({{"kind", "create"}, {"section", doc->section->name}, {"target", doc->id}, {"rows_added", 0}});
  return true;
}

bool edit(Random& random, const std::vector<Document>& docs, Job& job) {
  // All four of these sections call their amount column "amount", which is the key the payload and
  // the snapshot use.
  const Document* doc = pick_document(random, docs, {"sale", "payment", "purchase", "expense"});
  if (doc == nullptr) return false;
  const std::string_view name = doc->section->name;
  const bool note_only = name == "sale" && random.percent(30);
  // Drawn for a note edit as well, where the payload leaves it out and the truth records null
  // cents.
  const std::int64_t cents = static_cast<std::int64_t>(100 + random.below(200000));
  json payload = json::object();
  if (note_only) {
    payload["note"] = "ملاحظة معدلة";
  } else {
    payload["amount"] = amount_value(random, cents);
  }
  job.queue_row["type"] = note_only ? std::string("sale_note_edit") : str_cat(name, "_edit");
  job.queue_row["entity_id"] = doc->id;
  job.queue_row["payload_json"] = payload.dump();
  if (random.percent(50)) {
    job.queue_row["before_snapshot_json"] = json({{"id", doc->id}, {"amount", core::decimal_to_string(doc->cents, 2)}, {"fund", "1"}}).dump();
  } else {
    // The delta is the new amount minus the old one: going from 5000 to 7500 cents gives 2500,
    // written as 25.00 for fund 1.
    job.queue_row["optimistic_delta_json"] = json({{"funds", {{"1", core::decimal_to_string(cents - doc->cents, 2)}}}}).dump();
  }
  job.truth.push_back({{"kind", "edit"}, {"section", name}, {"target", doc->id},
                       {"cents", note_only ? json(nullptr) : json(cents)}, {"rows_added", 0}});
  return true;
}

bool cancel(Random& random, const std::vector<Document>& docs, Job& job) {
  const Document* doc = pick_document(random, docs, {"sale", "sale_return", "payment", "expense", "purchase",
                                                     "purchase_return", "supplier_payment", "transfer"});
  if (doc == nullptr) return false;
  const std::string_view name = doc->section->name;
  job.queue_row["type"] = str_cat(name == "transfer" ? "fund_transfer" : name, "_cancel");
  // The target is named either in the entity_id column or inside the payload, about half the time
  // each, so a reader has to look in both places.
  if (random.percent(50)) {
    job.queue_row["entity_id"] = doc->id;
    job.queue_row["payload_json"] = "{}";
  } else {
    job.queue_row["payload_json"] = json({{"id", doc->id}}).dump();
  }
  job.queue_row["before_snapshot_json"] = json({{"id", doc->id}, {"amount", core::decimal_to_string(doc->cents, 2)}}).dump();
  job.truth.push_back({{"kind", "cancel"}, {"section", name}, {"target", doc->id}, {"rows_added", 0}});
  return true;
}

// The order of the steps matters: tables before rows, and documents before the jobs that refer to
// them. Any failure returns at once and leaves it to the caller not to commit.
Status write_all(db::Connection& conn, const ShopFixtureOptions& options) {
  for (const auto& table : db::layout::local_layout().mirror_tables) {
    for (const auto& statement : db::layout::mirror_table_statements(table)) {
      if (auto done = conn.execute(statement); !done) return fail(done.error().message);
    }
  }
  if (auto done = db::layout::ensure_local_table(conn, "offline_queue"); !done) return fail(done.error().message);
  for (const char* statement : {
           "CREATE TABLE fixture_documents (section TEXT, id TEXT, cents INTEGER, date10 TEXT, cancelled INTEGER, "
           "deleted INTEGER, counterparty TEXT, method TEXT, recipient TEXT)",
           "CREATE TABLE fixture_jobs (job INTEGER, kind TEXT, section TEXT, target TEXT, cents INTEGER, "
           "rows_added INTEGER, counterparty TEXT, date10 TEXT, method TEXT, line INTEGER)"}) {
    if (auto done = conn.execute(statement); !done) return fail(done.error().message);
  }
  Writer writer(conn);
  Random random(options.seed);
  if (auto s = write_reference_data(writer); !s) return s;
  // Sized up front and not resized later, so that pointers into it stay valid while jobs are
  // built.
  std::vector<Document> docs(options.documents);
  for (std::size_t n = 0; n < options.documents; ++n) {
    // Sections are taken in turn, so their counts differ by one at most: with 20 documents the
    // first four sections get three each and the other four get two.
    if (auto s = write_document(writer, random, kSections[n % kSections.size()], n, docs[n]); !s) return s;
  }
  // One deposit for every ten documents, rounded down, so 95 documents give 9. They all put 100.00
  // into the first fund and have no row in fixture_documents.
  for (std::size_t n = 0; n < options.documents / 10; ++n) {
    std::string date10;
    if (auto s = writer.insert("fund_deposits", {{"id", str_cat("dep-", n)}, {"fund", party_id_value(random, 0)},
                                                 {"amount", amount_value(random, 10000)},
                                                 {"created_at", date_value(random, date10)}});
        !s)
      return s;
  }
  // The rows the page wrote itself have their create job in the outbox.
  std::int64_t next_job = 1;
  std::vector<Job> jobs;
  for (const auto& doc : docs) {
    // Local rows stop getting jobs once the requested number is reached, so with a small job count
    // some local rows have none.
    if (!doc.local || doc.section->name == "transfer" || jobs.size() >= options.jobs) continue;
    Job job{next_job++, json::object(), {}};
    job.queue_row["type"] = doc.section->name;
    job.queue_row["payload_json"] = json({{"client_uuid", doc.client_uuid}}).dump();
    job.truth.push_back({{"kind", "create"}, {"section", doc.section->name}, {"target", doc.id}, {"rows_added", 0}});
    jobs.push_back(std::move(job));
  }
  while (jobs.size() < options.jobs) {
    Job job{next_job, json::object(), {}};
    const auto kind = random.below(10);
    bool made = true;
    // Of the ten draws, four give a new create, one a mixed payment, one a repeated create, two an
    // edit and two a cancel. The tests depend on their order: `kind <= 6` is reached only with 5
    // or 6.
    if (kind <= 2 || kind == 9) {
      fresh_create(random, static_cast<std::size_t>(next_job), job);
    } else if (kind == 3) {
      mixed_payment(random, static_cast<std::size_t>(next_job), job);
    } else if (kind == 4) {
      made = repeated_create(random, docs, job);
    } else if (kind <= 6) {
      made = edit(random, docs, job);
    } else {
      made = cancel(random, docs, job);
    }
    // The builders that need a document return false before they touch the job, so it is still
    // empty here and can become a new create. Each pass therefore adds one job, and the loop ends
    // even when there are no documents.
    if (!made) fresh_create(random, static_cast<std::size_t>(next_job), job);
    ++next_job;
    jobs.push_back(std::move(job));
  }
  for (auto& job : jobs) {
    job.queue_row["id"] = job.id;
    job.queue_row["status"] = random.pick(kStatuses);
    // The time grows by 1000 with each id, so sorting by created_at gives the same order as
    // sorting by id: job 3 gets 1704067203000.
    job.queue_row["created_at"] = 1704067200000 + job.id * 1000;
    if (auto s = writer.insert("offline_queue", job.queue_row); !s) return s;
    for (auto& truth : job.truth) {
      // Links each expected result to its queue row, as both carry the job id.
      truth["job"] = job.id;
      if (auto s = writer.insert("fixture_jobs", truth); !s) return s;
    }
  }
  return {};
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order is part of the data: position i is the client with id i + 1, and supplier
// names are derived from the same entry.
const std::vector<std::string>& fixture_party_names() {
  static const std::vector<std::string> names = {"أحمد الخطيب", "إبراهيم يوسف", "مصطفى علي",  "فاطمة الزهراء",
                                                 "Ahmad Store",  "محل ٥٠",       "آمنة سعيد", "هدى"};
  return names;
}

Status write_shop_fixture(const std::filesystem::path& file, const ShopFixtureOptions& options) {
  std::error_code ignored;
  // Errors here and in the removal are ignored, since a path that can't be used shows up when the
  // database is opened. A bare file name has an empty parent path, which must not count as a
  // failure.
  std::filesystem::create_directories(file.parent_path(), ignored);
  // An existing file has to go first, otherwise its tables and rows would clash with the new ones.
  std::filesystem::remove(file, ignored);
  auto conn = db::Connection::open(file, db::Connection::Mode::read_write_create, std::chrono::milliseconds(5000));
  if (!conn) return fail(conn.error().message);
  // Has to come before BEGIN, because SQLite can't switch to WAL inside a transaction.
  if (auto done = conn->execute("PRAGMA journal_mode=WAL"); !done) return fail(done.error().message);
  if (auto done = conn->execute("BEGIN"); !done) return fail(done.error().message);
  // Returning here skips the COMMIT, so a failed run commits none of its tables or rows, though
  // the file itself may remain.
  if (auto written = write_all(*conn, options); !written) return written;
  if (auto done = conn->execute("COMMIT"); !done) return fail(done.error().message);
  return {};
}

}  // namespace kesto::testing
