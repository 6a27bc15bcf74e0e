// Outside links go to xdg-open as one argument, never through a shell.

#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system_browser.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;

TEST(SystemBrowser, PassesTheAddressAsOneArgument) {
  const fs::path dir = fs::temp_directory_path() / ("kesto-open-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / "log";
  const fs::path marker = dir / "marker";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log.string() << ".tmp' && mv '" << log.string()
           << ".tmp' '" << log.string() << "'\n";
  }
  chmod((dir / "xdg-open").c_str(), 0755);
  const std::string path = dir.string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);

  const std::string uri = "https://wa.me/970599000000?text=a b;touch " + marker.string() + "&x=$(id)";
  open_in_system_browser(uri);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(log) && std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1\n" + uri + "\n");
  EXPECT_FALSE(fs::exists(marker));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kesto::app
