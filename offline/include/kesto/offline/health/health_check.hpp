#pragma once
// The start-up health check of a shop database. A damaged database (SQLite
// reports it corrupt or not a database, or quick_check finds problems) has
// its outbox rescued into a JSON file and its files moved into the recovery
// folder, so that the page can bootstrap a fresh mirror. A database that is
// merely busy, locked, unreadable or on a full disk is reported, not touched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/sqlite.hpp"

namespace kesto::offline::health {

struct HealthReport {
  bool ok = true;
  std::string quick_check = "ok";
  std::uint64_t db_size_bytes = 0;
  std::uint64_t wal_size_bytes = 0;
  bool needs_rebootstrap = false;
  std::optional<std::string> corrupt_backup_path;
  std::optional<std::string> rescued_outbox_path;
  std::uint64_t rescued_outbox_count = 0;
  // The damaged database could not be moved aside (the recovery folder or a
  // copy failed): the name still opens the damaged file, which must not be
  // read or bootstrapped into as if it were sound.
  bool quarantine_failed = false;
};

// Errors: the configuration folder's and the name's texts, and
// "failed to resolve app data directory for health/backup".
Result<HealthReport> check_database_health(const std::filesystem::path& config_dir,
                                           const std::optional<std::filesystem::path>& data_dir,
                                           std::string_view db_name);

// The eight members in their order; absent paths as null.
nlohmann::ordered_json write_health_report(const HealthReport& report);

// The failure text of quick_check's row texts, or nothing when they say the
// database is healthy (exactly one text, "ok" in any letter case).
std::optional<std::string> quick_check_failure(const std::vector<std::string>& texts);

// "SELECT *" of a table as row objects; any failure gives an empty array.
nlohmann::json read_table_rows(db::Connection& conn, std::string_view table);

// The rescue file's text: pretty-printed, members in name order.
std::string rescued_outbox_text(std::string_view db_name, nlohmann::json offline_queue,
                                nlohmann::json offline_queue_journal, nlohmann::json offline_queue_legacy);

// Copies the database file and its existing "-wal"/"-shm" companions into
// the recovery folder as corrupt_<stamp>.db(-wal, -shm) and, only when every
// copy succeeded, removes the originals. `moved` tells whether the database
// file is gone from its place; `copy` names the database file's copy.
struct QuarantineOutcome {
  std::optional<std::filesystem::path> copy;
  bool moved = false;
};
QuarantineOutcome quarantine_corrupt_database(const std::filesystem::path& database_path,
                                              const std::filesystem::path& recovery_dir, std::string_view stamp);

}  // namespace kesto::offline::health
