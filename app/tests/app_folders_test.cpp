/*
 * Tests how AppFolders looks up and remembers the config and data folders, then how
 * xdg_path_resolver builds their paths. The AppFolders tests mostly hand it a ScriptedResolver and
 * swap its answer between calls, so the path that comes back shows whether it was cached or asked
 * for anew. They also watch the crash hook flag, which has to be set around a resolver call and
 * put back afterwards. The XDG tests change the real process environment through Environment,
 * which restores it when the test ends.
 */
#include "folders/app_folders.hpp"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "folders/xdg_resolver.hpp"
#include "kesto/offline/folder_resolution.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;

// A resolver whose answers the test scripts, counting the calls and noting
// whether the crash hook was silenced during each.
struct ScriptedResolver {
  std::atomic<int> calls = 0;
  // Starts true and can only drop to false, so a single call made without the flag is remembered.
  // Atomic, like the counter, because the concurrent test calls the resolver from several threads.
  std::atomic<bool> flag_was_set = true;
  std::function<Result<fs::path>(FolderKind)> answer;

  // The returned function points back at this object, so the object has to outlive the AppFolders
  // that holds it. The tests ensure this by declaring it first.
  PathResolver resolver() {
    return [this](FolderKind kind) {
      ++calls;
      if (!offline::folder_resolution_in_progress()) flag_was_set = false;
      return answer(kind);
    };
  }
};

TEST(AppFolders, FirstSuccessIsCachedForTheProcess) {
  ScriptedResolver scripted;
  scripted.answer = [](FolderKind kind) -> Result<fs::path> {
    return kind == FolderKind::config ? fs::path("/c/app.kesto.desktop") : fs::path("/d/app.kesto.desktop");
  };
  AppFolders folders(scripted.resolver());
  EXPECT_EQ(folders.resolve_app_config_dir().value(), "/c/app.kesto.desktop");
  // From here on a new call would give /elsewhere. The config folder still answers /c, while the
  // data folder, not yet asked for, picks up the new answer: each kind is cached by itself.
  scripted.answer = [](FolderKind) -> Result<fs::path> { return fs::path("/elsewhere"); };
  EXPECT_EQ(folders.resolve_app_config_dir().value(), "/c/app.kesto.desktop");
  EXPECT_EQ(folders.resolve_app_data_dir().value(), "/elsewhere");
  EXPECT_EQ(folders.resolve_app_data_dir().value(), "/elsewhere");
  // One call for config and one for data; the repeated lookups added none.
  EXPECT_EQ(scripted.calls, 2);
  EXPECT_TRUE(scripted.flag_was_set);
  EXPECT_FALSE(offline::folder_resolution_in_progress());
}

TEST(AppFolders, FailuresAreNotCachedAndCarryTheirTexts) {
  ScriptedResolver scripted;
  scripted.answer = [](FolderKind) -> Result<fs::path> { return fail("HOME is not set"); };
  AppFolders folders(scripted.resolver());
  EXPECT_EQ(folders.resolve_app_config_dir().error(), "failed to resolve app config directory: HOME is not set");
  EXPECT_EQ(folders.resolve_app_data_dir(), std::nullopt);

  // A throwing resolver must not let its exception out of AppFolders. It also gets a different
  // text from a returned error, with no cause in it.
  scripted.answer = [](FolderKind) -> Result<fs::path> { throw std::runtime_error("resolver crashed"); };
  EXPECT_EQ(folders.resolve_app_config_dir().error(),
            "failed to resolve app config directory (no available activity)");
  EXPECT_EQ(folders.resolve_app_data_dir(), std::nullopt);
  EXPECT_FALSE(offline::folder_resolution_in_progress()) << "the flag is restored after a fatal failure";

  scripted.answer = [](FolderKind) -> Result<fs::path> { return fs::path("/now/works"); };
  EXPECT_EQ(folders.resolve_app_config_dir().value(), "/now/works");
  EXPECT_EQ(folders.resolve_app_data_dir().value(), "/now/works");
  // Three rounds of two lookups: neither the returned errors nor the exceptions were cached, so
  // each lookup reached the resolver.
  EXPECT_EQ(scripted.calls, 6);
}

TEST(AppFolders, NoResolverCountsAsAFatalFailure) {
  AppFolders folders(nullptr);
  EXPECT_EQ(folders.resolve_app_config_dir().error(),
            "failed to resolve app config directory (no available activity)");
  EXPECT_EQ(folders.resolve_app_data_dir(), std::nullopt);
}

TEST(AppFolders, KeepsTheCallersOwnFlagValue) {
  ScriptedResolver scripted;
  scripted.answer = [](FolderKind) -> Result<fs::path> { return fail("no"); };
  AppFolders folders(scripted.resolver());
  // The flag is already set when AppFolders runs. It must go back to the value found, true, and
  // not simply be cleared, or the caller's own suppression would end early.
  const bool previous = offline::begin_crash_hook_suppression();
  (void)folders.resolve_app_config_dir();
  EXPECT_TRUE(offline::folder_resolution_in_progress());
  offline::end_crash_hook_suppression(previous);
}

TEST(AppFolders, ConcurrentFirstResolutionsAgree) {
  ScriptedResolver scripted;
  scripted.answer = [](FolderKind) -> Result<fs::path> { return fs::path("/same/for/all"); };
  AppFolders folders(scripted.resolver());
  std::vector<std::thread> threads;
  std::atomic<int> agreed = 0;
  for (int i = 0; i < 16; ++i) {
    // The threads use the locals of this test by reference, so they are joined before anything is
    // checked or destroyed.
    threads.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        if (folders.resolve_app_config_dir().value() == "/same/for/all" &&
            folders.resolve_app_data_dir().value() == "/same/for/all")
          ++agreed;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(agreed, 16 * 200);
}

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  void set(const char* name, const char* value) {
    // Only the first set of a name saves the old value; a second one would otherwise save the
    // test's own value as the original. The text is copied because setenv may invalidate what
    // getenv returned.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // An empty optional marks a variable that was not set before, so it is removed again, not set to
  // an empty text.
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

struct XdgCase {
  // A null pointer in one of these three leaves the variable unset.
  const char* home;
  const char* config_home;
  const char* data_home;
  const char* config;  // expected path, or the error text
  const char* data;
};

class XdgResolver : public testing::TestWithParam<XdgCase> {};

TEST_P(XdgResolver, JoinsTheBaseFolderWithTheIdentifier) {
  const auto& c = GetParam();
  Environment env;
  env.set("HOME", c.home);
  env.set("XDG_CONFIG_HOME", c.config_home);
  env.set("XDG_DATA_HOME", c.data_home);
  const auto resolve = xdg_path_resolver("app.kesto.desktop");
  const auto config = resolve(FolderKind::config);
  const auto data = resolve(FolderKind::data);
  // Path and error text share one column: whichever the resolver returned is compared. The two
  // kinds are independent, so with HOME unset and XDG_CONFIG_HOME set to /x/conf, config resolves
  // while data fails.
  EXPECT_EQ(config ? config->string() : config.error(), c.config);
  EXPECT_EQ(data ? data->string() : data.error(), c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XdgResolver,
    testing::Values(
        XdgCase{"/home/u", nullptr, nullptr, "/home/u/.config/app.kesto.desktop", "/home/u/.local/share/app.kesto.desktop"},
        XdgCase{"/home/u", "/x/conf", "/x/data", "/x/conf/app.kesto.desktop", "/x/data/app.kesto.desktop"},
        XdgCase{"/home/u", "relative/conf", "", "/home/u/.config/app.kesto.desktop",
                "/home/u/.local/share/app.kesto.desktop"},
        XdgCase{nullptr, "/x/conf", nullptr, "/x/conf/app.kesto.desktop",
                "neither XDG_DATA_HOME nor HOME is set to an absolute path"},
        XdgCase{nullptr, nullptr, nullptr, "neither XDG_CONFIG_HOME nor HOME is set to an absolute path",
                "neither XDG_DATA_HOME nor HOME is set to an absolute path"},
        XdgCase{"", nullptr, nullptr, "neither XDG_CONFIG_HOME nor HOME is set to an absolute path",
                "neither XDG_DATA_HOME nor HOME is set to an absolute path"}));

}  // namespace
}  // namespace kesto::app
