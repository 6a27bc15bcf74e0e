/*
 * Checks which shell commands a window may call and what they answer, without opening a window.
 * Commands go through call(), which wraps the arguments and hands them to answer_shell_command
 * together with a window label and a FakeControls. The fake keeps the fullscreen flag and the
 * listener registry as plain members, so a test can run a command and then look at the state it
 * left. The permission tests ask the grant table directly, and the last tests cover the fixed
 * configuration and the version parser.
 */
#include "ipc/shell_commands.hpp"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/permissions.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

// Stands in for the real window. The members are public so that tests can read the effect of a
// command, and the registry is a real EventListeners, so its own rules are tested as well.
class FakeControls final : public ShellControls {
 public:
  bool is_fullscreen() const override { return fullscreen; }
  void set_fullscreen(bool value) override { fullscreen = value; }
  EventListeners& listeners() override { return registry; }
  bool fullscreen = false;
  EventListeners registry;
};

// Runs one command as window `main` unless another label is given. State carries over between
// calls only through controls, so a test that needs a sequence passes the same object each time.
CommandResult call(FakeControls& controls, const std::string& name, const json& args = json::object(),
                   std::string_view label = "main") {
  const CommandArgs reader(name, args);
  return answer_shell_command(label, name, reader, controls);
}

TEST(ShellPermissions, GrantNinetyThreeCommandsInTheNineModules) {
  std::map<std::string_view, int> per_module;
  // The set drops repeated pairs while per_module counts every entry. The nine counts add up to
  // 93, the size of the set, so together the two checks also show that no command is granted
  // twice.
  std::set<std::pair<std::string_view, std::string_view>> unique;
  for (const auto& p : allowed_shell_commands()) {
    ++per_module[p.module];
    unique.emplace(p.module, p.command);
  }
  EXPECT_EQ(unique.size(), 93u);
  EXPECT_EQ(per_module, (std::map<std::string_view, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22}, {"path", 8},
                                                         {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 29}}));
}

TEST(ShellPermissions, AreBoundToTheWindowMain) {
  EXPECT_TRUE(shell_command_allowed("main", "plugin:window|set_fullscreen"));
  EXPECT_FALSE(shell_command_allowed("other", "plugin:window|set_fullscreen"));
  EXPECT_FALSE(shell_command_allowed("other", "plugin:app|version"));
  // The list starts with well-formed commands that are not granted. It ends with malformed names:
  // no command after the module, both parts empty, no "plugin:" prefix, and a module in capitals,
  // which shows that case matters.
  for (const char* refused : {"plugin:window|close", "plugin:window|set_title", "plugin:window|set_size",
                              "plugin:window|minimize", "plugin:window|create", "plugin:webview|create_webview",
                              "plugin:webview|print", "plugin:webview|set_webview_zoom", "plugin:app|exit",
                              "plugin:window", "plugin:|", "window|is_fullscreen", "plugin:WINDOW|is_fullscreen"})
    EXPECT_FALSE(shell_command_allowed("main", refused)) << refused;
}

TEST(ShellCommands, TheFiveThePageUsesWork) {
  FakeControls controls;
  EXPECT_EQ(call(controls, "plugin:app|version").value(), "1.1.38");
  EXPECT_EQ(call(controls, "plugin:window|is_fullscreen").value(), false);
  // Setting answers null. The new state is checked twice, in the fake itself and through
  // is_fullscreen.
  EXPECT_EQ(call(controls, "plugin:window|set_fullscreen", {{"value", true}}).value(), nullptr);
  EXPECT_TRUE(controls.fullscreen);
  EXPECT_EQ(call(controls, "plugin:window|is_fullscreen").value(), true);

  const auto first = call(controls, "plugin:event|listen", {{"event", "kesto:sync-progress"}}).value();
  const auto second = call(controls, "plugin:event|listen", {{"event", "kesto:mirror-changed"}}).value();
  // The ids differ although the events differ too, so an id is not merely a count within one
  // event.
  EXPECT_NE(first, second);
  EXPECT_EQ(controls.registry.listening_to("kesto:sync-progress"), std::vector<std::uint64_t>{first.get<std::uint64_t>()});
  // unlisten takes the event together with the id that listen answered.
  EXPECT_EQ(call(controls, "plugin:event|unlisten", {{"event", "kesto:sync-progress"}, {"id", first}}).value(), nullptr);
  EXPECT_TRUE(controls.registry.listening_to("kesto:sync-progress").empty());
  // Removing one listener must leave the listener of the other event in place.
  EXPECT_EQ(controls.registry.listening_to("kesto:mirror-changed").size(), 1u);
}

// Windows share one list: a page's listeners go with that page only.
TEST(ShellCommands, ListenersGoWithTheirPage) {
  FakeControls controls;
  const auto main = call(controls, "plugin:event|listen", {{"event", "kesto:sync-progress"}, {"page", "aa"}}).value();
  const auto display = call(controls, "plugin:event|listen", {{"event", "kesto:sync-progress"}, {"page", "bb"}}).value();
  call(controls, "plugin:event|listen", {{"event", "kesto:mirror-changed"}, {"page", "bb"}}).value();
  // Ids come back in the order of registration, across pages.
  EXPECT_EQ(controls.registry.listening_to("kesto:sync-progress"),
            (std::vector<std::uint64_t>{main.get<std::uint64_t>(), display.get<std::uint64_t>()}));
  // Page bb listens to two events and loses both listeners at once; the one of page aa stays.
  controls.registry.forget_page("bb");
  EXPECT_EQ(controls.registry.listening_to("kesto:sync-progress"), std::vector<std::uint64_t>{main.get<std::uint64_t>()});
  EXPECT_TRUE(controls.registry.listening_to("kesto:mirror-changed").empty());
  // A page not yet known forgets nothing.
  controls.registry.forget_page("");
  // The remaining listener belongs to page aa, so an empty page name must not act as a wildcard
  // that clears the list.
  EXPECT_EQ(controls.registry.listening_to("kesto:sync-progress").size(), 1u);
  EXPECT_EQ(call(controls, "plugin:event|listen", {{"event", "kesto:x"}, {"page", 7}}).error(),
            "invalid args `page` for command `plugin:event|listen`: invalid type: integer `7`, expected a string");
}

TEST(ShellCommands, AnswerTheirErrors) {
  FakeControls controls;
  // A command outside the grant table is refused with the permission text, here for window `main`
  // and below for a granted command called from another window.
  EXPECT_EQ(call(controls, "plugin:window|close").error(), "plugin:window|close not allowed: window `main` has no permission for it");
  EXPECT_EQ(call(controls, "plugin:app|version", json::object(), "other").error(),
            "plugin:app|version not allowed: window `other` has no permission for it");
  // This one is granted, so it passes the permission check and gets a different text: being
  // allowed does not mean being implemented.
  EXPECT_EQ(call(controls, "plugin:tray|new").error(), "plugin:tray|new is not supported by this shell");
  EXPECT_EQ(call(controls, "plugin:event|listen", {{"event", "has space"}}).error(),
            "invalid args `event` for command `plugin:event|listen`: invalid event name has space");
  EXPECT_EQ(call(controls, "plugin:event|listen").error(),
            "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key event");
  // The integer 1 is not converted to true. The flag checked below stays false, so a refused
  // argument changes nothing.
  EXPECT_EQ(call(controls, "plugin:window|set_fullscreen", {{"value", 1}}).error(),
            "invalid args `value` for command `plugin:window|set_fullscreen`: invalid type: integer `1`, expected a boolean");
  EXPECT_FALSE(controls.fullscreen);
}

TEST(AppContext, HoldsTheFixedConfiguration) {
  // Empty assets are enough here, as the checks read only the configuration, the package version
  // and the permissions.
  const AppContext context = build_app_context(AssetTable({}, nullptr));
  EXPECT_EQ(context.config.window.label, "main");
  EXPECT_EQ(context.config.window.width, 1366);
  EXPECT_EQ(context.config.window.height, 820);
  EXPECT_EQ(context.config.window.min_width, 1024);
  EXPECT_EQ(context.config.window.min_height, 680);
  EXPECT_TRUE(context.config.window.maximized);
  EXPECT_EQ(context.config.identifier, "app.kesto.desktop");
  // Has to agree with the version 1.1.38 that plugin:app|version answers; a new version means
  // changing both tests.
  EXPECT_EQ(context.package.version.patch, 38u);
  // The same number as in the permission test, so the context carries the whole grant table.
  EXPECT_EQ(context.permissions.size(), 93u);
}

TEST(SemanticVersion, ParsesOnlyPlainVersions) {
  EXPECT_EQ(parse_semantic_version("1.1.38")->patch, 38u);
  // Covers too few and too many parts, a leading zero, a letter, an empty part, a trailing blank
  // and a sign. Each gives an empty optional.
  for (const char* bad : {"", "1", "1.1", "1.1.38.0", "01.1.38", "1.1.x", "1..38", "1.1.38 ", "-1.1.38"})
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
}

}  // namespace
}  // namespace kesto::app
