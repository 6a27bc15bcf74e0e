/*
 * Does two jobs on a live database through its write pool: a WAL checkpoint that reports its
 * counters, and a backup into a single file. The backup is written under a temporary name beside
 * its target, synced and then renamed, so the target name never shows a half-written copy. A
 * filename from the caller must pass the name checks first; a missing or blank one is replaced by
 * a default.
 */
#include "kesto/offline/health/maintenance.hpp"

#include <atomic>
#include <system_error>

#include <sqlite3.h>
#include <unistd.h>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/health/files.hpp"

namespace kesto::offline::health {

namespace {

std::int64_t integer_or_zero(sqlite3_stmt* stmt, int column) {
  // NULL and other types that are not integers read as 0.
  return sqlite3_column_type(stmt, column) == SQLITE_INTEGER ? sqlite3_column_int64(stmt, column) : 0;
}

std::string default_backup_name(const std::string& database_file) {
  const std::string stem = std::filesystem::path(database_file).stem().string();
  // A stem that is empty or not UTF-8 gives way to "kesto", because the whole target path must be
  // valid UTF-8 later. A database file "shop.db" gives "shop_backup_", the stamp and ".db".
  const bool usable = !stem.empty() && core::is_valid_utf8(stem);
  return core::str_cat(usable ? stem : std::string("kesto"), "_backup_", unique_file_stamp(), ".db");
}

}  // namespace

Result<WalCheckpointResult> checkpoint_wal(const std::filesystem::path& config_dir, std::string_view db_name,
                                           bool truncate) {
  auto path = db::resolve_database_path(config_dir, db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  auto pools = db::get_or_open_pools(*path);
  if (!pools) return std::unexpected(std::move(pools.error()));
  constexpr std::string_view prefix = "PRAGMA wal_checkpoint failed: ";
  auto lease = pools->write->acquire();
  if (!lease) return fail(core::str_cat(prefix, lease.error().message));
  // TRUNCATE waits for other users of the database as far as the busy handler allows and cuts the
  // log to zero bytes; PASSIVE copies what it can without waiting.
  auto stmt = (*lease)->prepare(truncate ? "PRAGMA wal_checkpoint(TRUNCATE);" : "PRAGMA wal_checkpoint(PASSIVE);");
  if (!stmt) return fail(core::str_cat(prefix, stmt.error().message));
  auto row = stmt->step();
  if (!row) return fail(core::str_cat(prefix, row.error().message));
  WalCheckpointResult result;
  if (*row) {
    // A blocked checkpoint is reported in this column and not as a failed step, so callers must
    // look at busy even on success. Outside WAL mode SQLite gives -1 for both frame counts.
    result.busy = integer_or_zero(stmt->get(), 0);
    result.log_frames = integer_or_zero(stmt->get(), 1);
    result.checkpointed_frames = integer_or_zero(stmt->get(), 2);
  }
  return result;
}

nlohmann::ordered_json write_wal_checkpoint_result(const WalCheckpointResult& result) {
  nlohmann::ordered_json out;
  out["busy"] = result.busy;
  out["log_frames"] = result.log_frames;
  out["checkpointed_frames"] = result.checkpointed_frames;
  return out;
}

Result<std::string> validate_backup_filename(std::string_view name) {
  const std::string_view trimmed = core::trim_unicode_white_space(name);
  // The limit is in bytes, not characters: 64 Arabic letters of two bytes each already reach 128.
  if (trimmed.empty() || trimmed.size() > 128) return fail("invalid backup filename length");
  if (trimmed.size() != name.size()) return fail("backup filename must not have leading or trailing whitespace");
  const auto invalid = [&] { return fail(core::str_cat("invalid backup filename: ", name)); };
  // The length is given because the literal begins with a NUL; without it the view would be empty
  // and match nothing.
  if (name.find_first_of(std::string_view("\0/\\", 3)) != std::string_view::npos) return invalid();
  // Two dots are refused anywhere, so "a..b.db" fails as well as "../b.db".
  if (name.find(':') != std::string_view::npos || name.find("..") != std::string_view::npos || name.starts_with('.')) {
    return invalid();
  }
  const std::filesystem::path path(name);
  if (path.is_absolute()) return fail(core::str_cat("absolute backup filename is not allowed: ", name));
  // The name must be exactly one path component, since it is joined to the backups folder as it
  // is.
  if (std::distance(path.begin(), path.end()) != 1 || path.has_root_path() || path.filename() != path) {
    return invalid();
  }
  if (core::contains_disallowed_name_char(name)) {
    return fail(core::str_cat("backup filename contains disallowed characters: ", name));
  }
  return std::string(name);
}

Result<std::string> backup_database(const std::filesystem::path& config_dir,
                                    const std::optional<std::filesystem::path>& data_dir, std::string_view db_name,
                                    const std::optional<std::string>& dest_filename) {
  auto path = db::resolve_database_path(config_dir, db_name);
  if (!path) return std::unexpected(std::move(path.error()));
  if (!data_dir) return fail("failed to resolve app data directory for health/backup");
  const auto backups_dir = *data_dir / "backups";
  auto database_file = db::validate_database_name(db_name);
  if (!database_file) return std::unexpected(std::move(database_file.error()));

  std::error_code ec;
  std::filesystem::create_directories(backups_dir, ec);
  if (ec) return fail(core::str_cat("failed to create backups directory: ", ec.message()));

  std::string name;
  // A name of only white space counts as not given and takes the default instead of failing the
  // length check.
  if (dest_filename && !core::trim_unicode_white_space(*dest_filename).empty()) {
    auto valid = validate_backup_filename(*dest_filename);
    if (!valid) return std::unexpected(std::move(valid.error()));
    name = std::move(*valid);
  } else {
    name = default_backup_name(*database_file);
  }

  static std::atomic<std::uint64_t> temp_counter{0};
  const auto target = backups_dir / name;
  // The process id and the counter keep parallel backups to one name apart. Staying in the
  // target's folder keeps the rename within one file system.
  const auto temp = backups_dir / core::str_cat(name, ".tmp.", ::getpid(), ".", temp_counter.fetch_add(1));
  // VACUUM INTO refuses a file that already has content, so a leftover of the same name has to go
  // first.
  std::filesystem::remove(temp, ec);
  if (!core::is_valid_utf8(temp.string())) return fail("backup target path is not valid UTF-8");

  auto pools = db::get_or_open_pools(*path);
  if (!pools) return std::unexpected(std::move(pools.error()));

  // From here on a failure must go through this helper, which removes the temporary file before it
  // reports.
  auto discard = [&](std::string message) {
    std::filesystem::remove(temp, ec);
    return fail(std::move(message));
  };
  {
    // The block gives back the statement and the connection before the slower sync and rename.
    constexpr std::string_view prefix = "SQLite VACUUM INTO backup failed: ";
    auto lease = pools->write->acquire();
    if (!lease) return discard(core::str_cat(prefix, lease.error().message));
    auto stmt = (*lease)->prepare("VACUUM INTO ?1");
    if (!stmt) return discard(core::str_cat(prefix, stmt.error().message));
    const nlohmann::json temp_text = temp.string();  // bound without a copy: must outlive the run
    if (auto bound = db::bind_json_param(*stmt, 1, temp_text); !bound) return discard(bound.error());
    if (auto done = stmt->run(); !done) return discard(core::str_cat(prefix, done.error().message));
  }
  // The copy must be on the disk before it takes the target's name.
  if (auto synced = sync_to_disk(temp); !synced) {
    return discard(core::str_cat("failed to finalize backup file: ", synced.error()));
  }
  // The rename replaces an existing backup of the same name in one step.
  std::filesystem::rename(temp, target, ec);
  // The message is built before discard runs, which reuses ec for its own removal.
  if (ec) return discard(core::str_cat("failed to finalize backup file: ", ec.message()));
  (void)sync_to_disk(backups_dir);
  return core::to_valid_utf8(target.string());
}

}  // namespace kesto::offline::health
