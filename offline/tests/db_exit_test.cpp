// The exit's close of every database, raced against the work that may still
// be running on other threads when it comes. The exit is for the whole
// process (nothing opens a database after it), so each case runs in a
// process of its own and reports what it found on its error output.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "kesto/offline/db/registry.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path wal_of(const fs::path& path) { return fs::path(path.string() + "-wal"); }
fs::path shm_of(const fs::path& path) { return fs::path(path.string() + "-shm"); }

// An open database with a table written, so that its log holds frames.
DatabasePools open_written(const fs::path& path) {
  auto pools = get_or_open_pools(path);
  if (!pools) throw std::runtime_error(pools.error());
  auto lease = pools->write->acquire();
  for (const char* sql : {"CREATE TABLE t(x)", "INSERT INTO t VALUES (1)"}) {
    if (!lease || !(*lease)->execute(sql)) throw std::runtime_error("could not write the fixture");
  }
  return *pools;
}

// The write connection, held as a running checkpoint or statement holds it.
std::optional<Lease> hold_write_connection(const DatabasePools& pools) {
  auto lease = pools.write->acquire();
  if (!lease) throw std::runtime_error(lease.error().message);
  return std::optional<Lease>(std::move(*lease));
}

bool wait_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string closed_and_clean(const fs::path& path) {
  std::string found;
  if (fs::exists(wal_of(path))) found += "the log is still there; ";
  if (fs::exists(shm_of(path))) found += "the shared-memory file is still there; ";
  return found;
}

// Every open database is optimised and closed; the registry is empty and
// refuses to open anything again, so a command still queued behind the exit
// cannot leave a database open.
std::string exit_closes_everything_and_refuses_later_opens() {
  testing::TempFolder folder;
  const auto a = open_written(folder / "a.db");
  const auto b = open_written(folder / "b.db");
  close_all_pools_at_exit();
  std::string found;
  if (!pools_closed(a) || !pools_closed(b)) found += "a database was left open; ";
  found += closed_and_clean(folder / "a.db") + closed_and_clean(folder / "b.db");
  if (take_database_pools(folder / "a.db")) found += "the registry kept an entry; ";
  const auto later = get_or_open_pools(folder / "c.db");
  if (later || later.error() != application_closing_message) found += "an open after the exit was not refused; ";
  if (fs::exists(folder / "c.db")) found += "an open after the exit created its file; ";
  close_all_pools_at_exit();  // a second exit returns at once
  return found;
}

// A db_close took the database out of the registry and waits behind a
// checkpoint that holds the write connection: the exit closes it too and
// returns only once its connections are closed.
std::string exit_waits_for_a_close_under_way() {
  testing::TempFolder folder;
  const auto path = folder / "shop.db";
  const auto pools = open_written(path);
  auto checkpoint = hold_write_connection(pools);
  std::thread closer([&] {
    if (auto taken = take_database_pools(path)) shutdown_pool_pair(*taken);
  });
  if (!wait_until([&] { return pools.write->waiting() == 1; })) return "the close never started";

  std::atomic<bool> checkpoint_done{false};
  std::string at_return;
  std::thread exit([&] {
    close_all_pools_at_exit();
    if (!checkpoint_done) at_return += "the exit returned while the checkpoint still ran; ";
    at_return += closed_and_clean(path);
  });
  std::this_thread::sleep_for(100ms);
  checkpoint_done = true;
  checkpoint.reset();
  exit.join();
  closer.join();
  return at_return;
}

// An open that waits while a rescue moves the files aside is refused once
// the exit comes, instead of opening the database after the exit has
// closed everything; the exit waits for the rescue only as long as its
// grace.
std::string an_open_waiting_behind_a_rescue_is_refused() {
  testing::TempFolder folder;
  const auto path = folder / "shop.db";
  std::optional<DatabaseHold> rescue(std::in_place, path);
  Result<DatabasePools> opened = fail("not run");
  std::thread opener([&] { opened = get_or_open_pools(path); });
  std::this_thread::sleep_for(50ms);
  close_all_pools_at_exit(200ms);
  rescue.reset();
  opener.join();
  std::string found;
  if (opened) found += "the open went ahead after the exit; ";
  else if (opened.error() != application_closing_message) found += "refused with " + opened.error() + "; ";
  if (fs::exists(path)) found += "the file was created after the exit; ";
  return found;
}

// A statement that holds its connection past the grace does not keep the
// process from ending: the exit closes the pools and goes on; the
// connection closes when the statement gives it back.
std::string a_statement_running_past_the_grace_does_not_hold_the_exit() {
  testing::TempFolder folder;
  const auto path = folder / "shop.db";
  const auto pools = open_written(path);
  auto running = hold_write_connection(pools);
  std::atomic<bool> given_back{false};
  std::thread statement([&] {
    std::this_thread::sleep_for(1s);
    given_back = true;
    running.reset();
  });
  close_all_pools_at_exit(300ms);
  std::string found;
  if (given_back) found += "the exit waited for the statement past its grace; ";
  if (!pools_closed(pools)) found += "the pools were not closed; ";
  statement.join();
  if (pools.write->in_use() != 0) found += "the statement's connection was not closed when it came back; ";
  found += closed_and_clean(path);
  return found;
}

struct ExitCase {
  const char* name;
  std::string (*run)();
};

void PrintTo(const ExitCase& exit_case, std::ostream* out) { *out << exit_case.name; }

class DbExitDeathTest : public ::testing::TestWithParam<ExitCase> {};

[[noreturn]] void report(const ExitCase& exit_case) {
  std::string found;
  try {
    found = exit_case.run();
  } catch (const std::exception& error) {
    found = error.what();
  }
  std::fprintf(stderr, "%s\n", found.empty() ? "all closed" : found.c_str());
  std::fflush(stderr);
  std::_Exit(found.empty() ? 0 : 1);
}

TEST_P(DbExitDeathTest, LeavesNoDatabaseHalfClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(report(GetParam()), ::testing::ExitedWithCode(0), "all closed");
}

INSTANTIATE_TEST_SUITE_P(
    Races, DbExitDeathTest,
    ::testing::Values(ExitCase{"ClosesEverythingAndRefusesLaterOpens", exit_closes_everything_and_refuses_later_opens},
                      ExitCase{"WaitsForACloseUnderWay", exit_waits_for_a_close_under_way},
                      ExitCase{"RefusesAnOpenWaitingBehindARescue", an_open_waiting_behind_a_rescue_is_refused},
                      ExitCase{"StopsWaitingForAStatementAfterItsGrace",
                               a_statement_running_past_the_grace_does_not_hold_the_exit}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::offline::db
