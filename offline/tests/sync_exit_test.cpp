// Closing the program stops a sync run's transfer in flight instead of
// waiting for the server or the time-out. The stop is for the whole process,
// so the run happens in a process of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/sync/mirror.hpp"
#include "support/fixture_db.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::sync {
namespace {

void pull_then_close() {
  testing::TempFolder folder;
  const auto path = folder / "kesto_web_exit.db";
  {
    auto conn = testing::open_fixture(path);
    testing::create_local_tables(conn, {"local_meta"});
  }
  testing::LoopbackServer server;
  server.on("POST /api/v2/mobile-sync/pull/", [](const testing::LoggedRequest&) {
    return testing::Reply{200, "{}", {}, std::chrono::minutes(2), false};
  });
  auto config = read_sync_request_config({{"db_name", "kesto_web_exit.db"},
                                          {"api_base_url", server.api_base()},
                                          {"access_token", "t"},
                                          {"timeout_ms", 600000}});
  Result<SyncRunResult> result = fail("not run");
  std::thread run([&] { result = pull_mirror(nullptr, *config, path); });
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop_sync_runs_at_exit();
  run.join();
  std::fprintf(stderr, "%s\n", result ? "finished" : result.error().c_str());
  // The server's handler still sleeps; nothing here waits for it.
  std::_Exit(result ? 1 : 0);
}

TEST(SyncExitDeathTest, ClosingStopsATransferInFlight) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pull_then_close(), ::testing::ExitedWithCode(0),
              "pull network error: request stopped: the application is closing");
}

}  // namespace
}  // namespace kesto::offline::sync
