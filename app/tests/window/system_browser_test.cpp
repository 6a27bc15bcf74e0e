// Outside links go to xdg-open as one argument, never through a shell, and
// xdg-open runs with the user's umask rather than the application's.

#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "folders/private_umask.hpp"
#include "platform/system_browser.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open first on PATH that writes its arguments and its umask
// to the log.
class SystemBrowser : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_);
    {
      std::ofstream script(dir_ / "xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$(umask)\" \"$#\" \"$@\" > '" << log_.string() << ".tmp' && mv '"
             << log_.string() << ".tmp' '" << log_.string() << "'\n";
    }
    chmod((dir_ / "xdg-open").c_str(), 0755);
    const std::string path = dir_.string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string opened(const std::string& uri) {
    open_in_system_browser(uri);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(log_) && std::chrono::steady_clock::now() < until) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  const fs::path dir_ = fs::temp_directory_path() / ("kesto-open-" + std::to_string(getpid()));
  const fs::path log_ = dir_ / "log";
};

TEST_F(SystemBrowser, PassesTheAddressAsOneArgument) {
  const fs::path marker = dir_ / "marker";
  const std::string uri = "https://wa.me/970599000000?text=a b;touch " + marker.string() + "&x=$(id)";
  const std::string log = opened(uri);
  EXPECT_EQ(log.substr(log.find('\n') + 1), "1\n" + uri + "\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SystemBrowser, GetsTheUsersUmaskBack) {
  const mode_t before = ::umask(027);
  adopt_private_umask();  // as at start: 077 for the application from here on
  const mode_t during = ::umask(077);
  const std::string log = opened("https://example.com/");
  ::umask(before);
  EXPECT_EQ(during, 077u);
  ASSERT_EQ(user_umask(), mode_t{027});
  EXPECT_EQ(log.substr(0, log.find('\n')), "0027");
}

}  // namespace
}  // namespace kesto::app
