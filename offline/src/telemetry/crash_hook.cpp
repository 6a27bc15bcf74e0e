#include "kesto/offline/telemetry/crash_hook.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/posix_file.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/offline/folder_resolution.hpp"
#include "kesto/offline/telemetry/context.hpp"
#include "kesto/offline/telemetry/crash_records.hpp"
#include "telemetry/context_cell.hpp"
#include "telemetry/crash_file.hpp"

namespace kesto::offline::telemetry {
namespace {

// How long the hook waits, outside a signal handler, for a lock that another
// thread holds; a take that holds it could otherwise delete the file just
// after the append.
constexpr std::chrono::milliseconds kLockPatience{1000};
constexpr std::size_t kSignalStackSize = 64 * 1024;

struct FatalSignal {
  int number;
  const char* message;
};
constexpr std::array<FatalSignal, 5> kFatalSignals{{
    {SIGSEGV, "fatal signal SIGSEGV (invalid memory access)"},
    {SIGBUS, "fatal signal SIGBUS (bus error)"},
    {SIGILL, "fatal signal SIGILL (illegal instruction)"},
    {SIGFPE, "fatal signal SIGFPE (arithmetic error)"},
    {SIGABRT, "fatal signal SIGABRT (aborted)"},
}};

std::once_flag installed;
std::terminate_handler previous_terminate = nullptr;
std::array<struct sigaction, kFatalSignals.size()> previous_actions{};
// Set by the first fatal error: the abort() that follows a terminate, or a
// second fault while the first is handled, writes no second record.
std::atomic<bool> fatal_error_seen{false};
// The location field of records written by the signal handler, as JSON;
// a plain array, so that it outlives every destructor run at exit.
char signal_location_json[512] = "\"\"";

const std::source_location kTerminateSite = std::source_location::current();
const std::source_location kSignalSite = std::source_location::current();

// Appends the line under the lock when this thread can have it: never waits
// for a lock its own thread holds, and at most kLockPatience for another's.
void record_native_crash(std::string_view message, std::string_view location) {
  const TelemetryContext* context = telemetry_context();
  if (context == nullptr) return;
  try {
    const std::string line = build_hook_crash_record(message, location, context->version);
    if (telemetry_lock_held_by_this_thread()) {
      append_crash_record(context->data_dir, line);
      return;
    }
    const TelemetryLockGuard lock(kLockPatience);
    append_crash_record(context->data_dir, line);
  } catch (...) {
    // Out of memory: the fatal error goes on without its record.
  }
}

[[noreturn]] void on_terminate() {
  fatal_error_seen.store(true);
  if (folder_resolution_in_progress()) std::abort();
  record_native_crash(exception_message(std::current_exception()), format_location(kTerminateSite));
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

// Signal-safe pieces of the record line.
class LineBuffer {
 public:
  void add(std::string_view text) {
    if (text.size() > sizeof(data_) - size_) {
      overflow_ = true;
      return;
    }
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  // Two digits or four, zero-padded.
  void add_number(long value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    add(std::string_view(digits, static_cast<std::size_t>(width)));
  }
  bool complete() const { return !overflow_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char data_[4096];
  std::size_t size_ = 0;
  bool overflow_ = false;
};

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ", from clock_gettime.
void add_timestamp(LineBuffer& line) {
  using namespace std::chrono;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long seconds = now.tv_sec < 0 ? 0 : now.tv_sec;
  const sys_days day{days{seconds / 86400}};
  const year_month_day date{day};
  const long long in_day = seconds % 86400;
  line.add_number(static_cast<int>(date.year()), 4);
  line.add("-");
  line.add_number(static_cast<long>(static_cast<unsigned>(date.month())), 2);
  line.add("-");
  line.add_number(static_cast<long>(static_cast<unsigned>(date.day())), 2);
  line.add("T");
  line.add_number(static_cast<long>(in_day / 3600), 2);
  line.add(":");
  line.add_number(static_cast<long>(in_day / 60 % 60), 2);
  line.add(":");
  line.add_number(static_cast<long>(in_day % 60), 2);
  line.add("Z");
}

// Async-signal-safe: no lock, no allocation, no formatting library.
void write_signal_record(const FatalSignal& fatal) {
  const ContextCell* cell = context_cell();
  if (cell == nullptr) return;
  LineBuffer line;
  line.add(R"({"kind":"native_crash","message":")");
  line.add(fatal.message);
  line.add(R"(","location":)");
  line.add(signal_location_json);
  line.add(R"(,"timestamp":")");
  add_timestamp(line);
  line.add("\"");
  line.add(cell->record_tail);
  line.add("\n");
  if (!line.complete() || !make_folders_signal_safe(cell->data_dir.c_str())) return;
  append_to_crash_file(cell->crash_file.c_str(), line.data(), line.size());
}

void on_fatal_signal(int number, siginfo_t*, void*) {
  const int saved_errno = errno;
  std::size_t index = 0;
  while (index < kFatalSignals.size() && kFatalSignals[index].number != number) ++index;
  const bool suppressed = folder_resolution_in_progress();
  const bool first = !fatal_error_seen.exchange(true);
  if (first && !suppressed && index < kFatalSignals.size()) write_signal_record(kFatalSignals[index]);

  // The signal is blocked while this runs: raised again, it is delivered
  // with the restored action as soon as the handler returns.
  struct sigaction restored {};
  if (suppressed || index == kFatalSignals.size()) restored.sa_handler = SIG_DFL;
  else restored = previous_actions[index];
  ::sigaction(number, &restored, nullptr);
  ::raise(number);
  errno = saved_errno;
}

// The thread's alternate signal stack, given back when the thread ends.
class SignalStack {
 public:
  SignalStack() : memory_(kSignalStackSize) {
    stack_t stack{};
    stack.ss_sp = memory_.data();
    stack.ss_size = memory_.size();
    active_ = ::sigaltstack(&stack, nullptr) == 0;
  }
  ~SignalStack() {
    if (!active_) return;
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    ::sigaltstack(&stack, nullptr);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  std::vector<char> memory_;
  bool active_ = false;
};

}  // namespace

std::string format_location(const std::source_location& where) {
  return core::str_cat(where.file_name(), ":", where.line(), ":", where.column());
}

std::string exception_message(std::exception_ptr error) {
  if (!error) return "unknown panic";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return thrown.what();
  } catch (const std::string& thrown) {
    return thrown;
  } catch (const char* thrown) {
    return thrown == nullptr ? "unknown panic" : thrown;
  } catch (...) {
  }
  return "unknown panic";
}

void prepare_thread_for_crash_hook() { thread_local const SignalStack stack; }

void install_crash_hook() {
  std::call_once(installed, [] {
    const std::string location = nlohmann::json(format_location(kSignalSite))
                                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (location.size() < sizeof signal_location_json)
      std::memcpy(signal_location_json, location.c_str(), location.size() + 1);
    previous_terminate = std::set_terminate(on_terminate);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_sigaction = on_fatal_signal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      ::sigaction(kFatalSignals[i].number, &action, &previous_actions[i]);
    }
  });
  prepare_thread_for_crash_hook();
}

void report_escaped_exception(std::exception_ptr error, std::source_location where) {
  if (folder_resolution_in_progress()) return;
  const std::string message = exception_message(error);
  const std::string location = format_location(where);
  record_native_crash(message, location);
  const std::string note = core::str_cat("kesto: unhandled error at ", location, ": ", message, "\n");
  files::write_all(STDERR_FILENO, note);
}

}  // namespace kesto::offline::telemetry
