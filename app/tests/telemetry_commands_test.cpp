// Session telemetry through kesto-invoke, which runs the real start-up and
// exit steps: a killed session is reported once at the next start, a clean
// end or a session in the background is not, and without a data folder the
// commands still answer.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "invoke_session.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::InvokeSession;

// The tests start one session, end it in some way, then start another over the same folders and
// see what it reports. The sentinel file in the data folder is what passes between them.
class TelemetryCommands : public testing::Test {
 protected:
  void SetUp() override {
    // The name holds only the process id, so tests in one process share it; clearing it here and
    // in TearDown keeps them apart.
    root_ = fs::temp_directory_path() / ("kesto-telemetry-" + std::to_string(getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    return {{"HOME", (root_ / "home").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }
  fs::path data_dir() const { return root_ / "data" / "app.kesto.desktop"; }
  fs::path sentinel() const { return data_dir() / "session_running.json"; }

  json sentinel_now() const {
    std::ifstream in(sentinel());
    // Parsing with exceptions off turns a missing or broken file into a discarded value instead of
    // a throw.
    return json::parse(in, nullptr, false);
  }

  fs::path root_;
};

TEST_F(TelemetryCommands, AKilledSessionIsReportedOnceWithItsLastRoute) {
  {
    InvokeSession first(environment());
    EXPECT_EQ(first.call("record_nav_breadcrumb", {{"route", " /sales/new?draft=3#lines "}}), json({{"ok", nullptr}}));
    // The stored route has lost its outer spaces, its query and its fragment, so "?draft=3" never
    // reaches the file.
    EXPECT_EQ(sentinel_now()["last_route"], "/sales/new");
    // SIGKILL cannot be caught, so the session has no chance to run its exit steps and the
    // sentinel stays. The code is 128 + 9 = 137.
    EXPECT_EQ(first.kill(SIGKILL), 128 + SIGKILL);
  }
  InvokeSession second(environment());
  const json taken = second.call("take_pending_crash_reports", json::object());
  ASSERT_EQ(taken["ok"].size(), 1u) << taken;
  // Each report is a string that itself holds JSON, so it is parsed a second time.
  const json record = json::parse(taken["ok"][0].get<std::string>());
  EXPECT_EQ(record["kind"], "unclean_exit");
  EXPECT_EQ(record["last_route"], "/sales/new");
  EXPECT_EQ(record["version"], "1.1.38");
  EXPECT_EQ(record["os"], "linux");
  EXPECT_EQ(record["arch"], "x86_64");
  EXPECT_EQ(record["was_foreground"], true);
  EXPECT_EQ(record["started_at"].get<std::string>().size(), 20u);
  // Taking the reports also empties the list, so a second call gets none.
  EXPECT_EQ(second.call("take_pending_crash_reports", json::object()), json({{"ok", json::array()}}));
  // This session's own sentinel begins at "/".
  EXPECT_EQ(sentinel_now()["last_route"], "/");
  EXPECT_EQ(second.finish(), 0);
}

TEST_F(TelemetryCommands, ACleanEndLeavesNoSentinelAndNoRecord) {
  {
    InvokeSession first(environment());
    EXPECT_EQ(first.call("record_nav_breadcrumb", {{"route", "/pos"}}), json({{"ok", nullptr}}));
    EXPECT_TRUE(fs::exists(sentinel()));
    EXPECT_EQ(first.finish(), 0);
  }
  EXPECT_FALSE(fs::exists(sentinel()));
  // The temporary file beside the sentinel must be gone as well.
  EXPECT_FALSE(fs::exists(data_dir() / "session_running.json.tmp"));
  InvokeSession second(environment());
  EXPECT_EQ(second.call("take_pending_crash_reports", json::object()), json({{"ok", json::array()}}));
}

TEST_F(TelemetryCommands, ASessionKilledInTheBackgroundIsNotReported) {
  {
    InvokeSession first(environment());
    // The session is killed just as in the first test; only this mark differs, and it alone keeps
    // the kill from being reported.
    EXPECT_EQ(first.call("mark_session_state", {{"inBackground", true}}), json({{"ok", nullptr}}));
    EXPECT_EQ(sentinel_now()["in_background"], true);
    EXPECT_EQ(sentinel_now()["background_tracked"], true);
    EXPECT_EQ(first.kill(SIGKILL), 128 + SIGKILL);
  }
  InvokeSession second(environment());
  EXPECT_EQ(second.call("take_pending_crash_reports", json::object()), json({{"ok", json::array()}}));
}

TEST_F(TelemetryCommands, WithoutADataFolderTheCommandsAnswerAndWriteNothing) {
  // With an empty environment neither HOME nor the XDG variables are set, so no data folder can be
  // derived from them.
  InvokeSession session({});
  EXPECT_EQ(session.call("record_nav_breadcrumb", {{"route", "/pos"}}), json({{"ok", nullptr}}));
  EXPECT_EQ(session.call("mark_session_state", {{"inBackground", false}}), json({{"ok", nullptr}}));
  EXPECT_EQ(session.call("take_pending_crash_reports", json::object()), json({{"ok", json::array()}}));
  // A command that has nothing to do with telemetry must work too.
  EXPECT_TRUE(session.call("native_tafqeet", {{"amount", 5}}).contains("ok"));
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(TelemetryCommands, AnUnwritableDataFolderLeavesTheCommandsAnswering) {
  // A file where the data folder should be.
  fs::create_directories(root_ / "data");
  // A regular file in this place makes it impossible to create the folder or the sentinel inside
  // it.
  std::ofstream(data_dir()) << "not a folder";
  InvokeSession session(environment());
  EXPECT_EQ(session.call("record_nav_breadcrumb", {{"route", "/pos"}}), json({{"ok", nullptr}}));
  EXPECT_EQ(session.call("take_pending_crash_reports", json::object()), json({{"ok", json::array()}}));
  EXPECT_EQ(session.finish(), 0);
  // The commands must leave the blocking file as it was, neither replaced nor emptied.
  std::ifstream in(data_dir());
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "not a folder");
}

}  // namespace
}  // namespace kesto::app
