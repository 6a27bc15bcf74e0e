// The session sentinel: its written form, the strict reader, the route
// cut, the writer's fall-backs and the breadcrumb and background updates.

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesto/core/time.hpp"
#include "kesto/offline/telemetry/session_sentinel.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::telemetry {
namespace {

namespace fs = std::filesystem;
using offline::testing::TempFolder;

// A file that cannot be opened reads as "", which the sentinel reader refuses. stored() therefore
// gives nullopt for an absent file, and absence itself is checked with fs::exists.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream closes within the statement, so the next call sees the full text. Parent folders are
// not created; tests that write here make them first.
void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Its time and version differ from the pinned clock and from the 1.1.38 passed to the updates, so
// a kept field can be told from a freshly set one.
const SessionSentinel kSample{"2026-03-01T08:00:00Z", "/pos", "1.1.30", "linux", "x86_64", false, true};

TEST(SessionSentinelForm, IsCompactInFieldOrderWithPlainUtf8) {
  SessionSentinel sentinel = kSample;
  // Covers letters that stay raw, then a quote, a backslash and a line feed that need escapes.
  sentinel.last_route = "/تقارير/\"ق\"\\\n";
  EXPECT_EQ(serialize_session_sentinel(sentinel),
            R"({"started_at":"2026-03-01T08:00:00Z","last_route":"/تقارير/\"ق\"\\\n","version":"1.1.30",)"
            R"("os":"linux","arch":"x86_64","in_background":false,"background_tracked":true})");
  // The route comes back with its final line feed, so writing and reading do not trim it; that
  // work belongs to sanitize_route.
  EXPECT_EQ(parse_session_sentinel(serialize_session_sentinel(sentinel)), sentinel);
}

TEST(SessionSentinelForm, IllFormedUtf8IsReplacedRatherThanThrown) {
  SessionSentinel sentinel = kSample;
  // The reader refuses text that is not UTF-8, as the not_utf8 rows show, so a raw FF in the file
  // would make the whole sentinel unreadable. The replacement character keeps it readable.
  sentinel.last_route = "/a\xFF";
  const std::string text = serialize_session_sentinel(sentinel);
  EXPECT_NE(text.find("/a\xEF\xBF\xBD"), std::string::npos) << text;
}

struct ReaderCase {
  const char* name;
  std::string text;
  std::optional<SessionSentinel> expected;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// The five required members without braces, so that a row can append further members before
// closing the object. The values match kSample.
const std::string kFive =
    R"("started_at":"2026-03-01T08:00:00Z","last_route":"/pos","version":"1.1.30","os":"linux","arch":"x86_64")";

// Text fields stay those of kSample, so rows built on kFive differ from one another only in the
// flags.
SessionSentinel with_flags(bool in_background, bool tracked) {
  SessionSentinel s = kSample;
  s.in_background = in_background;
  s.background_tracked = tracked;
  return s;
}

class SentinelReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SentinelReader, ReadsOrRefuses) {
  EXPECT_EQ(parse_session_sentinel(GetParam().text), GetParam().expected);
}

// The five text fields are required; the flags default to false when absent but must be booleans
// when given. Unknown keys are accepted with any value. A key repeated at the top level is refused
// even when unknown, while the repeated "a" nested inside extra passes. The truncated row keeps 40
// characters of kFive and so stops inside the last_route key.
INSTANTIATE_TEST_SUITE_P(
    Table, SentinelReader,
    ::testing::Values(
        ReaderCase{"flags_missing", "{" + kFive + "}", with_flags(false, false)},
        ReaderCase{"flags_given", "{" + kFive + R"(,"in_background":true,"background_tracked":true})",
                   with_flags(true, true)},
        ReaderCase{"surrounding_white_space", " \t\r\n{" + kFive + "}\n\r\t ", with_flags(false, false)},
        ReaderCase{"keys_in_any_order",
                   R"({"arch":"x86_64","os":"linux","version":"1.1.30","last_route":"/pos","started_at":"2026-03-01T08:00:00Z"})",
                   with_flags(false, false)},
        ReaderCase{"escapes_decoded",
                   R"({"started_at":"2026-03-01T08:00:00Z","last_route":"\/p\u0627","version":"1.1.30","os":"linux","arch":"x86_64"})",
                   [] { auto s = with_flags(false, false); s.last_route = "/pا"; return s; }()},
        ReaderCase{"extra_keys_of_any_value",
                   "{" + kFive + R"(,"extra":{"a":[1,{"b":null}],"a":2},"n":1.5,"z":null,"l":[true]})",
                   with_flags(false, false)},
        ReaderCase{"missing_os",
                   R"({"started_at":"2026-03-01T08:00:00Z","last_route":"/pos","version":"1.1.30","arch":"x86_64"})",
                   std::nullopt},
        ReaderCase{"null_route",
                   R"({"started_at":"2026-03-01T08:00:00Z","last_route":null,"version":"1.1.30","os":"linux","arch":"x86_64"})",
                   std::nullopt},
        ReaderCase{"number_version",
                   R"({"started_at":"2026-03-01T08:00:00Z","last_route":"/","version":1,"os":"linux","arch":"x86_64"})",
                   std::nullopt},
        ReaderCase{"object_route",
                   R"({"started_at":"2026-03-01T08:00:00Z","last_route":{},"version":"1","os":"linux","arch":"x86_64"})",
                   std::nullopt},
        ReaderCase{"flag_as_text", "{" + kFive + R"(,"in_background":"true"})", std::nullopt},
        ReaderCase{"flag_as_null", "{" + kFive + R"(,"background_tracked":null})", std::nullopt},
        ReaderCase{"key_case_differs",
                   R"({"Started_at":"2026-03-01T08:00:00Z","last_route":"/pos","version":"1.1.30","os":"linux","arch":"x86_64"})",
                   std::nullopt},
        ReaderCase{"repeated_key", "{" + kFive + R"(,"os":"linux"})", std::nullopt},
        ReaderCase{"repeated_unknown_key", "{" + kFive + R"(,"x":1,"x":1})", std::nullopt},
        ReaderCase{"trailing_garbage", "{" + kFive + "}x", std::nullopt},
        ReaderCase{"second_object", "{" + kFive + "}{}", std::nullopt},
        ReaderCase{"truncated", "{" + kFive.substr(0, 40), std::nullopt},
        ReaderCase{"empty", "", std::nullopt},
        ReaderCase{"array", "[{" + kFive + "}]", std::nullopt},
        ReaderCase{"text", R"("started_at")", std::nullopt},
        ReaderCase{"byte_order_mark", "\xEF\xBB\xBF{" + kFive + "}", std::nullopt},
        ReaderCase{"not_utf8", "{" + kFive + R"(,"x":"\xC3("})", std::nullopt},
        ReaderCase{"not_utf8_in_a_field",
                   "{\"started_at\":\"\xFF\",\"last_route\":\"/\",\"version\":\"1\",\"os\":\"linux\",\"arch\":\"x86_64\"}",
                   std::nullopt},
        ReaderCase{"nested_too_deep", "{" + kFive + R"(,"x":)" + std::string(100, '[') + std::string(100, ']') + "}",
                   std::nullopt}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

struct RouteCase {
  std::string route;
  std::string expected;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << '"' << c.route << '"'; }

class RouteCut : public ::testing::TestWithParam<RouteCase> {};

// Takes text straight in and out without a file, so the byte limits can be checked exactly.
TEST_P(RouteCut, Sanitizes) { EXPECT_EQ(sanitize_route(GetParam().route), GetParam().expected); }

// 255 ASCII bytes then a character of 2, 3 or 4 bytes straddles byte 256.
const std::string k255(255, 'a');
// With 254 bytes before it, a two-byte character ends exactly at 256 and is kept. The three-byte
// U+20AC would end at 257, so it is dropped whole and 254 bytes remain.
const std::string k254(254, 'a');
const std::string k253(253, 'a');

// The order of steps shows in the rows. The cut at the first "?" or "#" comes before the trim,
// since the U+2003 ahead of "?x" is trailing space only after the cut. The trim comes before the
// 256-byte limit, or the three leading spaces would use up room. An empty result becomes "/".
// Tests are named by index because routes hold characters that a test name may not contain.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteCut,
    ::testing::Values(RouteCase{"/sales?id=5#top", "/sales"}, RouteCase{"/sales#top?x", "/sales"},
                      RouteCase{"?id=5", "/"}, RouteCase{"#frag", "/"}, RouteCase{"", "/"},
                      RouteCase{" \t\n\u3000", "/"}, RouteCase{"  /pos  ", "/pos"},
                      RouteCase{"\u00A0/العملاء\u2003?x", "/العملاء"},
                      RouteCase{std::string(300, 'r'), std::string(256, 'r')},
                      RouteCase{"   " + std::string(256, 'r') + "   ", std::string(256, 'r')},
                      RouteCase{k255 + "\u0639", k255}, RouteCase{k254 + "\u0639", k254 + "\u0639"},
                      RouteCase{k254 + "\u20AC", k254}, RouteCase{k253 + "\u20AC", k253 + "\u20AC"},
                      RouteCase{k253 + "\U0001F600", k253}, RouteCase{k253 + "a\U0001F600", k253 + "a"},
                      RouteCase{std::string(252, 'a') + "\U0001F600", std::string(252, 'a') + "\U0001F600"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return "route" + std::to_string(info.index); });

class SentinelFiles : public ::testing::Test {
 protected:
  // Two levels that the fixture does not create, so the first write in a test has to make them
  // itself.
  fs::path dir() const { return folder_.path() / "data" / "app.kesto.desktop"; }
  fs::path sentinel() const { return dir() / "session_running.json"; }
  // Lies beside the sentinel, so the rename stays within one folder and one file system.
  fs::path temporary() const { return dir() / "session_running.json.tmp"; }
  std::optional<SessionSentinel> stored() const { return parse_session_sentinel(read_text(sentinel())); }

  TempFolder folder_;
  // Supplies started_at when an update begins a new sentinel; sentinels written from kSample keep
  // their own time.
  core::ScopedClockOverride clock_{std::chrono::sys_days{std::chrono::year{2026} / 5 / 2} + std::chrono::hours{9}};
};

TEST_F(SentinelFiles, WritesThroughTheTemporaryFileAndLeavesNoneBehind) {
  write_session_sentinel(dir(), kSample);
  // Compares bytes, so the file holds the serialized object and nothing after it, not even a line
  // feed.
  EXPECT_EQ(read_text(sentinel()), serialize_session_sentinel(kSample));
  EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(SentinelFiles, ATemporaryNameThatIsAFolderFallsBackToADirectWrite) {
  // A folder that is not empty can be neither opened as a file nor removed by a plain delete, so
  // the temporary route is closed and the sentinel must be written directly.
  fs::create_directories(temporary() / "inside");
  write_session_sentinel(dir(), kSample);
  EXPECT_EQ(stored(), kSample);
  EXPECT_TRUE(fs::is_directory(temporary()));
}

TEST_F(SentinelFiles, ARenameThatFailsFallsBackToADirectWriteAndRemovesTheTemporaryFile) {
  // The rename onto a folder fails; the direct write then fails too, which
  // is ignored.
  fs::create_directories(sentinel() / "inside");
  write_session_sentinel(dir(), kSample);
  EXPECT_TRUE(fs::is_directory(sentinel()));
  // The temporary file had been written by the time the rename failed, and it is cleaned up
  // although the sentinel itself could not be stored.
  EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(SentinelFiles, AFolderThatCannotBeCreatedWritesNothing) {
  fs::create_directories(folder_.path() / "data");
  // With a file in the folder's place each of the four calls fails on disk. They report nothing
  // and must not throw or alter that file.
  write_text(folder_.path() / "data" / "app.kesto.desktop", "a file where the folder should be");
  write_session_sentinel(dir(), kSample);
  update_sentinel_route(dir(), "1.1.38", "/pos");
  set_sentinel_background(dir(), "1.1.38", true);
  clear_session_sentinel(dir());
  EXPECT_EQ(read_text(folder_.path() / "data" / "app.kesto.desktop"), "a file where the folder should be");
}

TEST_F(SentinelFiles, AFolderThatCannotBeWrittenIsLeftAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::create_directories(dir());
  // Search permission stays on, since the exists check below needs it; only writing is withdrawn.
  // It is given back at the end so that the folder can be removed.
  fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
  update_sentinel_route(dir(), "1.1.38", "/pos");
  EXPECT_FALSE(fs::exists(sentinel()));
  fs::permissions(dir(), fs::perms::owner_all);
}

TEST_F(SentinelFiles, ABreadcrumbKeepsEveryOtherFieldOfAReadableFile) {
  // Both flags are true, the opposite of a fresh sentinel, so an update that started over instead
  // of editing would be noticed.
  write_session_sentinel(dir(), with_flags(true, true));
  // The route is cut to "  /clients/7" and then trimmed to "/clients/7". The version argument has
  // no effect here, because a readable file keeps its own 1.1.30.
  update_sentinel_route(dir(), "1.1.38", "  /clients/7?tab=2 ");
  SessionSentinel expected = with_flags(true, true);
  expected.last_route = "/clients/7";
  EXPECT_EQ(stored(), expected);
}

TEST_F(SentinelFiles, ABreadcrumbOnAnAbsentFileBeginsAFreshSentinel) {
  // With no file to edit, the version argument and the pinned clock fill the new sentinel.
  // background_tracked stays false, as a breadcrumb says nothing about background reports.
  update_sentinel_route(dir(), "1.1.38", "/pos");
  EXPECT_EQ(stored(), (SessionSentinel{"2026-05-02T09:00:00Z", "/pos", "1.1.38", "linux", "x86_64", false, false}));
}

TEST_F(SentinelFiles, ABackgroundReportOnAnAbsentFileBeginsATrackedSentinel) {
  // The first report sets background_tracked along with the state. The start-up check relies on
  // that flag on Android, where an untracked session gives no record.
  set_sentinel_background(dir(), "1.1.38", true);
  EXPECT_EQ(stored(), (SessionSentinel{"2026-05-02T09:00:00Z", "/", "1.1.38", "linux", "x86_64", true, true}));
  // Coming back to the foreground clears in_background but leaves background_tracked on. The file
  // is readable now, so 1.1.39 is ignored and 1.1.38 stays.
  set_sentinel_background(dir(), "1.1.39", false);
  EXPECT_EQ(stored(), (SessionSentinel{"2026-05-02T09:00:00Z", "/", "1.1.38", "linux", "x86_64", false, true}));
}

TEST_F(SentinelFiles, AnUnreadableFileIsReplacedWithANewStart) {
  fs::create_directories(dir());
  // An extra key is fine and gone after the rewrite; a repeated key is not.
  write_text(sentinel(), "{" + kFive + R"(,"extra":1})");
  update_sentinel_route(dir(), "1.1.38", "/a");
  // The old start time and version survive, and the two flags that the file lacked are written out
  // as false.
  EXPECT_EQ(read_text(sentinel()),
            R"({"started_at":"2026-03-01T08:00:00Z","last_route":"/a","version":"1.1.30","os":"linux",)"
            R"("arch":"x86_64","in_background":false,"background_tracked":false})");
  // The second "os" makes the reader refuse the file, so nothing is carried over: the start time
  // comes from the clock and the version from the argument.
  write_text(sentinel(), "{" + kFive + R"(,"os":"linux"})");
  update_sentinel_route(dir(), "1.1.38", "/b");
  EXPECT_EQ(stored(), (SessionSentinel{"2026-05-02T09:00:00Z", "/b", "1.1.38", "linux", "x86_64", false, false}));
}

TEST_F(SentinelFiles, ClearingRemovesBothFilesAndIsQuietWhenNoneExists) {
  write_session_sentinel(dir(), kSample);
  // The write above has already created the folder and removed its own temporary file, so this one
  // stands for the remains of an interrupted write.
  write_text(temporary(), "left over");
  clear_session_sentinel(dir());
  EXPECT_FALSE(fs::exists(sentinel()));
  EXPECT_FALSE(fs::exists(temporary()));
  clear_session_sentinel(dir());
  clear_session_sentinel(folder_.path() / "never-made");
  EXPECT_FALSE(fs::exists(folder_.path() / "never-made"));
}

}  // namespace
}  // namespace kesto::offline::telemetry
