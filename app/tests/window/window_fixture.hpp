#pragma once
// What the window tests share: the display's environment, a run of the
// window harness with a scenario, and the snapshots kept as artefacts.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shop_server.hpp"
#include "subprocess.hpp"

namespace kesto::app {

namespace fs = std::filesystem;
using nlohmann::json;

inline const fs::path kScenarios = KESTO_WINDOW_SCENARIOS;
inline const fs::path kArtifacts = KESTO_TEST_ARTIFACTS;

inline std::map<std::string, std::string> display_environment() {
  std::map<std::string, std::string> env;
  for (const char* name : {"DISPLAY", "XAUTHORITY", "PATH", "LANG"})
    if (const char* value = std::getenv(name)) env[name] = value;
  // No D-Bus session in CI: keep WebKit from looking for one.
  env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
  env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
  return env;
}

struct HarnessRun {
  int exit_code = -1;
  json result;
  std::vector<std::string> trace;
  fs::path snapshot;  // of the started page, kept under test-artifacts/
  fs::path ended;     // of the page as the scenario left it, kept there too
};

// Keeps the harness's snapshot `file` under test-artifacts/ as `name`.
inline fs::path keep_snapshot(const fs::path& file, const std::string& name) {
  if (!fs::exists(file)) return {};
  fs::create_directories(kArtifacts);
  fs::copy_file(file, kArtifacts / name, fs::copy_options::overwrite_existing);
  return kArtifacts / name;
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    root_ = fs::temp_directory_path() / ("kesto-window-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    auto env = display_environment();
    env["HOME"] = (root_ / "home").string();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env["XDG_DATA_HOME"] = (root_ / "data").string();
    return env;
  }

  // `arguments` (name=value) reach the scenario as string parameters.
  HarnessRun run(const std::string& scenario, const std::map<std::string, std::string>& env,
                 const std::vector<std::string>& arguments = {}) {
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    std::vector<std::string> argv{KESTO_WINDOW_HARNESS, (kScenarios / scenario).string(), out.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    HarnessRun run;
    run.exit_code = testing_support::run_process(argv, env, "", std::chrono::seconds(90)).exit_code;
    std::ifstream result(out / "result.json");
    if (result) run.result = json::parse(result, nullptr, false);
    std::ifstream trace(out / "trace.txt");
    for (std::string line; std::getline(trace, line);) run.trace.push_back(line);
    const std::string stem = fs::path(scenario).stem().string();
    run.snapshot = keep_snapshot(out / "window.png", "started-window-" + stem + ".png");
    run.ended = keep_snapshot(out / "after.png", "ended-window-" + stem + ".png");
    return run;
  }

  // Starts the fake shop and signs in at its demo shop along the desktop road.
  void sign_in_at_the_demo_shop(testing_support::ShopServer& shop, const std::map<std::string, std::string>& env) {
    const auto started = shop.start();
    ASSERT_TRUE(started) << started.error();
    const HarnessRun road = run("shop_road.js", env, {"shop=" + shop.host(), "shopName=متجر كستو التجريبي"});
    ASSERT_EQ(road.exit_code, 0);
    ASSERT_FALSE(road.result.contains("failed")) << road.result.dump(2);
  }

  fs::path root_;
};

}  // namespace kesto::app
