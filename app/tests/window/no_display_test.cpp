// The program started where there is no display (a server, an SSH session,
// CI without Xvfb): one line that says how to run it and exit code 1, not an
// abort with a core dump.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "subprocess.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The files of the current folder whose name starts with "core".
std::vector<std::string> core_files() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(fs::current_path()))
    if (entry.path().filename().string().starts_with("core")) found.push_back(entry.path().filename().string());
  return found;
}

struct NoDisplayCase {
  const char* name;
  std::map<std::string, std::string> display;  // DISPLAY / WAYLAND_DISPLAY given to the program
  std::string cause;
};

class WithoutADisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(WithoutADisplay, TheProgramSaysHowToRunItAndEndsWithCodeOne) {
  const fs::path root = fs::temp_directory_path() / ("kesto-no-display-" + std::to_string(getpid()));
  fs::remove_all(root);
  std::map<std::string, std::string> env{{"HOME", (root / "home").string()},
                                         {"XDG_CONFIG_HOME", (root / "config").string()},
                                         {"XDG_DATA_HOME", (root / "data").string()},
                                         {"PATH", "/usr/bin:/bin"}};
  env.insert(GetParam().display.begin(), GetParam().display.end());
  const auto cores_before = core_files();

  const auto run = run_process({KESTO_EXECUTABLE}, env, "", std::chrono::seconds(60), Captured::standard_error);
  EXPECT_EQ(run.exit_code, 1) << "a code above 128 is a signal";
  EXPECT_EQ(run.out, "kesto: building the application failed: cannot open the display" + GetParam().cause +
                         "; start kesto in a graphical session or under xvfb-run (xvfb-run -a build/app/kesto), "
                         "or run `make demo` to use the demo shop in a browser\n");
  EXPECT_EQ(core_files(), cores_before);
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithoutADisplay,
    testing::Values(NoDisplayCase{"neither_set", {}, " (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
                    NoDisplayCase{"wayland_socket_missing", {{"WAYLAND_DISPLAY", "/nonexistent/wayland-0"}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::app
