// Crash records: their form, the start-up check with its matrix, the
// append (torn lines included) and the take.

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kesto/core/time.hpp"
#include "kesto/offline/telemetry/context.hpp"
#include "kesto/offline/telemetry/crash_records.hpp"
#include "kesto/offline/telemetry/session_sentinel.hpp"
#include "support/telemetry_folder.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::telemetry {
namespace {

namespace fs = std::filesystem;
using offline::testing::TempFolder;
using Lines = std::vector<std::string>;

// Binary mode keeps "\r" and "\n" exactly as stored, so the byte comparisons below hold. A file
// that is missing gives the same empty string as an empty one, so tests that care about the
// difference ask fs::exists.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream closes at the end of the statement, which flushes the text before the next
// call reads it. Earlier content is truncated, and the folder must already exist because a stream
// creates none.
void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class CrashRecords : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir()); }
  fs::path dir() const { return folder_.path() / "data"; }
  fs::path crash_file() const { return dir() / "pending_crashes.jsonl"; }
  fs::path sentinel() const { return dir() / "session_running.json"; }
  // Goes through the strict reader, so a missing file and a refused one both come back as nullopt.
  std::optional<SessionSentinel> stored() const { return parse_session_sentinel(read_text(sentinel())); }

  TempFolder folder_;
  // Pins the time at 2026-05-02T09:00:00Z for the life of the fixture. The literal timestamps and
  // detected_at values in the expected records depend on it.
  core::ScopedClockOverride clock_{std::chrono::sys_days{std::chrono::year{2026} / 5 / 2} + std::chrono::hours{9}};
};

// What a start-up check at the pinned time leaves behind: the version passed in, the root route
// and both background flags off. The os and arch literals tie these expectations to a Linux x86_64
// build.
const SessionSentinel kFresh{"2026-05-02T09:00:00Z", "/", "1.1.38", "linux", "x86_64", false, false};

TEST_F(CrashRecords, AHookRecordKeepsItsKeyOrderAndReplacesIllFormedUtf8) {
  // The byte FF cannot occur in UTF-8 and comes out as EF BF BD, the replacement character. Quote
  // and line feed are escaped while the Arabic letters stay as raw UTF-8. The record has no final
  // line feed, since the append supplies it.
  EXPECT_EQ(build_hook_crash_record("فشل \"x\"\n\xFF", "app/src/x.cpp:10:5", "1.1.38"),
            "{\"kind\":\"native_crash\",\"message\":\"فشل \\\"x\\\"\\n\xEF\xBF\xBD\",\"location\":\"app/src/x.cpp:10:5\","
            "\"timestamp\":\"2026-05-02T09:00:00Z\",\"version\":\"1.1.38\",\"os\":\"linux\",\"arch\":\"x86_64\"}");
}

// One row of the start-up matrix. An unset sentinel_text means no file at all, whereas "" means a
// file of zero bytes, and the two have different outcomes.
struct StartCase {
  const char* name;
  std::optional<std::string> sentinel_text;  // nullopt: no sentinel
  std::optional<std::string> record;         // nullopt: no record
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of dumping the struct's bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The previous session started 13 hours before the pinned clock, on aarch64 and by default with
// version 1.1.30. Those values differ from the running process, so a record that mixed up the two
// would fail the comparison.
std::string sentinel_text(const std::string& os, bool in_background, bool tracked, const std::string& route = "/pos",
                          const std::string& version = "1.1.30") {
  return serialize_session_sentinel({"2026-05-01T20:00:00Z", route, version, os, "aarch64", in_background, tracked});
}

// Spelled out by hand so that key order is checked independently of the serializer. Arguments are
// inserted without escaping, so pass plain text. was_foreground is fixed at true because the
// background rows expect no record.
std::string unclean(const std::string& os, const std::string& route = "/pos", const std::string& version = "1.1.30") {
  return R"({"kind":"unclean_exit","started_at":"2026-05-01T20:00:00Z","last_route":")" + route +
         R"(","version":")" + version + R"(","os":")" + os +
         R"(","arch":"aarch64","detected_at":"2026-05-02T09:00:00Z","was_foreground":true})";
}

// Expected when a sentinel exists but cannot be parsed: started_at is empty, the route falls back
// to "/", and version, os and arch are those of the current run.
const std::string kUnreadableRecord =
    R"({"kind":"unclean_exit","started_at":"","last_route":"/","version":"1.1.38","os":"linux","arch":"x86_64",)"
    R"("detected_at":"2026-05-02T09:00:00Z","was_foreground":true})";

// Uses WithParamInterface rather than TestWithParam, because the latter would bring in a second
// ::testing::Test base beside the fixture's.
class StartMatrix : public CrashRecords, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartMatrix, RecordsThePreviousSessionAndWritesAFreshSentinel) {
  if (GetParam().sentinel_text) write_text(sentinel(), *GetParam().sentinel_text);
  check_previous_session(dir(), "1.1.38");
  const Lines expected = GetParam().record ? Lines{*GetParam().record} : Lines{};
  EXPECT_EQ(take_crash_records(dir()), expected);
  // Holds for each row: whatever the old file contained, even unreadable text, the check replaces
  // it.
  EXPECT_EQ(stored(), kFresh);
}

// A session counts as unclean when it was not in the background; on Android it must also have been
// tracked, so android_untracked gives nothing while never_tracked on Linux gives a record. The
// truncated row keeps 30 bytes and ends inside the started_at timestamp. null_route is valid JSON
// yet still unreadable, because the reader wants text there.
INSTANTIATE_TEST_SUITE_P(
    Table, StartMatrix,
    ::testing::Values(
        StartCase{"no_sentinel", std::nullopt, std::nullopt},
        StartCase{"foreground", sentinel_text("linux", false, true), unclean("linux")},
        StartCase{"never_tracked", sentinel_text("linux", false, false), unclean("linux")},
        StartCase{"background", sentinel_text("linux", true, true), std::nullopt},
        StartCase{"android_untracked", sentinel_text("android", false, false), std::nullopt},
        StartCase{"android_tracked_foreground", sentinel_text("android", false, true), unclean("android")},
        StartCase{"android_tracked_background", sentinel_text("android", true, true), std::nullopt},
        StartCase{"route_with_query", sentinel_text("windows", false, true, "/sales?id=3#x"), unclean("windows", "/sales")},
        StartCase{"older_version", sentinel_text("windows", false, true, "/", "0.9.1"),
                  unclean("windows", "/", "0.9.1")},
        StartCase{"truncated", sentinel_text("linux", false, true).substr(0, 30), kUnreadableRecord},
        StartCase{"empty", "", kUnreadableRecord},
        StartCase{"null_route", R"({"started_at":"a","last_route":null,"version":"1","os":"linux","arch":"x86_64"})",
                  kUnreadableRecord},
        StartCase{"not_utf8", "{\"started_at\":\"\xC0\xAF\"}", kUnreadableRecord}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(CrashRecords, ASentinelThatIsAFolderCountsAsUnreadable) {
  fs::create_directories(sentinel());
  check_previous_session(dir(), "1.1.38");
  EXPECT_EQ(take_crash_records(dir()), Lines{kUnreadableRecord});
}

TEST_F(CrashRecords, AStartInAFolderThatCannotBeCreatedWritesNothing) {
  // A plain file in the parent's place makes creating the folder fail. Check and take must both
  // return normally and leave that file's content as it was.
  write_text(folder_.path() / "blocked", "a file");
  check_previous_session(folder_.path() / "blocked" / "data", "1.1.38");
  EXPECT_EQ(take_crash_records(folder_.path() / "blocked" / "data"), Lines{});
  EXPECT_EQ(read_text(folder_.path() / "blocked"), "a file");
}

TEST_F(CrashRecords, RecordsWaitAcrossStartsUntilTaken) {
  // "first" is not JSON, which shows that append and take treat a record as an opaque line. The
  // second check runs at the same pinned time, so started_at equals detected_at in its record.
  append_crash_record(dir(), "first");
  check_previous_session(dir(), "1.1.38");  // no sentinel yet: no record
  check_previous_session(dir(), "1.1.38");  // the first run's sentinel
  EXPECT_EQ(take_crash_records(dir()),
            (Lines{"first", R"({"kind":"unclean_exit","started_at":"2026-05-02T09:00:00Z","last_route":"/",)"
                            R"("version":"1.1.38","os":"linux","arch":"x86_64","detected_at":"2026-05-02T09:00:00Z",)"
                            R"("was_foreground":true})"}));
  EXPECT_EQ(take_crash_records(dir()), Lines{});
}

struct TakeCase {
  const char* name;
  std::string file;
  Lines expected;
};

void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

class Take : public CrashRecords, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(Take, AnswersTheTrimmedLinesAndRemovesTheFile) {
  write_text(crash_file(), GetParam().file);
  EXPECT_EQ(take_crash_records(dir()), GetParam().expected);
  EXPECT_FALSE(fs::exists(crash_file()));
  EXPECT_EQ(take_crash_records(dir()), Lines{});
}

// Both ends are included, and each line ends in a feed. Keep the format in step with
// numbered_lines, which gives the same lines as the take returns them.
std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "{\"n\":" + std::to_string(i) + "}\n";
  return text;
}

Lines numbered_lines(int from, int to) {
  Lines lines;
  for (int i = from; i <= to; ++i) lines.push_back("{\"n\":" + std::to_string(i) + "}");
  return lines;
}

// Lines are trimmed, blank ones dropped, and then the newest 50 kept: 51 lines give numbers 2 to
// 51, while 50 lines among blank ones all survive. In the last row E2 82 begins a three-byte
// character that never ends; it becomes one replacement character and the neighbouring lines are
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, Take,
    ::testing::Values(TakeCase{"empty", "", {}}, TakeCase{"one", "{\"a\":1}\n", {"{\"a\":1}"}},
                      TakeCase{"last_line_without_feed", "a\nb", {"a", "b"}},
                      TakeCase{"crlf_and_spaces", "  a \r\n\r\n \t \nb\r\n\n", {"a", "b"}},
                      TakeCase{"unicode_white_space", "\u00A0a\u3000\n", {"a"}},
                      TakeCase{"fifty", numbered(1, 50), numbered_lines(1, 50)},
                      TakeCase{"fifty_one_keeps_the_newest", numbered(1, 51), numbered_lines(2, 51)},
                      TakeCase{"blank_lines_do_not_count", "\n\n" + numbered(1, 50) + "\n \n", numbered_lines(1, 50)},
                      TakeCase{"not_utf8_is_taken_line_by_line",
                               "{\"a\":1}\n{\"torn\xE2\x82\n{\"b\":2}\n",
                               {"{\"a\":1}", "{\"torn\xEF\xBF\xBD", "{\"b\":2}"}}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.name); });

TEST_F(CrashRecords, AMissingFileGivesNothingAndCreatesNothing) {
  EXPECT_EQ(take_crash_records(dir()), Lines{});
  EXPECT_FALSE(fs::exists(crash_file()));
  EXPECT_EQ(take_crash_records(folder_.path() / "never-made"), Lines{});
  EXPECT_FALSE(fs::exists(folder_.path() / "never-made"));
}

TEST_F(CrashRecords, ATornLastLineDoesNotSwallowTheNextRecord) {
  // The file ends without a feed, so the first append has to add one before its record. The second
  // append finds a finished line and adds none, hence no blank line in the result.
  write_text(crash_file(), "{\"kind\":\"native_crash\",\"mess");
  append_crash_record(dir(), "{\"b\":2}");
  append_crash_record(dir(), "{\"c\":3}");
  EXPECT_EQ(read_text(crash_file()), "{\"kind\":\"native_crash\",\"mess\n{\"b\":2}\n{\"c\":3}\n");
}

TEST_F(CrashRecords, AnAppendCreatesTheFolderAndTheFile) {
  append_crash_record(dir() / "deeper" / "still", "{\"a\":1}");
  EXPECT_EQ(read_text(dir() / "deeper" / "still" / "pending_crashes.jsonl"), "{\"a\":1}\n");
}

TEST_F(CrashRecords, AFileThatCannotBeDeletedIsEmptied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes anywhere";
  write_text(crash_file(), "{\"a\":1}\n");
  // Without write permission on the folder the file cannot be unlinked, but the file itself can
  // still be truncated. Root ignores these bits, hence the skip above.
  fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
  const Lines taken = take_crash_records(dir());
  // Restored before the assertions, so a failing ASSERT cannot leave the temporary folder
  // undeletable.
  fs::permissions(dir(), fs::perms::owner_all);
  EXPECT_EQ(taken, Lines{"{\"a\":1}"});
  ASSERT_TRUE(fs::exists(crash_file()));
  EXPECT_EQ(fs::file_size(crash_file()), 0u);
}

TEST_F(CrashRecords, TheTakeWaitsForTheLockAndTheCheckToo) {
  // Held in an optional so that reset can release it in mid-test. The append below runs on the
  // thread that owns the lock and must not block on itself.
  std::optional<TelemetryLockGuard> held(std::in_place);
  append_crash_record(dir(), "{\"a\":1}");
  Lines taken{"not yet"};
  std::thread taker([&] { taken = take_crash_records(dir()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(fs::exists(crash_file())) << "the take did not wait for the lock";
  // Must come before the join, or this thread would wait for one that is waiting for its lock.
  // taken is read after the join, so the two threads never touch it at once.
  held.reset();
  taker.join();
  EXPECT_EQ(taken, Lines{"{\"a\":1}"});
}

TEST(TelemetryContext, IsSetOnceAndTheLockKnowsItsOwner) {
  offline::testing::init_test_telemetry_context();
  // Folder and version both differ from the first call, so a context that was replaced would show
  // up in the checks below.
  init_telemetry_context(offline::testing::telemetry_test_folder() / "second", "2.0.0");
  ASSERT_NE(telemetry_context(), nullptr);
  EXPECT_EQ(telemetry_context()->data_dir, offline::testing::telemetry_test_folder());
  EXPECT_EQ(telemetry_context()->version, "1.1.38");

  EXPECT_FALSE(telemetry_lock_held_by_this_thread());
  {
    const TelemetryLockGuard lock;
    EXPECT_TRUE(telemetry_lock_held_by_this_thread());
    // Both start as true, so the checks fail if the thread never assigns them.
    bool other_sees_own = true, other_got_it = true;
    std::thread([&] {
      other_sees_own = telemetry_lock_held_by_this_thread();
      // The wait needs a limit, because the outer thread holds the lock while it joins this one.
      // After 50 ms the guard gives up and owns() answers false.
      const TelemetryLockGuard attempt(std::chrono::milliseconds(50));
      other_got_it = attempt.owns();
    }).join();
    EXPECT_FALSE(other_sees_own);
    EXPECT_FALSE(other_got_it);
  }
  EXPECT_FALSE(telemetry_lock_held_by_this_thread());
  const TelemetryLockGuard again(std::chrono::milliseconds(50));
  EXPECT_TRUE(again.owns());
}

}  // namespace
}  // namespace kesto::offline::telemetry
