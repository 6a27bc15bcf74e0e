/*
 * Runs SQLite's quick_check on a database and, when the file proves damaged, sets it aside so that
 * a new one can be built. Other failures are only reported, and the files stay where they are. For
 * damage the order matters: hold the path, shut the pools, rescue the outbox rows as JSON, copy
 * the files to the recovery folder, delete the originals, and only then release the hold and
 * invalidate the mirrored tables. One stamp names both the rescue file and the copy, so the two
 * can be matched.
 */
#include "kesto/offline/health/health_check.hpp"

#include <fstream>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/health/files.hpp"

namespace kesto::offline::health {

namespace {

using namespace std::chrono_literals;

// What the check found when it did not find a healthy database.
struct Finding {
  std::string text;
  bool damage = false;  // the file itself is broken, as opposed to busy or unreadable
};

// Of the error codes, only these two lead to quarantine; SQLITE_BUSY, for example, does not.
bool is_damage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// Runs quick_check on the read pool; nothing when the database is healthy.
std::optional<Finding> quick_check(db::Pool& read) {
  auto lease = read.acquire();
  // Failing to get a connection says nothing about the file's content, so it never counts as
  // damage.
  if (!lease) return Finding{"PRAGMA quick_check failed: " + lease.error().message, false};
  auto stmt = (*lease)->prepare("PRAGMA quick_check;");
  if (!stmt) return Finding{"PRAGMA quick_check failed: " + stmt.error().message, is_damage(stmt.error().code)};
  std::vector<std::string> texts;
  for (;;) {
    auto more = stmt->step();
    // Damage may surface only while the check walks the file, so a failing step is classified by
    // its code just like a failing prepare.
    if (!more) return Finding{"PRAGMA quick_check failed: " + more.error().message, is_damage(more.error().code)};
    if (!*more) break;
    if (sqlite3_column_type(stmt->get(), 0) == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0));
      // The byte count is asked for after the text, so it measures the UTF-8 form that was just
      // fetched.
      texts.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 0)));
    }
  }
  // An answer that came back without an SQLite error but is not a lone "ok" is damage, and so is
  // one with no text rows.
  if (auto failure = quick_check_failure(texts)) return Finding{std::move(*failure), true};
  return std::nullopt;
}

// Writes the rescue file through a temporary name; the final path, or
// nothing when any step failed (the temporary file is then removed).
std::optional<std::filesystem::path> write_rescue_file(const std::filesystem::path& recovery_dir,
                                                       std::string_view stamp, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(recovery_dir, ec);
  if (ec) return std::nullopt;
  const auto final_path = recovery_dir / core::str_cat("rescued_outbox_", stamp, ".json");
  const auto temp_path = recovery_dir / core::str_cat("rescued_outbox_", stamp, ".json.tmp");
  bool written = false;
  {
    // The inner block closes the stream before the sync and the rename. The flush comes before the
    // state is read, so that a write error held back by buffering, such as a full disk, still
    // shows in it.
    std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    written = static_cast<bool>(out);
  }
  // The content is synced before the rename, so the final name does not point at data that a power
  // loss could still take away.
  if (written && sync_to_disk(temp_path)) {
    std::filesystem::rename(temp_path, final_path, ec);
    if (!ec) {
      (void)sync_to_disk(recovery_dir);
      return final_path;
    }
  }
  // Reached after a failed write, sync or rename alike.
  std::filesystem::remove(temp_path, ec);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> quick_check_failure(const std::vector<std::string>& texts) {
  if (texts.empty()) return "quick_check returned no rows";
  // Setting bit 0x20 lowers an ASCII capital, so "ok", "OK" and "Ok" all pass: 'O' is 0x4F, and
  // 0x4F | 0x20 is 0x6F, 'o'.
  if (texts.size() == 1 && texts[0].size() == 2 && (texts[0][0] | 0x20) == 'o' && (texts[0][1] | 0x20) == 'k') {
    return std::nullopt;
  }
  std::string joined;
  for (const auto& text : texts) {
    if (!joined.empty()) joined += "; ";
    joined += text;
  }
  // Messages from a damaged file may hold broken UTF-8, on which nlohmann's default dump throws.
  // Two messages "a" and "b" come out as "a; b".
  return core::to_valid_utf8(joined);
}

// A table that is missing or cannot be read gives an empty array, so it does not stop the rescue
// of the others. The name goes into the SQL as it stands and must not contain a double quote.
nlohmann::json read_table_rows(db::Connection& conn, std::string_view table) {
  auto stmt = conn.prepare(core::str_cat("SELECT * FROM \"", table, "\""));
  if (!stmt) return nlohmann::json::array();
  auto rows = db::rows_to_json_array(*stmt);
  return rows ? std::move(*rows) : nlohmann::json::array();
}

std::string rescued_outbox_text(std::string_view db_name, nlohmann::json offline_queue,
                                nlohmann::json offline_queue_journal, nlohmann::json offline_queue_legacy) {
  nlohmann::json rescued = nlohmann::json::object();
  rescued["db_name"] = std::string(db_name);
  rescued["offline_queue"] = std::move(offline_queue);
  rescued["offline_queue_journal"] = std::move(offline_queue_journal);
  rescued["offline_queue_legacy"] = std::move(offline_queue_legacy);
  rescued["rescued_at"] = core::utc_now_iso();
  // The replace handler turns invalid UTF-8 from damaged rows into U+FFFD; the strict one would
  // throw and end the rescue.
  return rescued.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Copies everything first and deletes afterwards, so a failed copy leaves the originals untouched.
// The caller must have closed the database, or the files could change between one copy and the
// next.
QuarantineOutcome quarantine_corrupt_database(const std::filesystem::path& database_path,
                                              const std::filesystem::path& recovery_dir, std::string_view stamp) {
  std::error_code ec;
  std::filesystem::create_directories(recovery_dir, ec);
  if (ec) return {};
  const auto copy = recovery_dir / core::str_cat("corrupt_", stamp, ".db");
  std::vector<std::filesystem::path> copies;
  auto copy_one = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    // A copy counts only once it is synced, because the originals are deleted on the strength of
    // it.
    if (!ec) ec = sync_to_disk(to) ? std::error_code() : std::make_error_code(std::errc::io_error);
    // Listed even when the copy failed, so that the cleanup also removes a partly written file.
    copies.push_back(to);
    return !ec;
  };
  bool copied = copy_one(database_path, copy);
  // The -wal file can hold committed pages that are not yet in the main file, so it has to travel
  // with the copy under the matching name.
  for (const char* suffix : {"-wal", "-shm"}) {
    const auto companion = path_with_suffix(database_path, suffix);
    if (copied && std::filesystem::exists(std::filesystem::symlink_status(companion, ec))) {
      copied = copy_one(companion, path_with_suffix(copy, suffix));
    }
  }
  if (!copied) {
    // Nothing moves unless every file is safe in the recovery folder.
    for (const auto& made : copies) std::filesystem::remove(made, ec);
    return {};
  }
  (void)sync_to_disk(recovery_dir);
  std::filesystem::remove(database_path, ec);
  std::filesystem::remove(path_with_suffix(database_path, "-wal"), ec);
  std::filesystem::remove(path_with_suffix(database_path, "-shm"), ec);
  // Success is judged by whether the main file is gone, so an outcome can carry a copy and still
  // say that nothing moved.
  return {copy, !std::filesystem::exists(std::filesystem::symlink_status(database_path, ec))};
}

nlohmann::ordered_json write_health_report(const HealthReport& report) {
  // ordered_json keeps the members in the order they are set here; a path that does not exist is
  // written as null.
  nlohmann::ordered_json out;
  out["ok"] = report.ok;
  out["quick_check"] = report.quick_check;
  out["db_size_bytes"] = report.db_size_bytes;
  out["wal_size_bytes"] = report.wal_size_bytes;
  out["needs_rebootstrap"] = report.needs_rebootstrap;
  out["corrupt_backup_path"] = report.corrupt_backup_path ? nlohmann::ordered_json(*report.corrupt_backup_path) : nullptr;
  out["rescued_outbox_path"] = report.rescued_outbox_path ? nlohmann::ordered_json(*report.rescued_outbox_path) : nullptr;
  out["rescued_outbox_count"] = report.rescued_outbox_count;
  out["quarantine_failed"] = report.quarantine_failed;
  return out;
}

Result<HealthReport> check_database_health(const std::filesystem::path& config_dir,
                                           const std::optional<std::filesystem::path>& data_dir,
                                           std::string_view db_name) {
  auto path = db::resolve_database_path(config_dir, db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  // Required even for a healthy database, because it is checked before anything is opened.
  if (!data_dir) return fail("failed to resolve app data directory for health/backup");
  const auto recovery_dir = *data_dir / "recovery";

  HealthReport report;
  // Both sizes are taken before this check opens the database, since opening or closing it can
  // change the -wal file.
  report.db_size_bytes = file_size_or_zero(*path);
  report.wal_size_bytes = file_size_or_zero(path_with_suffix(*path, "-wal"));
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::status(*path, ec)) || ec) {
    return HealthReport{};  // nothing to check yet
  }

  std::optional<Finding> finding;
  if (auto pools = db::get_or_open_pools_detailed(*path); !pools) {
    // Damage can already show on opening, for instance when the header is not SQLite's, so this
    // error is classified too.
    finding = Finding{pools.error().message, is_damage(pools.error().code)};
  } else {
    finding = quick_check(*pools->read);
  }
  if (!finding) return report;

  report.ok = false;
  report.quick_check = finding->text;
  if (!finding->damage) return report;  // busy, locked, unreadable: leave the files alone

  const std::string stamp = unique_file_stamp();
  {
    // No command opens this database again until its files have been moved
    // (an unlinked file would still take writes, which would vanish).
    db::DatabaseHold hold(*path);
    // Tasks that already hold the pools may still write; closing them first
    // (which waits for those writes) makes the rescue read the final rows.
    if (auto pools = db::take_database_pools(*path)) db::shutdown_pool_pair(*pools);

    // If this open fails, the rescue is skipped but the quarantine still runs, and its copy keeps
    // whatever the file holds.
    if (auto conn = db::Connection::open(*path, db::Connection::Mode::read_only, 2s)) {
      auto queue = read_table_rows(*conn, "offline_queue");
      auto journal = read_table_rows(*conn, "offline_queue_journal");
      auto legacy = read_table_rows(*conn, "offlineQueue");
      *conn = db::Connection();
      // Counted before the arrays are moved away: 3 queue, 1 journal and 0 legacy rows give 4. The
      // count stays even if the rescue file cannot be written; the path is then left unset.
      report.rescued_outbox_count = queue.size() + journal.size() + legacy.size();
      if (report.rescued_outbox_count > 0) {
        const auto text = rescued_outbox_text(db_name, std::move(queue), std::move(journal), std::move(legacy));
        if (auto rescued = write_rescue_file(recovery_dir, stamp, text)) {
          report.rescued_outbox_path = core::to_valid_utf8(rescued->string());
        }
      }
    }

    const auto quarantined = quarantine_corrupt_database(*path, recovery_dir, stamp);
    if (quarantined.copy) report.corrupt_backup_path = core::to_valid_utf8(quarantined.copy->string());
    // Every damaged-database answer asks for the rebuild; one whose files
    // stayed in place says so as well.
    report.needs_rebootstrap = true;
    report.quarantine_failed = !quarantined.moved;
  }
  // Listeners may query the (fresh) database, so the hold is released first.
  db::invalidate_mirrored_tables(*path);
  return report;
}

}  // namespace kesto::offline::health
