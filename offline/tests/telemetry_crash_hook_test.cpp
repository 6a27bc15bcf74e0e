// The crash hook in child processes (death tests): each fatal error leaves
// the record it should, or none, and the process still ends by its signal.
// Every child sets an alarm, so a hang ends it by SIGALRM and fails the test.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kesto/offline/folder_resolution.hpp"
#include "kesto/offline/telemetry/context.hpp"
#include "kesto/offline/telemetry/crash_hook.hpp"
#include "kesto/offline/telemetry/crash_records.hpp"
#include "support/telemetry_folder.hpp"

namespace kesto::offline::telemetry {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A death test runs its statement in a child process, so the parent cannot see the child's memory.
// The two sides meet only in the record file under dir(): start_child() prepares the child, the
// child dies, and the parent then reads what was left through records() and expect_one_record().
class CrashHook : public ::testing::Test {
 protected:
  void SetUp() override {
    // A record left by an earlier test would spoil the exact counts below, so each test starts
    // without the file.
    std::error_code ignored;
    fs::remove(dir() / kCrashFileName, ignored);
  }

  // In the child: a bounded life, the context and the hook.
  static void start_child(bool with_context = true) {
    ::alarm(10);
    if (with_context) offline::testing::init_test_telemetry_context();
    install_crash_hook();
  }

  static fs::path dir() { return offline::testing::telemetry_test_folder(); }

  // The records the child left, parsed.
  std::vector<json> records() const {
    std::vector<json> out;
    std::ifstream in(dir() / kCrashFileName);
    // With exceptions turned off, a malformed line becomes a discarded value instead of a throw,
    // so it still counts as a record. A missing file gives an empty vector.
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line, nullptr, false));
    return out;
  }

  void expect_one_record(const std::string& message, const std::string& location_prefix) const {
    const auto found = records();
    // ASSERT leaves this function when the count is wrong, which keeps found[0] from reading an
    // empty vector.
    ASSERT_EQ(found.size(), 1u);
    const json& record = found[0];
    // The plain json type sorts its keys, so the order in which they were written shows only when
    // the raw line is parsed again as ordered_json.
    const auto in_order = nlohmann::ordered_json::parse(read_first_line());
    std::vector<std::string> keys;
    for (const auto& [key, value] : in_order.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "message", "location", "timestamp", "version", "os", "arch"}));
    EXPECT_EQ(record["kind"], "native_crash");
    EXPECT_EQ(record["message"], message);
    // Only a prefix is compared, because the line number after the colon moves with every edit of
    // the named source file.
    EXPECT_TRUE(record["location"].get<std::string>().starts_with(location_prefix)) << record["location"];
    EXPECT_EQ(record["version"], "1.1.38");
    EXPECT_EQ(record["os"], "linux");
    EXPECT_EQ(record["arch"], "x86_64");
    // Only the length is checked, since the time itself differs on each run. A form such as
    // 2024-01-02T03:04:05Z takes 20 characters.
    EXPECT_EQ(record["timestamp"].get<std::string>().size(), 20u) << record["timestamp"];
  }

  std::string read_first_line() const {
    std::ifstream in(dir() / kCrashFileName);
    std::string line;
    std::getline(in, line);
    return line;
  }
};

const std::string kHookFile = "offline/src/telemetry/crash_hook.cpp:";

[[gnu::noinline]] void throw_runtime_error(const std::string& message) { throw std::runtime_error(message); }
// The exception cannot leave: std::terminate runs at the throw, unwinding nothing.
void throw_out_of_noexcept(const std::string& message) noexcept { throw_runtime_error(message); }

template <class T>
[[gnu::noinline]] void throw_value(T value) {
  throw value;
}
template <class T>
void throw_value_out_of_noexcept(T value) noexcept {
  throw_value(value);
}

// Each frame holds at least the 1024 bytes of pad, so an 8 MiB stack is gone before about 8192
// calls. The volatile array, and its use after the call returns, keep the compiler from turning
// the recursion into a loop.
[[gnu::noinline]] int recurse(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  return recurse(depth + 1) + pad[0];
}

void invalid_access() {
  // Address 16 lies in the lowest page, which Linux does not normally map, so the write raises
  // SIGSEGV. Volatile keeps the compiler from dropping the store.
  volatile int* address = reinterpret_cast<int*>(16);
  *address = 1;
}

// Holds the lock on a thread of its own until the process ends.
void hold_the_lock_elsewhere() {
  std::mutex mutex;
  std::condition_variable held_cv;
  bool held = false;
  std::thread([&] {
    const TelemetryLockGuard lock;
    {
      const std::lock_guard guard(mutex);
      held = true;
    }
    held_cv.notify_all();
    // The loop never ends, so the guard above is never destroyed and the lock stays taken for the
    // rest of the process.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }).detach();
  std::unique_lock wait(mutex);
  // Returning only once held is true means that the crash that follows meets a lock already taken.
  held_cv.wait(wait, [&] { return held; });
}

struct FatalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*crash)();
  int signal;
  const char* printed;  // what standard error must show (a regular expression)
  const char* message;  // of the one record
};

// googletest finds this by argument-dependent lookup and shows the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

// The messages expected when the process dies by a signal with no exception whose text could be
// recorded.
const char* const kAborted = "fatal signal SIGABRT (aborted)";
const char* const kInvalidAccess = "fatal signal SIGSEGV (invalid memory access)";

class FatalError : public CrashHook, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalError, LeavesOneRecordAndEndsTheProcessByItsSignal) {
  // The statement runs in the child, so the parent gets neither the alarm nor the hook. The child
  // must die by this very signal: an ordinary exit or another signal fails the case.
  EXPECT_EXIT({ start_child(); GetParam().crash(); }, ::testing::KilledBySignal(GetParam().signal), GetParam().printed);
  expect_one_record(GetParam().message, kHookFile);
}

// An exception with text is recorded by that text, a thrown 42 as "unknown panic", and a bare
// signal by its fixed message. The names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FatalError,
    ::testing::Values(
        FatalCase{"abort", [] { std::abort(); }, SIGABRT, "", kAborted},
        // The terminate handler's own abort() adds no second record.
        FatalCase{"uncaught_on_another_thread",
                  [] { std::thread([] { throw std::runtime_error("الدرج لا يفتح"); }).join(); }, SIGABRT,
                  "terminate called after throwing an instance of 'std::runtime_error'", "الدرج لا يفتح"},
        FatalCase{"thrown_value_not_text", [] { throw_value_out_of_noexcept(42); }, SIGABRT, "terminate called",
                  "unknown panic"},
        FatalCase{"thrown_text", [] { throw_value_out_of_noexcept(std::string("نص مرمي")); }, SIGABRT, "", "نص مرمي"},
        FatalCase{"invalid_access", invalid_access, SIGSEGV, "", kInvalidAccess},
        FatalCase{"stack_overflow", [] { recurse(0); }, SIGSEGV, "", kInvalidAccess},
        FatalCase{"stack_overflow_on_a_prepared_thread",
                  [] {
                    std::thread([] {
                      // A handler cannot run on a stack that has overflowed, and Linux keeps the
                      // alternate signal stack per thread, so a new thread makes this call before
                      // it recurses.
                      prepare_thread_for_crash_hook();
                      recurse(0);
                    }).join();
                  },
                  SIGSEGV, "", kInvalidAccess},
        // The hook never waits for a lock its own thread holds...
        FatalCase{"on_the_thread_that_holds_the_lock",
                  [] {
                    const TelemetryLockGuard lock;
                    // The noexcept boundary stops unwinding, so the guard above is still alive and
                    // its lock still held when the hook runs.
                    throw_out_of_noexcept("under the lock");
                  },
                  SIGABRT, "under the lock", "under the lock"},
        // ...and only a while for another's.
        FatalCase{"while_another_thread_holds_the_lock",
                  [] {
                    // The other thread never lets go, so a record appears only if the hook gives
                    // up waiting, and does so before the child's 10-second alarm.
                    hold_the_lock_elsewhere();
                    throw_out_of_noexcept("held elsewhere");
                  },
                  SIGABRT, "held elsewhere", "held elsewhere"},
        FatalCase{"suppressed_on_another_thread_only",
                  [] {
                    // The flag is set on the main thread while the throw happens on another, so
                    // the expected record shows that suppression belongs to one thread.
                    begin_crash_hook_suppression();
                    std::thread([] { throw std::runtime_error("on the other thread"); }).join();
                  },
                  SIGABRT, "on the other thread", "on the other thread"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// The pattern ^$ demands an empty standard error, so even the usual "terminate called" text must
// be absent, while the process still dies by its own signal.
TEST_F(CrashHook, UnderTheSuppressionFlagNothingIsRecordedOrPrinted) {
  EXPECT_EXIT(
      {
        start_child();
        begin_crash_hook_suppression();
        throw_out_of_noexcept("inside the folder resolver");
      },
      ::testing::KilledBySignal(SIGABRT), "^$");
  EXPECT_EXIT(
      {
        start_child();
        begin_crash_hook_suppression();
        invalid_access();
      },
      ::testing::KilledBySignal(SIGSEGV), "^$");
  EXPECT_TRUE(records().empty());
}

TEST_F(CrashHook, WithoutAContextNothingIsRecordedAndTheDefaultHandlerStillSpeaks) {
  // A child of its own, started afresh: this process may have its context.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is the text of the default libstdc++ terminate handler, with its two spaces; the
  // parentheses are escaped because it is a regular expression.
  EXPECT_EXIT({ start_child(false); throw_out_of_noexcept("no context"); }, ::testing::KilledBySignal(SIGABRT),
              "what\\(\\):  no context");
  EXPECT_EXIT({ start_child(false); std::abort(); }, ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_FALSE(fs::exists(dir() / kCrashFileName));
}

// In this process: an exception caught at a command's or a job's boundary.
TEST_F(CrashHook, AnEscapedExceptionIsRecordedAndPrintedAndTheProcessGoesOn) {
  // No hook is installed here, so the record comes from report_escaped_exception() itself and not
  // from a terminate or signal handler.
  offline::testing::init_test_telemetry_context();
  ::testing::internal::CaptureStderr();
  try {
    // The byte FF can never occur in UTF-8. Standard error shows it unchanged, while the record
    // must hold the replacement character U+FFFD, bytes EF BF BD, in its place.
    throw std::runtime_error("a command failed\xFF");
  } catch (...) {
    report_escaped_exception(std::current_exception());
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(printed.starts_with("kesto: unhandled error at offline/tests/telemetry_crash_hook_test.cpp:")) << printed;
  EXPECT_TRUE(printed.ends_with(": a command failed\xFF\n")) << printed;
  expect_one_record("a command failed\xEF\xBF\xBD", "offline/tests/telemetry_crash_hook_test.cpp:");

  // Under the flag: nothing at all.
  fs::remove(dir() / kCrashFileName);
  ::testing::internal::CaptureStderr();
  // The earlier state is kept and handed back at the end, so the flag does not stay set for later
  // tests on this thread.
  const bool previous = begin_crash_hook_suppression();
  report_escaped_exception(std::make_exception_ptr(std::runtime_error("quiet")));
  end_crash_hook_suppression(previous);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(records().empty());
}

// Order is what counts: the take locks, sleeps 300 ms, deletes the file and only then unlocks. A
// report that wrote without waiting would lose its record to the deletion, and the count at the
// end would be 0 instead of 1.
TEST_F(CrashHook, AnEscapedExceptionWaitsForATakeThatHoldsTheLock) {
  offline::testing::init_test_telemetry_context();
  std::mutex mutex;
  std::condition_variable held_cv;
  bool held = false;
  // Stands for a take: it holds the lock while it reads, then deletes the file.
  std::thread take([&] {
    const TelemetryLockGuard lock;
    {
      const std::lock_guard guard(mutex);
      held = true;
    }
    held_cv.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::remove(dir() / kCrashFileName);
  });
  {
    std::unique_lock wait(mutex);
    // Without this wait the report could run before the take has the lock, and the deletion would
    // then remove its record.
    held_cv.wait(wait, [&] { return held; });
  }
  ::testing::internal::CaptureStderr();
  report_escaped_exception(std::make_exception_ptr(std::runtime_error("during the take")));
  ::testing::internal::GetCapturedStderr();
  // The file is read only after the take has ended, so its deletion cannot fall between the report
  // and the check.
  take.join();
  expect_one_record("during the take", "offline/tests/telemetry_crash_hook_test.cpp:");
}

}  // namespace
}  // namespace kesto::offline::telemetry
